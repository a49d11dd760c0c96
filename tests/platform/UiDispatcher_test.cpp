/*
 * Tests THandOver, which runs a call on the UI thread of a dispatcher and blocks the calling
 * worker until it is done. With TEventLoopDispatcher the test thread is the UI thread and pumps
 * the loop; the tests check that results and exceptions reach the worker, that Close or a stopped
 * loop releases waiting workers with false, and that TInlineDispatcher runs calls one at a time.
 */
#include "platform/UiDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kavro {
namespace {

using namespace std::chrono_literals;

TEST(HandOver, RunsOnTheUiThreadWaitsAndRethrowsThere) {
  auto loop = std::make_shared<TEventLoopDispatcher>();
  THandOver handOver(loop);
  const auto uiThread = std::this_thread::get_id();

  std::thread::id ranOn;
  bool seenAfterReturn = false;
  auto worker = std::async(std::launch::async, [&] {
    int value = 0;
    const bool ran = handOver.Invoke([&] {
      ranOn = std::this_thread::get_id();
      EXPECT_TRUE(handOver.RunningOnCurrentThread());
      value = 42;
    });
    seenAfterReturn = ran && value == 42;  // the call has returned before Invoke does
    try {
      handOver.Invoke([] { throw std::runtime_error("receiver failed"); });
      return std::string("no exception");
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
  });
  // RunUntil pumps queued calls on this thread until the worker finishes, failing after 5 s; both
  // of the worker's Invoke calls are served here.
  ASSERT_TRUE(loop->RunUntil([&] { return worker.wait_for(0s) == std::future_status::ready; }, 5s));
  EXPECT_EQ(worker.get(), "receiver failed");
  EXPECT_EQ(ranOn, uiThread);
  EXPECT_TRUE(seenAfterReturn);
  EXPECT_FALSE(handOver.RunningOnCurrentThread());

  // On the UI thread the call runs directly, without the loop.
  bool direct = false;
  EXPECT_TRUE(handOver.Invoke([&] { direct = true; }));
  EXPECT_TRUE(direct);
}

TEST(HandOver, CloseReleasesWaitersAndTheirCallsNeverRun) {
  auto loop = std::make_shared<TEventLoopDispatcher>();
  THandOver handOver(loop);
  std::atomic<int> ran{0};
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.push_back(std::async(std::launch::async, [&] { return handOver.Invoke([&] { ++ran; }); }));
  // Wait until all three calls sit in the UI loop's queue, then close the gate
  // without ever running the loop: the waiters must come back on their own.
  std::this_thread::sleep_for(50ms);
  handOver.Close();
  for (auto& w : waiters) {
    ASSERT_EQ(w.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(w.get());
  }
  loop->ProcessEvents();  // the queued calls arrive late and do nothing
  EXPECT_EQ(ran, 0);
  // Once closed, Invoke refuses at once even on the UI thread, where it would otherwise run the
  // call directly.
  EXPECT_FALSE(handOver.Invoke([&] { ++ran; }));
  EXPECT_EQ(ran, 0);
}

TEST(HandOver, StoppedLoopReleasesWaiters) {
  auto loop = std::make_shared<TEventLoopDispatcher>();
  THandOver handOver(loop);
  auto waiter = std::async(std::launch::async, [&] { return handOver.Invoke([] {}); });
  std::this_thread::sleep_for(30ms);
  loop->Stop();  // pending calls are destroyed unrun
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(waiter.get());
  // A call made after Stop is refused rather than queued, so it returns false with no loop
  // running.
  auto late = std::async(std::launch::async, [&] { return handOver.Invoke([] {}); });
  ASSERT_EQ(late.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(late.get()) << "a stopped loop refuses the call";
}

TEST(InlineDispatcher, RunsCallsOneAtATime) {
  auto inlineUi = std::make_shared<TInlineDispatcher>();
  THandOver handOver(inlineUi);
  std::atomic<int> inside{0}, overlap{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(handOver.Invoke([&] {
          // inside counts calls running at once; a value above 1 means two threads' calls
          // overlapped, and the yield widens the window for that.
          if (++inside > 1) ++overlap;
          std::this_thread::yield();
          --inside;
        }));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlap, 0);
  inlineUi->Stop();
  EXPECT_FALSE(handOver.Invoke([] {}));
}

}  // namespace
}  // namespace kavro
