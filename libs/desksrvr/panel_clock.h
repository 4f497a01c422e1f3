#pragma once
// The panel's own clock: milliseconds of a steady clock.
#include <chrono>
#include <cstdint>

namespace desk {
inline int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace desk
