/*
 * Normalises paths and keeps a drive list and a directory list in step. The drive list offers "/"
 * and the home folder; choosing one sets the bound directory list's root. The directory list keeps
 * its selected folder inside that root, widening the root to "/" when it would not be. The dialogs
 * hand themselves to the application's backend and report whether the user accepted.
 */
#include "platform/components/file_controls.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/core/application.h"

namespace fs = std::filesystem;

namespace {
// A folder contains itself and everything below it, and "/" contains every path; checking for '/'
// after the prefix keeps "/home/ab" out of "/home/a".
bool IsInside(const std::string& path, const std::string& folder) {
  if (folder == "/" || path == folder) return true;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}
}  // namespace

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  // An empty HOME is treated as unset, so the password database is asked next.
  if (home && *home) return NormalPath(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return NormalPath(pw->pw_dir);
  return "/";
}

std::string NormalPath(const std::string& path) {
  std::error_code ec;
  // An empty path becomes "/"; for example "/a/b/../c/" normalises to "/a/c/" and then loses its
  // trailing slash below.
  fs::path p = fs::absolute(path.empty() ? fs::path("/") : fs::path(path), ec).lexically_normal();
  std::string text = p.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

void TDirectoryListBox::SetDirectory(const std::string& path) {
  std::string dir = NormalPath(path);
  // The loop below climbs to the nearest existing folder: with only /tmp present, "/tmp/x/y"
  // selects "/tmp"; "/" always ends it.
  std::error_code ec;
  while (dir != "/" && !fs::is_directory(dir, ec)) dir = NormalPath(fs::path(dir).parent_path());
  // (assign, not operator=: GCC 12 warns falsely on a literal here)
  if (!IsInside(dir, root_)) root_.assign(1, '/');
  // A selection that stays the same raises no change or OnChange.
  if (dir == directory_) return;
  directory_ = std::move(dir);
  Changed(TChange::Text);
  if (OnChange) OnChange();
}

void TDirectoryListBox::SetRoot(const std::string& root) {
  root_ = NormalPath(root);
  Changed(TChange::Items);
  // A root that no longer holds the selection moves the selection to the root itself, which raises
  // OnChange.
  if (!IsInside(directory_, root_)) SetDirectory(root_);
}

TDriveComboBox::TDriveComboBox(TComponent* parent, std::string name)
    : TControl(parent, "TDriveComboBox", std::move(name)), items_{"/", HomeDirectory()} {
  // When the home folder resolves to "/", the duplicate is dropped and only one item remains.
  if (items_[1] == "/") items_.pop_back();
}

void TDriveComboBox::SetItemIndex(int index) {
  // Indexes out of range and the current index are ignored.
  if (index < 0 || index >= static_cast<int>(items_.size()) || index == itemIndex_) return;
  itemIndex_ = index;
  Changed(TChange::ItemIndex, index);
  if (DirList) DirList->SetRoot(items_[static_cast<size_t>(index)]);
}

void TDriveComboBox::FollowDirectory(const std::string& path) {
  // With home "/home/u", the path "/home/u/docs" picks item 1 and "/etc" picks item 0; with no
  // home item, 0 is always chosen.
  int index = items_.size() > 1 && IsInside(NormalPath(path), items_[1]) ? 1 : 0;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Changed(TChange::ItemIndex, index);
  if (DirList) DirList->SetRoot(items_[static_cast<size_t>(index)]);
}

bool TSaveDialog::Execute() { return Application->Backend().ExecuteSaveDialog(*this); }

bool TOpenDialog::Execute() { return Application->Backend().ExecuteOpenDialog(*this); }
