#pragma once
// TUri: the parts of an HTTP URL (RFC 3986) and reference resolution, as the
// engine needs them for requests, Host headers and redirects. No percent
// decoding happens here: the path travels on the wire as it was given.

#include <string>

namespace kavro {

struct TUri {
  std::string Scheme;    // lower case, empty when the URL has none
  std::string Username;  // user information before "@", still encoded
  std::string Password;
  bool HasUserInfo = false;
  std::string Host;      // without the square brackets of an IPv6 literal
  bool IPv6 = false;
  std::string Port;      // digits as written, empty when absent
  bool HasAuthority = false;
  std::string Path;      // as written, may be empty or relative
  std::string Query;     // without "?"
  bool HasQuery = false;
  std::string Fragment;  // without "#"; never sent
  bool HasFragment = false;

  static TUri Parse(const std::string& url);
  // Reference resolution of RFC 3986 5.2.2 (with dot-segment removal).
  static TUri Resolve(const TUri& base, const TUri& reference);
  std::string ToString() const;
  // Path and query as the request target: "/" for an empty path.
  std::string Target() const;
  // Host as it appears in a URL or Host header ("[::1]" for IPv6).
  std::string HostForHeader() const;
};

std::string RemoveDotSegments(const std::string& path);

// Each byte for which mustEncode holds becomes "%" and two upper-case
// hexadecimal digits; the others are copied.
std::string PercentEncode(const std::string& text, bool (*mustEncode)(unsigned char));

// Every "%" followed by two hexadecimal digits (either case) becomes that
// byte; everything else, "+" included, stays as it is. The result is bytes,
// not checked as UTF-8.
std::string PercentDecode(const std::string& text);

}  // namespace kavro
