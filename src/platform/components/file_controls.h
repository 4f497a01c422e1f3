#pragma once
// Choosing files and folders: the directory list with its drive list, and
// the standard save dialog. Linux has no drives: the file system's root and
// the user's home folder take their place.
#include <functional>
#include <string>
#include <vector>

#include "platform/components/component.h"

// The user's home folder ($HOME, else the password database), or "/".
std::string HomeDirectory();

// A folder tree below a root; the selected folder is Directory.
class TDirectoryListBox : public TControl {
 public:
  TDirectoryListBox(TComponent* parent, std::string name)
      : TControl(parent, "TDirectoryListBox", std::move(name)) {}
  // The full path of the selected folder, without a trailing slash.
  const std::string& Directory() const { return directory_; }
  // Selects path; a path that does not exist selects its nearest existing
  // parent folder. The root widens to "/" when path lies outside it.
  void SetDirectory(const std::string& path);
  const std::string& Root() const { return root_; }
  void SetRoot(const std::string& root);
  std::function<void()> OnChange;

 private:
  std::string directory_ = "/";
  std::string root_ = "/";
};

// The list of drives bound to a directory list: choosing one shows its tree.
class TDriveComboBox : public TControl {
 public:
  TDriveComboBox(TComponent* parent, std::string name);
  const std::vector<std::string>& Items() const { return items_; }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  TDirectoryListBox* DirList = nullptr;
  // Chooses the drive that holds path (the home folder when path is in it).
  void FollowDirectory(const std::string& path);

 private:
  std::vector<std::string> items_;
  int itemIndex_ = 0;
};

// Normalised path: absolute, no "." or ".." parts, no trailing slash.
std::string NormalPath(const std::string& path);

enum TOpenOption { ofHideReadOnly = 1, ofPathMustExist = 2 };

// The standard "save as" dialog, shown through the backend.
class TSaveDialog {
 public:
  std::string Title;
  std::string InitialDir;
  // In: the name offered; out: the full path chosen.
  std::string FileName;
  int Options = 0;
  // True when the user accepted a file.
  bool Execute();
};

// The standard "open" dialog: chooses a file that exists.
class TOpenDialog {
 public:
  std::string Title;
  std::string InitialDir;
  // In: the file offered; out: the full path chosen.
  std::string FileName;
  // True when the user accepted a file.
  bool Execute();
};
