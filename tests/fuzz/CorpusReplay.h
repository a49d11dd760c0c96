#pragma once
// Replays a fuzz corpus folder in the normal test run, so a past finding
// stays fixed without a fuzzing build. Each file is one input, handed to the
// target's input function as the fuzzer would.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kavro::fuzz {

inline void ReplayCorpus(const std::filesystem::path& dir, void (*run)(const uint8_t*, size_t)) {
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    any = true;
  }
  EXPECT_TRUE(any) << "empty corpus " << dir;
}

}  // namespace kavro::fuzz
