#pragma once
// The wall clock in local time, as the log and the stored answers use it.
#include <cstdint>

#include "platform/system/datetime.h"

// Now in local time. The time zone is read again (it may change while the
// program runs) and the conversion to local time made at most once per
// second of the wall clock, not for every time stamp: reading the zone
// looks at the zone file each time. The main thread's: the last conversion
// is kept unguarded.
TDateTime LocalNow();
// Milliseconds of CLOCK_MONOTONIC.
int64_t MonotonicNowMs();
// Seconds since 1970-01-01 UTC of a local date-time, by the time zone's
// rules for that date.
double UnixTimeOfLocal(TDateTime local);
