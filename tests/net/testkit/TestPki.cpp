/*
 * Builds one in-memory PKI per process: a CA, a server certificate it signs and a self-signed
 * certificate, each with its own P-256 key. It writes the CA to a temporary PEM file. Each call to
 * Instance points the environment variables that OpenSSL reads for its default trust store at that
 * file. NewServerContext returns a new server context per call, and the caller must free it.
 * Fingerprint gives the colon-separated SHA-256 form that the tests compare against.
 */
#include "net/testkit/TestPki.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace kavro::test {

namespace {

EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

// The context names issuer and subject, which the "hash" key identifier needs. An unparsable value
// throws instead of producing a certificate without the extension.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("extension");
  // X509_add_ext stores its own copy, so the local extension is freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* NewCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial,
                     bool ca) {
  X509* cert = X509_new();
  // Version value 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from one hour in the past, so a clock slightly behind still accepts it, until 30 days
  // ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kavro Test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Without an issuer the certificate is self-signed: the issuer name is its own subject, and it
  // is signed with its own key below.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(cert, key);
  X509* signer = issuer ? issuer : cert;
  if (ca) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
    // Covers both the loopback address and "localhost", the two host names the tests connect with.
    AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  AddExtension(cert, signer, NID_subject_key_identifier, "hash");
  X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

}  // namespace

TTestPki& TTestPki::Instance() {
  // A function-local static, built on the first call and destroyed at program exit.
  static TTestPki instance;
  // Tests against the real servers point the trust store at their own CA;
  // every use of this PKI takes it back.
  instance.Trust();
  return instance;
}

void TTestPki::Trust() const {
  // The machine's environment points SSL_CERT_FILE at the system bundle;
  // these tests trust their own CA only.
  setenv("SSL_CERT_FILE", FCaFile.c_str(), 1);
  // Points the certificate directory at a path that does not exist, so no directory can add other
  // CAs.
  setenv("SSL_CERT_DIR", "/nonexistent", 1);
}

TTestPki::TTestPki() {
  FCaKey = NewKey();
  FCa = NewCertificate("Kavro Test CA", FCaKey, nullptr, nullptr, 1, true);
  FServerKey = NewKey();
  FServer = NewCertificate("localhost", FServerKey, FCa, FCaKey, 2, false);
  FSelfKey = NewKey();
  FSelfSigned = NewCertificate("localhost", FSelfKey, nullptr, nullptr, 3, false);

  // mkstemp replaces the trailing XXXXXX with a unique name and creates the file.
  char path[] = "/tmp/kavro-test-ca-XXXXXX";
  int fd = mkstemp(path);
  FILE* file = fdopen(fd, "w");
  PEM_write_X509(file, FCa);
  fclose(file);
  FCaFile = path;
}

TTestPki::~TTestPki() {
  ::unlink(FCaFile.c_str());
  X509_free(FCa);
  X509_free(FServer);
  X509_free(FSelfSigned);
  EVP_PKEY_free(FCaKey);
  EVP_PKEY_free(FServerKey);
  EVP_PKEY_free(FSelfKey);
}

SSL_CTX* TTestPki::NewServerContext(const TServerOptions& options) const {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  bool trusted = options.Cert == TServerCert::Trusted;
  SSL_CTX_use_certificate(context, trusted ? FServer : FSelfSigned);
  SSL_CTX_use_PrivateKey(context, trusted ? FServerKey : FSelfKey);
  // A MaxVersion of 0 leaves the highest version uncapped.
  if (options.MaxVersion) SSL_CTX_set_max_proto_version(context, options.MaxVersion);
  static const unsigned char kContext[] = "kavro-test";
  // Every context gets the same fixed session id context, which the sessions it issues are bound
  // to.
  SSL_CTX_set_session_id_context(context, kContext, sizeof kContext - 1);
  // With SSL_OP_NO_TICKET, OpenSSL resumes TLS 1.2 through session IDs held by the server and uses
  // stateful tickets in TLS 1.3.
  if (options.StatefulTickets) SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
  return context;
}

std::string TTestPki::Fingerprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(cert, EVP_sha256(), digest, &length);
  std::string result;
  char hex[4];
  for (unsigned int i = 0; i < length; ++i) {
    // Only the first byte has no leading colon. A 32-byte SHA-256 digest gives 32 hex pairs and 31
    // colons, 95 characters in all. `hex` holds ":AB" plus its terminator.
    std::snprintf(hex, sizeof hex, i ? ":%02X" : "%02X", digest[i]);
    result += hex;
  }
  return result;
}

}  // namespace kavro::test
