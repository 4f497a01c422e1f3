#pragma once
// How long the agent waits before each new attempt to open a serial line
// that failed or could not be opened: 1 s, then twice the wait before, at
// most 30 s, until the line has proved itself again.
#include <algorithm>

class TReopenBackoff {
 public:
  static constexpr int kFirstMs = 1000;
  static constexpr int kLongestMs = 30000;

  int NextMs() {
    const int wait = next_;
    next_ = std::min(next_ * 2, kLongestMs);
    return wait;
  }
  void Reset() { next_ = kFirstMs; }

 private:
  int next_ = kFirstMs;
};
