#pragma once
// The listing state of one FTP client: the raw text of the last listing and
// the parsed entries, built on first access after each listing and then kept.
//
// Threads: owned and used by the client's thread only.

#include <string>

#include "core/FileListItem.h"
#include "protocols/ftp/listing/FtpListParser.h"

namespace kavro {

class TFtpDirectoryListing {
public:
  explicit TFtpDirectoryListing(const TFtpListParsers& parsers = DefaultFtpListParsers())
      : FParsers(&parsers) {}
  TFtpDirectoryListing(const TFtpDirectoryListing&) = delete;
  TFtpDirectoryListing& operator=(const TFtpDirectoryListing&) = delete;

  // Stores a new raw listing (after each LIST/NLST/MLSD). The parsed listing
  // is emptied and rebuilt on the next DirectoryListing() call.
  // sysDescript: the SYST text; detailed: LIST/MLSD rather than NLST;
  // fromMlsd: the lines came from MLSD.
  void SetRawListing(TFtpListLines lines, std::string sysDescript, bool detailed, bool fromMlsd);
  // Forgets the raw and the parsed listing.
  void Clear();

  const TFtpListLines& RawListing() const { return FLines; }
  bool Detailed() const { return FDetailed; }
  bool FromMlsd() const { return FFromMlsd; }

  // The parsed entries, parsed on first access since the last SetRawListing.
  // Always the same collection object (callers may keep the reference; its
  // entries are replaced by the next listing). A failing parse (impossible
  // MLSD/Unix date, no parsers registered) leaves the collection empty,
  // throws, and is retried on the next access.
  TFileListItems& DirectoryListing();

  // The name of the parser of the parsed listing ("MLST" for MLSD, empty when
  // no parser recognised it). Parses first when needed.
  const std::string& ListingFormat();

private:
  void EnsureParsed();

  const TFtpListParsers* FParsers;  // not owned; outlives this object
  TFtpListLines FLines;
  std::string FSysDescript;
  bool FDetailed = true;
  bool FFromMlsd = false;
  bool FParsed = false;
  std::string FListingFormat;
  TFileListItems FDirectoryListing;
};

}  // namespace kavro
