#pragma once
// TWorkerThread: one thread that runs slow work (a child program, a mail
// handed to sendmail) off the main thread, one job at a time in the order
// given. Each job's ending comes back on the main thread through the
// backend's posting path, so that the main loop never waits for it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class IBackend;

class TWorkerThread {
 public:
  // Thread-safe: runs a function on the main thread.
  using Poster = std::function<void(std::function<void()>)>;
  static constexpr size_t kDefaultMaxQueued = 32;

  // The thread starts with the first job.
  explicit TWorkerThread(Poster post, size_t maxQueued = kDefaultMaxQueued);
  // Posting through the backend's main loop.
  explicit TWorkerThread(IBackend& backend, size_t maxQueued = kDefaultMaxQueued);
  // Drops the jobs not started, waits for the one running, and drops every
  // ending not yet delivered.
  ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Main thread: queues work for the worker; done then runs on the main
  // thread, unless this object has gone by then. False, with nothing
  // queued, when maxQueued jobs wait already or Join was called.
  bool Run(std::function<void()> work, std::function<void()> done);
  // The same with a result handed from work to done.
  template <typename Result>
  bool Run(std::function<Result()> work, std::function<void(Result)> done) {
    auto result = std::make_shared<Result>();
    return Run([work = std::move(work), result] { *result = work(); },
               [done = std::move(done), result] { done(std::move(*result)); });
  }

  // Main thread: whether a job is queued, running, or its ending is still
  // on its way to the main thread.
  bool Busy() const { return unfinished_ > 0; }
  // Whether the worker is inside a job right now.
  bool Running() const;
  // Main thread: drops the jobs not started; their endings never come.
  void DropQueued();
  // Main thread: drops the jobs not started (their endings never come),
  // waits for the one running and ends the thread. Later Runs are refused;
  // the ending of the last job still comes unless this object goes first.
  void Join();

 private:
  struct Job {
    std::function<void()> Work, Done;
  };
  void Loop();

  Poster post_;
  size_t maxQueued_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool running_ = false;
  bool stopping_ = false;
  // Main thread only: jobs whose ending has not run yet.
  int unfinished_ = 0;
  // Read and cleared on the main thread only: endings posted after this
  // object went are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::thread thread_;
};
