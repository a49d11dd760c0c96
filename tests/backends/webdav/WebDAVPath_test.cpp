/*
 * Table-driven checks of the WebDAV path helpers, one call per case. They cover the encoding of
 * names into URL paths and the reading of hrefs back into plain paths.
 */
#include <gtest/gtest.h>

#include "backends/webdav/WebDAVPath.h"

namespace kavro::webdav {
namespace {

TEST(WebDAVPath, EncodesNamesForUrls) {
  const struct {
    const char* Path;
    const char* Encoded;
  } cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/u1/", "/u1/"},
      {"/u1/Neuer Ordner/a b#.txt", "/u1/Neuer%20Ordner/a%20b%23.txt"},
      {"/u1/%41.txt", "/u1/%2541.txt"},  // a name, not an escape
      {"/u1/100%", "/u1/100%25"},
      {"/u1/@&+=;!$',()*~-._", "/u1/@&+=;!$',()*~-._"},
      {"/u1/\"<>?\\^`{|}", "/u1/%22%3C%3E%3F%5C%5E%60%7B%7C%7D"},
      {"/u1/M\xC3\xBCll\x7F\t", "/u1/M%C3%BCll%7F%09"},
      {"/u1//x/", "/u1//x/"},
      {"u1/x", "/u1/x"},
  };
  // A leading slash is added, empty segments inside the path are kept, and a literal percent is
  // escaped.
  for (const auto& c : cases) EXPECT_EQ(EncodePath(c.Path), c.Encoded) << c.Path;
  EXPECT_EQ(BuildPath({}), "/");
  EXPECT_EQ(BuildPath({"u1", "", "a b"}), "/u1/a b/");
}

TEST(WebDAVPath, ReadsHrefs) {
  // Malformed escapes stay as written, and a plus is not turned into a space.
  EXPECT_EQ(DecodeHref("/u1/a%20b+c%zz%4"), "/u1/a b+c%zz%4");
  EXPECT_EQ(DecodeHref("/u1/%c3%a4"), "/u1/\xC3\xA4");
  EXPECT_EQ(HrefPath("https://srv:443/u1/x.txt?a=1#f"), "/u1/x.txt");
  EXPECT_EQ(HrefPath("https://srv"), "/");
  EXPECT_EQ(HrefPath("/u1/a:b://c"), "/u1/a:b://c");
  EXPECT_EQ(LastSegment("/u1/docs//"), "docs");
  EXPECT_EQ(LastSegment("/"), "");
}

}  // namespace
}  // namespace kavro::webdav
