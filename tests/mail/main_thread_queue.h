#pragma once
// The main thread's message queue as the mail gateway's tests play it:
// results posted from the sending thread wait here until the test runs
// them.
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class MainThreadQueue {
 public:
  // The gateway's Post hook.
  std::function<void(std::function<void()>)> Poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> hold(mutex_);
      posted_.push_back(std::move(fn));
    };
  }
  // Runs what waits now.
  void RunPending() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        if (posted_.empty()) return;
        fn = std::move(posted_.front());
        posted_.pop_front();
      }
      fn();
    }
  }
  // Runs the posted functions until done holds, for at most 5 s.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      RunPending();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};
