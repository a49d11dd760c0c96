/*
 * Implements the listing test helpers. A gtest global environment sets a fixed POSIX time zone
 * before any test runs. Describe and DescribeAll turn parsed items into compact strings, and
 * Columns builds lines whose fields sit at fixed columns. ReadFixture loads the lines of a stored
 * listing. ParseListing runs ParseFtpListing on the default registry with the listing clock
 * pinned.
 */
#include "ListingTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/DateTime.h"

namespace kavro::testing {

namespace {
class TFixedZone : public ::testing::Environment {
public:
  void SetUp() override { UseFixedTimeZone(); }
};
// Registering during static initialisation puts the zone in place before any test runs. gtest owns
// the environment object, and the pointer is kept only so that the call happens.
const ::testing::Environment* const kZone = ::testing::AddGlobalTestEnvironment(new TFixedZone);
}  // namespace

void UseFixedTimeZone() {
  // In POSIX TZ syntax "CET-1" is one hour east of UTC with no daylight rule, and tzset makes the
  // C time functions use it.
  setenv("TZ", "CET-1", 1);
  tzset();
}

TDateTime January10th2021() { return EncodeDateTime(2021, 1, 10, 12, 0, 0); }

std::string KindName(TIdDirItemType kind) {
  switch (kind) {
    case ditDirectory: return "dir";
    case ditFile: return "file";
    case ditSymbolicLink: return "link";
    case ditSymbolicLinkDir: return "linkdir";
    case ditBlockDev: return "blk";
    case ditCharDev: return "chr";
    case ditFIFO: return "fifo";
    case ditSocket: return "sock";
  }
  return "?";
}

std::string Describe(const TFileListItem& item) {
  std::string date = "-";
  // Only whole seconds are printed, so a time of 00:59:59.999 shows as 00:59:59; Millis reads the
  // part that is dropped.
  if (item.ModifiedAvail) {
    const TDateTimeParts p = DecodeDateTime(item.ModifiedDate);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
    date = buf;
  }
  return item.FileName() + "|" + KindName(item.ItemType) + "|" +
         (item.SizeAvail ? std::to_string(item.Size) : std::string("-")) + "|" + date;
}

std::vector<std::string> DescribeAll(const TFileListItems& items) {
  std::vector<std::string> r;
  for (const TFileListItem& item : items) r.push_back(Describe(item));
  return r;
}

int Millis(TDateTime value) { return DecodeDateTime(value).Millisecond; }

std::string Columns(std::initializer_list<std::pair<int, std::string>> fields) {
  std::string line;
  for (const auto& [col, text] : fields) {
    // Columns are 1-based, so col must be at least 1. A short line is first padded with blanks,
    // then the text overwrites what is there and extends the line. For example, {1,"ab"},{5,"c"}
    // gives "ab  c".
    const size_t at = static_cast<size_t>(col - 1);
    if (line.size() < at) line.resize(at, ' ');
    line.replace(at, std::min(text.size(), line.size() - at), text);
  }
  return line;
}

TFtpListLines ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KAVRO_LISTING_FIXTURES) + "/" + name, std::ios::binary);
  // This check is non-fatal: a missing fixture records a failure and yields an empty list of
  // lines.
  EXPECT_TRUE(in.good()) << name;
  TFtpListLines lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TParsed ParseListing(const TFtpListLines& lines, const std::string& sys, bool detailed, bool mlsd) {
  // The pinned clock is held for the whole parse, so dates without a year are read against 10
  // January 2021.
  TScopedListingNow now(January10th2021());
  TFileListItems items;
  TParsed r;
  r.Format = ParseFtpListing(lines, sys, detailed, mlsd, items);
  r.Entries = DescribeAll(items);
  return r;
}

}  // namespace kavro::testing
