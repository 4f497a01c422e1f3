/*
 * Runs queued jobs one at a time on a single thread that starts with the first job, and hands each
 * job's ending to the poster so that it runs on the main thread. Run queues under the mutex, Loop
 * pops each job and runs it with the lock released, then posts its ending, and Join or the
 * destructor stops the thread. unfinished_ counts a job from Run until its ending runs or it is
 * dropped. The shared alive_ flag turns endings posted after destruction into no-ops.
 */
#include "platform/core/worker_thread.h"

#include "platform/core/backend.h"

TWorkerThread::TWorkerThread(Poster post, size_t maxQueued) : post_(std::move(post)), maxQueued_(maxQueued) {}

TWorkerThread::TWorkerThread(IBackend& backend, size_t maxQueued)
    : TWorkerThread([&backend](std::function<void()> fn) { backend.Post(std::move(fn)); }, maxQueued) {}

TWorkerThread::~TWorkerThread() {
  *alive_ = false;
  Join();
}

bool TWorkerThread::Run(std::function<void()> work, std::function<void()> done) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopping_ || queue_.size() >= maxQueued_) return false;
    // The ending is counted off on the main thread, where Busy is read.
    queue_.push_back({std::move(work), [this, alive = alive_, done = std::move(done)] {
                        if (!*alive) return;
                        --unfinished_;
                        if (done) done();
                      }});
  }
  // Counted after the lock is released; this counter is touched only on the main thread, where the
  // ending decrements it.
  ++unfinished_;
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  wake_.notify_one();
  return true;
}

bool TWorkerThread::Running() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return running_;
}

void TWorkerThread::DropQueued() {
  std::lock_guard<std::mutex> hold(mutex_);
  unfinished_ -= static_cast<int>(queue_.size());
  queue_.clear();
}

void TWorkerThread::Join() {
  DropQueued();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void TWorkerThread::Loop() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    // The lock is released while the work runs, so Run, Running and DropQueued do not wait for a
    // slow job.
    hold.unlock();
    job.Work();
    post_(std::move(job.Done));
    hold.lock();
    running_ = false;
  }
}
