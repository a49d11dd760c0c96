/*
 * Checks Base64Encode and Base64Decode on known pairs in both directions, and that decoding skips
 * CRLF breaks but returns nullopt for a bad character, a length not a multiple of four, or data
 * after padding.
 */
#include "platform/Base64.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64Encode(plain), encoded);
    EXPECT_EQ(Base64Decode(encoded), std::optional<std::string>(plain));
  }
}

TEST(Base64, DecodeSkipsLineBreaksAndRejectsGarbage) {
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy\r\n"), std::optional<std::string>("foobar"));
  EXPECT_EQ(Base64Decode("Zm9*"), std::nullopt);
  EXPECT_EQ(Base64Decode("Zm9"), std::nullopt);
  EXPECT_EQ(Base64Decode("Zg==Zg=="), std::nullopt);
  EXPECT_EQ(Base64Encode(std::string("\xff\x00\x80", 3)), "/wCA");
}

}  // namespace
}  // namespace kavro
