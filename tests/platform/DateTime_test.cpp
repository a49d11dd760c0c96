/*
 * Tests the day-count date format, where day 0 is 1899-12-30 and the fraction is the time of day,
 * through encoding, decoding, Unix conversion and local-time conversion.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kavro {
namespace {

TEST(DateTime, EncodeKnownValues) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
  // Noon is half a day, so 2021-01-10 12:00 is day 44206 plus 0.5.
  EXPECT_DOUBLE_EQ(EncodeDateTime(2021, 1, 10, 12, 0, 0), 44206.5);
  TDateTime out;
  EXPECT_FALSE(TryEncodeDateTime(2021, 2, 29, 0, 0, 0, 0, out));
  EXPECT_TRUE(TryEncodeDateTime(2020, 2, 29, 23, 59, 59, 999, out));
}

TEST(DateTime, DecodeRoundTrips) {
  const TDateTime v = EncodeDateTime(2024, 2, 29, 13, 45, 7, 250);
  const TDateTimeParts p = DecodeDateTime(v);
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 13);
  EXPECT_EQ(p.Minute, 45);
  EXPECT_EQ(p.Second, 7);
  EXPECT_EQ(p.Millisecond, 250);
  EXPECT_EQ(FormatIsoDateTime(v), "2024-02-29T13:45:07");
}

TEST(DateTime, UnixAndZoneConversion) {
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);
  // Berlin is UTC+1 in January and UTC+2 in July, so the same UTC noon becomes 13:00 and 14:00; TZ
  // is reset afterwards so later tests see the default zone.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const TDateTime winterUtc = EncodeDateTime(2021, 1, 10, 12, 0, 0);
  EXPECT_EQ(FormatIsoDateTime(UtcToLocal(winterUtc)), "2021-01-10T13:00:00");
  const TDateTime summerUtc = EncodeDateTime(2021, 7, 10, 12, 0, 0);
  EXPECT_EQ(FormatIsoDateTime(UtcToLocal(summerUtc)), "2021-07-10T14:00:00");
  EXPECT_EQ(FormatIsoDateTime(LocalToUtc(UtcToLocal(summerUtc))), "2021-07-10T12:00:00");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace kavro
