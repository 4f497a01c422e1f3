/*
 * Cleans host names for Message-IDs. Truncating to 64 bytes comes before replacing characters, so
 * each byte of a multi-byte character becomes its own '-'.
 */
#include "platform/system/host_name.h"

#include <unistd.h>

namespace {
constexpr size_t kMaxLength = 64;

// ASCII only, whatever the locale says.
bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}
}  // namespace

std::string MessageIdHostName(const std::string& name) {
  std::string clean;
  for (char c : name.substr(0, kMaxLength)) clean += Allowed(c) ? c : '-';
  return clean.empty() ? "localhost" : clean;
}

std::string LocalHostName() {
  // The buffer starts zeroed and one byte is held back, so a cut-off name still ends in a NUL.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return MessageIdHostName("");
  return MessageIdHostName(name);
}
