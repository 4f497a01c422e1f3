#include "platform/system/wall_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace {

// The moment t, to the second, in the encoding of LocalNow; utc: as UTC.
TDateTime Encoded(time_t t, bool utc) {
  std::tm parts{};
  if (utc) gmtime_r(&t, &parts);
  else localtime_r(&t, &parts);
  return EncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday) +
         EncodeTime(parts.tm_hour, parts.tm_min, parts.tm_sec, 0);
}

constexpr TDateTime kSecond = 1000 * kOneMillisecond;

// Sets TZ for one test and puts the old value back.
class TimeZone {
 public:
  TimeZone() : old_(std::getenv("TZ") ? std::getenv("TZ") : ""), had_(std::getenv("TZ")) {}
  ~TimeZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  void Set(const char* zone) { setenv("TZ", zone, 1); }

 private:
  std::string old_;
  bool had_;
};

// The zone is read at most once a second: past a second's change a new one counts.
void WaitPastASecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

}  // namespace

TEST(WallClock, IsTheLocalTimeOfNow) {
  tzset();
  const time_t before = time(nullptr);
  const TDateTime now = LocalNow();
  const time_t after = time(nullptr);
  EXPECT_GE(now, Encoded(before, false) - kOneMillisecond);
  EXPECT_LT(now, Encoded(after, false) + kSecond);
}

TEST(WallClock, AChangedTimeZoneCountsWithinASecond) {
  TimeZone zone;
  zone.Set("UTC0");
  WaitPastASecond();
  const time_t utc = time(nullptr);
  EXPECT_NEAR(LocalNow(), Encoded(utc, true), 2 * kSecond);

  zone.Set("<+05>-5");
  WaitPastASecond();
  const time_t later = time(nullptr);
  EXPECT_NEAR(LocalNow() - Encoded(later, true), 5.0 / 24, 2 * kSecond);
}
