#pragma once
// systemd's watchdog for the service (WatchdogSec= in the unit): a timer of
// its own on the main loop sends WATCHDOG=1 at half the interval systemd
// names in WATCHDOG_USEC. It runs whatever the polling does (halted, a
// dialog open), and stops only when the main loop stops: then systemd kills
// the hung agent and starts it again.
#include <functional>

#include "platform/core/timer.h"

// Half of watchdogUsec in milliseconds (at least 1); 0 when it is missing,
// not a positive number, or when watchdogPid names another process.
int WatchdogPingIntervalMs(const char* watchdogUsec, const char* watchdogPid, long ownPid);
// The same from this process's environment.
int WatchdogPingIntervalMs();

class TServiceWatchdog {
 public:
  // intervalMs 0: no watchdog. ping sends one WATCHDOG=1.
  TServiceWatchdog(int intervalMs, std::function<void()> ping);

 private:
  TTimer timer_;
};
