// The worker thread: slow work in order off the main thread, endings back
// through the posting path, a bounded queue, and a clean end.
#include "platform/core/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../mail/main_thread_queue.h"

namespace {

// A job that waits until the test lets it go (at most 5 s).
class Gate {
 public:
  // Marks the job as entered and wakes Entered, then blocks until Open is called, or for at most 5
  // s.
  void Wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    entered_ = true;
    wake_.notify_all();
    wake_.wait_for(hold, std::chrono::seconds(5), [this] { return open_; });
  }
  bool Entered() {
    std::unique_lock<std::mutex> hold(mutex_);
    // False when no job entered within 5 s, so a stuck worker fails the test instead of hanging
    // it.
    return wake_.wait_for(hold, std::chrono::seconds(5), [this] { return entered_; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool entered_ = false, open_ = false;
};

}  // namespace

TEST(WorkerThread, JobsRunInOrderOffTheMainThreadAndTheirEndingsComeThroughThePostingPath) {
  MainThreadQueue mainThread;
  TWorkerThread worker(mainThread.Poster());
  std::vector<std::string> endings;
  std::atomic<int> onMainThread{0};
  const auto mainId = std::this_thread::get_id();
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(worker.Run<int>(
        [i, mainId, &onMainThread] {
          // Counts any job that ran on the test's own thread; the test expects none.
          if (std::this_thread::get_id() == mainId) ++onMainThread;
          return i * 10;
        },
        [i, &endings](int result) { endings.push_back(std::to_string(i) + ":" + std::to_string(result)); }));
  EXPECT_TRUE(worker.Busy());
  // Endings arrive only as the main thread queue runs its posts, so the queue is run until the
  // worker reports idle.
  ASSERT_TRUE(mainThread.RunUntil([&] { return !worker.Busy(); }));
  EXPECT_EQ(endings, (std::vector<std::string>{"0:0", "1:10", "2:20"}));
  EXPECT_EQ(onMainThread.load(), 0);
}

TEST(WorkerThread, AJobThatHangsHoldsNothingUpAndTheQueueBehindItIsBounded) {
  MainThreadQueue mainThread;
  Gate gate;
  std::vector<int> endings;
  {
    // A bound of 2 queued jobs: with the first one running, two more are taken and a third is
    // refused.
    TWorkerThread worker(mainThread.Poster(), 2);
    ASSERT_TRUE(worker.Run([&] { gate.Wait(); }, [&] { endings.push_back(0); }));
    // Waits until the first job is really running, so the next ones queue behind it rather than
    // start.
    ASSERT_TRUE(gate.Entered());
    EXPECT_TRUE(worker.Running());
    EXPECT_TRUE(worker.Run([] {}, [&] { endings.push_back(1); }));
    EXPECT_TRUE(worker.Run([] {}, [&] { endings.push_back(2); }));
    EXPECT_FALSE(worker.Run([] {}, [&] { endings.push_back(3); })) << "two wait already";
    worker.DropQueued();
    gate.Open();
    ASSERT_TRUE(mainThread.RunUntil([&] { return !worker.Busy(); }));
    // Only the running job's ending came through; DropQueued removed jobs 1 and 2 before they ran.
    EXPECT_EQ(endings, std::vector<int>{0}) << "the dropped jobs neither ran nor ended";
    worker.Join();
    EXPECT_FALSE(worker.Run([] {}, [] {})) << "joined: nothing more";
  }
}

TEST(WorkerThread, AnEndingThatArrivesAfterTheWorkerWentIsDropped) {
  MainThreadQueue mainThread;
  bool ended = false;
  {
    TWorkerThread worker(mainThread.Poster());
    ASSERT_TRUE(worker.Run([] {}, [&] { ended = true; }));
  }
  // The worker was destroyed at the end of the block, before its ending could be delivered here.
  mainThread.RunPending();
  EXPECT_FALSE(ended);
}
