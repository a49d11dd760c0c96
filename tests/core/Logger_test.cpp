#include "core/Logger.h"

#include <gtest/gtest.h>

#include <thread>

namespace kavro {
namespace {

// Lines arrive from several pool threads at once; none may get lost or torn,
// and each thread's lines keep their order.
TEST(StringListLogger, TakesLinesFromManyThreads) {
  TStringListLogger logger;
  constexpr int kThreads = 4, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < kLines; ++i) logger.Add(std::to_string(t) + ":" + std::to_string(i));
    });
  for (std::thread& thread : threads) thread.join();

  const std::vector<std::string> lines = logger.Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    const int t = std::stoi(line.substr(0, line.find(':')));
    EXPECT_EQ(line, std::to_string(t) + ":" + std::to_string(next[t]++));
  }
  logger.Clear();
  EXPECT_EQ(logger.Count(), 0u);
}

}  // namespace
}  // namespace kavro
