/*
 * Stores cookies from Set-Cookie values and builds the Cookie header for later requests.
 * AddCookies parses each value with AddCookie, drops expired cookies, then evicts the lowest
 * Sequence numbers until at most kMaxCookies remain. CookieHeader drops expired cookies, keeps
 * those whose domain, path and Secure flag fit the request, and orders them. A cookie with the
 * same name, domain and path replaces the stored one in place and keeps its Sequence, so it keeps
 * its age for ordering and eviction.
 */
#include "protocols/http/CookieManager.h"

#include <algorithm>
#include <cstdlib>

#include "protocols/http/HttpHeaders.h"
#include "protocols/http/InternetDate.h"

namespace kavro {

using namespace http;
namespace {

// Any colon counts as IPv6, and only digits and dots as IPv4; such hosts match only exactly.
bool IsIpAddress(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;  // IPv6 literal
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

bool CookieDomainMatch(const std::string& host, const std::string& domain) {
  const std::string h = AsciiLower(host), d = AsciiLower(domain);
  if (h == d) return true;
  // The suffix must follow a dot: "a.example.com" matches "example.com", but in "badexample.com"
  // the character before the suffix is 'd'.
  return !IsIpAddress(h) && h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 &&
         h[h.size() - d.size() - 1] == '.';
}

std::string CookieDefaultPath(const std::string& requestPath) {
  if (requestPath.empty() || requestPath[0] != '/') return "/";
  const size_t last = requestPath.rfind('/');
  // "/a/b/c" gives "/a/b"; "/a" has its last slash at 0 and gives "/".
  return last == 0 ? "/" : requestPath.substr(0, last);
}

bool CookiePathMatch(const std::string& requestPath, const std::string& cookiePath) {
  const std::string path = requestPath.empty() ? "/" : requestPath;
  if (path == cookiePath) return true;
  if (path.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  // "/docs" matches "/docs/x" but not "/docsx".
  return cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

void TCookieManager::RemoveExpired(TDateTime nowUtc) {
  // Only persistent cookies expire; session cookies stay until evicted.
  FCookies.erase(std::remove_if(FCookies.begin(), FCookies.end(),
                                [nowUtc](const TCookie& c) { return c.Persistent && c.ExpiryUtc <= nowUtc; }),
                 FCookies.end());
}

void TCookieManager::AddCookies(const TUri& uri, const std::vector<std::string>& setCookieValues,
                                TDateTime nowUtc) {
  if (nowUtc == 0) nowUtc = NowUtc();
  for (const std::string& value : setCookieValues) AddCookie(uri, value, nowUtc);
  RemoveExpired(nowUtc);
  // Replaced cookies keep their old Sequence, so they count as old here.
  while (FCookies.size() > kMaxCookies) {
    auto oldest = std::min_element(FCookies.begin(), FCookies.end(),
                                   [](const TCookie& a, const TCookie& b) { return a.Sequence < b.Sequence; });
    FCookies.erase(oldest);
  }
}

// RFC 6265 5.2 (parsing) and 5.3 (storage model).
void TCookieManager::AddCookie(const TUri& uri, const std::string& setCookie, TDateTime nowUtc) {
  // Oversized values are ignored entirely.
  if (setCookie.size() > kMaxCookieBytes) return;
  const size_t semi = setCookie.find(';');
  const std::string pair = setCookie.substr(0, semi);
  const size_t eq = pair.find('=');
  if (eq == std::string::npos) return;
  TCookie cookie;
  cookie.Name = Trim(pair.substr(0, eq));
  cookie.Value = Trim(pair.substr(eq + 1));
  if (cookie.Name.empty()) return;

  std::string domainAttr, pathAttr;
  bool haveMaxAge = false;
  TDateTime expiry = 0;
  size_t pos = semi;
  while (pos != std::string::npos) {
    const size_t next = setCookie.find(';', pos + 1);
    const std::string av = setCookie.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    pos = next;
    const size_t aeq = av.find('=');
    const std::string name = AsciiLower(Trim(av.substr(0, aeq)));
    const std::string val = aeq == std::string::npos ? std::string() : Trim(av.substr(aeq + 1));
    // Once Max-Age is seen, a later Expires is ignored; an unparsable date (0) leaves the cookie a
    // session cookie.
    if (name == "expires" && !haveMaxAge) {
      const TDateTime when = ParseInternetDateUtc(val);
      if (when != 0) {
        expiry = when;
        cookie.Persistent = true;
      }
    } else if (name == "max-age") {
      // 5.2.2: a leading digit or "-", then digits only.
      if (val.empty() || val.find_first_not_of("-0123456789") != std::string::npos ||
          val.find('-', 1) != std::string::npos)
        continue;
      const long long seconds = std::strtoll(val.c_str(), nullptr, 10);
      haveMaxAge = true;
      cookie.Persistent = true;
      // A zero or negative Max-Age gives a date long past, so RemoveExpired in AddCookies deletes
      // it and also the stored cookie it replaced. Max-Age 3600 gives now + 3600/86400 = now +
      // 0.0417 days; the cap is 400 days.
      expiry = seconds <= 0 ? 1.0 : nowUtc + static_cast<double>(std::min(seconds, 400LL * 86400)) / 86400.0;
    } else if (name == "domain") {
      domainAttr = AsciiLower(val);
      // ".Example.com" becomes "example.com".
      if (!domainAttr.empty() && domainAttr[0] == '.') domainAttr.erase(0, 1);
    } else if (name == "path") {
      pathAttr = val;
    } else if (name == "secure") {
      cookie.Secure = true;
    } else if (name == "httponly") {
      cookie.HttpOnly = true;
    }
  }
  cookie.ExpiryUtc = expiry;

  const std::string host = AsciiLower(uri.Host);
  if (!domainAttr.empty()) {
    if (!CookieDomainMatch(host, domainAttr)) return;
    // A domain without a dot, such as "com", is accepted only when it equals the host.
    if (domainAttr != host && domainAttr.find('.') == std::string::npos) return;
    cookie.Domain = domainAttr;
    cookie.HostOnly = false;
  } else {
    cookie.Domain = host;
  }
  // A Path attribute that does not start with '/' falls back to the request's default path.
  cookie.Path = (pathAttr.empty() || pathAttr[0] != '/') ? CookieDefaultPath(uri.Path) : pathAttr;
  // 5.3 step 11 of the 2017 revision: a plain-HTTP answer may not set or
  // overwrite a Secure cookie.
  const bool secureScheme = uri.Scheme == "https";
  // Checked only after parsing, so a rejected value changes nothing stored.
  if (cookie.Secure && !secureScheme) return;

  auto existing = std::find_if(FCookies.begin(), FCookies.end(), [&](const TCookie& c) {
    return c.Name == cookie.Name && c.Domain == cookie.Domain && c.Path == cookie.Path;
  });
  if (existing != FCookies.end()) {
    cookie.Sequence = existing->Sequence;
    *existing = cookie;
  } else {
    cookie.Sequence = FNextSequence++;
    FCookies.push_back(cookie);
  }
}

std::string TCookieManager::CookieHeader(const TUri& uri, TDateTime nowUtc) {
  if (nowUtc == 0) nowUtc = NowUtc();
  RemoveExpired(nowUtc);
  const std::string host = AsciiLower(uri.Host);
  const std::string path = uri.Path.empty() ? "/" : uri.Path;
  std::vector<const TCookie*> matching;
  for (const TCookie& c : FCookies) {
    // A host-only cookie needs the exact host; others also match subdomains.
    const bool domainOk = c.HostOnly ? host == c.Domain : CookieDomainMatch(host, c.Domain);
    if (domainOk && CookiePathMatch(path, c.Path) && (!c.Secure || uri.Scheme == "https"))
      matching.push_back(&c);
  }
  // 5.4 step 2: longer paths first, then older cookies first.
  std::stable_sort(matching.begin(), matching.end(), [](const TCookie* a, const TCookie* b) {
    // "/a/b" comes before "/a"; equal lengths keep insertion order.
    if (a->Path.size() != b->Path.size()) return a->Path.size() > b->Path.size();
    return a->Sequence < b->Sequence;
  });
  std::string header;
  for (const TCookie* c : matching) {
    if (!header.empty()) header += "; ";
    // Joined as "n1=v1; n2=v2".
    header += c->Name + "=" + c->Value;
  }
  return header;
}

}  // namespace kavro
