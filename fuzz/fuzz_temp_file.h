#pragma once
// A folder of its own for a fuzzer that needs files on disk; the folder
// goes when the fuzzer ends.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline std::filesystem::path FuzzFolder() {
  // Never destroyed, so the exit handler can still read it.
  static const auto* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesta-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    auto* path = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(FuzzFolder(), ignored);
    });
    return path;
  }();
  return *folder;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
