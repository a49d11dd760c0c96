/*
 * Checks the German display texts for byte sizes, transfer percentages and remaining times.
 */
#include "core/TransferDisplay.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(TransferDisplay, ByteSizes) {
  const struct {
    int64_t Bytes;
    const char* Text;
  } cases[] = {
      {0, "0 Bytes"},          {-1, "-1 Bytes"},          {1023, "1023 Bytes"},
      {1024, "1024 Bytes"},    {1025, "1 KB"},            {1536, "1,5 KB"},
      {1048576, "1024 KB"},    {1572864, "1,5 MB"},       {1234567, "1,18 MB"},
      {INT64_MAX, "8 EB"},
  };
  // Units change only above 1024, so 1024 stays "1024 Bytes"; 1234567 / 1048576 ≈ 1.177, which
  // shows as "1,18 MB" with a decimal comma.
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.Bytes), c.Text) << c.Bytes;
}

TEST(TransferDisplay, PercentRoundsHalvesToEvenAndStaysInRange) {
  EXPECT_EQ(TransferPercent(333, 1000), 33);
  // 1/8 is 12.5 and rounds down to the even 12, while 3/8 is 37.5 and rounds up to 38.
  EXPECT_EQ(TransferPercent(1, 8), 12);
  EXPECT_EQ(TransferPercent(3, 8), 38);
  // A zero or negative total gives 0 instead of dividing by it.
  EXPECT_EQ(TransferPercent(5, 0), 0);
  EXPECT_EQ(TransferPercent(5, -1), 0);
  // A server that sends more than it announced never shows more than 100 %.
  EXPECT_EQ(TransferPercent(2000, 1000), 100);
}

TEST(TransferDisplay, RemainingTime) {
  EXPECT_EQ(FormatRemainingTime(TTimeSpan::Zero()), "00:00:00");
  EXPECT_EQ(FormatRemainingTime(TTimeSpan::Create(0, 0, 3, 7)), "00:03:07");
  // Twenty-six hours carry into one day, leaving 02:00:00 as the clock part.
  EXPECT_EQ(FormatRemainingTime(TTimeSpan::Create(0, 26, 0, 0)), "1 Tage 02:00:00");
  EXPECT_EQ(FormatRemainingTime(TTimeSpan::Create(2, 4, 0, 0)), "2 Tage 04:00:00");
}

}  // namespace
}  // namespace kavro
