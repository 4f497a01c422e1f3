#include "platform/system/system_error.h"

#include <cerrno>
#include <cstring>

std::string ErrnoText(int code) {
  char buffer[256];
  // The GNU variant may return a static text instead of filling the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

TSystemError LastSystemError() {
  int code = errno;
  return {code, ErrnoText(code)};
}

std::string SystemErrorText(const TSystemError& error) {
  return error.Text.empty() ? ErrnoText(error.Code) : error.Text;
}

bool IsPermissionDenied(const TSystemError& error) {
  return error.Code == EACCES || error.Code == EPERM;
}
