#pragma once
// Failures that can last, and losses that come in bursts, said once.
#include <cstdint>
#include <string>

// A failure that can last (the billing file, accepting clients): its start
// is said once and its end once; while it lasts nothing more is said.
class TLastingFailure {
 public:
  // A failure; true when it starts one, and the caller says so.
  bool Fail() {
    ++failures_;
    if (failed_) return false;
    failed_ = true;
    return true;
  }
  // A success; true when it ends a failure, and the caller says so.
  bool Succeed() {
    if (!failed_) return false;
    failed_ = false;
    failures_ = 0;
    return true;
  }
  bool Failed() const { return failed_; }
  // Failures since the one that started the episode, that one included.
  int64_t Failures() const { return failures_; }

 private:
  bool failed_ = false;
  int64_t failures_ = 0;
};

// Losses counted per episode: an episode ends after a quiet second, and a
// long one is summed up once a minute, so that a burst of thousands gives
// one line with its count instead of a line each.
class TLossEpisode {
 public:
  static constexpr int64_t kQuietMs = 1000;
  static constexpr int64_t kSummaryMs = 60000;

  void Add(int64_t nowMs, int64_t count = 1) {
    if (count_ == 0) startedMs_ = nowMs;
    count_ += count;
    lastMs_ = nowMs;
  }
  // The count to say now (the episode ended, or a minute of it passed),
  // or 0; the count starts again once said.
  int64_t TakeDue(int64_t nowMs) {
    if (count_ == 0) return 0;
    if (nowMs - lastMs_ < kQuietMs && nowMs - startedMs_ < kSummaryMs) return 0;
    return TakeAll();
  }
  int64_t TakeAll() {
    int64_t n = count_;
    count_ = 0;
    return n;
  }
  int64_t Pending() const { return count_; }

 private:
  int64_t count_ = 0;
  int64_t startedMs_ = 0;
  int64_t lastMs_ = 0;
};
