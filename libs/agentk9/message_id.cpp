/*
 * Builds and checks Message-ID values. A fresh identifier joins the time in seconds, the process
 * id, a per-process call counter and 64 random bits, then "@" and the host name. Within one
 * process the counter separates calls; across processes the pid and random bits do.
 */
#include "message_id.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace agentk9 {
namespace {

bool IsHostNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

// The right side of the identifier; a name that could not stand there is
// replaced.
std::string HostPart() {
  char name[HOST_NAME_MAX + 1] = {};
  // gethostname need not end the name with a NUL when it truncates; passing one byte less into a
  // zeroed buffer leaves one.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "localhost";
  for (const char* c = name; *c; ++c)
    if (!IsHostNameCharacter(*c)) return "localhost";
  return name;
}

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
    return bits;
  // Reached when getrandom fails or would block; the monotonic nanoseconds and pid then stand in
  // for the random bits.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
         static_cast<uint64_t>(getpid());
}

}  // namespace

bool IsValidMessageId(std::string_view id) {
  if (id.empty() || id.size() > kMaxMessageIdLength) return false;
  for (char c : id)
    if (c <= ' ' || c >= 0x7F || c == '<' || c == '>') return false;
  return true;
}

std::string FreshMessageId() {
  static std::atomic<unsigned> counter{0};
  char local[96];
  std::snprintf(local, sizeof local, "%lld.%d.%u.%016llx", static_cast<long long>(time(nullptr)),
                static_cast<int>(getpid()), counter.fetch_add(1),
                static_cast<unsigned long long>(RandomBits()));
  return std::string(local) + "@" + HostPart();
}

}  // namespace agentk9
