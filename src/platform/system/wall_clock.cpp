#include "platform/system/wall_clock.h"

#include <cmath>
#include <ctime>

namespace {
// The second of the wall clock last converted to local time, and its date
// and time of day: within a second only the milliseconds change, and the
// conversion cost more than everything else of a log line's time.
time_t convertedSecond = -1;
TDateTime convertedDate = 0;
int convertedHour = 0, convertedMinute = 0, convertedSecondOfMinute = 0;
}  // namespace

TDateTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != convertedSecond) {
    tzset();
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    convertedDate = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    convertedHour = local.tm_hour;
    convertedMinute = local.tm_min;
    convertedSecondOfMinute = local.tm_sec;
    convertedSecond = now.tv_sec;
  }
  return convertedDate + EncodeTime(convertedHour, convertedMinute, convertedSecondOfMinute,
                                    static_cast<int>(now.tv_nsec / 1000000));
}

int64_t MonotonicNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

double UnixTimeOfLocal(TDateTime local) {
  // 25569 is 1 January 1970 in days since 30 December 1899.
  const double localSeconds = (local - 25569.0) * 86400.0;
  const time_t whole = static_cast<time_t>(std::floor(localSeconds));
  std::tm fields{};
  gmtime_r(&whole, &fields);
  // The fields are the local time of day: mktime reads them in the zone.
  fields.tm_isdst = -1;
  return static_cast<double>(mktime(&fields)) + (localSeconds - static_cast<double>(whole));
}
