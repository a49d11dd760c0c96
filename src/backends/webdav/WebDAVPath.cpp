/*
 * Converts between folder stacks, encoded URL paths and multistatus hrefs. BuildPath and
 * EncodePath work outward towards the request URL, while HrefPath, DecodeHref,
 * WithoutTrailingSlashes and LastSegment take a server href apart for the listing.
 */
#include "backends/webdav/WebDAVPath.h"

#include "protocols/http/HttpCharset.h"
#include "protocols/http/HttpUri.h"

namespace kavro::webdav {
namespace {

// Characters a path segment may not carry literally: the gen-delims and
// unsafe characters of RFC 3986/RFC 1738, and "%" itself.
bool MustEncode(unsigned char c) {
  if (c < 0x21 || c > 0x7E) return true;
  switch (c) {
    case '"': case '#': case '%': case '/': case '<': case '>': case '?':
    case '\\': case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string BuildPath(const std::vector<std::string>& segments) {
  std::string path = "/";
  for (const std::string& s : segments)
    if (!s.empty()) path += s + "/";
  return path;
}

std::string EncodePath(const std::string& path) {
  if (path.empty()) return "/";
  // A relative input gets a leading "/"; an absolute one starts with an empty first piece, whose
  // appended "/" supplies it.
  std::string result = path[0] == '/' ? "" : "/";
  size_t start = 0;
  while (start < path.size()) {
    const size_t slash = path.find('/', start);
    const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Every piece is followed by "/". A trailing slash in the input ends the loop without a
    // further empty piece, so "/a/" gives "/a/", while "a/b" first builds "/a/b/" and loses the
    // last "/" below.
    result += PercentEncode(piece, MustEncode) + "/";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (result != "/" && path.back() != '/') result.pop_back();
  return result;
}

std::string DecodeHref(const std::string& href) { return http::SanitizeUtf8(PercentDecode(href)); }

std::string HrefPath(const std::string& href) {
  std::string path = href;
  const size_t scheme = path.find("://");
  if (scheme != std::string::npos && path.find('/') > scheme) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  const size_t query = path.find_first_of("?#");
  if (query != std::string::npos) path.resize(query);
  return path;
}

std::string WithoutTrailingSlashes(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  return path.substr(0, end);
}

std::string LastSegment(const std::string& path) {
  const std::string trimmed = WithoutTrailingSlashes(path);
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace kavro::webdav
