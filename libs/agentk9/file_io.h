#pragma once
// File access for input the library does not trust: regular files only,
// no blocking on FIFOs, reads bounded in size whatever the file claims, and
// output that appears under its final name only when complete.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace agentk9 {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Opens name (relative to dirFd, or AT_FDCWD) for reading when it is a
// regular file and not a symbolic link; invalid otherwise, errno set.
UniqueFd OpenRegularFileAt(int dirFd, const std::string& name);

enum class ReadOutcome { Complete, Truncated, Failed };
// Appends at most maxBytes of fd to out.
ReadOutcome ReadUpTo(int fd, size_t maxBytes, std::string& out);

// Writes all of data; false on an error other than EINTR.
bool WriteAll(int fd, std::string_view data);

// Writes content to folder/finalName: first under a hidden temporary name
// in the same folder, flushed to disk, then renamed, so a reader of the
// folder never sees the final name with partial content. On failure the
// temporary file is removed and error says why.
bool WriteFileAtomically(const std::string& folder, const std::string& finalName,
                         std::string_view content, mode_t mode, std::string& error);

// A name part no other writer of the folder produces: seconds, pid, a
// counter of this process and random bits.
std::string UniqueStem();

std::string ErrnoText(int error);

}  // namespace agentk9
