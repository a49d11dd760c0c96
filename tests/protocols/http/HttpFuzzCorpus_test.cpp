// The fuzz corpus of HTTP answer reading, replayed through the same input
// function the fuzzer drives.

#include "fuzz/CorpusReplay.h"
#include "fuzz/HttpAnswerFuzzInput.h"

namespace kavro {
namespace {

TEST(HttpAnswerFuzzCorpus, EveryInputIsReadWithoutFault) {
  fuzz::ReplayCorpus(KAVRO_HTTP_ANSWER_CORPUS, &fuzz::RunHttpAnswerInput);
}

}  // namespace
}  // namespace kavro
