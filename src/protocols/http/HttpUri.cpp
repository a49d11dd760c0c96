/*
 * Splits URL text into the parts held by TUri, joins them back, and resolves a relative reference
 * against a base URL. Parse peels off the scheme, the fragment, the query and then the authority,
 * in that order, so each later step sees only what is left. Resolve builds its result field by
 * field from the reference or the base and cleans the path with RemoveDotSegments. ToString,
 * Target and HostForHeader rebuild text from the stored parts; the percent helpers encode or
 * decode single bytes and touch no TUri.
 */
#include "protocols/http/HttpUri.h"

#include "protocols/http/HttpHeaders.h"

namespace kavro {

using namespace http;

TUri TUri::Parse(const std::string& url) {
  TUri u;
  std::string rest = url;
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  const size_t colon = rest.find(':');
  // A colon at position 0 cannot end a scheme, so ":x" is kept whole as a path.
  if (colon != std::string::npos && colon > 0) {
    bool isScheme = (rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z');
    for (size_t i = 1; isScheme && i < colon; ++i) {
      const char c = rest[i];
      isScheme = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '+' || c == '-' || c == '.';
    }
    if (isScheme) {
      u.Scheme = AsciiLower(rest.substr(0, colon));
      rest = rest.substr(colon + 1);
    }
  }
  // The fragment is cut before the query is looked for, so in "a#b?c" the fragment is "b?c" and
  // there is no query.
  const size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    u.HasFragment = true;
    u.Fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  const size_t question = rest.find('?');
  if (question != std::string::npos) {
    u.HasQuery = true;
    u.Query = rest.substr(question + 1);
    rest.resize(question);
  }
  if (rest.compare(0, 2, "//") == 0) {
    u.HasAuthority = true;
    const size_t slash = rest.find('/', 2);
    std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    u.Path = slash == std::string::npos ? std::string() : rest.substr(slash);
    // rfind makes the last "@" the split, so an "@" inside the user information stays there.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
      u.HasUserInfo = true;
      const std::string info = authority.substr(0, at);
      const size_t sep = info.find(':');
      u.Username = info.substr(0, sep);
      if (sep != std::string::npos) u.Password = info.substr(sep + 1);
      authority = authority.substr(at + 1);
    }
    // For "[::1]:8080" the brackets are dropped, Host is "::1" and Port is "8080"; a colon inside
    // the brackets never counts as the port separator.
    if (!authority.empty() && authority[0] == '[') {
      const size_t close = authority.find(']');
      u.IPv6 = true;
      u.Host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':')
        u.Port = authority.substr(close + 2);
    } else {
      // "example:80" gives Host "example" and Port "80"; without a colon, npos keeps the whole
      // authority as Host.
      const size_t sep = authority.rfind(':');
      u.Host = authority.substr(0, sep);
      if (sep != std::string::npos) u.Port = authority.substr(sep + 1);
    }
  } else {
    u.Path = rest;
  }
  return u;
}

// Example: "/a/b/../c/./d" copies "/a" and "/b", drops "/b" for "/../", copies "/c", turns "/./d"
// into "/d" and ends with "/a/c/d".
std::string RemoveDotSegments(const std::string& path) {
  std::string input = path, output;
  while (!input.empty()) {
    if (input.compare(0, 3, "../") == 0) {
      input.erase(0, 3);
    } else if (input.compare(0, 2, "./") == 0) {
      input.erase(0, 2);
    } else if (input.compare(0, 3, "/./") == 0) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
      // "/.." becomes "/" and "/../x" becomes "/x"; then the last copied segment, with its leading
      // slash, is cut from output.
      input = input.size() == 3 ? "/" : input.substr(3);
      const size_t last = output.rfind('/');
      output.resize(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // Starting the search at 1 keeps the leading slash with its segment, so "/b/c" copies "/b"
      // and leaves "/c".
      const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      output += input.substr(0, next);
      input = next == std::string::npos ? std::string() : input.substr(next);
    }
  }
  return output;
}

std::string PercentEncode(const std::string& text, bool (*mustEncode)(unsigned char)) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (mustEncode(c)) {
      out += '%';
      // The high and low four bits pick the two digits, so byte 0x20 becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string PercentDecode(const std::string& text) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hexadecimal digits after it, as in "%4G" or a trailing "%4", is copied as
    // it is.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {
std::string MergePaths(const TUri& base, const std::string& reference) {
  // A base with an authority and an empty path merges as the root: reference "c" becomes "/c".
  if (base.HasAuthority && base.Path.empty()) return "/" + reference;
  const size_t last = base.Path.rfind('/');
  // The base path up to and including its last slash is kept: base "/a/b" and "c" give "/a/c".
  return last == std::string::npos ? reference : base.Path.substr(0, last + 1) + reference;
}
}  // namespace

TUri TUri::Resolve(const TUri& base, const TUri& r) {
  TUri t;
  auto copyAuthority = [&t](const TUri& from) {
    t.HasAuthority = from.HasAuthority;
    t.HasUserInfo = from.HasUserInfo;
    t.Username = from.Username;
    t.Password = from.Password;
    t.Host = from.Host;
    t.IPv6 = from.IPv6;
    t.Port = from.Port;
  };
  // A reference with a scheme is taken whole; only its path is cleaned.
  if (!r.Scheme.empty()) {
    t = r;
    t.Path = RemoveDotSegments(r.Path);
  } else {
    if (r.HasAuthority) {
      copyAuthority(r);
      t.Path = RemoveDotSegments(r.Path);
      t.HasQuery = r.HasQuery;
      t.Query = r.Query;
    } else {
      copyAuthority(base);
      // An empty reference path keeps the base path, and also the base query unless the reference
      // has its own.
      if (r.Path.empty()) {
        t.Path = base.Path;
        t.HasQuery = r.HasQuery || base.HasQuery;
        t.Query = r.HasQuery ? r.Query : base.Query;
      } else {
        t.Path = RemoveDotSegments(r.Path[0] == '/' ? r.Path : MergePaths(base, r.Path));
        t.HasQuery = r.HasQuery;
        t.Query = r.Query;
      }
    }
    t.Scheme = base.Scheme;
  }
  // The fragment always comes from the reference, never from the base.
  t.HasFragment = r.HasFragment;
  t.Fragment = r.Fragment;
  return t;
}

std::string TUri::HostForHeader() const { return IPv6 ? "[" + Host + "]" : Host; }

std::string TUri::Target() const {
  std::string target = Path.empty() ? "/" : Path;
  if (HasQuery) target += "?" + Query;
  return target;
}

std::string TUri::ToString() const {
  std::string s;
  if (!Scheme.empty()) s += Scheme + ":";
  if (HasAuthority) {
    s += "//";
    // An empty password writes no colon: "user@host".
    if (HasUserInfo) s += Username + (Password.empty() ? "" : ":" + Password) + "@";
    s += HostForHeader();
    if (!Port.empty()) s += ":" + Port;
  }
  s += Path;
  if (HasQuery) s += "?" + Query;
  if (HasFragment) s += "#" + Fragment;
  return s;
}

}  // namespace kavro
