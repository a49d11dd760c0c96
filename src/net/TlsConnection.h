#pragma once
// TTlsConnection: a TConnection with TLS (OpenSSL 3) on the same socket.
//
// It runs either in pass-through mode (plain bytes) or with TLS active, and
// can switch from plain to TLS on an open connection (explicit TLS: the FTP
// client connects plain and switches after AUTH TLS). HTTPS connections
// leave pass-through off, so Open() runs the handshake right after the TCP
// connect and the proxy tunnel.
//
// Data connections: Clone() makes a handler with the same options whose
// handshake resumes this connection's TLS session (servers such as vsftpd
// and proftpd refuse data connections that do not). The control connection
// and its clones share one session store, private to them: the newest
// session the server issued (TLS 1.3 tickets arrive after the handshake and
// may be single-use) is offered next. Nothing is shared between two control
// connections.
//
// Certificates: the chain is verified against the system trust store
// (OpenSSL's default paths; SSL_CERT_FILE / SSL_CERT_DIR override them) and
// the certificate must name the host (or IP address) connected to. A
// failure is put to the verification listener; without one, or when the
// listener refuses, the connection fails with ECertificateRefused — unless
// the fingerprint is in the trusted set for this host and port.
//
// Versions: TLS 1.3 is offered besides the versions of the options. The
// library's security level stays in force, so servers that can only do
// TLS 1.0/1.1 (SHA-1 signatures) are refused by OpenSSL 3.
//
// Time-outs: while TLS is active, a receive that waits for the rest of a
// started record, and a blocked send, end after the read time-out (30 s
// when the read time-out is unlimited): EReadTimeout / ESocketError.
//
// Closing: Close() sends the close notification and then reads what the
// server still sends until it closes too, at most kLingerMs (a reset would
// make the server drop the end of an upload).
//
// Threads: as TConnection. The TLS library is started once per process.

#include <memory>
#include <set>
#include <string>

#include "net/CertificateInfo.h"
#include "net/Connection.h"

namespace kavro {

class TTrustedCertificates;
struct TTlsSessionStore;
struct TTlsState;

// Protocol versions that can be switched off one by one. TLS 1.3 is always
// offered with the version-flexible method when the library has it.
enum TTlsVersion { tvSSLv2, tvSSLv3, tvTLSv1, tvTLSv1_1, tvTLSv1_2 };
using TTlsVersions = std::set<TTlsVersion>;

enum TTlsMethod {
  tmVersionFlexible,  // negotiate the highest version both ends allow
  tmSSLv2, tmSSLv3, tmTLSv1, tmTLSv1_1, tmTLSv1_2  // exactly that version
};

enum TTlsMode { tlsModeUnassigned, tlsModeClient };

struct TTlsOptions {
  TTlsMethod Method = tmVersionFlexible;
  TTlsVersions Versions = {tvSSLv2, tvSSLv3, tvTLSv1, tvTLSv1_1, tvTLSv1_2};
  TTlsMode Mode = tlsModeClient;
  // Verify chain and host name; failures go to the verification listener.
  bool VerifyPeer = true;
  int VerifyDepth = 0;           // 0: the library's default
  std::string RootCertFile;      // extra trusted roots (PEM), optional
  std::string CertFile;          // own certificate (PEM), optional
  std::string KeyFile;           // own key (PEM), optional
  std::string DHParamsFile;      // unused by a client; loaded when given
  std::string VerifyDirs;        // extra trusted-root folders, ":"-separated
  std::string CipherList;        // empty: "AES:ALL:!aNULL:!eNULL:+RC4:@STRENGTH"
};

// One line for the status log per TLS state change and one cipher summary
// after each completed handshake.
using TTlsStatusInfoEvent = std::function<void(const std::string& AMessage)>;
// Password of an encrypted key file.
using TTlsPasswordEvent = std::function<std::string()>;

class TTlsConnection : public TConnection {
public:
  KAVRO_CLASS_NAME(TTlsConnection)

