#include "protocols/ftp/listing/ListingClock.h"

namespace kavro {
namespace {

// Per thread, so parallel tests and clients never see each other's pin.
thread_local bool tPinned = false;
thread_local TDateTime tPinnedNow = 0;

}  // namespace

TDateTime ListingNow() { return tPinned ? tPinnedNow : Now(); }

TScopedListingNow::TScopedListingNow(TDateTime localNow)
    : FHadPrevious(tPinned), FPrevious(tPinnedNow) {
  tPinned = true;
  tPinnedNow = localNow;
}

TScopedListingNow::~TScopedListingNow() {
  tPinned = FHadPrevious;
  tPinnedNow = FPrevious;
}

}  // namespace kavro
