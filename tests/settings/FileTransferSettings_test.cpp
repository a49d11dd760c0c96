#include "settings/FileTransferSettings.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

std::string WithoutLineBreaks(std::string s) {
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}

TEST(XorPassword, FlipsTheLowByteOfEveryUtf16Unit) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"ascii becomes two utf8 bytes", "a", "\xC2\x9E"},
      {"y diaeresis becomes nul", "\xC3\xBF", std::string(1, '\0')},
      {"high byte stays", "\xC4\x80" /* U+0100 */, "\xC7\xBF" /* U+01FF */},
      {"three byte unit", "\xE2\x82\xAC" /* U+20AC */, "\xE2\x81\x93" /* U+2053 */},
      // U+1F600 = D83D DE00 -> D8C2 DEFF = U+40AFF: still a valid pair.
      {"pair stays a pair", "\xF0\x9F\x98\x80", "\xF1\x80\xAB\xBF"},
      {"malformed byte reads as U+FFFD", "\xFF", "\xEF\xBC\x82" /* U+FF02 */},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XorPassword(c.text), c.expected);
  }
}

TEST(PasswordStoredForm, LengthsAndLineBreaks) {
  const std::string euro = "\xE2\x82\xAC";  // 3 UTF-8 bytes after scrambling as well
  const struct {
    const char* name;
    std::string password;
    size_t base64Length;
    std::vector<size_t> breaksAt;
  } cases[] = {
      {"empty", "", 0, {}},
      {"19 ascii = 38 bytes, one line", std::string(19, 'x'), 52, {}},
      {"29 ascii = 58 bytes, break after 76", std::string(29, 'x'), 80, {76}},
      {"57 bytes = one full line, break at the end", euro + std::string(27, 'x'), 76, {76}},
      {"114 bytes = two full lines", std::string(57, 'x'), 152, {76, 154}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stored = PasswordToStoredForm(c.password);
    EXPECT_EQ(stored.size(), c.base64Length + 2 * c.breaksAt.size());
    std::vector<size_t> breaks;
    for (size_t pos = stored.find("\r\n"); pos != std::string::npos; pos = stored.find("\r\n", pos + 2))
      breaks.push_back(pos);
    EXPECT_EQ(breaks, c.breaksAt);
  }
  EXPECT_EQ(PasswordToStoredForm("a"), "wp4=");  // 'a' -> U+009E -> C2 9E
}

TEST(PasswordStoredForm, RoundTrips) {
  const std::string passwords[] = {
      "",
      "geheim",
      std::string(29, 'x'),
      "Grüße – 100 €",
      "\xF0\x9F\x98\x80 smile \xF0\x9D\x84\x9E",  // two characters outside the basic plane
      std::string(200, 'q'),
      "with\r\nbreaks\tand \"quotes\"",
  };
  for (const std::string& p : passwords) {
    SCOPED_TRACE(p);
    EXPECT_EQ(XorPassword(XorPassword(p)), p);
    EXPECT_EQ(PasswordFromStoredForm(PasswordToStoredForm(p)), p);
  }
}

TEST(PasswordStoredForm, DecodingIgnoresEverythingOutsideTheAlphabet) {
  const std::string password(29, 'x');
  const std::string stored = PasswordToStoredForm(password);
  const std::string flat = WithoutLineBreaks(stored);
  const std::string variants[] = {
      flat,                                            // no line breaks at all
      flat.substr(0, 10) + "\r\n" + flat.substr(10),   // a break in another place
      flat.substr(0, 10) + "\n \t" + flat.substr(10),  // other white space
      std::string(flat).erase(flat.find('='), 1),      // padding dropped
      "*" + flat + "*!",                               // stray characters
  };
  for (const std::string& v : variants) {
    SCOPED_TRACE(v);
    EXPECT_EQ(PasswordFromStoredForm(v), password);
  }
}

TEST(FileTransferSettings, Defaults) {
  TFileTransferSettings s;
  EXPECT_EQ(s.Server(), "");
  EXPECT_EQ(s.Port(), 0);
  EXPECT_EQ(s.User(), "");
  EXPECT_EQ(s.Password(), "");
  EXPECT_EQ(s.PasswordEnc(), "");
  EXPECT_FALSE(s.Debug());
  EXPECT_FALSE(s.NonSecure());
  EXPECT_EQ(s.Timeout(), -1);
  EXPECT_EQ(s.Custom(), nullptr);
  EXPECT_FALSE(s.IsBase64());
  EXPECT_FALSE(s.SavePassword());
}

TEST(FileTransferSettings, PasswordSetterComputesStoredFormOnChangeOnly) {
  TFileTransferSettings s;
  s.SetPassword("geheim");
  EXPECT_EQ(s.PasswordEnc(), PasswordToStoredForm("geheim"));
  EXPECT_TRUE(s.IsBase64());

  // Turning SavePassword off clears the stored form but keeps the password;
  // turning it on again without a new password leaves the stored form empty.
  s.SetSavePassword(false);
  EXPECT_EQ(s.PasswordEnc(), "");
  EXPECT_EQ(s.Password(), "geheim");
  s.SetSavePassword(true);
  s.SetIsBase64(false);
  s.SetPassword("geheim");
  EXPECT_EQ(s.PasswordEnc(), "");
  EXPECT_FALSE(s.IsBase64());

  s.SetPassword("neu");
  EXPECT_EQ(s.PasswordEnc(), PasswordToStoredForm("neu"));
  EXPECT_TRUE(s.IsBase64());
  s.SetPassword("");
  EXPECT_EQ(s.PasswordEnc(), "");
  EXPECT_EQ(s.Password(), "");
}

TEST(FileTransferSettings, PasswordEncSetterDecodesAndLeavesIsBase64) {
  TFileTransferSettings s;
  const std::string stored = PasswordToStoredForm(std::string(29, 'x'));
  s.SetPasswordEnc(stored);
  EXPECT_EQ(s.Password(), std::string(29, 'x'));
  EXPECT_EQ(s.PasswordEnc(), stored);
  EXPECT_FALSE(s.IsBase64());

  // Same text again: the plain password is not recomputed.
  s.SetPassword("other");
  s.SetPasswordEnc(s.PasswordEnc());
  EXPECT_EQ(s.Password(), "other");

  // An older file held the scrambled text itself; the load converts it by
  // setting its Base64 form, which yields the password it scrambles.
  s.SetPasswordEnc(EncodeStoredBase64(XorPassword("alt")));
  EXPECT_EQ(s.Password(), "alt");
}

TEST(FileTransferSettings, PersistedPropertiesInStoredOrderThroughSetters) {
  TFileTransferSettings s;
  auto props = s.PersistedProperties();
  std::vector<std::string> names;
  for (const auto& p : props) names.push_back(p.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Server", "Port", "User", "PasswordEnc", "Debug", "NonSecure",
                                             "Timeout", "Custom", "IsBase64", "SavePassword"}));

  props[1].SetInteger(-1);  // a port text that is no integer reads as -1
  EXPECT_EQ(s.Port(), 65535);
  props[3].SetString(PasswordToStoredForm("pw"));
  EXPECT_EQ(s.Password(), "pw");
  props[9].SetBoolean(false);
  EXPECT_EQ(props[3].GetString(), "");
  EXPECT_EQ(props[7].GetObject(), nullptr);
  EXPECT_EQ(props[6].GetInteger(), -1);
}

}  // namespace
}  // namespace kavro
