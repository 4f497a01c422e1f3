#pragma once
// A library loaded at run time: first from a given folder (beside the
// executable), then by its bare name through the system's search path.
// Entry points are looked up by name; the library stays loaded until the
// object goes.
#include <string>

class TSharedLibrary {
 public:
  TSharedLibrary(const std::string& folder, const std::string& fileName);
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  // Why loading or the last lookup failed (empty when all went well).
  const std::string& Error() const { return error_; }

  // Sets entry to the named function; false, with Error() naming it, when
  // the library is not loaded or lacks the name.
  template <typename Fn>
  bool LookUp(const char* name, Fn& entry) {
    void* symbol = Symbol(name);
    if (symbol) entry = reinterpret_cast<Fn>(symbol);
    return symbol != nullptr;
  }

  // The same for a name the library may lack: no error when it does.
  template <typename Fn>
  bool LookUpOptional(const char* name, Fn& entry) {
    void* symbol = FindSymbol(name);
    if (symbol) entry = reinterpret_cast<Fn>(symbol);
    return symbol != nullptr;
  }

  // The folder of the running executable.
  static std::string ExecutableFolder();

 private:
  void* Symbol(const char* name);
  void* FindSymbol(const char* name) const;
  void* handle_ = nullptr;
  std::string error_;
};
