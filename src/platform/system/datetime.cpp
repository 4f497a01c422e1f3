/*
 * Converts between day-count doubles, whose fraction is the time of day, and civil dates or clock
 * times.
 */
#include "platform/system/datetime.h"

#include <cmath>

int64_t MillisecondOfDay(TDateTime value) {
  double fraction = value - std::floor(value);
  auto ms = static_cast<int64_t>(std::llround(fraction * kMsPerDay));
  // A fraction just under one day rounds up to 86400000. Capping it keeps the hour below 24.
  return ms >= 86400000 ? 86399999 : ms;
}

TimeOfDay DecodeTime(TDateTime value) {
  const int64_t ms = MillisecondOfDay(value);
  TimeOfDay t;
  t.Millisecond = static_cast<int>(ms % 1000);
  t.Second = static_cast<int>(ms / 1000 % 60);
  t.Minute = static_cast<int>(ms / 60000 % 60);
  t.Hour = static_cast<int>(ms / 3600000);
  return t;
}

namespace {
// Days from 1970-01-01 to a civil date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, so a leap day falls last in its
  // year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  // Adding the offset between the two epochs turns Unix days into this count, so 1970-01-01 gives
  // 0 + 25569.
  constexpr int64_t kUnixEpochInDelphiDays = 25569;
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                           static_cast<unsigned>(day)) +
                             kUnixEpochInDelphiDays);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  // For example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  return ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
}
