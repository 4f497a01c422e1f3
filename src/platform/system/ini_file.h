#pragma once
// Settings files with the semantics of the Windows profile functions:
// sections and keys compare without regard to letter case, values are
// trimmed, a missing key or a text that is not a number gives the default.
// Every call answers from the file as it is on disk (it is read again when
// it has changed); a write changes one line and keeps every other line byte
// for byte. Written files end lines with CR LF.
// A file that is not valid UTF-8 is read (and written) as code page 1250.
// FromText holds the same content in memory instead, read and written by
// the same rules without touching a disk.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/string_list.h"

class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
  // Settings given as the text of a file; writes change the text.
  static TIniFile FromText(std::string text);

  // The text held in memory, as the writes left it (FromText only).
  const std::string& Text() const { return text_; }

  const std::string& FileName() const { return fileName_; }
  // A regular file of that name exists.
  bool FileExists() const;
  // Something of that name exists (a file, or a folder where one is meant).
  bool Exists() const;
  // The error (errno) reading a file that exists, 0 when it was read.
  int LoadError() const;

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  // The keys of a section, in file order.
  void ReadSection(const std::string& section, TStringList& keys) const;
  // The key=value lines of a section, in file order.
  void ReadSectionValues(const std::string& section, TStringList& lines) const;
  bool SectionExists(const std::string& section) const;

  // Raised when ReadInteger or ReadBool finds a value that is not a number
  // (an empty one counts as missing); they return the default all the same.
  std::function<void(const std::string& section, const std::string& key, const std::string& value,
                     int defaultValue)>
      OnNotANumber;

  // Returns false when the file cannot be written; WriteError then tells
  // why (the first failure of this object's writes, as errno).
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, int value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);
  // Lets nobody but the file's owner and its group read or write it (it
  // holds a secret). The group stays: installed, the settings are shared by
  // the service's user and the administrators in its group.
  bool RestrictToOwnerAndGroup();
  int WriteError() const { return writeError_; }

 private:
  struct Content;
  struct FileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    time_t Seconds = 0;
    long Nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static std::shared_ptr<const Content> Parse(std::string all);
  // The content to read: the text held in memory, or the file as it is now.
  std::shared_ptr<const Content> Load() const;
  bool Store(const std::string& text, bool secret);
  std::string fileName_;
  mutable std::shared_ptr<const Content> cache_;
  mutable FileStamp stamp_;
  int writeError_ = 0;
  // FromText: the text and its parsed content; they change only by writes.
  std::string text_;
  std::shared_ptr<const Content> memory_;
};

// Parses a whole decimal integer (optionally signed; "$1F" and "0x1F" as hex,
// as Delphi's StrToInt reads them). Returns false for anything else.
bool ParseInteger(const std::string& text, int& value);
bool IsValidUtf8(const std::string& bytes);
std::string Cp1250ToUtf8(const std::string& bytes);
std::string Utf8ToCp1250(const std::string& text);
