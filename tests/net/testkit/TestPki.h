#pragma once
// Certificates for TLS tests, made once per process: a test CA (trusted
// through SSL_CERT_FILE), a server certificate it signed for 127.0.0.1 and
// localhost, and a self-signed one for the same names.

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

namespace kavro::test {

enum class TServerCert { Trusted, SelfSigned };

struct TServerOptions {
  TServerCert Cert = TServerCert::Trusted;
  int MaxVersion = 0;     // 0: TLS 1.3; TLS1_2_VERSION for a TLS 1.2 server
  bool StatefulTickets = false;  // TLS 1.3 tickets from the server cache, single use
};

class TTestPki {
public:
  // Creates the certificates once; points SSL_CERT_FILE at the test CA on
  // every call (before a client context is made).
  static TTestPki& Instance();
  void Trust() const;
  // A new server context; the caller frees it.
  SSL_CTX* NewServerContext(const TServerOptions& options) const;
  // "AB:CD:..." of a certificate.
  static std::string Fingerprint(X509* cert);
  X509* Certificate(TServerCert which) const { return which == TServerCert::Trusted ? FServer : FSelfSigned; }

private:
  TTestPki();
  ~TTestPki();
  EVP_PKEY* FCaKey = nullptr;
  X509* FCa = nullptr;
  EVP_PKEY* FServerKey = nullptr;
  X509* FServer = nullptr;
  EVP_PKEY* FSelfKey = nullptr;
  X509* FSelfSigned = nullptr;
  std::string FCaFile;
};

}  // namespace kavro::test
