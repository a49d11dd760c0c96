#include "platform/SystemProxy.h"

#include <cstdlib>

#include "platform/Strings.h"

namespace kavro {
namespace {

// A host that the proxy list can carry: the list separates items at spaces,
// key and value at "=" and host and port at ":", so none of these may occur
// (which also rules out IPv6 literals; the list text has no form for them).
bool UsableHost(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (c == ' ' || c == '=' || c == ':' || c == ';' || c == ',' || c == '"' || c == '\'' ||
        c == '[' || c == ']' || c == '@' || c == '/' || c == '\\')
      return false;
  }
  return true;
}

std::optional<std::string> FirstSet(const TEnvironmentLookup& environment, const std::string& lower) {
  // The lower-case form wins, as with most tools that read these variables;
  // an empty value counts as not set.
  std::string upper = lower;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const std::string& name : {lower, upper}) {
    if (auto value = environment(name); value && !Trim(*value).empty()) return ParseProxyVariable(*value);
  }
  return std::nullopt;
}

}  // namespace

TEnvironmentLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
  };
}

// Accepted forms: "host:port", "host", "http://host:port/", with optional
// "user:password@" before the host.
//
// Credentials are dropped on purpose. The proxy list has no place for them,
// and an entry taken from the system is stored by the configuration file with
// its user name and password in plain text; a secret that lives in the
// session's environment must not end up in that file. A proxy that requires
// authentication has to be entered as a custom proxy.
//
// Only plain HTTP proxies are taken: the tunnel speaks CONNECT in clear text,
// so "https://" (TLS to the proxy) and "socks*://" proxies are ignored rather
// than contacted with a protocol they do not speak. A missing port is the
// HTTP default 80.
std::optional<std::string> ParseProxyVariable(const std::string& value) {
  std::string rest = Trim(value);
  if (const size_t scheme = rest.find("://"); scheme != std::string::npos) {
    if (AsciiLower(rest.substr(0, scheme)) != "http") return std::nullopt;
    rest.erase(0, scheme + 3);
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);

  std::string host = rest;
  std::string port = "80";
  if (const size_t colon = rest.find(':'); colon != std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const long number = std::strtol(port.c_str(), nullptr, 10);
    if (number < 1 || number > 65535) return std::nullopt;
    port = std::to_string(number);
  }
  if (!UsableHost(host)) return std::nullopt;
  return host + ":" + port;
}

TSystemProxyInfo QuerySystemProxy(const TEnvironmentLookup& environment) {
  const std::optional<std::string> http = FirstSet(environment, "http_proxy");
  const std::optional<std::string> https = FirstSet(environment, "https_proxy");
  const std::optional<std::string> ftp = FirstSet(environment, "ftp_proxy");

  TSystemProxyInfo info;
  if (!http && !https && !ftp) return info;
  info.AccessType = TProxyAccessType::patNamedProxy;
  if (http && https && ftp && *http == *https && *http == *ftp) {
    // One proxy for every protocol: the single-entry form.
    info.ProxyList = *http;
  } else {
    // Every protocol is named, the unset ones with an empty value, so that a
    // lookup of any kind finds a (possibly disabled) entry instead of none.
    info.ProxyList = "http=" + http.value_or("") + " https=" + https.value_or("") + " ftp=" + ftp.value_or("");
  }
  return info;
}

}  // namespace kavro
