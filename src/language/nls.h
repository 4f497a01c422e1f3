#pragma once
// TNLS: the chosen language, its language file "VAgent." + language beside
// the executable, numbered texts and the translation of forms and menus by
// the Tags of their controls. A missing file or key is no error: every
// lookup then falls back to its default.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/system/ini_file.h"
#include "platform/system/string_list.h"

class TComponent;
class TForm;

class TNLS {
 public:
  // directory: where the language files are (the executable's folder).
  explicit TNLS(std::string directory) : directory_(std::move(directory)) {}

  const std::string& Language() const { return FLanguage; }
  std::string FileName() const { return directory_ + "/VAgent." + FLanguage; }
  bool FileExists() const { return fileText_ || TIniFile(FileName()).FileExists(); }
  // The language file given as its text: every open reads this text
  // instead of the file beside the executable.
  void SetFileText(std::string text) { fileText_ = std::move(text); }

  void OpenFile();
  void SetLanguage(const std::string& name);
  void CloseFile();
  bool IsOpen() const { return FIniFile != nullptr; }
  // Replaces the texts with section [Texty] of the open file.
  void LoadTexts();
  std::string GetText(int number) const;
  const TStringList& Texts() const { return FTexts; }
  std::string ReadText(int number);

  void TranslateForm(TForm& form, bool openAndClose);
  void TranslateControl(TComponent& control);
  void TranslateMenu(TComponent& item);

  std::string FLanguage = "Cz";

 private:
  std::string Lookup(const char* section, int key, const std::string& defaultValue) const;
  void TranslatePageControl(TComponent& pages);

  std::string directory_;
  std::optional<std::string> fileText_;
  std::unique_ptr<TIniFile> FIniFile;
  TStringList FTexts;
  // Every log line asks for texts: the line of each number (the first
  // line of a number counts), built by LoadTexts.
  std::unordered_map<std::string, size_t> textLines_;
};
