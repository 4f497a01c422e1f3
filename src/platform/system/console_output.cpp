#include "platform/system/console_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool WriteStandardOutput(const std::string& text) {
  if (std::fflush(stdout) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
