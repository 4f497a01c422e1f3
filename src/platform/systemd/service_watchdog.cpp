/*
 * Works out the watchdog ping interval from systemd's WATCHDOG_USEC and WATCHDOG_PID, and drives a
 * timer that calls the ping at that interval.
 */
#include "platform/systemd/service_watchdog.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {
// A whole positive number, or 0.
long long PositiveNumber(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  // Any trailing character, or a value of zero or less, gives 0.
  return *end == '\0' && value > 0 ? value : 0;
}
}  // namespace

int WatchdogPingIntervalMs(const char* watchdogUsec, const char* watchdogPid, long ownPid) {
  if (watchdogPid && *watchdogPid && PositiveNumber(watchdogPid) != ownPid) return 0;
  const long long usec = PositiveNumber(watchdogUsec);
  if (usec == 0) return 0;
  // Half the interval, in ms: 30000000 µs becomes 15000 ms. Anything below 2000 µs rounds to 0
  // here and is raised to 1.
  const long long ms = usec / 2000;
  return ms < 1 ? 1 : ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

int WatchdogPingIntervalMs() {
  return WatchdogPingIntervalMs(std::getenv("WATCHDOG_USEC"), std::getenv("WATCHDOG_PID"),
                                static_cast<long>(getpid()));
}

TServiceWatchdog::TServiceWatchdog(int intervalMs, std::function<void()> ping) : timer_(intervalMs) {
  if (intervalMs <= 0) return;
  timer_.OnTimer = std::move(ping);
  timer_.SetEnabled(true);
}
