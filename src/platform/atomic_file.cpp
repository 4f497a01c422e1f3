/*
 * Writes content to a unique temporary beside path, sets its mode, syncs and closes it, then
 * renames it over path; a failure at any step removes the temporary and sets error.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode,
                         TSystemError& error) {
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = LastSystemError();
    return false;
  }
  bool written = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
  if (!written) error = LastSystemError();
  // A close failure is recorded only if nothing failed earlier, keeping the first error.
  if (close(fd) != 0 && written) {
    written = false;
    error = LastSystemError();
  }
  if (written && rename(temp.c_str(), path.c_str()) != 0) {
    written = false;
    error = LastSystemError();
  }
  if (!written) unlink(temp.c_str());
  return written;
}
