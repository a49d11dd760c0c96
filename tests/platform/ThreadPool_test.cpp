/*
 * Tests TTaskQueue, which runs tasks on a shared TThreadPool with a limit on how many run at once,
 * and the pool's shutdown. TGate holds tasks inside their run so running and waiting counts can be
 * checked at a fixed moment.
 */
#include "platform/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kavro {
namespace {

using namespace std::chrono_literals;

// A latch the test opens by hand, so tasks can be held inside their run.
class TGate {
public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FOpen = true;
    }
    FCv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(FLock);
    FCv.wait(lock, [this] { return FOpen; });
  }

private:
  std::mutex FLock;
  std::condition_variable FCv;
  bool FOpen = false;
};

// Polls every 10 ms for up to about five seconds and returns the final check, so a slow machine
// delays rather than fails.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(TaskQueue, RunsAtMostTheLimitAtATimeAndRaisingItStartsWaitingTasks) {
  TThreadPool pool;
  TTaskQueue queue(3, pool);
  TGate gate;
  std::atomic<int> running{0}, peak{0}, finished{0};
  for (int i = 0; i < 10; ++i) {
    queue.Submit([&] {
      const int now = ++running;
      int seen = peak.load();
      // Raises peak to the highest running count seen, retrying when another task changed it in
      // between.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
      gate.Wait();
      --running;
      ++finished;
    });
  }
  ASSERT_TRUE(WaitFor([&] { return running == 3; }));
  // The pause gives the queue time to start a fourth task; 3 running and 7 waiting must still hold
  // after it.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(running, 3);
  EXPECT_EQ(queue.Waiting(), 7u);

  // Raising the limit starts two waiting tasks without any task finishing, so peak ends at exactly
  // 5.
  queue.SetMaxRunning(5);
  ASSERT_TRUE(WaitFor([&] { return running == 5; }));
  gate.Open();
  queue.WaitIdle();
  EXPECT_EQ(finished, 10);
  EXPECT_EQ(peak, 5);
}

TEST(TaskQueue, QueuesDoNotWaitForEachOther) {
  // A busy copy queue must not delay a task of another queue on the same pool.
  TThreadPool pool;
  TTaskQueue copies(2, pool), control(1, pool);
  TGate gate;
  for (int i = 0; i < 6; ++i) copies.Submit([&] { gate.Wait(); });
  std::atomic<bool> ran{false};
  control.Submit([&] { ran = true; });
  EXPECT_TRUE(WaitFor([&] { return ran.load(); }));
  gate.Open();
  copies.WaitIdle();
}

TEST(TaskQueue, CloseDiscardsWaitingTasksAndRefusesNewOnes) {
  TThreadPool pool;
  auto queue = std::make_unique<TTaskQueue>(1, pool);
  TGate gate;
  std::atomic<int> ran{0};
  auto token = std::make_shared<int>(0);
  queue->Submit([&] { gate.Wait(); ++ran; });
  ASSERT_TRUE(WaitFor([&] { return queue->Running() == 1; }));
  queue->Submit([&, token] { ++ran; });
  // The token's use count shows when the waiting task's closure is destroyed: 2 while queued, 1
  // right after Close.
  EXPECT_EQ(token.use_count(), 2);

  queue->Close();
  EXPECT_EQ(token.use_count(), 1) << "a discarded task is destroyed at once";
  EXPECT_FALSE(queue->Submit([&] { ++ran; }));
  // Destroying the queue must not cancel its running task; exactly one task runs in total.
  queue.reset();  // the running task outlives its queue object
  gate.Open();
  EXPECT_TRUE(WaitFor([&] { return ran == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ran, 1);
}

TEST(TaskQueue, ThrowingTaskFreesItsSlot) {
  TThreadPool pool;
  TTaskQueue queue(1, pool);
  std::atomic<bool> ran{false};
  queue.Submit([] { throw std::runtime_error("boom"); });
  queue.Submit([&] { ran = true; });
  queue.WaitIdle();
  EXPECT_TRUE(ran);
}

TEST(ThreadPool, DestructionJoinsRunningJobs) {
  std::atomic<bool> started{false}, finished{false};
  TGate gate;
  {
    TThreadPool pool;
    pool.Submit([&] {
      started = true;
      gate.Wait();
      std::this_thread::sleep_for(20ms);
      finished = true;
    });
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    EXPECT_EQ(pool.ThreadCount(), 1u);
    gate.Open();
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace kavro
