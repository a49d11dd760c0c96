#pragma once
// TCookieManager: the in-memory cookie store of one HTTP client (RFC 6265
// sections 5.2 to 5.4). Cookies live as long as the client and are never
// written anywhere. There is no public-suffix list: a Domain attribute must
// contain a dot unless it equals the request host, which keeps a server from
// setting cookies for a whole top-level domain.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "protocols/http/HttpUri.h"

namespace kavro {

struct TCookie {
  std::string Name;
  std::string Value;
  std::string Domain;  // lower case, without a leading dot
  std::string Path;
  bool HostOnly = true;
  bool Secure = false;
  bool HttpOnly = false;
  bool Persistent = false;
  TDateTime ExpiryUtc = 0;  // only when Persistent
  uint64_t Sequence = 0;    // creation order, for the Cookie header's order
};

class TCookieManager {
public:
  // Stores the cookies of Set-Cookie header values received for a request to
  // `uri` (an absolute http/https URI). `nowUtc` 0 means the current time.
  void AddCookies(const TUri& uri, const std::vector<std::string>& setCookieValues, TDateTime nowUtc = 0);
  // The Cookie header value for a request to `uri`, empty when no cookie
  // applies. Expired cookies are dropped on the way.
  std::string CookieHeader(const TUri& uri, TDateTime nowUtc = 0);
  const std::vector<TCookie>& Cookies() const { return FCookies; }
  void Clear() { FCookies.clear(); }

  // Bounds against a server that floods the store (RFC 6265 6.1 minimums).
  static constexpr size_t kMaxCookieBytes = 4096;
  static constexpr size_t kMaxCookies = 3000;

private:
  void AddCookie(const TUri& uri, const std::string& setCookie, TDateTime nowUtc);
  void RemoveExpired(TDateTime nowUtc);
  std::vector<TCookie> FCookies;
  uint64_t FNextSequence = 1;
};

// RFC 6265 5.1.3 and 5.1.4.
bool CookieDomainMatch(const std::string& host, const std::string& domain);
bool CookiePathMatch(const std::string& requestPath, const std::string& cookiePath);
std::string CookieDefaultPath(const std::string& requestPath);

}  // namespace kavro
