/*
 * Checks how a TTimeSpan splits into day, hour, minute, second and millisecond parts, and how
 * values beyond its range or not numbers are clamped instead of overflowing.
 */
#include "core/TimeSpan.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(TimeSpan, PartsOfTheDuration) {
  struct Case {
    const char* what;
    TTimeSpan span;
    int days, hours, minutes, seconds, milliseconds;
  } cases[] = {
      {"zero", TTimeSpan::Zero(), 0, 0, 0, 0, 0},
      {"3 min 7 s", TTimeSpan::FromSeconds(187), 0, 0, 3, 7, 0},
      {"26 hours", TTimeSpan::FromSeconds(26 * 3600), 1, 2, 0, 0, 0},
      {"2 days 4 hours", TTimeSpan::Create(2, 4, 0, 0), 2, 4, 0, 0, 0},
      {"rounded to ms", TTimeSpan::FromSeconds(1.0005), 0, 0, 0, 1, 1},
      {"negative", TTimeSpan::FromSeconds(-90061.5), -1, -1, -1, -1, -500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.span.Days(), c.days) << c.what;
    EXPECT_EQ(c.span.Hours(), c.hours) << c.what;
    EXPECT_EQ(c.span.Minutes(), c.minutes) << c.what;
    EXPECT_EQ(c.span.Seconds(), c.seconds) << c.what;
    EXPECT_EQ(c.span.Milliseconds(), c.milliseconds) << c.what;
  }
  // Three seconds give 30,000,000 ticks, so one tick is 100 ns.
  EXPECT_EQ(TTimeSpan::FromSeconds(3).Ticks(), 30000000);
  EXPECT_DOUBLE_EQ(TTimeSpan::FromMilliseconds(1500).TotalSeconds(), 1.5);
}

TEST(TimeSpan, HugeAndInvalidValuesDoNotOverflow) {
  // Values past either end saturate to MaxValue or MinValue, and NaN becomes Zero.
  EXPECT_EQ(TTimeSpan::FromSeconds(1e300), TTimeSpan::MaxValue());
  EXPECT_EQ(TTimeSpan::FromSeconds(-1e300), TTimeSpan::MinValue());
  EXPECT_EQ(TTimeSpan::FromSeconds(0.0 / 0.0), TTimeSpan::Zero());
  // 100 GB at one byte per second still fits; a terabyte saturates.
  EXPECT_EQ(TTimeSpan::FromSeconds(1e11).Days(), 1157407);
  // 1e11 s is about 1,157,407.4 days and still fits; 1e12 s is past the maximum, so it saturates.
  EXPECT_EQ(TTimeSpan::FromSeconds(1e12), TTimeSpan::MaxValue());
}

}  // namespace
}  // namespace kavro
