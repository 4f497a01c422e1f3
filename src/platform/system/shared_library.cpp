/*
 * Wraps dlopen, dlsym and dlclose. The constructor tries the folder path first and then the bare
 * name. Lookups go through FindSymbol, and Symbol adds an error message when a loaded library
 * lacks the name.
 */
#include "platform/system/shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

TSharedLibrary::TSharedLibrary(const std::string& folder, const std::string& fileName) {
  if (!folder.empty()) handle_ = dlopen((folder + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  // Tried also when the folder attempt failed; if it succeeds, error_ stays empty.
  if (!handle_) handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // dlerror reports the latest failure, which is that of the bare-name attempt.
    const char* why = dlerror();
    error_ = why ? why : "cannot load " + fileName;
  }
}

TSharedLibrary::~TSharedLibrary() {
  if (handle_) dlclose(handle_);
}

void* TSharedLibrary::FindSymbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void* TSharedLibrary::Symbol(const char* name) {
  void* symbol = FindSymbol(name);
  // When no library is loaded, error_ keeps the load error instead of being overwritten.
  if (!symbol && handle_) error_ = std::string("missing ") + name;
  return symbol;
}

std::string TSharedLibrary::ExecutableFolder() {
  char path[PATH_MAX];
  // readlink does not terminate the buffer, so length bounds the string. Example: "/opt/x/agent"
  // gives "/opt/x".
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  const std::string exe(path, static_cast<size_t>(length));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}
