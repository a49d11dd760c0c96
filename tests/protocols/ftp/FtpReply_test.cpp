#include <gtest/gtest.h>

#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpReply.h"

using namespace kavro;

namespace {

// Assembles replies from raw server text exactly as the client does: lines are
// taken one by one, a multi-line reply runs to its end line, the rest is left.
std::vector<TIdReplyFTP> Assemble(const std::string& raw) {
  auto lines = SplitReplyText(raw);
  std::vector<TIdReplyFTP> replies;
  for (size_t i = 0; i < lines.size();) {
    std::vector<std::string> one{lines[i]};
    if (IsMultiLineReplyStart(lines[i])) {
      size_t j = i + 1;
      for (; j < lines.size(); ++j) {
        one.push_back(lines[j]);
        if (IsMultiLineReplyEnd(lines[i], lines[j])) break;
      }
      i = j + 1;
    } else {
      ++i;
    }
    replies.push_back(ParseReplyLines(one));
  }
  return replies;
}

struct ReplyCase {
  const char* name;
  const char* raw;
  const char* code;
  std::vector<std::string> text;
};

class ReplyAssembly : public testing::TestWithParam<ReplyCase> {};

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
        ReplyCase{"TrailingBlanksTrimmed", "  257 \"/x\" created   \r\n", "257", {"\"/x\" created"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyAssembly, MiddleLineWithCodeAndBlankEndsTheReply) {
  // "220 items" closes the reply; the next line starts the next one.
  auto replies = Assemble("220-Welcome\r\n220 items\r\n230 next\r\n");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].Text, (std::vector<std::string>{"Welcome", "items"}));
  EXPECT_EQ(replies[1].Code, "230");
}

TEST(ReplyAssembly, EndLineRules) {
  EXPECT_TRUE(IsMultiLineReplyEnd("211-x", "211"));
  EXPECT_TRUE(IsMultiLineReplyEnd("211-x", "211 End"));
  EXPECT_FALSE(IsMultiLineReplyEnd("211-x", "211-more"));
  EXPECT_FALSE(IsMultiLineReplyEnd("211-x", "212 End"));
  EXPECT_FALSE(IsMultiLineReplyEnd("211-x", "21"));
  EXPECT_FALSE(IsMultiLineReplyEnd("211-x", "211End"));
}

TEST(ReplyAssembly, InvalidCodesFailWithTheCode) {
  for (const char* raw : {"2xx Hi", "099 low", "Hello world", "1000 big"}) {
    try {
      Assemble(raw);
      ADD_FAILURE() << raw;
    } catch (const EIdFTPException& e) {
      std::string code = std::string(raw).substr(0, 4);
      while (!code.empty() && code.back() == ' ') code.pop_back();
      EXPECT_EQ(e.Message(), "Antwortcode ist ungültig: " + code);
    }
  }
}

TEST(ReplyAssembly, MessageTextAndNumericCode) {
  auto r = Assemble("530-Login incorrect.\r\n530 Bye\r\n")[0];
  EXPECT_EQ(r.NumericCode(), 530);
  EXPECT_EQ(r.FormattedMessage(), "Login incorrect.\r\nBye\r\n");
  TIdReplyFTP cleared;
  EXPECT_EQ(cleared.NumericCode(), 0);
}

}  // namespace
