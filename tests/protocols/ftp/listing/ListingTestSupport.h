#pragma once
// Helpers of the listing parser tests: entries described as one compact
// string ("name|kind|size|date") so a table row shows the whole expectation
// and a failure shows the whole result.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/FileListItem.h"
#include "protocols/ftp/listing/FtpListParser.h"
#include "protocols/ftp/listing/ListingClock.h"

namespace kavro::testing {

// Every test runs in a fixed zone without daylight saving (UTC+1), so MLSD
// times (UTC) have a known local form.
void UseFixedTimeZone();

// The "today" of the year inference tests: 10 January 2021, 12:00.
TDateTime January10th2021();

// "name|kind|size|YYYY-MM-DD HH:MM:SS"; size and date are "-" when the
// listing did not give them.
std::string Describe(const TFileListItem& item);
std::vector<std::string> DescribeAll(const TFileListItems& items);
std::string KindName(TIdDirItemType kind);

// Milliseconds of a date's time of day.
int Millis(TDateTime value);

// A line with each text placed at its 1-based column, blanks between.
std::string Columns(std::initializer_list<std::pair<int, std::string>> fields);

// Lines of a fixture file under fixtures/ (bytes as stored, without line ends).
TFtpListLines ReadFixture(const std::string& name);

struct TParsed {
  std::string Format;
  std::vector<std::string> Entries;
};
// ParseFtpListing with the default registry, now pinned to January10th2021.
TParsed ParseListing(const TFtpListLines& lines, const std::string& sys = "UNIX Type: L8",
                     bool detailed = true, bool mlsd = false);

}  // namespace kavro::testing
