// Replays the fuzz corpora of the reply assembly and the passive-answer
// readers in the normal test run, so a past finding stays fixed without a
// fuzzing build.

#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/CorpusReplay.h"
#include "fuzz/FtpPassiveFuzzInput.h"
#include "fuzz/FtpReplyFuzzInput.h"

namespace kavro::testing {
namespace {

struct Corpus {
  const char* name;
  void (*run)(const uint8_t*, size_t);
};

void PrintTo(const Corpus& corpus, std::ostream* out) { *out << corpus.name; }

class FtpFuzzCorpus : public ::testing::TestWithParam<Corpus> {};

TEST_P(FtpFuzzCorpus, EveryInputRunsWithoutFault) {
  fuzz::ReplayCorpus(std::filesystem::path(KAVRO_FUZZ_CORPUS) / GetParam().name, GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(Ftp, FtpFuzzCorpus,
                         ::testing::Values(Corpus{"ftp_reply", fuzz::RunFtpReplyInput},
                                           Corpus{"ftp_passive", fuzz::RunFtpPassiveInput}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavro::testing
