#pragma once
// A reply kept whole, cut to a fixed capacity, with the time it came: the
// local time, and the time on a clock that only moves forward, for its age.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/system/datetime.h"

template <size_t Capacity>
class TStoredAnswer {
 public:
  void Keep(const uint8_t* payload, int length, TDateTime at, int64_t atMs = 0) {
    const size_t kept = payload && length > 0 ? std::min<size_t>(length, Capacity) : 0;
    if (kept) std::memcpy(bytes_.data(), payload, kept);
    length_ = static_cast<uint32_t>(kept);
    time_ = at;
    timeMs_ = atMs;
  }
  const uint8_t* Data() const { return bytes_.data(); }
  uint32_t Length() const { return length_; }
  TDateTime Time() const { return time_; }
  int64_t TimeMs() const { return timeMs_; }
  static constexpr size_t kCapacity = Capacity;

 private:
  std::array<uint8_t, Capacity> bytes_{};
  uint32_t length_ = 0;
  TDateTime time_ = 0;
  int64_t timeMs_ = 0;
};
