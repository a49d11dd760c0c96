#pragma once
// Proxy settings: which proxy, if any, each kind of connection goes through.
//
// The HTTP entry feeds the CONNECT tunnel of both backends; the FTP entry
// feeds the FTP client's user-at-site proxy login.
//
// Threads: one object lives as long as the main window and is shared by
// reference with the worker and every transfer object. The settings dialog
// changes it on the user-interface thread (choosing a configuration rebuilds
// the entries) while transfer objects may read their entries on pool
// threads. Fields are guarded by a lock, and entries are handed out as
// shared_ptr so that an entry obtained before a rebuild stays a valid
// (detached) object instead of a dangling one. Callers should still fetch
// entries afresh after a change of ProxyConfig or UseSameProxy: an old entry
// is no longer part of the settings.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/SystemProxy.h"
#include "settings/Persistent.h"

namespace kavro {

// A proxy lookup for a kind of connection that has no entry. The name is
// kept for the status log, which shows the class name.
KAVRO_EXCEPTION(EProgrammerNotFound, Exception);

enum TProxyConfig { pcNone, pcSystem, pcCustom };
// The numbers 0 to 3 appear in the EProgrammerNotFound message.
enum TProxyType { ptNone, ptHttp, ptHttps, ptFTP };

// One proxy server. Switched on by giving it a server name, off by emptying
// it. The password is kept and stored in plain text.
class TProxy : public TPersistent {
public:
  TProxy() = default;
  TProxy(const std::string& server, uint16_t port);
  // "host:port". Any other number of ":"-separated parts (no port, an IPv6
  // literal) leaves the entry empty; a port that is not a decimal number in
  // 0..65535 gives port 0.
  explicit TProxy(const std::string& serverPort);
  TProxy(const TProxy&) = delete;
  TProxy& operator=(const TProxy&) = delete;

  std::string Server() const;
  void SetServer(const std::string& value);
  uint16_t Port() const;
  void SetPort(uint16_t value);
  std::string Username() const;
  void SetUsername(const std::string& value);
  std::string Password() const;
  void SetPassword(const std::string& value);

  // True exactly when Server is not empty. Writing it, whatever the value,
  // empties Server (the dialog writes Enabled first, then the server field).
  bool Enabled() const;
  void SetEnabled(bool value);

  // Server, Port, Username, Password.
  std::vector<TPersistentProperty> PersistedProperties() override;

private:
  mutable std::mutex FLock;
  std::string FServer;
  uint16_t FPort = 0;
  std::string FUsername;
  std::string FPassword;
};

// Source of the system's proxy setting; replaceable for tests.
using TSystemProxyQuery = std::function<TSystemProxyInfo()>;

class TProxySettings : public TPersistent {
public:
  // Reads the system setting with QuerySystemProxy() of the process.
  TProxySettings();
  explicit TProxySettings(TSystemProxyQuery systemProxyQuery);
  TProxySettings(const TProxySettings&) = delete;
  TProxySettings& operator=(const TProxySettings&) = delete;

  TProxyConfig ProxyConfig() const;
  // Stores value and rebuilds the entries: pcNone one empty ptNone entry;
  // pcCustom empty entries for the current UseSameProxy; pcSystem the
  // entries of the system setting, read now (also sets UseSameProxy). A
  // system list naming a kind twice throws EListError "Duplikate nicht
  // zulässig".
  void SetProxyConfig(TProxyConfig value);

  bool UseSameProxy() const;
  // Under pcCustom the entries are rebuilt empty (entered servers are lost).
  void SetUseSameProxy(bool value);

  bool UseNoProxy() const { return ProxyConfig() == pcNone; }
  bool UseSystemProxy() const { return ProxyConfig() == pcSystem; }
  bool UseCustomProxy() const { return ProxyConfig() == pcCustom; }

  // Never null. With pcNone all three are the one empty ptNone entry; with
  // UseSameProxy all three are the ptHttp entry. Throws EProgrammerNotFound
  // when no entry exists for the kind (before ProxyConfig was first set, or
  // a system list that leaves the kind out).
  std::shared_ptr<TProxy> HttpProxy() const { return GetProxy(ptHttp); }
  std::shared_ptr<TProxy> HttpsProxy() const { return GetProxy(ptHttps); }
  std::shared_ptr<TProxy> FTPProxy() const { return GetProxy(ptFTP); }

  // ProxyConfig, UseSameProxy, HttpProxy, HttpsProxy, FTPProxy.
  std::vector<TPersistentProperty> PersistedProperties() override;

private:
  std::shared_ptr<TProxy> GetProxy(TProxyType wanted) const;
  void RebuildCustom();       // FLock held
  void ReadSystemProxy();     // FLock held

  const TSystemProxyQuery FSystemProxyQuery;
  mutable std::mutex FLock;
  TProxyConfig FProxyConfig = pcNone;
  bool FUseSameProxy = false;
  std::map<TProxyType, std::shared_ptr<TProxy>> FProxies;
};

}  // namespace kavro
