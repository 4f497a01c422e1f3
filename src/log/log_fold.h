#pragma once
// Folding of a log line repeated in quick succession: the same tag and
// text again within a second is counted rather than written, and the count
// is said once the repetition stops (or once a minute while it goes on).
#include <cstdint>
#include <string>

class TLogFold {
 public:
  static constexpr int64_t kWithinMs = 1000;
  static constexpr int64_t kSummaryMs = 60000;

  // True when the line repeats the last one within a second: it is counted.
  bool Repeats(const std::string& tag, const std::string& text, int64_t nowMs) {
    if (nowMs - lastMs_ >= kWithinMs || tag != tag_ || text != text_ || !started_) return false;
    if (repeats_ == 0) foldStartMs_ = nowMs;
    ++repeats_;
    lastMs_ = nowMs;
    return true;
  }
  // A line written: later ones are compared with it.
  void Start(const std::string& tag, const std::string& text, int64_t nowMs) {
    tag_ = tag;
    text_ = text;
    lastMs_ = nowMs;
    repeats_ = 0;
    started_ = true;
  }
  // Repeats to say now: the repetition stopped a second ago, or has gone on
  // for a minute. 0 when there are none or it is not time.
  int64_t DueRepeats(int64_t nowMs) {
    if (repeats_ == 0) return 0;
    if (nowMs - lastMs_ < kWithinMs && nowMs - foldStartMs_ < kSummaryMs) return 0;
    return TakeRepeats();
  }
  int64_t TakeRepeats() {
    int64_t n = repeats_;
    repeats_ = 0;
    foldStartMs_ = lastMs_;
    return n;
  }
  const std::string& Tag() const { return tag_; }

 private:
  std::string tag_, text_;
  int64_t lastMs_ = 0, foldStartMs_ = 0, repeats_ = 0;
  bool started_ = false;
};
