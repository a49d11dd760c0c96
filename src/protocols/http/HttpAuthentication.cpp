/*
 * Builds the HTTP Basic Authorization value and reads Basic challenges from WWW-Authenticate
 * values. ChallengeParameters splits a challenge into name/value pairs, ProcessChallenge takes
 * Realm and Charset from them, and Authentication then encodes "user:password" in that Charset
 * before Base64.
 */
#include "protocols/http/HttpAuthentication.h"

#include "platform/Base64.h"
#include "protocols/http/HttpCharset.h"
#include "protocols/http/HttpHeaders.h"

namespace kavro {

using namespace http;

std::string TBasicAuthentication::Authentication() const {
  return "Basic " + Base64Encode(EncodeCharset(Username + ":" + Password, Charset));
}

std::vector<std::pair<std::string, std::string>> ChallengeParameters(const std::string& challenge) {
  std::vector<std::pair<std::string, std::string>> params;
  // Parameters start after the first space; a bare "Basic" yields no pairs.
  const size_t space = challenge.find(' ');
  if (space == std::string::npos) return params;
  const std::string text = challenge.substr(space + 1);
  std::string current;
  bool quoted = false;
  auto flush = [&]() {
    const size_t eq = current.find('=');
    if (eq != std::string::npos)
      params.emplace_back(AsciiLower(Trim(current.substr(0, eq))),
                          Unquote(Trim(current.substr(eq + 1))));
    current.clear();
  };
  // A backslash inside quotes copies the next character too, so an escaped quote or comma neither
  // toggles quoting nor splits. For example, realm="a,b", charset=UTF-8 gives realm a,b and
  // charset UTF-8.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (c == '\\' && quoted && i + 1 < text.size()) {
      current += c;
      current += text[++i];
      continue;
    }
    if (c == ',' && !quoted) {
      flush();
      continue;
    }
    current += c;
  }
  flush();
  return params;
}

bool TBasicAuthentication::ProcessChallenge(const std::vector<std::string>& challenges) {
  for (const std::string& challenge : challenges) {
    const std::string scheme = challenge.substr(0, challenge.find(' '));
    if (!SameTextAscii(scheme, "Basic")) continue;
    std::string realm, charset;
    // RFC 7617 2.1 names "charset"; older servers used the other spellings.
    const char* const kCharsetNames[] = {"charset", "accept-charset", "encoding", "enc"};
    const auto params = ChallengeParameters(challenge);
    for (const auto& [name, value] : params)
      if (name == "realm") realm = value;
    // Names are tried in list order, not parameter order: "enc=X, charset=UTF-8" picks UTF-8.
    for (const char* wanted : kCharsetNames) {
      for (const auto& [name, value] : params)
        if (name == wanted && charset.empty()) charset = value;
      if (!charset.empty()) break;
    }
    Realm = realm;
    // With no charset parameter, Latin-1 becomes the encoding for later requests.
    Charset = charset.empty() ? "ISO-8859-1" : charset;
    return true;
  }
  return false;
}

}  // namespace kavro
