/*
 * Tests TProxy, which parses "server:port" text and counts as enabled exactly when it has a
 * server, and TProxySettings, which hands out entries according to the chosen configuration.
 * pcNone gives one shared disabled entry. pcCustom gives one shared entry or three separate ones,
 * depending on UseSameProxy. pcSystem builds entries from an injected query function that is
 * called each time the system setting is chosen. Before any configuration is chosen, every lookup
 * throws. Describe reduces a lookup to "host:port", "" or "!" so that whole cases compare as
 * strings.
 */
#include "settings/ProxySettings.h"

#include <gtest/gtest.h>

#include <map>

namespace kavro {
namespace {

TSystemProxyQuery FixedSystemProxy(TProxyAccessType access, std::string list) {
  // Captures by value, so the query stays usable after the arguments are gone.
  return [=] { return TSystemProxyInfo{access, list}; };
}

// "host:port" of the entry, "" for a disabled one, "!" when the lookup throws.
std::string Describe(const TProxySettings& s, TProxyType type) {
  try {
    // Chooses the getter by kind; any kind other than HTTP and HTTPS goes to FTPProxy.
    const auto proxy = type == ptHttp ? s.HttpProxy() : type == ptHttps ? s.HttpsProxy() : s.FTPProxy();
    return proxy->Enabled() ? proxy->Server() + ":" + std::to_string(proxy->Port()) : "";
  } catch (const EProgrammerNotFound& e) {
    // The message includes the kind as its number.
    EXPECT_EQ(e.Message(), "Keinen gültigen Proxy für ProxyType " + std::to_string(type) + " gefunden");
    return "!";
  }
}

TEST(Proxy, FromServerPortText) {
  const struct {
    const char* text;
    const char* server;
    uint16_t port;
  } cases[] = {
      {"proxy.local:3128", "proxy.local", 3128},
      {"proxy.local", "", 0},          // no port
      {"a:1:2", "", 0},                // two colons
      {"[::1]:3128", "", 0},           // IPv6 literal does not split in two
      {"", "", 0},
      {"proxy:abc", "proxy", 0},       // port not a number
      {"proxy:", "proxy", 0},
      {"proxy:65535", "proxy", 65535},
      {"proxy:70000", "proxy", 0},     // out of range: not wrapped to 4464
      {"proxy:-1", "proxy", 0},
      {":8080", "", 8080},
  };
  // The text splits at exactly one colon. A port outside 0 to 65535, or one that is no number,
  // becomes 0 but keeps the server, while text without one clear colon gives neither.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TProxy p{std::string(c.text)};
    EXPECT_EQ(p.Server(), c.server);
    EXPECT_EQ(p.Port(), c.port);
    EXPECT_EQ(p.Username(), "");
  }
}

TEST(Proxy, EnabledFollowsServerAndWritingItEmptiesServer) {
  for (bool written : {true, false}) {
    TProxy p("proxy", 8080);
    p.SetUsername("u");
    EXPECT_TRUE(p.Enabled());
    // Writing Enabled, either true or false, clears the server; Enabled is derived from the server
    // being non-empty, while the port and user name stay.
    p.SetEnabled(written);
    EXPECT_FALSE(p.Enabled());
    EXPECT_EQ(p.Server(), "");
    EXPECT_EQ(p.Port(), 8080);
    EXPECT_EQ(p.Username(), "u");
  }
  TProxy empty;
  empty.SetServer("x");
  EXPECT_TRUE(empty.Enabled());
}

TEST(ProxySettings, NoLookupBeforeAConfigurationIsChosen) {
  TProxySettings s(FixedSystemProxy(TProxyAccessType::patDirect, ""));
  EXPECT_EQ(s.ProxyConfig(), pcNone);
  EXPECT_FALSE(s.UseSameProxy());
  // The configuration reads pcNone, yet no entries exist until SetProxyConfig is called, so every
  // lookup throws.
  EXPECT_EQ(Describe(s, ptHttp), "!");
  EXPECT_EQ(Describe(s, ptHttps), "!");
  EXPECT_EQ(Describe(s, ptFTP), "!");
}

TEST(ProxySettings, NoProxyGivesOneSharedDisabledEntry) {
  TProxySettings s(FixedSystemProxy(TProxyAccessType::patDirect, ""));
  s.SetProxyConfig(pcNone);
  EXPECT_TRUE(s.UseNoProxy());
  // All three getters return the very same entry.
  EXPECT_EQ(s.HttpProxy(), s.HttpsProxy());
  EXPECT_EQ(s.HttpProxy(), s.FTPProxy());
  EXPECT_FALSE(s.HttpProxy()->Enabled());
}

TEST(ProxySettings, CustomEntriesFollowUseSameProxy) {
  TProxySettings s(FixedSystemProxy(TProxyAccessType::patDirect, ""));
  s.SetUseSameProxy(true);
  s.SetProxyConfig(pcCustom);
  EXPECT_TRUE(s.UseCustomProxy());
  EXPECT_EQ(s.HttpProxy(), s.FTPProxy());
  s.HttpProxy()->SetServer("p");
  // Setting a server through the HTTP getter enables HTTPS too, because all kinds share one entry.
  EXPECT_TRUE(s.HttpsProxy()->Enabled());

  // Switching discards what was entered; an entry fetched before stays valid
  // but is no longer part of the settings.
  const auto old = s.HttpProxy();
  // Changing the flag under pcCustom replaces the entries with new empty ones.
  s.SetUseSameProxy(false);
  EXPECT_EQ(old->Server(), "p");
  EXPECT_NE(s.HttpProxy(), old);
  EXPECT_NE(s.HttpProxy(), s.HttpsProxy());
  EXPECT_NE(s.HttpsProxy(), s.FTPProxy());
  EXPECT_EQ(Describe(s, ptHttp) + Describe(s, ptHttps) + Describe(s, ptFTP), "");

  s.FTPProxy()->SetServer("f");
  s.SetProxyConfig(pcCustom);  // choosing custom again starts from empty rows
  EXPECT_FALSE(s.FTPProxy()->Enabled());

  // Outside custom, UseSameProxy only stores the flag.
  s.SetProxyConfig(pcNone);
  const auto none = s.HttpProxy();
  s.SetUseSameProxy(true);
  // Under pcNone, changing the flag leaves the shared disabled entry as it is.
  EXPECT_EQ(s.HttpProxy(), none);
}

TEST(ProxySettings, SystemSetting) {
  const auto named = TProxyAccessType::patNamedProxy;
  const struct {
    const char* name;
    TProxyAccessType access;
    const char* list;
    bool sameProxy;
    const char* http;
    const char* https;
    const char* ftp;
  } cases[] = {
      {"direct ignores the list", TProxyAccessType::patDirect, "p:1", true, "", "", ""},
      {"one server for all", named, "proxy:3128", true, "proxy:3128", "proxy:3128", "proxy:3128"},
      {"one server without port", named, "proxy", true, "", "", ""},
      {"per protocol, space separated", named, "http=h:1 ftp=f:2", false, "h:1", "!", "f:2"},
      {"all three", named, "http=h:1 https=s:2 ftp=f:3", false, "h:1", "s:2", "f:3"},
      {"semicolons make one item", named, "http=h:1;ftp=f:2", false, "", "!", "!"},
      {"keys are case-sensitive", named, "HTTP=h:1 ftp=f:2", false, "!", "!", "f:2"},
      {"empty value gives a disabled entry", named, "http= https=s:2 ftp=", false, "", "s:2", ""},
      {"extra spaces", named, " http=h:1  ftp=f:2 ", false, "h:1", "!", "f:2"},
      {"quoted item", named, "\"http=h:1\" ftp=f:2", false, "h:1", "!", "f:2"},
      {"port above 65535", named, "http=h:70000 https=s:2 ftp=f:3", false, "h:0", "s:2", "f:3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProxySettings s(FixedSystemProxy(c.access, c.list));
    // The flag starts as the opposite of what is expected, so each case shows that choosing
    // pcSystem sets it.
    s.SetUseSameProxy(!c.sameProxy);  // the system setting decides the flag
    s.SetProxyConfig(pcSystem);
    EXPECT_TRUE(s.UseSystemProxy());
    EXPECT_EQ(s.UseSameProxy(), c.sameProxy);
    EXPECT_EQ(Describe(s, ptHttp), c.http);
    EXPECT_EQ(Describe(s, ptHttps), c.https);
    EXPECT_EQ(Describe(s, ptFTP), c.ftp);
  }
}

TEST(ProxySettings, SystemListNamingAKindTwiceFails) {
  // Both lists fail, including the one whose two keys aren't proxy kinds at all.
  for (const char* list : {"http=h:1 http=h:2", "x=a:1 y=b:2"}) {
    SCOPED_TRACE(list);
    TProxySettings s(FixedSystemProxy(TProxyAccessType::patNamedProxy, list));
    try {
      s.SetProxyConfig(pcSystem);
      ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "Duplikate nicht zulässig");
    }
  }
}

TEST(ProxySettings, SystemSettingIsReadWhenChosen) {
  std::string list = "a:1";
  // The list is captured by reference. Lookups keep the value read when pcSystem was chosen, and
  // only choosing pcSystem again reads the new one.
  TProxySettings s([&] { return TSystemProxyInfo{TProxyAccessType::patNamedProxy, list}; });
  s.SetProxyConfig(pcSystem);
  list = "b:2";
  EXPECT_EQ(Describe(s, ptHttp), "a:1");
  s.SetProxyConfig(pcSystem);
  EXPECT_EQ(Describe(s, ptHttp), "b:2");
}

TEST(ProxySettings, SystemSettingFromEnvironment) {
  // Only http_proxy set: the other kinds get disabled entries, no lookup fails.
  const std::map<std::string, std::string> env = {{"http_proxy", "http://user:pw@proxy.local:3128/"}};
  TProxySettings s([&] {
    // QuerySystemProxy gets this map in place of the process environment.
    return QuerySystemProxy([&](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      return it == env.end() ? std::nullopt : std::optional(it->second);
    });
  });
  s.SetProxyConfig(pcSystem);
  EXPECT_EQ(Describe(s, ptHttp), "proxy.local:3128");
  EXPECT_EQ(Describe(s, ptHttps), "");
  EXPECT_EQ(Describe(s, ptFTP), "");
  // The user and password in the URL don't become the entry's Username.
  EXPECT_EQ(s.HttpProxy()->Username(), "");
}

TEST(ProxySettings, PersistedPropertiesInStoredOrder) {
  TProxySettings s(FixedSystemProxy(TProxyAccessType::patDirect, ""));
  auto props = s.PersistedProperties();
  std::vector<std::string> names;
  for (const auto& p : props) names.push_back(p.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"ProxyConfig", "UseSameProxy", "HttpProxy", "HttpsProxy", "FTPProxy"}));
  EXPECT_EQ(props[0].EnumNames, (std::vector<std::string>{"pcNone", "pcSystem", "pcCustom"}));

  props[0].SetInteger(pcCustom);
  EXPECT_EQ(s.ProxyConfig(), pcCustom);
  // A value with no matching ordinal is ignored.
  props[0].SetInteger(7);  // not an ordinal: keeps the current value
  EXPECT_EQ(s.ProxyConfig(), pcCustom);

  // A nested entry is read into the object the getter returns.
  auto http = props[2].GetObject();
  ASSERT_NE(http, nullptr);
  auto entry = http->PersistedProperties();
  std::vector<std::string> entryNames;
  for (const auto& p : entry) entryNames.push_back(p.Name);
  EXPECT_EQ(entryNames, (std::vector<std::string>{"Server", "Port", "Username", "Password"}));
  entry[0].SetString("p");
  entry[1].SetInteger(-1);
  // A port read as -1 is stored as 65535. Only the HTTP entry was written, so HTTPS stays
  // disabled.
  EXPECT_EQ(Describe(s, ptHttp), "p:65535");
  EXPECT_EQ(Describe(s, ptHttps), "");
}

}  // namespace
}  // namespace kavro
