/*
 * Manages the user's XDG autostart desktop entry. Set writes the text from AutostartEntryText
 * whole with ReplaceFileContents after creating any missing folders, or unlinks the file to switch
 * it off. IsSet parses the file back and looks only at Exec and Hidden inside the [Desktop Entry]
 * group.
 */
#include "platform/system/autostart_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/system/file_replace.h"

namespace {

// One argument of Exec: quoted, with the characters the desktop entry
// rules reserve inside quotes escaped, then the escapes of a string value
// ('\' doubled, line breaks and tabs as \n, \r, \t) and of the field codes
// ('%' doubled).
std::string ExecArgument(const std::string& argument) {
  // There are two passes, and the second doubles every backslash, including those added by the
  // first. For example, a"b becomes "a\"b" and then "a\\"b", and 50% ends as "50%%".
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\n' || c == '\t' || c == '\r') {
      value += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
      continue;
    }
    if (c == '\\') value += '\\';
    if (c == '%') value += '%';
    value += c;
  }
  return value;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Creates the folder and the missing ones above it.
bool MakeFolders(const std::string& folder, TSystemError& error) {
  // Each '/' and the end of the string mark one prefix to create. Starting at 1 skips the empty
  // prefix of an absolute path, so /a/b makes /a and then /a/b. Folders that are already there
  // (EEXIST) pass.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = LastSystemError();
      return false;
    }
  }
  return true;
}

}  // namespace

std::string TAutostartEntry::UserFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The XDG base directories count only absolute paths.
  if (config && config[0] == '/') return std::string(config) + "/autostart";
  // The HOME fallback follows the same rule: a relative or unset value gives "", which Set then
  // refuses.
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/autostart";
  return "";
}

std::string AutostartEntryText(const std::string& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Vesta Agent\n"
         "Comment=Starts Vesta Agent hidden in the tray\n"
         "Exec=" + ExecArgument(executable) + " /hide\n"
         "Icon=vesta-agent\n"
         "Terminal=false\n";
}

// A missing or unreadable file counts as not set. A later Exec or Hidden line overrides an earlier
// one, and keys outside [Desktop Entry] are ignored.
bool TAutostartEntry::IsSet() const {
  std::ifstream in(FileName());
  if (!in) return false;
  std::string line, exec, hidden;
  bool inEntry = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (!line.empty() && line[0] == '[') {
      // Any other group header ends the entry's group, and a second [Desktop Entry] reopens it.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    size_t eq = line.find('=');
    if (!inEntry || eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    if (key == "Exec") exec = Trim(line.substr(eq + 1));
    if (key == "Hidden") hidden = Trim(line.substr(eq + 1));
  }
  return !exec.empty() && hidden != "true";
}

bool TAutostartEntry::Set(bool on, const std::string& executable, TSystemError& error) const {
  // This is the "" that UserFolder returns when it knows no folder.
  if (folder_.empty()) {
    error = {ENOENT, "No home folder for the autostart entry"};
    return false;
  }
  if (!on) {
    // A file that is already gone counts as switched off.
    if (unlink(FileName().c_str()) == 0 || errno == ENOENT) return true;
    error = LastSystemError();
    return false;
  }
  if (!MakeFolders(folder_, error)) return false;
  if (ReplaceFileContents(FileName(), AutostartEntryText(executable))) return true;
  error = LastSystemError();
  return false;
}
