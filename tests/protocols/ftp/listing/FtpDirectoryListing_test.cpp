/*
 * Tests the listing holder. SetRawListing only stores lines, and the first DirectoryListing or
 * ListingFormat call parses them through the registered parsers. The result is kept, and later
 * listings refill the same collection. A failed parse leaves no entries and is tried again on the
 * next listing.
 */
#include "protocols/ftp/listing/FtpDirectoryListing.h"

#include <gtest/gtest.h>

#include "ListingTestSupport.h"
#include "platform/Exception.h"

namespace kavro::testing {
namespace {

// A parser that counts its parses, to see when the listing is parsed.
class TCountingParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Counting"; }
  // Claims every listing, so as the only registered parser it is always chosen.
  bool CheckListing(const TFtpListLines&, const std::string&, bool) const override { return true; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    // The raw line becomes the name, and size and date are marked unavailable, which DescribeAll
    // shows as "-|-".
    item.SetFileName(item.Data);
    item.SizeAvail = item.ModifiedAvail = false;
    return true;
  }
  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override {
    // Counting before delegating to the base records every parse.
    ++Parses;
    return TIdFTPListBase::ParseListing(lines, dir);
  }
  // Mutable because the parser methods are const.
  mutable int Parses = 0;
};

TEST(FtpDirectoryListing, ParsesOnFirstAccessAndKeepsTheResult) {
  TCountingParser counting;
  TFtpListParsers parsers;
  parsers.Register(counting);
  TFtpDirectoryListing listing(parsers);

  listing.SetRawListing({"a", "b"}, "UNIX", true, false);
  // Storing lines parses nothing yet.
  EXPECT_EQ(counting.Parses, 0);
  TFileListItems& first = listing.DirectoryListing();
  EXPECT_EQ(DescribeAll(first), (std::vector<std::string>{"a|file|-|-", "b|file|-|-"}));
  EXPECT_EQ(listing.ListingFormat(), "Counting");
  // A second access returns the same collection without parsing again.
  EXPECT_EQ(&listing.DirectoryListing(), &first);
  EXPECT_EQ(counting.Parses, 1);

  // The next listing replaces the entries in the same collection.
  listing.SetRawListing({"c"}, "UNIX", true, false);
  // A new listing reuses the collection object and is parsed again on access.
  EXPECT_EQ(&listing.DirectoryListing(), &first);
  EXPECT_EQ(DescribeAll(first), std::vector<std::string>{"c|file|-|-"});
  EXPECT_EQ(counting.Parses, 2);

  // An empty listing gives no entries and an empty format name.
  listing.SetRawListing({}, "UNIX", true, false);
  EXPECT_EQ(listing.DirectoryListing().Count(), 0);
  EXPECT_EQ(listing.ListingFormat(), "");
}

TEST(FtpDirectoryListing, ReportsTheFormatOfTheDefaultRegistry) {
  TFtpDirectoryListing listing;
  // With the default registry, the MLST-style fact line is recognised, and its "Projekte" entry is
  // a directory.
  listing.SetRawListing({"type=dir;modify=20200105103000;perm=el; Projekte"}, "UNIX Type: L8", true, true);
  EXPECT_EQ(listing.ListingFormat(), "MLST");
  EXPECT_EQ(DescribeAll(listing.DirectoryListing()),
            std::vector<std::string>{"Projekte|dir|-|2020-01-05 11:30:00"});

  // A lone "total 0" line matches no format and yields no entries.
  listing.SetRawListing({"total 0"}, "UNIX Type: L8", true, false);
  EXPECT_EQ(listing.ListingFormat(), "");
  EXPECT_EQ(listing.DirectoryListing().Count(), 0);
}

TEST(FtpDirectoryListing, FailedParseLeavesNoEntriesAndIsRetried) {
  TFtpDirectoryListing listing;
  // Month 13 in the second line makes the whole parse fail with EArgumentException from both
  // accessors.
  listing.SetRawListing({"type=file; good", "type=file;modify=20201399000000; bad"}, "UNIX", true, true);
  EXPECT_THROW(listing.DirectoryListing(), EArgumentException);
  EXPECT_THROW(listing.ListingFormat(), EArgumentException);
  listing.SetRawListing({"type=file; good"}, "UNIX", true, true);
  // The count of 1 shows that no entry from the failed parse remained and that the new listing was
  // parsed.
  EXPECT_EQ(listing.DirectoryListing().Count(), 1);
}

}  // namespace
}  // namespace kavro::testing
