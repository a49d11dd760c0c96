/*
 * Implements proxy entries and the settings that map each connection kind to an entry.
 * SetProxyConfig and SetUseSameProxy rebuild the FProxies map under FLock. The entries come out
 * either empty for custom use or from the system answer, parsed by SplitSpaceDelimited, SplitAll
 * and PortFromText. GetProxy then looks an entry up, redirecting every kind to ptHttp under
 * UseSameProxy and to ptNone under pcNone. The persisted order has ProxyConfig build the entries
 * before UseSameProxy and the nested proxy objects are read into them.
 */
#include "settings/ProxySettings.h"

#include <cstdlib>

#include "platform/Format.h"
#include "settings/SettingsTexts.h"

namespace kavro {
namespace {

// Items of a space-delimited list. Only the space separates; an item that
// starts with a double quote runs to the closing quote (a doubled quote
// inside stands for one) and may continue up to the next space. Empty items
// (two spaces in a row, a trailing space) are skipped: each would read as a
// ptNone entry, and a second one would fail the whole list as a duplicate.
std::vector<std::string> SplitSpaceDelimited(const std::string& text) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    std::string item;
    // Example: `"a ""b"" c"d e` gives the items `a "b" cd` and `e`. The quoted part may hold
    // spaces, and text after the closing quote is appended up to the next space.
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    }
    while (i < text.size() && text[i] != ' ') item += text[i++];
    if (!item.empty()) items.push_back(item);
    // Skips the space that ended the item; at the end of the text it only moves i past the size,
    // ending the loop.
    ++i;  // the space
  }
  return items;
}

