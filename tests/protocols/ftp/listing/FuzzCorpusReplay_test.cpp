// Replays the fuzz corpus of the listing parsers in the normal test run, so a
// past finding stays fixed without a fuzzing build.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/FtpListingFuzzInput.h"

namespace kavro::testing {
namespace {

TEST(FtpListingFuzzCorpus, EveryInputParsesWithoutFault) {
  const std::filesystem::path dir = KAVRO_LISTING_CORPUS;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    fuzz::RunFtpListingInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    any = true;
  }
  EXPECT_TRUE(any) << "empty corpus";
}

}  // namespace
}  // namespace kavro::testing
