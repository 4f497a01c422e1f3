/*
 * Checks WatchdogPingIntervalMs, which turns the WATCHDOG_USEC and WATCHDOG_PID texts plus the
 * caller's pid into a ping interval in ms, with 0 meaning no pings.
 */
#include "platform/systemd/service_watchdog.h"

#include <gtest/gtest.h>

TEST(ServiceWatchdog, PingsAtHalfOfWatchdogUsecAndOnlyForThisProcess) {
  // Half the microseconds, in ms: 30000000 → 15000 and 200000 → 100; anything below 1 ms rounds up
  // to 1. A pid other than 4242, or not a number, disables pings, while an absent or empty pid
  // does not. A huge value is capped at INT_MAX.
  struct Case {
    const char *Usec, *Pid;
    int IntervalMs;
  } cases[] = {
      {"30000000", nullptr, 15000}, {"30000000", "", 15000},   {"30000000", "4242", 15000},
      {"30000000", "4243", 0},      {"30000000", "x", 0},      {"200000", nullptr, 100},
      {"1000", nullptr, 1},         {"1", nullptr, 1},         {nullptr, nullptr, 0},
      {"", nullptr, 0},             {"0", nullptr, 0},         {"-5", nullptr, 0},
      {"30s", nullptr, 0},          {"99999999999999", nullptr, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Usec ? c.Usec : "unset") + " / " + (c.Pid ? c.Pid : "unset"));
    EXPECT_EQ(WatchdogPingIntervalMs(c.Usec, c.Pid, 4242), c.IntervalMs);
  }
}
