// Replays the fuzz corpus of the listing parsers in the normal test run, so a
// past finding stays fixed without a fuzzing build.

#include "fuzz/CorpusReplay.h"
#include "fuzz/FtpListingFuzzInput.h"

namespace kavro::testing {
namespace {

TEST(FtpListingFuzzCorpus, EveryInputParsesWithoutFault) {
  fuzz::ReplayCorpus(KAVRO_LISTING_CORPUS, &fuzz::RunFtpListingInput);
}

}  // namespace
}  // namespace kavro::testing
