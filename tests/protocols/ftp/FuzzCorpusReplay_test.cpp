// Replays the fuzz corpora of the reply assembly and the passive-answer
// readers in the normal test run, so a past finding stays fixed without a
// fuzzing build.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "fuzz/FtpPassiveFuzzInput.h"
#include "fuzz/FtpReplyFuzzInput.h"

namespace kavro::testing {
namespace {

struct Corpus {
  const char* name;
  std::function<void(const uint8_t*, size_t)> run;
};

void PrintTo(const Corpus& corpus, std::ostream* out) { *out << corpus.name; }

class FtpFuzzCorpus : public ::testing::TestWithParam<Corpus> {};

TEST_P(FtpFuzzCorpus, EveryInputRunsWithoutFault) {
  const std::filesystem::path dir = std::filesystem::path(KAVRO_FUZZ_CORPUS) / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    any = true;
  }
  EXPECT_TRUE(any) << "empty corpus";
}

INSTANTIATE_TEST_SUITE_P(Ftp, FtpFuzzCorpus,
                         ::testing::Values(Corpus{"ftp_reply", fuzz::RunFtpReplyInput},
                                           Corpus{"ftp_passive", fuzz::RunFtpPassiveInput}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavro::testing
