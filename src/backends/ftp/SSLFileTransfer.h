#pragma once
// TSSLFileTransfer: the secure transfer base of both backends (FTP and
// WebDAV). It owns the transport the backend's protocol client runs on:
// one TLS connection handler (with its HTTP CONNECT tunnel) and one
// protocol-log intercept, configures them once, copies the HTTP proxy entry
// of the proxy settings into the tunnel and the server port into the
// handler, and writes the status reports of handler and tunnel into the
// transfer's logger.
//
// Backends: hand OpenSSL() to the protocol client; call
// DisconnectOnDestroy() in the destructor (the handler still exists then;
// this class frees it afterwards).
//
// Certificates: the handler verifies the server certificate (chain and host
// name). A failure is put to the verification listener; the trusted set
// lets certificates the user accepted for good pass. Both come from the
// per-object setters or, for objects nobody configures (the extra objects of
// a folder download), from the process-wide defaults the program sets at
// start.
//
// Threads: as TFileTransfer. Status lines are written on the thread that
// runs the connection (a pool thread of the worker); the logger takes lines
// from any thread.

#include <memory>
#include <string>

#include "core/FileTransfer.h"
#include "net/CertificateInfo.h"
#include "net/HttpTunnel.h"
#include "net/ProtocolLog.h"
#include "net/TlsConnection.h"

namespace kavro {

class TTrustedCertificates;

class TSSLFileTransfer : public TFileTransfer {
public:
  KAVRO_CLASS_NAME(TSSLFileTransfer)

  // Creates and configures handler, tunnel (disabled) and protocol log
  // (switched off); takes the process-wide certificate defaults.
  TSSLFileTransfer();
  // Frees the handler (with the tunnel), then the protocol log.
  ~TSSLFileTransfer() override;

  // Stores the proxy settings, then copies their HttpProxy entry into the
  // tunnel: enabled exactly when the entry names a server; host, port, user
  // name and password every time. Null switches the tunnel off. Throws
  // EProgrammerNotFound when the settings have no HTTP entry.
  void SetProxy(TProxySettings* value) override;
  // Stores the connection settings, then sets the handler's port.
  void SetSettings(TFileTransferSettings* value) override;

  // Fingerprints accepted for good (not owned; null: none).
  void SetTrustedCertificates(TTrustedCertificates* value);
  // Asked when a server certificate fails verification; unassigned: refuse
  // (unless trusted).
  void SetOnVerifyCertificate(TVerifyCertificateEvent value);

  // Process-wide defaults for new objects; set once at program start, before
  // any transfer object exists. Not owned.
  static void SetDefaultTrustedCertificates(TTrustedCertificates* value);
  static void SetDefaultOnVerifyCertificate(TVerifyCertificateEvent value);

protected:
  // The transport of the protocol client; in the FTP backend also the
  // template of the data connections.
  TTlsConnection& OpenSSL() { return *FOpenSSL; }
  THttpTunnel& HTTPProxy() { return FOpenSSL->Tunnel(); }
  TProtocolLog& LogEvent() { return *FLogEvent; }

  // "[%s] %s": the reporting component's class name and the status text.
  virtual void ComponentStatus(TObject* ASender, TConnectionStatus AStatus, const std::string& AText);
  // The TLS status information line unchanged.
  virtual void TLSStatusInfo(const std::string& AMessage);
  // "[%s] <- %s: %s" / "[%s] -> %s: %s": sender, time stamp, data.
  virtual void LogSent(TObject* ASender, const std::string& AText, const std::string& AData);
  virtual void LogReceived(TObject* ASender, const std::string& AText, const std::string& AData);
  // "[%s] %s".
  virtual void LogStatus(TObject* ASender, const std::string& AText);

private:
  // Declared first so that it is freed last: the handler reports its
  // closing to it.
  std::unique_ptr<TProtocolLog> FLogEvent;
  std::unique_ptr<TTlsConnection> FOpenSSL;
};

}  // namespace kavro