  // Bound of the wait for the peer's close after our close notification.
  static constexpr int kLingerMs = 2000;
  // Read-ahead buffer of connections that are TLS from their first record to
  // their end (HTTPS, FTP data connections): one socket read takes several
  // records.
  static constexpr size_t kReadAheadBytes = 65536 + 512;

  TTlsConnection();
  ~TTlsConnection() override;

  const TTlsOptions& Options() const { return FOptions; }
  TTlsOptions& Options() { return FOptions; }
  void SetOptions(const TTlsOptions& AValue) { FOptions = AValue; }

  // Pass-through: plain bytes. Turning it off on an open connection runs the
  // TLS handshake now (throws ETlsError / ECertificateRefused; the
  // connection stays open on failure, the caller decides). Turning it on
  // continues in plain text without a TLS close. On a closed connection only
  // the flag changes: Open() then starts plain or with TLS.
  bool PassThrough() const { return FPassThrough; }
  void SetPassThrough(bool AValue);

  // The URL (or bare host name) whose host is presented as server name and
  // checked against the certificate. Empty: the connection's own host (the
  // target behind a tunnel, never the proxy). An IP address is checked
  // against the certificate's addresses and not presented (RFC 6066).
  const std::string& URIToCheck() const { return FURIToCheck; }
  void SetURIToCheck(const std::string& AValue) { FURIToCheck = AValue; }
  // The server name that the handshake presents and verifies.
  std::string ServerName() const;

  // A new, closed handler with the same settings, options, tunnel, events and
  // trusted set, whose handshakes resume this connection's TLS session and
  // which accepts a certificate this connection's user accepted once. Host
  // and port are left for the caller; the server name, and the port under
  // which the certificate is trusted, stay this one's (a data port changes
  // with every transfer).
  // The clone starts in pass-through mode. It may outlive this handler.
  std::unique_ptr<TTlsConnection> Clone() const;

  // --- State of the active TLS session ------------------------------------
  bool TlsActive() const;
  // The handshake resumed an earlier session (SSL_session_reused).
  bool SessionReused() const;
  std::string CipherName() const;
  std::string ProtocolVersion() const;  // "TLSv1.3", ...
  // The server certificate of the active session (Fingerprint empty when
  // there is none).
  TCertificateInfo PeerCertificate() const;

  // --- Listeners ---------------------------------------------------------
  TTlsStatusInfoEvent OnStatusInfo;
  TVerifyCertificateEvent OnVerifyCertificate;
  TTlsPasswordEvent OnGetPassword;
  // Fingerprints the user accepted for good (not owned; may be null). An
  // "accept always" answer adds to it.
  TTrustedCertificates* TrustedCertificates() const { return FTrustedCertificates; }
  void SetTrustedCertificates(TTrustedCertificates* AValue) { FTrustedCertificates = AValue; }

  // The TLS library's version text; throws ETlsLibraryError when it cannot
  // be started.
  static std::string LibraryVersion();

protected:
  ptrdiff_t LowReceive(char* ABuffer, size_t ACount) override;
  size_t LowSend(const char* AData, size_t ACount) override;
  bool LowPending() const override;
  void AfterConnect() override;
  void ShutdownLayer(bool AOrderly) override;

private:
  void StartTls(bool AReadAhead);
  void CreateContext();
  void Handshake(bool AReadAhead);
  void VerifyPeerCertificate();
  bool IsTrusted(const TCertificateInfo& AInfo) const;
  void Trust(const TCertificateInfo& AInfo);
  void FreeTls() noexcept;
  void LingerUntilPeerCloses() noexcept;
  void ReportCipher();
  void SetSocketTimeouts(int AMs);
  // The port a certificate is trusted for: the server's, also on a clone.
  int CertificatePort() const;

  TTlsOptions FOptions;
  bool FPassThrough = false;
  bool FIsClone = false;
  std::string FURIToCheck;
  std::string FInheritedServerName;  // a clone's server name
  int FInheritedPort = 0;            // a clone's certificate port
  TTrustedCertificates* FTrustedCertificates = nullptr;
  std::shared_ptr<TTlsSessionStore> FSessions;
  std::unique_ptr<TTlsState> FTls;
};

}  // namespace kavro