std::vector<std::string> SplitAll(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty parts are kept: "a::1" gives three parts, so the TProxy constructor treats it as
  // malformed.
  for (size_t pos; (pos = text.find(separator, start)) != std::string::npos; start = pos + 1)
    parts.push_back(text.substr(start, pos - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Decimal 0..65535 with an optional sign; anything else reads as 0. A port
// beyond the 16-bit range is not wrapped into another, unrelated port.
uint16_t PortFromText(const std::string& text) {
  if (text.empty()) return 0;
  size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // At most ten digits keeps strtoll within range; the range check then maps "70000" or "-5" to 0.
  if (i == text.size() || text.size() - i > 10 || text.find_first_not_of("0123456789", i) != std::string::npos)
    return 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return value >= 0 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

TProxyType TypeFromKey(const std::string& key) {
  if (key == "http") return ptHttp;
  if (key == "https") return ptHttps;
  if (key == "ftp") return ptFTP;
  // An empty or unknown key, such as that of an item without '=', maps to ptNone.
  return ptNone;
}

}  // namespace

TProxy::TProxy(const std::string& server, uint16_t port) : FServer(server), FPort(port) {}

TProxy::TProxy(const std::string& serverPort) {
  const std::vector<std::string> parts = SplitAll(serverPort, ':');
  // Example: "proxy:8080" gives server "proxy" and port 8080; "proxy" or "::1:80" leaves the
  // server empty and the port 0.
  if (parts.size() != 2) return;
  FServer = parts[0];
  FPort = PortFromText(parts[1]);
}

std::string TProxy::Server() const {
  std::lock_guard lock(FLock);
  return FServer;
}
void TProxy::SetServer(const std::string& value) {
  std::lock_guard lock(FLock);
  FServer = value;
}
uint16_t TProxy::Port() const {
  std::lock_guard lock(FLock);
  return FPort;
}
void TProxy::SetPort(uint16_t value) {
  std::lock_guard lock(FLock);
  FPort = value;
}
std::string TProxy::Username() const {
  std::lock_guard lock(FLock);
  return FUsername;
}
void TProxy::SetUsername(const std::string& value) {
  std::lock_guard lock(FLock);
  FUsername = value;
}
std::string TProxy::Password() const {
  std::lock_guard lock(FLock);
  return FPassword;
}
void TProxy::SetPassword(const std::string& value) {
  std::lock_guard lock(FLock);
  FPassword = value;
}
bool TProxy::Enabled() const {
  std::lock_guard lock(FLock);
  return !FServer.empty();
}
void TProxy::SetEnabled(bool) {
  std::lock_guard lock(FLock);
  FServer.clear();
}

std::vector<TPersistentProperty> TProxy::PersistedProperties() {
  using P = TPersistentProperty;
  return {
      P::String("Server", [this] { return Server(); }, [this](const std::string& v) { SetServer(v); }),
      P::Integer("Port", [this] { return int64_t{Port()}; }, [this](int64_t v) { SetPort(static_cast<uint16_t>(v)); }),
      P::String("Username", [this] { return Username(); }, [this](const std::string& v) { SetUsername(v); }),
      P::String("Password", [this] { return Password(); }, [this](const std::string& v) { SetPassword(v); }),
  };
}

TProxySettings::TProxySettings() : TProxySettings([] { return QuerySystemProxy(); }) {}

TProxySettings::TProxySettings(TSystemProxyQuery systemProxyQuery)
    : FSystemProxyQuery(std::move(systemProxyQuery)) {}

TProxyConfig TProxySettings::ProxyConfig() const {
  std::lock_guard lock(FLock);
  return FProxyConfig;
}

void TProxySettings::SetProxyConfig(TProxyConfig value) {
  std::lock_guard lock(FLock);
  // FProxyConfig is stored before the rebuild, so if ReadSystemProxy throws, the new configuration
  // stays with the entries added before the duplicate.
  FProxyConfig = value;
  switch (value) {
    case pcNone:
      FProxies.clear();
      FProxies[ptNone] = std::make_shared<TProxy>();
      break;
    case pcSystem:
      ReadSystemProxy();
      break;
    case pcCustom:
      RebuildCustom();
      break;
  }
}

bool TProxySettings::UseSameProxy() const {
  std::lock_guard lock(FLock);
  return FUseSameProxy;
}

void TProxySettings::SetUseSameProxy(bool value) {
  std::lock_guard lock(FLock);
  FUseSameProxy = value;
  // Under pcNone and pcSystem only the flag changes; GetProxy then selects from the unchanged map
  // by the new flag.
  if (FProxyConfig == pcCustom) RebuildCustom();
}

void TProxySettings::RebuildCustom() {
  FProxies.clear();
  // With UseSameProxy only the ptHttp entry exists, and GetProxy sends every kind to it.
  FProxies[ptHttp] = std::make_shared<TProxy>();
  if (!FUseSameProxy) {
    FProxies[ptHttps] = std::make_shared<TProxy>();
    FProxies[ptFTP] = std::make_shared<TProxy>();
  }
}

// The system answers either one "host:port" for every kind, or a list of
// "kind=host:port" items. The setting is read only now; a later change of
// the system setting counts once pcSystem is chosen (or loaded) again.
void TProxySettings::ReadSystemProxy() {
  FUseSameProxy = true;
  FProxies.clear();
  std::string text;
  if (FSystemProxyQuery) {
    const TSystemProxyInfo info = FSystemProxyQuery();
    // Any other access type leaves text empty. That takes the single-entry path below and gives
    // one empty ptHttp entry, since "" splits into one part.
    if (info.AccessType == TProxyAccessType::patNamedProxy) text = info.ProxyList;
  }
  if (text.find('=') == std::string::npos) {
    // Example: "proxy:8080" gives one ptHttp entry, which serves all kinds through UseSameProxy.
    FProxies[ptHttp] = std::make_shared<TProxy>(text);
    return;
  }
  FUseSameProxy = false;
  for (const std::string& item : SplitSpaceDelimited(text)) {
    const size_t eq = item.find('=');
    const std::string key = eq == std::string::npos ? std::string() : item.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    // Example: "http=a:1 ftp=b:2" gives ptHttp and ptFTP entries, so HttpsProxy throws; "http=a:1
    // http=b:2" throws EListError on the second item.
    if (!FProxies.try_emplace(TypeFromKey(key), std::make_shared<TProxy>(value)).second)
      throw EListError(texts::kDuplicatesNotAllowed);
  }
}

std::shared_ptr<TProxy> TProxySettings::GetProxy(TProxyType wanted) const {
  std::lock_guard lock(FLock);
  std::shared_ptr<TProxy> result;
  if (FProxyConfig == pcNone) {
    if (auto it = FProxies.find(ptNone); it != FProxies.end()) result = it->second;
  } else {
    auto it = FProxies.find(FUseSameProxy ? ptHttp : wanted);
    if (it != FProxies.end()) result = it->second;
  }
  // The message carries the kind's number, for example 3 for ptFTP.
  if (!result) throw EProgrammerNotFound(Format(texts::kProxyNotFound, static_cast<int>(wanted)));
  return result;
}

std::vector<TPersistentProperty> TProxySettings::PersistedProperties() {
  using P = TPersistentProperty;
  return {
      P::Enumeration(
          "ProxyConfig", {"pcNone", "pcSystem", "pcCustom"}, [this] { return int64_t{ProxyConfig()}; },
          [this](int64_t v) {
            // An ordinal outside pcNone to pcCustom leaves the configuration and its entries
            // unchanged.
            if (v >= pcNone && v <= pcCustom) SetProxyConfig(static_cast<TProxyConfig>(v));
          }),
      P::Boolean("UseSameProxy", [this] { return UseSameProxy(); }, [this](bool v) { SetUseSameProxy(v); }),
      P::Object("HttpProxy", [this] { return HttpProxy(); }),
      P::Object("HttpsProxy", [this] { return HttpsProxy(); }),
      P::Object("FTPProxy", [this] { return FTPProxy(); }),
  };
}

}  // namespace kavro
