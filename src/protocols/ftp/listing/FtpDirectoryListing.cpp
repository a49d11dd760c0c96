/*
 * Holds one client's raw listing and parses it lazily. SetRawListing stores the lines and marks
 * the parse stale; DirectoryListing and ListingFormat call EnsureParsed, which runs
 * ParseFtpListing once into the kept collection until the next SetRawListing.
 */
#include "protocols/ftp/listing/FtpDirectoryListing.h"

namespace kavro {

void TFtpDirectoryListing::SetRawListing(TFtpListLines lines, std::string sysDescript, bool detailed,
                                         bool fromMlsd) {
  FLines = std::move(lines);
  FSysDescript = std::move(sysDescript);
  FDetailed = detailed;
  FFromMlsd = fromMlsd;
  FParsed = false;
  FListingFormat.clear();
  FDirectoryListing.Clear();
}

void TFtpDirectoryListing::Clear() { SetRawListing({}, std::string(), true, false); }

void TFtpDirectoryListing::EnsureParsed() {
  if (FParsed) return;
  FDirectoryListing.Clear();
  FListingFormat.clear();
  try {
    FListingFormat = ParseFtpListing(FLines, FSysDescript, FDetailed, FFromMlsd, FDirectoryListing, *FParsers);
  } catch (...) {
    // Leave no half-parsed listing behind; the next access tries again.
    FDirectoryListing.Clear();
    throw;
  }
  // Set only after a successful parse, so a throwing parse leaves FParsed false and the next
  // access parses again.
  FParsed = true;
}

TFileListItems& TFtpDirectoryListing::DirectoryListing() {
  EnsureParsed();
  return FDirectoryListing;
}

const std::string& TFtpDirectoryListing::ListingFormat() {
  EnsureParsed();
  return FListingFormat;
}

}  // namespace kavro
