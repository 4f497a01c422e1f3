/*
 * Keeps one TIniFile open at a time, built either from text set in advance or from the language
 * file. The [Texty] lines are cached and indexed so GetText needs no open file, while ReadText and
 * the Translate methods read through Lookup from whatever is open. Lookup returns the caller's
 * default whenever the file or the key is missing.
 */
#include "language/nls.h"

#include "platform/components/form.h"

void TNLS::OpenFile() {
  // Replaces any file already open; a text given by SetFileText takes precedence over the file on
  // disk.
  FIniFile = std::make_unique<TIniFile>(fileText_ ? TIniFile::FromText(*fileText_) : TIniFile(FileName()));
}

void TNLS::SetLanguage(const std::string& name) {
  FLanguage = name;
  OpenFile();
}

void TNLS::CloseFile() { FIniFile.reset(); }

void TNLS::LoadTexts() {
  if (!FIniFile) return;
  FIniFile->ReadSectionValues("Texty", FTexts);
  textLines_.clear();
  for (size_t i = 0; i < FTexts.Lines.size(); ++i) {
    const std::string& line = FTexts.Lines[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    textLines_.emplace(line.substr(0, eq), i);
  }
}

std::string TNLS::GetText(int number) const {
  auto it = textLines_.find(std::to_string(number));
  // An unknown number yields an empty string.
  return it == textLines_.end() ? std::string() : TStringList::ValueOf(FTexts.Lines[it->second]);
}

std::string TNLS::ReadText(int number) {
  // Opening at xx00 and closing at xx99 means reading 100 through 199 in order opens the file
  // once. A number read outside such a run uses whatever is open, or "" when nothing is.
  if (number % 100 == 0) OpenFile();
  std::string text = Lookup("Text", number, "");
  if (number % 100 == 99) CloseFile();
  return text;
}

std::string TNLS::Lookup(const char* section, int key, const std::string& defaultValue) const {
  if (!FIniFile) return defaultValue;
  return FIniFile->ReadString(section, std::to_string(key), defaultValue);
}

void TNLS::TranslateForm(TForm& form, bool openAndClose) {
  if (openAndClose) OpenFile();
  // The form's Tag is its key in [Common], and the current caption is the default, so a missing
  // key leaves the text as it was.
  form.SetCaption(Lookup("Common", form.Tag, form.Caption()));
  for (const auto& child : form.Children()) {
    const std::string& cls = child->ClassName();
    if (cls == "TPanel") {
      // Only one level below a panel or group box is visited, and the panel itself has no caption
      // to translate.
      for (const auto& inner : child->Children()) TranslateControl(*inner);
    } else if (cls == "TGroupBox") {
      TranslateControl(*child);
      for (const auto& inner : child->Children()) TranslateControl(*inner);
    } else if (cls == "TPageControl") {
      TranslatePageControl(*child);
    } else {
      TranslateControl(*child);
    }
  }
  if (openAndClose) CloseFile();
}

void TNLS::TranslatePageControl(TComponent& pages) {
  for (int j = 0; j < pages.ChildCount(); ++j) {
    TComponent& page = *pages.Child(j);
    // Page j is keyed by the page control's Tag plus j: Tag 500 gives 502 for the third page.
    page.SetCaption(Lookup("Common", pages.Tag + j, page.Caption()));
    for (const auto& inner : page.Children()) TranslateControl(*inner);
  }
}

void TNLS::TranslateControl(TComponent& control) {
  // Tag 0 marks a control that keeps its built-in caption.
  if (control.Tag == 0) return;
  const std::string& cls = control.ClassName();
  if (cls == "TLabel" || cls == "TButton" || cls == "TBitBtn" || cls == "TGroupBox" ||
      cls == "TCheckBox")
    control.SetCaption(Lookup("Common", control.Tag, control.Caption()));
}

void TNLS::TranslateMenu(TComponent& item) {
  for (const auto& sub : item.Children()) {
    if (sub->Tag != 0) sub->SetCaption(Lookup("Menu", sub->Tag, sub->Caption()));
    // Submenus are walked even under an item with Tag 0.
    if (sub->ChildCount() > 0) TranslateMenu(*sub);
  }
}
