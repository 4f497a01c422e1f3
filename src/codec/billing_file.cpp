#include "codec/billing_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// A record text is at most 255 bytes; what is read of the file's end holds
// the whole last line and the line end before it.
constexpr off_t kTailBytes = 1024;

bool WriteAll(int fd, const std::string& bytes, const BillingFileCalls& calls) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = calls.Write(fd, p, left);
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const BillingFileCalls& SystemBillingFileCalls() {
  static const BillingFileCalls calls{::write, ::fsync, ::ftruncate, ::close};
  return calls;
}

bool AppendBillingRecord(const std::string& fileName, const std::string& text,
                         const BillingFileCalls& calls, int* error) {
  int ignored = 0;
  int& failure = error ? *error : ignored;
  int fd = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = errno;
    return false;
  }
  // Another writer holding the file counts as a failed open: the record is
  // asked for again, never half-written beside someone else's.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    failure = errno;
    calls.Close(fd);
    return false;
  }
  // A line that is not complete on disk is undone, so that the record,
  // asked for again, is neither left behind half-written nor written twice.
  off_t size = lseek(fd, 0, SEEK_END);
  errno = 0;
  bool ok = WriteAll(fd, text + "\r\n", calls) && calls.Fsync(fd) == 0;
  // A write that takes nothing without an error is a full disk.
  if (!ok) failure = errno != 0 ? errno : ENOSPC;
  if (!ok && size >= 0) calls.Ftruncate(fd, size);
  flock(fd, LOCK_UN);
  // The line is on disk: an error of close changes nothing about it.
  calls.Close(fd);
  return ok;
}

std::string LastBillingLine(const std::string& fileName) {
  int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string tail;
  off_t size = lseek(fd, 0, SEEK_END);
  if (size > 0) {
    off_t from = std::max<off_t>(0, size - kTailBytes);
    tail.resize(static_cast<size_t>(size - from));
    ssize_t n = pread(fd, tail.data(), tail.size(), from);
    tail.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  close(fd);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  const size_t lineStart = tail.find_last_of('\n');
  return lineStart == std::string::npos ? tail : tail.substr(lineStart + 1);
}

bool BillingFileCreatable(const std::string& fileName) {
  // Exclusive create: only a file made here for the test is removed again.
  struct stat st {};
  // A folder of that name exists but can never take a record.
  if (stat(fileName.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  int fd = open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST;
  close(fd);
  unlink(fileName.c_str());
  return true;
}

std::string BillingFilePath(const std::string& uctFile, const std::string& dataFolder) {
  if (uctFile.empty() || uctFile.front() == '/') return uctFile;
  return dataFolder + "/" + uctFile;
}
