#pragma once
// TBasicAuthentication: HTTP Basic credentials (RFC 7617). One object per
// HTTP client, created with the first request that sends credentials and
// kept for the client's lifetime; a challenge may name the charset in which
// later requests encode user name and password.

#include <string>
#include <vector>

namespace kavro {

class TBasicAuthentication {
public:
  std::string Username;
  std::string Password;
  std::string Realm;    // of the last Basic challenge; kept, not used
  std::string Charset;  // empty until a challenge was processed

  // "Basic " + Base64 of "user:password" in Charset (one byte per character,
  // "?" above U+00FF, while no challenge named one).
  std::string Authentication() const;
  // Reads the first challenge that starts with "Basic" among the
  // WWW-Authenticate values: realm, and charset from the parameter charset,
  // accept-charset, encoding or enc, else ISO-8859-1. Returns false when no
  // Basic challenge is present (nothing is changed then).
  bool ProcessChallenge(const std::vector<std::string>& challenges);
};

// Parameters of one challenge ("Basic realm=\"x\", charset=\"UTF-8\""):
// name (lower case) and unquoted value, in order. Commas inside quotes do not
// split.
std::vector<std::pair<std::string, std::string>> ChallengeParameters(const std::string& challenge);

}  // namespace kavro
