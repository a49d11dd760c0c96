/*
 * Checks the Windows NT (IIS-style) listing parser on single lines and on a whole listing. The
 * cases cover 12-hour times with and without a blank before AM/PM, two- and four-digit years, ISO
 * dates, thousands separators, blanks kept in names, and a date that cannot be read. Further tests
 * check that folder banners prefix names with a backslash path, and that detection tells these
 * lines apart from other dated lines.
 */
#include <gtest/gtest.h>

#include "ListingTestSupport.h"
#include "protocols/ftp/listing/FtpListParser.h"

namespace kavro::testing {
namespace {

// Dereferences the lookup without a check; the registered name contains a blank.
const TIdFTPListBase& Windows() { return *DefaultFtpListParsers().FindParserByName("Windows NT"); }

// One row: the raw line and the expected Describe output, where "-" marks an absent size or date.
struct TWindowsCase {
  const char* Line;
  const char* Entry;
};

// IIS layouts: the directory mark and sizes are padded to fixed columns.
const TWindowsCase kWindowsCases[] = {
    {"01-05-20  10:30AM       <DIR>          Neuer Ordner", "Neuer Ordner|dir|-|2020-01-05 10:30:00"},
    {"01-05-20  12:15PM                 1,234 a b.txt", "a b.txt|file|1234|2020-01-05 12:15:00"},
    {"01-05-20  12:15 PM                 1234 separate-pm", "separate-pm|file|1234|2020-01-05 12:15:00"},
    {"01-05-20  09:05 PM                 1234 evening", "evening|file|1234|2020-01-05 21:05:00"},
    {"01-05-20  12:05AM                    7 midnight", "midnight|file|7|2020-01-05 00:05:00"},
    {"01-05-20  12:05 AM                   7 midnight2", "midnight2|file|7|2020-01-05 00:05:00"},
    {"12-31-99  11:59PM                    1 y2k", "y2k|file|1|1999-12-31 23:59:00"},
    {"01-05-2020  10:30AM       <DIR>          docs", "docs|dir|-|2020-01-05 10:30:00"},
    {"2020-01-05  10:30         <DIR>          iso", "iso|dir|-|2020-01-05 10:30:00"},
    {"2020-01-05  14:30:15      12345678901234 huge.bin", "huge.bin|file|12345678901234|2020-01-05 14:30:15"},
    {"01-05-20  10:30AM       <DIR>           lead", " lead|dir|-|2020-01-05 10:30:00"},
    {"01-05-20  10:30AM                    5 trailing  ", "trailing  |file|5|2020-01-05 10:30:00"},
    {"13-45-20  10:30AM                    5 baddate", "baddate|file|5|-"},
};

// Every line must parse, even the impossible date: baddate keeps its name and size and only loses
// the date.
TEST(WindowsListing, LinesParseOneByOne) {
  for (const TWindowsCase& c : kWindowsCases) {
    TFileListItem item;
    item.Data = c.Line;
    ASSERT_TRUE(Windows().ParseLine(item)) << c.Line;
    EXPECT_EQ(Describe(item), c.Entry) << c.Line;
  }
}

TEST(WindowsListing, LinesParseAsOneListing) {
  TFtpListLines lines;
  std::vector<std::string> expected;
  for (const TWindowsCase& c : kWindowsCases) {
    lines.push_back(c.Line);
    expected.push_back(c.Entry);
  }
  // With the system hint given, the whole table, including the unreadable date, must be claimed as
  // Windows NT and come out in order.
  const TParsed parsed = ParseListing(lines, "Windows_NT");
  EXPECT_EQ(parsed.Format, "Windows NT");
  EXPECT_EQ(parsed.Entries, expected);
}

// A "path:" banner sets a backslash prefix for the later names. The ".\" is dropped from ".\sub",
// while a drive path such as C:\data is kept whole.
TEST(WindowsListing, SubFolderBannersPrefixNames) {
  const TParsed parsed = ParseListing({"01-05-20  10:30AM       <DIR>          sub", "", ".\\sub:",
                                       "01-05-20  10:31AM                   12 Inner.txt", "C:\\data:",
                                       "01-05-20  10:32AM                   13 x"});
  EXPECT_EQ(parsed.Format, "Windows NT");
  EXPECT_EQ(parsed.Entries, (std::vector<std::string>{"sub|dir|-|2020-01-05 10:30:00",
                                                      "sub\\Inner.txt|file|12|2020-01-05 10:31:00",
                                                      "C:\\data\\x|file|13|2020-01-05 10:32:00"}));
}

// Detection needs evidence: a <DIR> mark or a numeric size column. A dated line with neither
// decides nothing, so it counts only when a line with a real size follows it.
TEST(WindowsListing, CheckTellsWindowsFromOtherDatedLines) {
  struct Case {
    TFtpListLines Lines;
    const char* Format;
  } cases[] = {
      {{"01-05-20  10:30AM       <DIR>          Neuer Ordner"}, "Windows NT"},
      {{"01/05/2020  10:30       <DIR>          slashes"}, "Windows NT"},
      // Without a directory mark, a line whose size column holds no number
      // is no evidence either way; the listing needs one that does.
      {{"01-05-20  10:30AM       something odd"}, ""},
      {{"01-05-20  10:30AM       something odd", "01-05-20  10:31AM                 1234 x"}, "Windows NT"},
      {{"Volume in drive C has no label"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseListing(c.Lines).Format, c.Format) << c.Lines[0];
}

}  // namespace
}  // namespace kavro::testing
