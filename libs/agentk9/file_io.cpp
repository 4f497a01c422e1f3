/*
 * Holds the low-level POSIX helpers for mailbox files and the work directory. UniqueFd owns one
 * descriptor and is move-only. OpenRegularFileAt accepts only regular files that are not links.
 * ReadUpTo bounds a read and says whether it was cut. WriteAll and WriteFileAtomically write
 * through a hidden temporary file that gets its final name only by rename, and UniqueStem builds
 * that temporary name.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace agentk9 {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::Reset(int fd) {
  // Closes the descriptor held so far before taking the new one; Reset() with no argument only
  // closes.
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

UniqueFd OpenRegularFileAt(int dirFd, const std::string& name) {
  // O_NONBLOCK: a FIFO planted in a mailbox must not hang the agent.
  UniqueFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // A failed openat returns the invalid descriptor with its errno intact; O_NOFOLLOW makes a final
  // symbolic link fail.
  if (!fd.Valid()) return fd;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return UniqueFd();
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return UniqueFd();
  }
  return fd;
}

ReadOutcome ReadUpTo(int fd, size_t maxBytes, std::string& out) {
  char buffer[16384];
  size_t total = 0;
  while (total < maxBytes) {
    const size_t want = std::min(sizeof buffer, maxBytes - total);
    const ssize_t got = read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadOutcome::Failed;
    if (got == 0) return ReadOutcome::Complete;
    out.append(buffer, static_cast<size_t>(got));
    total += static_cast<size_t>(got);
  }
  // Once maxBytes are read, one more byte is tried. With maxBytes 10, a 10-byte file gives
  // Complete and an 11-byte file gives Truncated.
  char probe;
  ssize_t more;
  do more = read(fd, &probe, 1);
  while (more < 0 && errno == EINTR);
  return more == 0 ? ReadOutcome::Complete : ReadOutcome::Truncated;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = write(fd, data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin without progress.
    if (put <= 0) return false;
    data.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

std::string ErrnoText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

namespace {

uint64_t RandomBits() {
  uint64_t bits = 0;
  // If a nonblocking getrandom fails or is short, the bits come from the monotonic nanoseconds
  // mixed with the pid.
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
           static_cast<uint64_t>(getpid());
  }
  return bits;
}

}  // namespace

std::string UniqueStem() {
  static std::atomic<unsigned> counter{0};
  char stem[96];
  // The stem has the shape seconds.pid_counter.hexbits, with eight hex digits taken from the low
  // 32 random bits.
  std::snprintf(stem, sizeof stem, "%lld.%d_%u.%08llx", static_cast<long long>(time(nullptr)),
                static_cast<int>(getpid()), counter.fetch_add(1),
                static_cast<unsigned long long>(RandomBits() & 0xFFFFFFFFull));
  return stem;
}

bool WriteFileAtomically(const std::string& folder, const std::string& finalName,
                         std::string_view content, mode_t mode, std::string& error) {
  const std::string finalPath = folder + "/" + finalName;
  // The leading dot hides the temporary file, and O_EXCL below refuses to reuse a name that
  // already exists.
  const std::string tempPath = folder + "/." + finalName + "." + UniqueStem() + ".tmp";
  UniqueFd fd(open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.Valid()) {
    error = "cannot create " + tempPath + ": " + ErrnoText(errno);
    return false;
  }
  const bool written = WriteAll(fd.Get(), content) && fsync(fd.Get()) == 0;
  // errno is saved before close can overwrite it. If the write succeeded, the close's errno is
  // reported instead.
  const int writeErrno = errno;
  const bool closed = close(fd.Release()) == 0;
  if (!written || !closed) {
    error = "cannot write " + tempPath + ": " + ErrnoText(written ? errno : writeErrno);
    unlink(tempPath.c_str());
    return false;
  }
  // The rename stays within one folder, so an existing finalName is replaced in one step.
  if (rename(tempPath.c_str(), finalPath.c_str()) != 0) {
    error = "cannot rename to " + finalPath + ": " + ErrnoText(errno);
    unlink(tempPath.c_str());
    return false;
  }
  return true;
}

}  // namespace agentk9
