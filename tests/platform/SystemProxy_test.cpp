/*
 * Tests proxy discovery from environment variables: ParseProxyVariable reduces one value to
 * host:port or rejects it, and QuerySystemProxy combines the http, https and ftp variables into an
 * access type and proxy list, reading them through an injected lookup so the real environment is
 * untouched.
 */
#include "platform/SystemProxy.h"

#include <gtest/gtest.h>

#include <map>

namespace kavro {
namespace {

TEST(SystemProxy, ParsesProxyVariable) {
  // Accepted values lose scheme, credentials up to the last @, path and surrounding whitespace; a
  // missing port becomes 80 and leading zeros are dropped. Only the http scheme or none is
  // allowed, and the port must be numeric and within 1 to 65535.
  const struct {
    const char* value;
    std::optional<std::string> expected;
  } cases[] = {
      {"proxy.local:3128", "proxy.local:3128"},
      {"http://proxy.local:3128/", "proxy.local:3128"},
      {"HTTP://Proxy.Local:8080", "Proxy.Local:8080"},
      {"http://user:pw@proxy.local:3128/", "proxy.local:3128"},  // credentials dropped
      {"http://us@r:p@ss@proxy:1/path?q#f", "proxy:1"},
      {"  proxy:3128\n", "proxy:3128"},
      {"proxy", "proxy:80"},
      {"http://proxy/", "proxy:80"},
      {"proxy:0080", "proxy:80"},
      {"https://proxy:443", std::nullopt},  // TLS to the proxy is not spoken
      {"socks5://proxy:1080", std::nullopt},
      {"proxy:0", std::nullopt},
      {"proxy:65536", std::nullopt},
      {"proxy:", std::nullopt},
      {"proxy:http", std::nullopt},
      {"http://[::1]:3128", std::nullopt},  // the list text cannot carry it
      {"pro=xy:1", std::nullopt},
      {"", std::nullopt},
      {"http://:3128", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseProxyVariable(c.value), c.expected);
  }
}

TEST(SystemProxy, BuildsTheProxyListFromTheEnvironment) {
  const auto named = TProxyAccessType::patNamedProxy;
  // One proxy for all three schemes gives a bare host:port list; otherwise each scheme is listed
  // as name=value, empty when unset. Lower-case names win unless empty, and if nothing parses the
  // access is direct with an empty list.
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    TProxyAccessType access;
    const char* list;
  } cases[] = {
      {"nothing set", {}, TProxyAccessType::patDirect, ""},
      {"only unusable values", {{"http_proxy", "socks5://p:1"}, {"ftp_proxy", " "}}, TProxyAccessType::patDirect, ""},
      {"same proxy for all three",
       {{"http_proxy", "p:1"}, {"https_proxy", "http://p:1/"}, {"ftp_proxy", "p:1"}}, named, "p:1"},
      {"http only", {{"http_proxy", "p:1"}}, named, "http=p:1 https= ftp="},
      {"http and https alike, ftp unset", {{"http_proxy", "p:1"}, {"https_proxy", "p:1"}}, named,
       "http=p:1 https=p:1 ftp="},
      {"different proxies", {{"http_proxy", "a:1"}, {"https_proxy", "b:2"}, {"ftp_proxy", "c:3"}}, named,
       "http=a:1 https=b:2 ftp=c:3"},
      {"upper case forms", {{"HTTP_PROXY", "a:1"}, {"FTP_PROXY", "c:3"}}, named, "http=a:1 https= ftp=c:3"},
      {"lower case wins", {{"http_proxy", "a:1"}, {"HTTP_PROXY", "z:9"}}, named, "http=a:1 https= ftp="},
      {"empty lower case falls back", {{"http_proxy", ""}, {"HTTP_PROXY", "z:9"}}, named, "http=z:9 https= ftp="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TSystemProxyInfo info = QuerySystemProxy([&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    });
    EXPECT_EQ(info.AccessType, c.access);
    EXPECT_EQ(info.ProxyList, c.list);
  }
}

}  // namespace
}  // namespace kavro
