/*
 * Checks the Unix-style LIST line parser against one table of sample lines, first parsing each
 * line alone and then all of them together as one listing. The clock is pinned with
 * TScopedListingNow so that dates without a year resolve to a fixed result. Further tests cover
 * how milliseconds are filled in, impossible dates, and recursive listings whose folder banners
 * prefix the names. They also cover format detection from the first telling line, the extra
 * columns of the Unitree variant, and captured server answers that are re-encoded byte by byte
 * before parsing.
 */
#include <gtest/gtest.h>

#include "ListingTestSupport.h"
#include "platform/Exception.h"
#include "protocols/ftp/listing/FtpListParser.h"

namespace kavro::testing {
namespace {

// Dereferences the lookup result without a check, so the name must match the registered parser
// exactly.
const TIdFTPListBase& Unix() { return *DefaultFtpListParsers().FindParserByName("Unix"); }

// One table row: the raw LIST line and the three views the parser must produce from it; an empty
// LinkTarget means no link target is expected.
struct TUnixCase {
  const char* Line;
  const char* Entry;       // Describe() of the entry, today being 10 January 2021 12:00
  const char* Permission;  // PermissionDisplay
  // Expected details.LinkTarget; the www row shows that a trailing slash on the target is dropped,
  // so "htdocs/" becomes "htdocs".
  const char* LinkTarget;
};

// One row per date shape and column quirk.
const TUnixCase kUnixCases[] = {
    {"drwxr-xr-x 2 u g 4096 Jan  5 12:34 docs", "docs|dir|4096|2021-01-05 12:34:00", "drwxr-xr-x", ""},
    {"lrwxrwxrwx 1 u g 7 Jan  5 12:34 www -> htdocs/", "www|linkdir|7|2021-01-05 12:34:00", "lrwxrwxrwx", "htdocs"},
    {"lrwxrwxrwx 1 u g 7 Jan  5 12:34 a b -> c d", "a b|link|7|2021-01-05 12:34:00", "lrwxrwxrwx", "c d"},
    {"crw-rw---- 1 root tty 4, 1 Jan  5 12:34 tty1", "tty1|chr|0|2021-01-05 12:34:00", "crw-rw----", ""},
    {"brw-rw---- 1 root disk 8,0 Jan  5 12:34 sda", "sda|blk|0|2021-01-05 12:34:00", "brw-rw----", ""},
    {"prw-r--r-- 1 u g 0 Jan  5 12:34 pipe", "pipe|fifo|0|2021-01-05 12:34:00", "prw-r--r--", ""},
    {"srwxrwxrwx 1 u g 0 Jan  5 12:34 sock", "sock|sock|0|2021-01-05 12:34:00", "srwxrwxrwx", ""},
    // The year of a date without one: up to 7 days ahead is this year.
    {"-rw-r--r-- 1 u g 1 Jan 15 12:34 ahead", "ahead|file|1|2021-01-15 12:34:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 Jan 25 12:34 past", "past|file|1|2020-01-25 12:34:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 Jan  5  2019 old", "old|file|1|2019-01-05 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 Feb 29 12:00 leap", "leap|file|1|2020-02-29 12:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 Feb 29  2019 notleap", "notleap|file|1|2019-02-28 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 Jan  5 12:34:56 2019 full", "full|file|1|2019-01-05 12:34:56", "-rw-r--r--", ""},
    // Other date shapes.
    {"-rw-r--r-- 1 u g 1 2020-01-05 10:30 iso", "iso|file|1|2020-01-05 10:30:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 2020-25-01 10:30 dayfirst", "dayfirst|file|1|2020-01-25 10:30:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 2020-01-05 10:30:15.123456789 +0100 fulltime", "fulltime|file|1|2020-01-05 10:30:15",
     "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 5 Jan 12:34 european", "european|file|1|2021-01-05 12:34:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 5. Jan. 2019 dotted", "dotted|file|1|2019-01-05 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 Mär  5  2019 maerz", "maerz|file|1|2019-03-05 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 Dez 24  2019 dez", "dez|file|1|2019-12-24 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 5 févr. 2019 fevrier", "fevrier|file|1|2019-02-05 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 AOÛT 5 2019 aout", "aout|file|1|2019-08-05 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 Avg 5 2019 avgust", "avgust|file|1|2019-08-05 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 1月 10 12:34 chinese", "chinese|file|1|2021-01-10 12:34:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 12月 10  2019 japanese", "japanese|file|1|2019-12-10 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 2019年1月5日 cjkfull", "cjkfull|file|1|2019-01-05 00:00:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 1 1월 5 12:34 korean", "korean|file|1|2021-01-05 12:34:00", "-rw-r--r--", ""},
    // Column quirks.
    {"  123456    8 -rw-r--r-- 1 u g 4096 Jan  5 12:34 inode", "inode|file|4096|2021-01-05 12:34:00", "-rw-r--r--",
     ""},
    {"-rw-r--r-- 1 1234 Jan  5 12:34 noownergroup", "noownergroup|file|1234|2021-01-05 12:34:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 owner 1234 Jan  5 12:34 nogroup", "nogroup|file|1234|2021-01-05 12:34:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 1000 1000 1234 Jan  5 12:34 numeric", "numeric|file|1234|2021-01-05 12:34:00", "-rw-r--r--", ""},
    {"drwxrwxrwx               folder        2 Jan  5 12:34 Mac Folder", "Mac Folder|dir|2|2021-01-05 12:34:00",
     "drwxrwxrwx", ""},
    {"-rw-r--r--   01000 group 77 Jan  5 12:34 glued", "glued|file|77|2021-01-05 12:34:00", "-rw-r--r--", ""},
    {"-rw-r--r--+  1 u g 1 Jan  5 12:34 acl", "acl|file|1|2021-01-05 12:34:00", "-rw-r--r--", ""},
    {"-rw-r--r-- 1 u g 99999999999 Jan  5 12:34 big", "big|file|99999999999|2021-01-05 12:34:00", "-rw-r--r--", ""},
    // Names: inner and trailing blanks stay, ls -F markers go.
    {"-rw-r--r-- 1 u g 1 Jan  5 12:34 a  b ", "a  b |file|1|2021-01-05 12:34:00", "-rw-r--r--", ""},
    {"-rwxr-xr-x 1 u g 1 Jan  5 12:34 run.sh*", "run.sh|file|1|2021-01-05 12:34:00", "-rwxr-xr-x", ""},
    {"drwxr-xr-x 1 u g 1 Jan  5 12:34 sub/", "sub|dir|1|2021-01-05 12:34:00", "drwxr-xr-x", ""},
    {"-rw-r--r-- 1 u g 1 Jan  5 12:34 x -> y", "x -> y|file|1|2021-01-05 12:34:00", "-rw-r--r--", ""},
};

// Each row goes through ParseLine on its own, and a details object is passed so the link target
// can be read back; every row must report both a date and a size.
TEST(UnixListing, LinesParseOneByOne) {
  // Pins now so that year-less dates resolve against one fixed day. Jan 15 is five days ahead,
  // inside the 7-day window, so it keeps the current year. Jan 25 is fifteen days ahead, so it
  // falls back one year.
  TScopedListingNow now(January10th2021());
  for (const TUnixCase& c : kUnixCases) {
    TFileListItem item;
    item.Data = c.Line;
    TFtpListDetails details;
    // ASSERT leaves the test at the first row that fails to parse, because the checks that follow
    // would otherwise read an item that was never filled.
    ASSERT_TRUE(Unix().ParseLine(item, "", &details)) << c.Line;
    EXPECT_EQ(Describe(item), c.Entry) << c.Line;
    EXPECT_EQ(item.PermissionDisplay, c.Permission) << c.Line;
    EXPECT_EQ(details.LinkTarget, c.LinkTarget) << c.Line;
    // Both flags must be set even for the device rows, whose size column holds a "major, minor"
    // pair and whose expected size is 0.
    EXPECT_TRUE(item.ModifiedAvail && item.SizeAvail) << c.Line;
  }
}

// Runs every row through format detection as one listing and expects the Unix parser to claim the
// whole mix of date shapes and column quirks, with the entries in table order.
TEST(UnixListing, LinesParseAsOneListing) {
  // The "total" summary line comes first, as in ls output; it must not become an entry, since
  // expected holds only the table rows.
  TFtpListLines lines = {"total 12"};
  std::vector<std::string> expected;
  for (const TUnixCase& c : kUnixCases) {
    lines.push_back(c.Line);
    expected.push_back(c.Entry);
  }
  const TParsed parsed = ParseListing(lines);
  EXPECT_EQ(parsed.Format, "Unix");
  EXPECT_EQ(parsed.Entries, expected);
}

// Lines whose time stops at minutes, at a year, or at whole seconds are all expected to carry 999
// in the millisecond field. Only a written fraction replaces it.
TEST(UnixListing, TimesWithoutSecondsOrMillisecondsGet999) {
  TScopedListingNow now(January10th2021());
  for (const char* line : {"-rw-r--r-- 1 u g 1 Jan  5 12:34 a", "-rw-r--r-- 1 u g 1 Jan  5  2019 b",
                           "-rw-r--r-- 1 u g 1 Jan  5 12:34:56 2019 c"}) {
    TFileListItem item;
    item.Data = line;
    ASSERT_TRUE(Unix().ParseLine(item));
    EXPECT_EQ(Millis(item.ModifiedDate), 999) << line;
  }
  TFileListItem fraction;
  // The fraction .5 is half a second, so the expected millisecond value is 500 rather than the 999
  // used when no fraction is given.
  fraction.Data = "-rw-r--r-- 1 u g 1 2020-01-05 10:30:15.5 +0100 f";
  ASSERT_TRUE(Unix().ParseLine(fraction));
  EXPECT_EQ(Millis(fraction.ModifiedDate), 500);
}

// A year.month.day date carries no time of day, and the test expects the pinned clock's 15:16:17
// to be used as the entry time.
TEST(UnixListing, YearDotMonthDotDayTakesTheCurrentTimeOfDay) {
  TScopedListingNow now(EncodeDateTime(2021, 1, 10, 15, 16, 17, 250));
  TFileListItem item;
  // The name keeps its inner blank even though this date shape takes only one column.
  item.Data = "-rw-r--r-- 1 u g 1 2020.01.05 dotted name";
  ASSERT_TRUE(Unix().ParseLine(item));
  EXPECT_EQ(Describe(item), "dotted name|file|1|2020-01-05 15:16:17");
}

// Day 45, hour 25 and month 13 are each expected to make ParseListing throw EArgumentException for
// the whole listing.
TEST(UnixListing, ImpossibleDateFailsTheListing) {
  for (const char* line : {"-rw-r--r-- 1 u g 1 Jan 45 12:34 a", "-rw-r--r-- 1 u g 1 Jan  5 25:61 b",
                           "-rw-r--r-- 1 u g 1 2020-13-45 10:30 c"}) {
    // Each bad line follows a valid Unix line, so the throw has to come from the bad line inside a
    // listing that is otherwise Unix.
    EXPECT_THROW(ParseListing({"drwxr-xr-x 2 u g 4096 Jan  5 12:34 ok", line}), EArgumentException) << line;
  }
}

// In a recursive ls -R answer, each "path:" banner sets the folder prefix for the entries after
// it. A banner of "." gives no prefix, and a leading "./" or "/" is stripped. The ls error lines
// are skipped without resetting the current folder, so "after error" still belongs to sub.
TEST(UnixListing, RecursiveListingNamesEntriesByFolder) {
  const TFtpListLines lines = {
      ".:",
      "total 8",
      "drwxr-xr-x 2 u g 4096 Jan  5 12:34 sub",
      "-rw-r--r-- 1 u g   10 Jan  5 12:34 top.txt",
      "",
      "./sub:",
      "total 4",
      "-rw-r--r-- 1 u g   20 Jan  5 12:34 Inner.TXT",
      "ls: cannot open directory ./locked: Permission denied",
      "/bin/ls: ./gone: No such file or directory",
      "-rw-r--r-- 1 u g   30 Jan  5 12:34 after error",
      "/abs/dir:",
      "-rw-r--r-- 1 u g   40 Jan  5 12:34 x",
  };
  TScopedListingNow now(January10th2021());
  TFileListItems items;
  // The return value is the name of the parser that took the listing; "UNIX" is the system hint
  // passed in.
  EXPECT_EQ(ParseFtpListing(lines, "UNIX", true, false, items), "Unix");
  EXPECT_EQ(DescribeAll(items), (std::vector<std::string>{
                                    "sub|dir|4096|2021-01-05 12:34:00",
                                    "top.txt|file|10|2021-01-05 12:34:00",
                                    "sub/Inner.TXT|file|20|2021-01-05 12:34:00",
                                    "sub/after error|file|30|2021-01-05 12:34:00",
                                    "abs/dir/x|file|40|2021-01-05 12:34:00",
                                }));
  // The count check guards the index reads below. LocalFileName holds only the last path part,
  // while the name shown by DescribeAll carries the folder prefix.
  ASSERT_EQ(items.Count(), 5);
  EXPECT_EQ(items[2].LocalFileName, "Inner.TXT");
  EXPECT_EQ(items[4].LocalFileName, "x");
}

// The first line that is not blank, a total line (in either language shown) or a folder banner
// decides the format. A leading inode number still counts as Unix, and the extra columns select
// Unitree. A listing with only a total line, or one that starts with unrelated text, is claimed by
// no parser, which gives an empty format.
TEST(UnixListing, CheckDecidesOnTheFirstUnixLine) {
  struct Case {
    TFtpListLines Lines;
    const char* Format;
  } cases[] = {
      {{"total 12", "drwxr-xr-x 2 u g 4096 Jan  5 12:34 docs"}, "Unix"},
      {{"", "insgesamt 4", "sub:", "-rw-r--r-- 1 u g 1 Jan  5 12:34 a"}, "Unix"},
      {{"12345 -rw-r--r-- 1 u g 1 Jan  5 12:34 inode"}, "Unix"},
      {{"-rw-r--r--  1 user  staff   AR  tape1   1234 Jun  7  1996 file"}, "Unitree"},
      {{"total 0"}, ""},
      {{"Directory listing follows", "-rw-r--r-- 1 u g 1 Jan  5 12:34 a"}, ""},
  };
  // The last line of each case is printed on failure; in every case it is the line the case is
  // about.
  for (const Case& c : cases) EXPECT_EQ(ParseListing(c.Lines).Format, c.Format) << c.Lines.back();
}

// Unitree lines have two extra columns between group and size. The test expects the second of
// them, tape1, as FamilyName and 1234 as the size, with owner and group read as on Unix.
TEST(UnixListing, UnitreeReadsFamilyAndSize) {
  TScopedListingNow now(January10th2021());
  TFileListItem item;
  item.Data = "-rw-r--r--  1 user  staff   AR  tape1   1234 Jun  7  1996 file";
  TFtpListDetails details;
  ASSERT_TRUE(DefaultFtpListParsers().FindParserByName("Unitree")->ParseLine(item, "", &details));
  EXPECT_EQ(Describe(item), "file|file|1234|1996-06-07 00:00:00");
  EXPECT_EQ(details.FamilyName, "tape1");
  EXPECT_EQ(details.OwnerName, "user");
  EXPECT_EQ(details.GroupName, "staff");
}

// Genuine LIST answers, captured from the servers on 12 December 2026.
struct TServerCase {
  // Name of a capture file, loaded through ReadFixture.
  const char* Fixture;
  // Expected DescribeAll output, in listing order.
  std::vector<std::string> Entries;
};

// Each capture is re-encoded, parsed with a pinned clock and compared with its expected entries.
// The three servers share one expectation apart from the pipe row.
TEST(UnixListing, RealServerListings) {
  const std::vector<std::string> common = {
      "a b.txt|file|1234|2026-12-12 16:48:00",     "docs|dir|4096|2021-01-05 00:00:00",
      "link.txt|link|10|2026-12-12 16:48:00",      "old.tar.gz|file|0|2019-03-04 00:00:00",
      "pipe|fifo|0|2026-12-12 16:48:00",           "readme.txt|file|6|2026-12-12 16:48:00",
      "trailing blank |file|0|2026-12-12 16:48:00", "www|link|4|2026-12-12 16:48:00",
      // The server sends UTF-8; LIST text is decoded by the client, so the
      // 8-bit form of the bytes stays as it came.
      "\xC3\x83\xC2\x9C" "bersicht.pdf|file|5000|2026-12-12 16:48:00"};
  // Index 4 of common is the "pipe" row; erasing it leaves the remaining entries in the same order
  // for the capture that has no pipe.
  std::vector<std::string> withoutPipe = common;
  withoutPipe.erase(withoutPipe.begin() + 4);
  const TServerCase cases[] = {
      {"vsftpd-list.txt", common}, {"proftpd-list.txt", common}, {"pureftpd-list.txt", withoutPipe}};
  for (const TServerCase& c : cases) {
    TFtpListLines lines = ReadFixture(c.Fixture);
    // The captures hold the raw bytes; the control connection's 8-bit
    // decoding turns each byte into one character.
    for (std::string& l : lines) {
      std::string text;
      for (unsigned char b : l) {
        if (b < 0x80) {
          text += static_cast<char>(b);
        } else {
          // Each byte of 0x80 or more becomes the two-byte UTF-8 form of the code point with the
          // same value, written as 110000xx then 10xxxxxx. For example, 0xE4 gives 0xC3 0xA4,
          // which reproduces what the 8-bit control-connection decoding hands to the parser.
          text += static_cast<char>(0xC0 | (b >> 6));
          text += static_cast<char>(0x80 | (b & 0x3F));
        }
      }
      l = text;
    }
    // The clock is pinned a few days after the captures' year-less 16:48 entries, so those entries
    // resolve to the same year, while the dated entries keep their own years.
    TScopedListingNow now(EncodeDateTime(2026, 12, 20, 9, 0, 0));
    TFileListItems items;
    // "UNIX Type: L8" is the SYST reply form and is passed as the system hint.
    EXPECT_EQ(ParseFtpListing(lines, "UNIX Type: L8", true, false, items), "Unix") << c.Fixture;
    EXPECT_EQ(DescribeAll(items), c.Entries) << c.Fixture;
  }
}

}  // namespace
}  // namespace kavro::testing
