/*
 * Tests the MLST parser on MLSD lines. A shared table of lines, each with its expected Describe
 * string and permission text, is parsed line by line through ParseLine and again as one listing
 * through ParseFtpListing with the mlsd flag. Further tests cover fractional UTC times and their
 * local form, facts that land in TFtpListDetails, times that make the whole listing throw, and two
 * stored server listings. Every test relies on the fixed UTC+1 zone that ListingTestSupport
 * installs before the tests run, so local times are one hour ahead of the facts.
 */
#include <gtest/gtest.h>

#include "ListingTestSupport.h"
#include "platform/Exception.h"
#include "protocols/ftp/listing/FtpListParser.h"

namespace kavro::testing {
namespace {

// Looks up MLST by name in the default registry on each call and dereferences the result directly.
const TIdFTPListBase& Mlst() { return *DefaultFtpListParsers().FindParserByName("MLST"); }

struct TMlsdCase {
  std::string Line;
  std::string Entry;  // local times: the tests run at UTC+1
  // Expected PermissionDisplay. A perm fact is copied as it stands; otherwise UNIX.mode is
  // rendered in ls style, e.g. 0644 on a file gives -rw-r--r-- and 02750 on a dir gives
  // drwxr-x---. When both facts appear, perm wins.
  std::string Permission;
};

// The MLSD lines arrive as 8-bit text: every byte one character.
std::string EightBit(std::string_view bytes) {
  std::string text;
  for (unsigned char b : bytes) {
    // Bytes below 0x80 are the same in both forms and are copied unchanged.
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      // Writes the two-byte UTF-8 form of the code point equal to the byte. For example, 0xDC
      // gives 0xC3 0x9C (0xC0 | 3, then 0x80 | 0x1C). The parser thus receives each raw byte as
      // one character and has to recover the original bytes itself.
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

// Built once and returned by reference, so both line tests use identical rows. In these rows, sizd
// counts only for a directory, and an unreadable size reads as 0. An OS.unix=symlink type stays a
// file, and only the first blank after the facts separates the name. The time 23:59:59.999 UTC
// shows as 00:59:59 the next day because Describe drops the milliseconds.
const std::vector<TMlsdCase>& MlsdCases() {
  static const std::vector<TMlsdCase> cases = {
      {"type=dir;modify=20200105103000;perm=el; Projekte", "Projekte|dir|-|2020-01-05 11:30:00", "el"},
      {"type=file;size=1234;modify=20200105103000.5; a.txt", "a.txt|file|1234|2020-01-05 11:30:00", ""},
      {"Type=DIR;size=0; x", "x|file|0|-", ""},
      {"type=cdir;perm=el; .", ".|dir|-|-", "el"},
      {"type=pdir;perm=el; ..", "..|dir|-|-", "el"},
      {"type=cdir;modify=20200105103000; /home/user/Projekte", "/home/user/Projekte|dir|-|2020-01-05 11:30:00", ""},
      {"type=dir;sizd=4096; withsizd", "withsizd|dir|4096|-", ""},
      {"type=file;sizd=4096; filesizd", "filesizd|file|-|-", ""},
      {"type=file;size=abc; badsize", "badsize|file|0|-", ""},
      {"type=OS.unix=slink:/etc/target; link", "link|link|-|-", ""},
      {"type=OS.unix=slink; link2", "link2|link|-|-", ""},
      {"type=OS.unix=symlink; proftpdlink", "proftpdlink|file|-|-", ""},
      {"type=OS.unix=socket; s", "s|sock|-|-", ""},
      {"type=OS.unix=blk; b", "b|blk|-|-", ""},
      {"type=OS.unix=chr; c", "c|chr|-|-", ""},
      {"type=OS.unix=chr-4/1; c2", "c2|chr|-|-", ""},
      {"type=OS.unix=fifo; f", "f|fifo|-|-", ""},
      {"type=file;UNIX.mode=0644; moded", "moded|file|-|-", "-rw-r--r--"},
      {"type=dir;UNIX.mode=02750; setgid", "setgid|dir|-|-", "drwxr-x---"},
      {"type=OS.unix=slink:;UNIX.mode=0777; lnk", "lnk|link|-|-", "lrwxrwxrwx"},
      {"type=file;perm=adfr;UNIX.mode=0600; permwins", "permwins|file|-|-", "adfr"},
      {"type=file;size=1;  two leading blanks", " two leading blanks|file|1|-", ""},
      {"type=file;size=1; trailing ", "trailing |file|1|-", ""},
      {"type=file;modify=19991231235959.999; millennium", "millennium|file|-|2000-01-01 00:59:59", ""},
      // Names: UTF-8 bytes (default), Latin-1 named by a charset fact, and
      // bytes that decode with neither (they stay as the 8-bit text).
      {EightBit("type=file; \xC3\x9C" "bersicht.pdf"), "\xC3\x9C" "bersicht.pdf|file|-|-", ""},
      {EightBit("type=file;charset=ISO-8859-1; \xDC" "ber.txt"), "\xC3\x9C" "ber.txt|file|-|-", ""},
      {EightBit("type=file; \xDC" "ber.txt"), "\xC3\x9C" "ber.txt|file|-|-", ""},
      {EightBit("type=file;charset=NO-SUCH-CHARSET; \xC3\xA4"), "\xC3\x83\xC2\xA4|file|-|-", ""},
  };
  return cases;
}

// Parses each line on its own with no details pointer. The assert stops at the first line
// ParseLine rejects and names it.
TEST(MlsdListing, LinesParseOneByOne) {
  for (const TMlsdCase& c : MlsdCases()) {
    TFileListItem item;
    item.Data = c.Line;
    ASSERT_TRUE(Mlst().ParseLine(item)) << c.Line;
    EXPECT_EQ(Describe(item), c.Entry) << c.Line;
    EXPECT_EQ(item.PermissionDisplay, c.Permission) << c.Line;
  }
}

// Feeds the same rows as one listing in table order; the expected entries keep that order.
TEST(MlsdListing, LinesParseAsOneListing) {
  TFtpListLines lines;
  std::vector<std::string> expected;
  for (const TMlsdCase& c : MlsdCases()) {
    lines.push_back(c.Line);
    expected.push_back(c.Entry);
  }
  lines.push_back("type=file;size=1;");  // no name: no entry
  const TParsed parsed = ParseListing(lines, "UNIX", true, true);
  EXPECT_EQ(parsed.Format, "MLST");
  EXPECT_EQ(parsed.Entries, expected);
}

// Fractions are read as decimal parts of a second and cut to milliseconds: .5 gives 500, .05 gives
// 50 and .123456 gives 123. ModifiedDateGMT keeps the UTC value, and ModifiedDate holds the local
// time one hour later.
TEST(MlsdListing, TimesAreUtcWithFractionsOfASecond) {
  struct Case {
    const char* Fact;
    int Millisecond;
  } cases[] = {{"20200105103000", 0}, {"20200105103000.5", 500}, {"20200105103000.123", 123},
               {"20200105103000.123456", 123}, {"20200105103000.05", 50}};
  for (const Case& c : cases) {
    TFileListItem item;
    item.Data = std::string("type=file;modify=") + c.Fact + "; a";
    TFtpListDetails details;
    // A details pointer is passed here, unlike in LinesParseOneByOne.
    ASSERT_TRUE(Mlst().ParseLine(item, "", &details));
    EXPECT_EQ(Millis(item.ModifiedDate), c.Millisecond) << c.Fact;
    EXPECT_EQ(FormatIsoDateTime(item.ModifiedDateGMT), "2020-01-05T10:30:00") << c.Fact;
    EXPECT_EQ(FormatIsoDateTime(item.ModifiedDate), "2020-01-05T11:30:00") << c.Fact;
  }
}

// Facts may come in any order; here type comes last. The link target is the text after "slink:",
// win32.ea is read as hexadecimal, and the create and last-access times are shifted to local time
// like modify.
TEST(MlsdListing, ExtraFactsGoIntoTheDetails) {
  TFileListItem item;
  item.Data =
      "modify=20200105103000;create=20190101000000;windows.lastaccesstime=20200201120000;unique=FE00UA724FD;"
      "win32.ea=0x00000021;UNIX.ownername=ftp;UNIX.groupname=nogroup;type=OS.unix=slink:/srv/target; l";
  TFtpListDetails details;
  ASSERT_TRUE(Mlst().ParseLine(item, "", &details));
  EXPECT_EQ(details.UniqueID, "FE00UA724FD");
  EXPECT_EQ(details.Win32Attributes, 0x21u);
  EXPECT_EQ(details.OwnerName, "ftp");
  EXPECT_EQ(details.GroupName, "nogroup");
  EXPECT_EQ(details.LinkTarget, "/srv/target");
  EXPECT_EQ(FormatIsoDateTime(details.CreationDate), "2019-01-01T01:00:00");
  EXPECT_EQ(FormatIsoDateTime(details.LastAccessDate), "2020-02-01T13:00:00");
}

// Each bad value makes the whole ParseListing call throw EArgumentException even though the first
// line is valid; the bad line is not just skipped. The values are month 13, 30 February, hour 25,
// a four-digit value, a non-digit and an impossible create time.
TEST(MlsdListing, ImpossibleTimesFailTheListing) {
  for (const char* fact : {"modify=20201305103000", "modify=20200230103000", "modify=20200105250000",
                           "modify=2020", "modify=2020010510300x", "create=99999999999999"}) {
    EXPECT_THROW(ParseListing({"type=file; ok", std::string("type=file;") + fact + "; bad"}, "UNIX", true, true),
                 EArgumentException)
        << fact;
  }
}

// Two stored MLSD listings with matching files. The proftpd fixture is expected to report symlinks
// as files and give no directory sizes. The pure-ftpd one reports links as links and directories
// as 4096 bytes.
TEST(MlsdListing, RealServerListings) {
  const std::vector<std::string> proftpd = {
      "readme.txt|file|6|2026-12-12 17:48:53",    "pipe|file|0|2026-12-12 17:48:53",
      "a b.txt|file|1234|2026-12-12 17:48:53",     "www|file|4|2026-12-12 17:48:53",
      ".|dir|-|2026-12-12 17:48:53",               "\xC3\x9C" "bersicht.pdf|file|5000|2026-12-12 17:48:53",
      "trailing blank |file|0|2026-12-12 17:48:53", "..|dir|-|2026-12-12 17:48:53",
      "docs|dir|-|2021-01-05 13:34:00",            "link.txt|file|10|2026-12-12 17:48:53",
      "old.tar.gz|file|0|2019-03-04 06:06:00"};
  const std::vector<std::string> pureftpd = {
      "readme.txt|file|6|2026-12-12 17:48:53",    "pipe|file|0|2026-12-12 17:48:53",
      "a b.txt|file|1234|2026-12-12 17:48:53",     "www|link|4|2026-12-12 17:48:53",
      ".|dir|4096|2026-12-12 17:48:53",            "\xC3\x9C" "bersicht.pdf|file|5000|2026-12-12 17:48:53",
      "trailing blank |file|0|2026-12-12 17:48:53", "..|dir|4096|2026-12-12 17:48:53",
      "docs|dir|4096|2021-01-05 13:34:00",         "link.txt|link|10|2026-12-12 17:48:53",
      "old.tar.gz|file|0|2019-03-04 06:06:00"};
  const struct {
    const char* Fixture;
    // Refers to the local vectors above, which outlive the loop.
    const std::vector<std::string>& Entries;
    const char* FirstPermission;
  } cases[] = {{"proftpd-mlsd.txt", proftpd, "adfr"}, {"pureftpd-mlsd.txt", pureftpd, "-rw-r--r--"}};
  for (const auto& c : cases) {
    TFtpListLines lines;
    // Each stored line is widened with EightBit, matching how MLSD lines arrive.
    for (const std::string& raw : ReadFixture(c.Fixture)) lines.push_back(EightBit(raw));
    TFileListItems items;
    EXPECT_EQ(ParseFtpListing(lines, "UNIX Type: L8", true, true, items), "MLST");
    EXPECT_EQ(DescribeAll(items), c.Entries) << c.Fixture;
    // Fatal, so items[0] on the next line is never read from an empty list.
    ASSERT_GT(items.Count(), 0);
    // The first entry's permission text is the perm fact "adfr" for proftpd and an ls-style mode
    // for pure-ftpd.
    EXPECT_EQ(items[0].PermissionDisplay, c.FirstPermission);
  }
}

}  // namespace
}  // namespace kavro::testing
