// Pure pieces of the HTTP client: header lists, URLs, Internet dates,
// charsets, Basic credentials and the cookie store.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/Base64.h"
#include "platform/DateTime.h"
#include "protocols/http/CookieManager.h"
#include "protocols/http/HttpAuthentication.h"
#include "protocols/http/HttpCharset.h"
#include "protocols/http/HttpHeaders.h"
#include "protocols/http/HttpUri.h"
#include "protocols/http/InternetDate.h"

namespace kavro {
namespace {

using namespace http;

// A line starting with whitespace continues the previous header, joined by one space, and a line
// without a colon is dropped; the two WWW-Authenticate lines stay separate entries, so four
// headers remain in all.
TEST(HeaderList, ParsesFoldsAndEditsByCaseInsensitiveName) {
  THeaderList h;
  h.AddLine("Content-Type:  text/xml ; charset=\"utf-8\"  ");
  h.AddLine("X-Long: first");
  h.AddLine("\t second ");
  h.AddLine("no colon here");
  h.AddLine("WWW-Authenticate: Basic realm=\"a\"");
  h.AddLine("www-authenticate: Digest realm=\"b\"");
  // Value trims the outer whitespace but keeps the inner spacing around the semicolon.
  EXPECT_EQ(h.Value("content-type"), "text/xml ; charset=\"utf-8\"");
  // The parameter name matches regardless of case, and the quotes around the value are removed.
  EXPECT_EQ(HeaderParameter(h.Value("Content-Type"), "CHARSET"), "utf-8");
  EXPECT_EQ(h.Value("x-long"), "first second");
  EXPECT_EQ(h.Values("WWW-AUTHENTICATE"), (std::vector<std::string>{"Basic realm=\"a\"", "Digest realm=\"b\""}));
  EXPECT_EQ(h.Count(), 4);

  h.SetValue("X-LONG", "replaced");  // in place, keeps the original name
  // Index 1 is X-Long, because the folded continuation line did not add an entry of its own.
  EXPECT_EQ(h.Line(1), "X-Long: replaced");
  h.SetValue("Depth", "1");  // appended
  EXPECT_EQ(h.Line(h.Count() - 1), "Depth: 1");
  h.SetValue("depth", "");  // empty deletes
  EXPECT_FALSE(h.Has("Depth"));
}

TEST(Uri, ParsesAndResolvesReferences) {
  // The scheme is lowercased, but percent escapes in the password and path are kept as written;
  // the brackets around the IPv6 host are dropped on parse and added back by HostForHeader, and
  // Target leaves out the fragment.
  const TUri u = TUri::Parse("HTTPS://user:p%40ss@[::1]:8443/a/b%20c?x=1#frag");
  EXPECT_EQ(u.Scheme, "https");
  EXPECT_EQ(u.Username, "user");
  EXPECT_EQ(u.Password, "p%40ss");
  EXPECT_TRUE(u.IPv6);
  EXPECT_EQ(u.Host, "::1");
  EXPECT_EQ(u.HostForHeader(), "[::1]");
  EXPECT_EQ(u.Port, "8443");
  EXPECT_EQ(u.Target(), "/a/b%20c?x=1");

  // RFC 3986 5.4 examples against http://a/b/c/d;p?q
  const TUri base = TUri::Parse("http://a/b/c/d;p?q");
  const struct {
    const char* Reference;
    const char* Expected;
  } cases[] = {
      {"g", "http://a/b/c/g"},       {"./g", "http://a/b/c/g"},     {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},          {"//g", "http://g"},           {"?y", "http://a/b/c/d;p?y"},
      {"", "http://a/b/c/d;p?q"},    {"../g", "http://a/b/g"},      {"../../../g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"https://srv:8443/u1/", "https://srv:8443/u1/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TUri::Resolve(base, TUri::Parse(c.Reference)).ToString(), c.Expected) << c.Reference;
}

TEST(InternetDate, ReadsTheServerDateFormsAsUtc) {
  // Two-digit years up to 49 fall in the 2000s and from 50 in the 1900s; ms is the millisecond, so
  // a fraction of .25 gives 250.
  const struct {
    const char* Text;
    int Y, M, D, h, m, s, ms;
  } cases[] = {
      {"Tue, 15 Nov 1994 12:45:26 GMT", 1994, 11, 15, 12, 45, 26, 0},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 1994, 11, 6, 8, 49, 37, 0},
      {"Sun Nov  6 08:49:37 1994", 1994, 11, 6, 8, 49, 37, 0},
      {"  06 nov 1994 08:49:37 +0200 ", 1994, 11, 6, 8, 49, 37, 0},  // offset ignored
      {"Mon, 01 Jan 49 00:00:00 GMT", 2049, 1, 1, 0, 0, 0, 0},
      {"Mon, 01 Jan 50 00:00:00 GMT", 1950, 1, 1, 0, 0, 0, 0},
      {"Mon, 01 Jan 101 00:00:00 GMT", 2001, 1, 1, 0, 0, 0, 0},      // three digits: +1900
      {"Nov 06 1994 12:30:00 AM", 1994, 11, 6, 0, 30, 0, 0},
      {"Nov 06 1994 01:30:00 PM", 1994, 11, 6, 13, 30, 0, 0},
      {"06 Mrz 2021 10:00:00", 2021, 3, 6, 10, 0, 0, 0},
      {"06 OKT 2021 10:00:00", 2021, 10, 6, 10, 0, 0, 0},
      {"06 f\xC3\xA9vr 2021 10:00:00", 2021, 2, 6, 10, 0, 0, 0},
      {"06 ao\xC3\xBBt 2021 10.20.30", 2021, 8, 6, 10, 20, 30, 0},
      {"2020-06-01T12:00:00Z", 2020, 6, 1, 12, 0, 0, 0},
      {"2020-06-01T12:00:00+02:00", 2020, 6, 1, 12, 0, 0, 0},        // offset ignored
      {"2020-06-01T12:00:00.25Z", 2020, 6, 1, 12, 0, 0, 250},
      {"2020-06-01", 2020, 6, 1, 0, 0, 0, 0},
      {"2020", 2020, 1, 1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The parsed TDateTime is split back into fields, and the seven fields are compared as one
    // vector, so a mismatch shows all of them together.
    const TDateTimeParts p = DecodeDateTime(ParseInternetDateUtc(c.Text));
    EXPECT_EQ((std::vector<int>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond}),
              (std::vector<int>{c.Y, c.M, c.D, c.h, c.m, c.s, c.ms}))
        << c.Text;
  }
  // Each of these gives 0, the value for no date: an ISO date with a time needs a zone designator,
  // while a bare date does not; a day like 31 Feb, an unknown month and hour 25 are refused rather
  // than rolled over.
  for (const char* bad : {"", "   ", "2020-06-01T12:00:00", "2020-06-01T12:00", "2020-13-01T00:00:00Z",
                          "Tue, 31 Feb 1994 12:00:00 GMT", "Tue, 15 Foo 1994 12:45:26 GMT", "yesterday",
                          "15 Nov 1994 25:00:00", "2020-06-01T12:00:00.123"})
    EXPECT_EQ(ParseInternetDateUtc(bad), 0) << bad;
}

// Sets TZ for a single test and restores it afterwards; tzset runs both times so the C library
// reads the zone again.
class LocalZone : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    FOld = old ? old : "";
    // Keeps an unset TZ apart from one set to an empty string, so TearDown can unset it again.
    FHadOld = old != nullptr;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (FHadOld) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string FOld;
  bool FHadOld = false;
};

TEST_F(LocalZone, InternetDateIsShownInLocalTime) {
  // November is on UTC+1, so 12:45 UTC shows as 13:45; June is on summer time, UTC+2, so 12:00 UTC
  // becomes 14:00.
  const TDateTimeParts winter = DecodeDateTime(ParseInternetDateLocal("Tue, 15 Nov 1994 12:45:26 GMT"));
  EXPECT_EQ(winter.Hour, 13);
  EXPECT_EQ(winter.Minute, 45);
  const TDateTimeParts summer = DecodeDateTime(ParseInternetDateLocal("2020-06-01T12:00:00Z"));
  EXPECT_EQ(summer.Hour, 14);
  EXPECT_EQ(ParseInternetDateLocal(""), 0);  // no date stays "not set"
}

TEST(Charset, EncodesAndDecodesText) {
  // An empty charset name encodes like ISO-8859-1 here, turning a two-byte UTF-8 sequence into one
  // byte; a character the target charset cannot hold becomes '?'.
  EXPECT_EQ(EncodeCharset("\xC3\xA4", ""), "\xE4");
  EXPECT_EQ(EncodeCharset("\xC3\xA4\xE2\x82\xAC", "ISO-8859-1"), "\xE4?");  // € is above U+00FF
  EXPECT_EQ(EncodeCharset("\xC3\xA4", "UTF-8"), "\xC3\xA4");
  EXPECT_EQ(EncodeCharset("\xE2\x82\xAC", "windows-1252"), "\x80");
  EXPECT_EQ(DecodeCharset("\xE4", ""), "\xC3\xA4");
  EXPECT_EQ(DecodeCharset("\x80", "windows-1252"), "\xE2\x82\xAC");
  // Invalid UTF-8 bytes become U+FFFD, and an unknown charset name falls back to the same
  // single-byte decoding as an empty name.
  EXPECT_EQ(DecodeCharset("a\xFF" "b", "utf-8"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(DecodeCharset("\xE4", "no-such-charset"), "\xC3\xA4");
  // The encoding is taken only from the XML declaration or a meta charset; an encoding attribute
  // on an ordinary element is ignored.
  EXPECT_EQ(CharsetFromDocument("<?xml version=\"1.0\" encoding='ISO-8859-15'?><a/>"), "ISO-8859-15");
  EXPECT_EQ(CharsetFromDocument("<html><head><meta charset=\"windows-1252\">"), "windows-1252");
  EXPECT_EQ(CharsetFromDocument("<?xml version=\"1.0\"?><a encoding=\"x\"/>"), "");
}

TEST(BasicAuthentication, EncodesInLatin1UntilAChallengeNamesACharset) {
  TBasicAuthentication auth;
  auth.Username = "Aladdin";
  auth.Password = "open sesame";
  EXPECT_EQ(auth.Authentication(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");  // RFC 7617 2

  // Before any challenge names a charset, the password is sent in Latin-1, so its two UTF-8 bytes
  // become one; substr(6) skips the "Basic " prefix.
  auth.Username = "u";
  auth.Password = "\xC3\xA4";
  EXPECT_EQ(Base64Decode(auth.Authentication().substr(6)), std::optional<std::string>("u:\xE4"));

  // Only Digest challenges are refused; when a Basic challenge appears among others, its quoted
  // realm is taken whole, comma included, and its charset switches the credentials to UTF-8.
  EXPECT_FALSE(auth.ProcessChallenge({"Digest realm=\"x\", nonce=\"1\""}));
  EXPECT_TRUE(auth.ProcessChallenge({"Digest realm=\"x\"", "Basic realm=\"a, b\", charset=\"UTF-8\""}));
  EXPECT_EQ(auth.Realm, "a, b");
  EXPECT_EQ(Base64Decode(auth.Authentication().substr(6)), std::optional<std::string>("u:\xC3\xA4"));

  // A later Basic challenge without a charset resets Charset to ISO-8859-1, and an unquoted enc
  // parameter is also read as the charset.
  EXPECT_TRUE(auth.ProcessChallenge({"Basic realm=\"a\""}));
  EXPECT_EQ(auth.Charset, "ISO-8859-1");
  EXPECT_TRUE(auth.ProcessChallenge({"basic realm=x, enc=utf-8"}));
  EXPECT_EQ(auth.Charset, "utf-8");
}

TEST(CookieManager, StoresAndReturnsCookiesByRfc6265) {
  // Cookies are stored and read at this fixed moment, so expiry is judged against it and not
  // against the clock.
  const TDateTime now = EncodeDateTime(2024, 5, 1, 12, 0, 0);
  TCookieManager jar;
  const TUri docs = TUri::Parse("https://www.example.com:443/u1/docs/list");
  // Refused here: a Domain that is a bare top-level label, a Domain that does not cover the host,
  // Max-Age=0, an Expires in the past, a cookie without '=' and one with an empty name.
  jar.AddCookies(docs,
                 {"sid=1; Path=/; Secure; HttpOnly", "lang=de", "wide=1; Domain=.example.com; Path=/u1",
                  "tld=1; Domain=com", "other=1; Domain=example.org", "gone=1; Max-Age=0",
                  "old=1; Expires=Tue, 15 Nov 1994 12:45:26 GMT", "later=1; Expires=Wed, 01 Jan 2031 00:00:00 GMT",
                  "novalue", "=x"},
                 now);

  // Longer paths come first; lang and later get the default path /u1/docs, cut from the request
  // path at its last slash, and at equal length they keep their order of arrival.
  const struct {
    const char* Url;
    const char* Expected;
  } cases[] = {
      {"https://www.example.com/u1/docs/a", "lang=de; later=1; wide=1; sid=1"},  // longest path first
      {"https://www.example.com/u1/x", "wide=1; sid=1"},                 // default path is /u1/docs
      {"http://www.example.com/u1/docs/", "lang=de; later=1; wide=1"},   // Secure only over https
      {"https://img.example.com/u1/", "wide=1"},                         // Domain cookie, host-only not
      {"https://www.example.com/u10", "sid=1"},                          // /u1 does not match /u10
      {"https://example.org/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(jar.CookieHeader(TUri::Parse(c.Url), now), c.Expected) << c.Url;

  jar.AddCookies(docs, {"lang=en"}, now);  // replaces, keeps its place
  // A negative Max-Age removes the stored sid, so it no longer appears in the next header.
  jar.AddCookies(docs, {"sid=2; Path=/; Max-Age=-1"}, now);
  EXPECT_EQ(jar.CookieHeader(TUri::Parse("https://www.example.com/u1/docs/a"), now), "lang=en; later=1; wide=1");
  // After 1 Jan 2031 the cookie named later has expired and drops out, while the others without
  // expiry stay.
  EXPECT_EQ(jar.CookieHeader(TUri::Parse("https://www.example.com/u1/docs/a"), EncodeDate(2031, 1, 2)),
            "lang=en; wide=1");

  TCookieManager plain;  // an http answer cannot set a Secure cookie
  plain.AddCookies(TUri::Parse("http://h/"), {"s=1; Secure"}, now);
  EXPECT_TRUE(plain.Cookies().empty());
}

}  // namespace
}  // namespace kavro
