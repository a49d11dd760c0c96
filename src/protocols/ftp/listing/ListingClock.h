#pragma once
// The "now" the listing parsers compare dates against. Unix listings leave out
// the year of recent files, so the parser guesses it from the current date;
// tests and the fuzzer pin that date with TScopedListingNow.

#include "platform/DateTime.h"

namespace kavro {

// The current local date and time, or the value pinned on this thread.
TDateTime ListingNow();

// Pins ListingNow() for the calling thread while it lives (nests).
class TScopedListingNow {
public:
  explicit TScopedListingNow(TDateTime localNow);
  ~TScopedListingNow();
  TScopedListingNow(const TScopedListingNow&) = delete;
  TScopedListingNow& operator=(const TScopedListingNow&) = delete;

private:
  bool FHadPrevious;
  TDateTime FPrevious;
};

}  // namespace kavro
