/*
 * Tests for assembling FTP replies from raw server bytes: which lines join a multi-line reply and
 * where it ends, how the code and the text lines are cut, which code texts are rejected with an
 * EIdFTPException, and the numeric code and formatted message of a finished reply.
 */
#include <gtest/gtest.h>

#include "fuzz/FtpReplyFuzzInput.h"
#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpReply.h"

using namespace kavro;

namespace {

// Replies from raw server bytes, read as the client reads them (8-bit).
std::vector<TIdReplyFTP> Assemble(const std::string& raw) { return fuzz::AssembleReplies(raw); }

// text holds the expected lines, without the code or its separator.
struct ReplyCase {
  const char* name;
  const char* raw;
  const char* code;
  std::vector<std::string> text;
};

class ReplyAssembly : public testing::TestWithParam<ReplyCase> {};

// Only the first assembled reply is checked.
TEST_P(ReplyAssembly, GivesCodeAndText) {
  auto replies = Assemble(GetParam().raw);
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies[0].Code, GetParam().code);
  EXPECT_EQ(replies[0].Text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReplyAssembly,
    testing::Values(
        ReplyCase{"BlankLineSkippedAndUnprefixedLineKept", "220-Welcome\r\n\r\nHello\r\n220 Ready\r\n", "220",
                  {"Welcome", "Hello", "Ready"}},
        ReplyCase{"CodeOnly", "230\r\n", "230", {""}},
        ReplyCase{"LoneLineFeeds", "220-a\n220-b\n220 c\n", "220", {"a", "b", "c"}},
        ReplyCase{"PrefixedContinuationAndIndentedEnd", "211-Features:\r\n211-EPSV\r\n 211 End\r\n", "211",
                  {"Features:", "EPSV", "End"}},
        ReplyCase{"OtherCodeInsideStaysText", "226-Stats\r\n150 x\r\n226 Done\r\n", "226",
                  {"Stats", "150 x", "Done"}},
        ReplyCase{"OneLineReplyWhateverItHolds", "500 no-such- command\r\n", "500", {"no-such- command"}},
        ReplyCase{"TrailingBlanksTrimmed", "  257 \"/x\" created   \r\n", "257", {"\"/x\" created"}},
        // The byte 0xE4 is one character (U+00E4) of 8-bit text: as the
        // separator after the code it goes as a whole.
        ReplyCase{"EightBitSeparatorIsOneCharacter", "220-a\r\n220\xE4x\r\n220 b\r\n", "220", {"a", "x", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyAssembly, MiddleLineWithCodeAndBlankEndsTheReply) {
  // "220 items" closes the reply; the next line starts the next one.
  auto replies = Assemble("220-Welcome\r\n220 items\r\n230 next\r\n");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].Text, (std::vector<std::string>{"Welcome", "items"}));
  EXPECT_EQ(replies[1].Code, "230");
}

// An end line needs the opening code followed by a blank or by nothing; a hyphen, a different
// code, a shorter code or a missing separator do not end the reply.
TEST(ReplyAssembly, EndLineRules) {
  EXPECT_TRUE(IsMultiLineReplyEnd("211-x", "211"));
  EXPECT_TRUE(IsMultiLineReplyEnd("211-x", "211 End"));
  EXPECT_FALSE(IsMultiLineReplyEnd("211-x", "211-more"));
  EXPECT_FALSE(IsMultiLineReplyEnd("211-x", "212 End"));
  EXPECT_FALSE(IsMultiLineReplyEnd("211-x", "21"));
  EXPECT_FALSE(IsMultiLineReplyEnd("211-x", "211End"));
}

// The message quotes the leading characters read as the code, at most four, so 'Hello world'
// reports 'Hell' and '1000 big' reports all four digits.
TEST(ReplyAssembly, InvalidCodesFailWithTheCode) {
  struct {
    const char* raw;
    const char* code;
  } cases[] = {
      {"2xx Hi", "2xx"},
      {"099 low", "099"},
      {"Hello world", "Hell"},
      {"1000 big", "1000"},
      {"\xE4\xE4\xE4\xE4\xE4 umlauts", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},  // four characters, not bytes
  };
  for (const auto& c : cases) {
    try {
      Assemble(c.raw);
      ADD_FAILURE() << c.raw;
    } catch (const EIdFTPException& e) {
      EXPECT_EQ(e.Message(), std::string("Antwortcode ist ungültig: ") + c.code);
    }
  }
}

// FormattedMessage ends each text line with CR LF, and a default-constructed reply reports code 0.
TEST(ReplyAssembly, MessageTextAndNumericCode) {
  auto r = Assemble("530-Login incorrect.\r\n530 Bye\r\n")[0];
  EXPECT_EQ(r.NumericCode(), 530);
  EXPECT_EQ(r.FormattedMessage(), "Login incorrect.\r\nBye\r\n");
  TIdReplyFTP cleared;
  EXPECT_EQ(cleared.NumericCode(), 0);
}

}  // namespace
