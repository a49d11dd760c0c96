#pragma once
// THttpTunnel: the HTTP CONNECT tunnel component of a connection. When
// enabled, the connection opens its socket to the proxy and this component
// asks the proxy for a plain byte tunnel to the connection's own host and
// port (RFC 9110 section 9.3.6) before anything else is spoken; TLS then
// starts inside the tunnel.
//
// Owned by its TConnection; used on the connection's thread.

#include <string>

#include "net/Connection.h"
#include "platform/Object.h"

namespace kavro {

class THttpTunnel : public TObject {
public:
  KAVRO_CLASS_NAME(THttpTunnel)

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& AValue) { FHost = AValue; }
  int Port() const { return FPort; }
  void SetPort(int AValue) { FPort = AValue; }
  const std::string& Username() const { return FUsername; }
  void SetUsername(const std::string& AValue) { FUsername = AValue; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& AValue) { FPassword = AValue; }
  // Set while the connection is reopened after a 407 that closed the
  // proxy connection: the next CONNECT carries credentials at once.
  bool AuthorizationRequired() const { return FAuthorizationRequired; }

  // Status notifications of the tunnel (sender: the tunnel).
  TConnectionStatusEvent OnStatus;

  // Copies enabled flag, proxy address and credentials (not the events).
  void Assign(const THttpTunnel& AOther);

  // The Basic proxy credentials: "Basic " + Base64(user ":" password), the
  // text encoded one byte per character (characters above U+00FF as "?").
  std::string ProxyAuthorization() const;

private:
  friend class TConnection;
  // Runs the CONNECT exchange on the freshly connected AConnection for
  // AHost:APort. Returns false when the proxy asked for credentials and
  // closed: the caller reopens with AuthorizationRequired() set. Throws
  // EHttpProxyError for a refusal.
  bool Negotiate(TConnection& AConnection, const std::string& AHost, int APort);
  void SendRequest(TConnection& AConnection, const std::string& AHost, int APort, bool AWithCredentials);

  bool FEnabled = false;
  std::string FHost;
  int FPort = 0;
  std::string FUsername;
  std::string FPassword;
  bool FAuthorizationRequired = false;
};

}  // namespace kavro
