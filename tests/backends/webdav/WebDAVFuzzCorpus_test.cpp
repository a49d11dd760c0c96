// The fuzz corpus of multi-status reading, replayed through the same input
// function the fuzzer drives.

#include "fuzz/CorpusReplay.h"
#include "fuzz/WebDAVMultistatusFuzzInput.h"

namespace kavro {
namespace {

TEST(WebDAVMultistatusFuzzCorpus, EveryInputIsReadWithoutFault) {
  fuzz::ReplayCorpus(KAVRO_WEBDAV_MULTISTATUS_CORPUS, &fuzz::RunWebDAVMultistatusInput);
}

}  // namespace
}  // namespace kavro
