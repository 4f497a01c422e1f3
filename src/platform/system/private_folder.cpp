/*
 * Picks a per-user base folder from XDG_RUNTIME_DIR, XDG_CACHE_HOME or the home folder, in that
 * order, and joins the given name to it. It also creates a folder level by level with mode 0700.
 * Environment values count only when they are absolute; relative or unset ones are skipped.
 */
#include "platform/system/private_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  // Unset and relative values both give "".
  return value && value[0] == '/' ? value : "";
}

std::string HomeFolder() {
  std::string home = AbsoluteVariable("HOME");
  if (home.empty())
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
      home = user->pw_dir;
  return home;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string PrivateFolderPath(const std::string& name) {
  std::string base = AbsoluteVariable("XDG_RUNTIME_DIR");
  if (base.empty()) base = AbsoluteVariable("XDG_CACHE_HOME");
  if (base.empty()) {
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    base = WithoutTrailingSlashes(home) + "/.cache";
  }
  return WithoutTrailingSlashes(base) + "/" + name;
}

bool MakePrivateFolder(const std::string& folder, std::string& error) {
  if (folder.empty() || folder[0] != '/') {
    error = "no absolute folder given";
    return false;
  }
  // Each level from the root on; only the missing ones are made.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string level = slash == std::string::npos ? folder : folder.substr(0, slash);
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make " + level + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  // mkdir gives EEXIST for an entry of any type, so the last level is checked to be a directory.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  return true;
}
