#include "net/TlsConnection.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>

#include "net/FormatText.h"
#include "net/NetTexts.h"
#include "settings/TrustedCertificates.h"

namespace kavro {

// Sessions of one control connection and its data connections. The newest
// session the server issued is offered first; a session offered once is
// only offered again when no fresh one exists (a TLS 1.3 ticket may be
// single-use; a TLS 1.2 session id stays valid).
struct TTlsSessionStore {
  struct TEntry {
    SSL_SESSION* Session;
    bool Offered;
  };
  std::mutex Lock;  // clones may live on another thread than the control
  std::deque<TEntry> Sessions;
  // Fingerprints the user accepted once for this server.
  std::set<std::string> AcceptedOnce;

  ~TTlsSessionStore() { Clear(); }

  void Clear() {
    std::lock_guard<std::mutex> lock(Lock);
    for (auto& entry : Sessions) SSL_SESSION_free(entry.Session);
    Sessions.clear();
  }
  // Takes over the reference.
  void Add(SSL_SESSION* session) {
    std::lock_guard<std::mutex> lock(Lock);
    Sessions.push_back({session, false});
    // A server sends two tickets per handshake; a handful covers several
    // data connections without growing.
    while (Sessions.size() > 8) {
      SSL_SESSION_free(Sessions.front().Session);
      Sessions.pop_front();
    }
  }
  // Returns a copy for one handshake, or null. The stored sessions never
  // go into a connection themselves: under TLS 1.3 OpenSSL marks a
  // connection's session not resumable as soon as a newer ticket arrives on
  // it, which would spoil the stored one for every later data connection.
  SSL_SESSION* Take() {
    std::lock_guard<std::mutex> lock(Lock);
    for (auto it = Sessions.rbegin(); it != Sessions.rend(); ++it) {
      if (!it->Offered && SSL_SESSION_is_resumable(it->Session)) {
        it->Offered = true;
        return SSL_SESSION_dup(it->Session);
      }
    }
    for (auto it = Sessions.rbegin(); it != Sessions.rend(); ++it) {
      if (SSL_SESSION_is_resumable(it->Session)) return SSL_SESSION_dup(it->Session);
    }
    return nullptr;
  }
};

// The OpenSSL objects of one connection; freed together.
struct TTlsState {
  SSL_CTX* Context = nullptr;
  SSL* Ssl = nullptr;
  bool Active = false;  // handshake completed, records flow through Ssl

  TTlsState() = default;
  TTlsState(const TTlsState&) = delete;
  TTlsState& operator=(const TTlsState&) = delete;
  ~TTlsState() {
    if (Ssl) {
      // OpenSSL marks the session of a connection freed without a sent
      // close notification as not resumable. Data connections end that way
      // (the server closes first, a transfer fails); the failure itself has
      // been reported, and the session must stay usable for the next one.
      SSL_set_shutdown(Ssl, SSL_get_shutdown(Ssl) | SSL_SENT_SHUTDOWN);
      SSL_free(Ssl);
    }
    if (Context) SSL_CTX_free(Context);
  }
};

namespace {

int gExIndex = -1;
bool gLibraryReady = false;

bool EnsureLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1) return;
    gExIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    // OpenSSL writes to the socket with write(2); a peer that has gone
    // would otherwise end the whole program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    gLibraryReady = gExIndex >= 0;
  });
  return gLibraryReady;
}

// The system trust store, parsed once per location. Loading the system's
// bundle costs about 20 ms of CPU, which every FTP data connection would pay
// again; a store is read-only once loaded and OpenSSL locks it internally,
// so all contexts may verify against the same one. Reloaded when
// SSL_CERT_FILE or SSL_CERT_DIR point elsewhere. Returns a new reference.
X509_STORE* SharedDefaultStore() {
  static std::mutex lock;
  static X509_STORE* store = nullptr;
  static std::string location;
  const char* file = std::getenv("SSL_CERT_FILE");
  const char* dir = std::getenv("SSL_CERT_DIR");
  const std::string wanted = std::string(file ? file : "") + '\n' + (dir ? dir : "");
  std::lock_guard<std::mutex> guard(lock);
  if (!store || location != wanted) {
    ERR_clear_error();
    X509_STORE* fresh = X509_STORE_new();
    if (!fresh || X509_STORE_set_default_paths(fresh) != 1) {
      X509_STORE_free(fresh);
      return nullptr;
    }
    X509_STORE_free(store);
    store = fresh;
    location = wanted;
  }
  return X509_STORE_up_ref(store) == 1 ? store : nullptr;
}

TTlsConnection* ConnectionOf(const SSL* ssl) {
  return static_cast<TTlsConnection*>(SSL_get_ex_data(ssl, gExIndex));
}

std::string FirstLibraryError() {
  unsigned long code = ERR_get_error();
  if (code == 0) return std::string();
  char buffer[161];
  ERR_error_string_n(code, buffer, sizeof buffer);
  ERR_clear_error();
  return buffer;
}

std::string WithLibraryError(const char* context) {
  std::string error = FirstLibraryError();
  return error.empty() ? std::string(context) : std::string(context) + "\r\n" + error;
}

bool IsUnexpectedEof(unsigned long code) {
  return ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

bool IsTimeoutErrno(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// How a failed TLS call reads: aborted, reset and shut-down connections are
// socket errors whatever the library queued; a system-call failure is the
// socket error the system reported (OpenSSL may queue it as a bare system
// library entry), or the protocol-violating EOF when the peer just closed;
// anything else is the first queued library error. Empties the queue.
struct TTlsFailure {
  int SocketError = 0;  // the errno when the failure is a socket error
  std::string Text;     // otherwise the reason (empty when none is known)
};

TTlsFailure ClassifyFailure(int sslError, int savedErrno) {
  const unsigned long queued = ERR_peek_error();
  const bool systemOnly = queued == 0 || ERR_GET_LIB(queued) == ERR_LIB_SYS;
  TTlsFailure failure;
  if (IsConnectionLostError(savedErrno) || (sslError == SSL_ERROR_SYSCALL && systemOnly && savedErrno != 0))
    failure.SocketError = savedErrno;
  else if ((sslError == SSL_ERROR_SYSCALL && systemOnly) || IsUnexpectedEof(queued))
    failure.Text = texts::sTlsUnexpectedEof;
  else
    failure.Text = FirstLibraryError();
  ERR_clear_error();
  return failure;
}

// The failure of a read, write or shutdown call that is not a retry.
[[noreturn]] void ThrowIoFailure(int sslError, int savedErrno) {
  TTlsFailure failure = ClassifyFailure(sslError, savedErrno);
  if (failure.SocketError != 0) throw MakeSocketError(failure.SocketError);
  throw ETlsError(failure.Text.empty() ? std::string(texts::sTlsConnectFailed) : failure.Text);
}

std::string NameToString(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return std::string();
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  std::string result(data, static_cast<size_t>(length > 0 ? length : 0));
  BIO_free(bio);
  return result;
}

TDateTime AsnTimeToLocal(const ASN1_TIME* time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return 0;
  return UtcToLocal(UnixToDateTime(static_cast<int64_t>(timegm(&tm))));
}

std::string Sha256Fingerprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(cert, EVP_sha256(), digest, &length) != 1) return std::string();
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (unsigned int i = 0; i < length; ++i) {
    if (i) result.push_back(':');
    result.push_back(kHex[digest[i] >> 4]);
    result.push_back(kHex[digest[i] & 15]);
  }
  return result;
}

std::string ProblemText(long result, const std::string& host) {
  switch (result) {
    case X509_V_OK: return std::string();
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return texts::sCertSelfSigned;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED: return texts::sCertUntrusted;
    case X509_V_ERR_CERT_HAS_EXPIRED: return texts::sCertExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID: return texts::sCertNotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return FormatText(texts::sCertHostMismatch, host.c_str());
    default: return FormatText(texts::sCertOther, X509_verify_cert_error_string(result));
  }
}

TCertificateInfo DescribeCertificate(X509* cert, long verifyResult, const std::string& host, int port) {
  TCertificateInfo info;
  info.Host = host;
  info.Port = port;
  info.VerifyResult = verifyResult;
  if (cert) {
    info.Subject = NameToString(X509_get_subject_name(cert));
    info.Issuer = NameToString(X509_get_issuer_name(cert));
    info.ValidFrom = AsnTimeToLocal(X509_get0_notBefore(cert));
    info.ValidTo = AsnTimeToLocal(X509_get0_notAfter(cert));
    info.Fingerprint = Sha256Fingerprint(cert);
    info.Problem = ProblemText(verifyResult, host);
  } else {
    info.Problem = texts::sCertNone;
  }
  return info;
}

// Host of a URL or of a bare host name ("https://u@h:443/p" -> "h",
// "[::1]:990" -> "::1").
std::string HostOfUri(const std::string& uri) {
  std::string rest = uri;
  size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  size_t end = rest.find_first_of("/?#");
  if (end != std::string::npos) rest = rest.substr(0, end);
  size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    return rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  size_t colon = rest.find(':');
  if (colon != std::string::npos) rest = rest.substr(0, colon);
  return rest;
}

bool IsIpLiteral(const std::string& host) {
  return IsAddressLiteral(host, TAddressFamily::IPv4) || IsAddressLiteral(host, TAddressFamily::IPv6);
}

void InfoCallback(const SSL* ssl, int where, int ret) {
  (void)where;
  (void)ret;
  TTlsConnection* connection = ConnectionOf(ssl);
  if (!connection || !connection->OnStatusInfo) return;
  connection->OnStatusInfo(FormatText(texts::sTlsStatusInfo, SSL_state_string_long(ssl)));
}

int PasswordCallback(char* buffer, int size, int rwflag, void* userdata) {
  (void)rwflag;
  auto* connection = static_cast<TTlsConnection*>(userdata);
  if (!connection || !connection->OnGetPassword || size <= 0) return 0;
  std::string password = connection->OnGetPassword();
  int length = static_cast<int>(std::min<size_t>(password.size(), static_cast<size_t>(size - 1)));
  std::copy_n(password.data(), length, buffer);
  buffer[length] = '\0';
  return length;
}

}  // namespace

// The session callback needs the store, a private member: a friend-free
// route through a small accessor.
struct TTlsSessionAccess {
  static int NewSession(SSL* ssl, SSL_SESSION* session);
};

int TTlsSessionAccess::NewSession(SSL* ssl, SSL_SESSION* session) {
  auto* store = static_cast<TTlsSessionStore*>(SSL_get_app_data(ssl));
  if (!store) return 0;
  // A copy, for the same reason as in Take(): the connection's own object is
  // invalidated by the library when the next ticket arrives.
  if (SSL_SESSION* copy = SSL_SESSION_dup(session)) store->Add(copy);
  return 0;  // the library keeps its reference
}

TTlsConnection::TTlsConnection() : FSessions(std::make_shared<TTlsSessionStore>()) {}

TTlsConnection::~TTlsConnection() {
  try {
    if (Opened()) Close();
  } catch (...) {
  }
  FreeTls();
}

std::string TTlsConnection::LibraryVersion() {
  if (!EnsureLibrary()) throw ETlsLibraryError(texts::sTlsLibraryNotLoaded);
  return OpenSSL_version(OPENSSL_VERSION);
}

std::string TTlsConnection::ServerName() const {
  if (!FURIToCheck.empty()) {
    std::string host = HostOfUri(FURIToCheck);
    if (!host.empty()) return host;
  }
  if (!FInheritedServerName.empty()) return FInheritedServerName;
  return Host();
}

bool TTlsConnection::TlsActive() const { return FTls && FTls->Active; }

bool TTlsConnection::SessionReused() const { return TlsActive() && SSL_session_reused(FTls->Ssl) == 1; }

std::string TTlsConnection::CipherName() const {
  if (!TlsActive()) return std::string();
  const SSL_CIPHER* cipher = SSL_get_current_cipher(FTls->Ssl);
  return cipher ? SSL_CIPHER_get_name(cipher) : std::string();
}

std::string TTlsConnection::ProtocolVersion() const {
  return TlsActive() ? std::string(SSL_get_version(FTls->Ssl)) : std::string();
}

TCertificateInfo TTlsConnection::PeerCertificate() const {
  if (!TlsActive()) return TCertificateInfo{};
  X509* cert = SSL_get0_peer_certificate(FTls->Ssl);
  if (!cert) return TCertificateInfo{};
  return DescribeCertificate(cert, SSL_get_verify_result(FTls->Ssl), ServerName(), CertificatePort());
}

int TTlsConnection::CertificatePort() const { return FIsClone ? FInheritedPort : Port(); }

std::unique_ptr<TTlsConnection> TTlsConnection::Clone() const {
  auto clone = std::make_unique<TTlsConnection>();
  clone->CopySettingsFrom(*this);
  clone->OnStatus = OnStatus;
  clone->OnStatusInfo = OnStatusInfo;
  clone->OnVerifyCertificate = OnVerifyCertificate;
  clone->OnGetPassword = OnGetPassword;
  clone->FOptions = FOptions;
  clone->FTrustedCertificates = FTrustedCertificates;
  clone->FSessions = FSessions;
  clone->FIsClone = true;
  clone->FInheritedServerName = ServerName();
  clone->FInheritedPort = CertificatePort();
  clone->FPassThrough = true;
  return clone;
}

void TTlsConnection::SetPassThrough(bool AValue) {
  if (!AValue) {
    if (Opened() && !TlsActive()) {
      // A data connection never returns to plain text; a control connection
      // that switched to TLS may (CCC), so it reads no further than a record.
      StartTls(FIsClone);
      return;
    }
    FPassThrough = false;
    return;
  }
  FPassThrough = true;
  if (TlsActive()) {
    // Plain from now on, without a close notification (the peer has agreed
    // on the protocol level, as with FTP's CCC).
    FreeTls();
    if (Opened()) SetSocketTimeouts(0);
  }
}

void TTlsConnection::AfterConnect() {
  if (!FPassThrough) StartTls(true);
}

void TTlsConnection::SetSocketTimeouts(int AMs) {
  Socket().SetReceiveTimeout(AMs);
  Socket().SetSendTimeout(AMs);
}

void TTlsConnection::StartTls(bool AReadAhead) {
  if (!EnsureLibrary()) throw ETlsLibraryError(texts::sTlsLibraryNotLoaded);
  try {
    CreateContext();
    Handshake(AReadAhead);
  } catch (...) {
    FreeTls();
    throw;
  }
}

void TTlsConnection::CreateContext() {
  if (FTls && FTls->Context) return;
  if (!FTls) FTls = std::make_unique<TTlsState>();
  if (FOptions.Mode == tlsModeUnassigned) throw ETlsError(texts::sTlsModeNotSet);

  // One method for every choice; a fixed version pins minimum and maximum.
  int fixed = 0;
  switch (FOptions.Method) {
    case tmVersionFlexible: break;
    case tmSSLv2: throw ETlsError(texts::sTlsMethodFailed);  // not in any OpenSSL 3
    case tmSSLv3: fixed = SSL3_VERSION; break;
    case tmTLSv1: fixed = TLS1_VERSION; break;
    case tmTLSv1_1: fixed = TLS1_1_VERSION; break;
    case tmTLSv1_2: fixed = TLS1_2_VERSION; break;
  }
  const SSL_METHOD* method = TLS_client_method();
  if (!method) throw ETlsError(texts::sTlsMethodFailed);
  ERR_clear_error();
  SSL_CTX* context = SSL_CTX_new(method);
  if (!context) throw ETlsError(WithLibraryError(texts::sTlsContextFailed));
  FTls->Context = context;
  if (fixed != 0 && (SSL_CTX_set_min_proto_version(context, fixed) != 1 ||
                     SSL_CTX_set_max_proto_version(context, fixed) != 1))
    throw ETlsError(texts::sTlsMethodFailed);

  // Versions switched off one by one. The floor and the security level of
  // the system's OpenSSL policy stay in force: versions below it are not
  // offered even when allowed here. TLS 1.3 is offered in addition.
  struct {
    TTlsVersion Version;
    uint64_t Option;
  } const kVersionOptions[] = {
      {tvSSLv3, SSL_OP_NO_SSLv3}, {tvTLSv1, SSL_OP_NO_TLSv1},
      {tvTLSv1_1, SSL_OP_NO_TLSv1_1}, {tvTLSv1_2, SSL_OP_NO_TLSv1_2}};
  for (const auto& entry : kVersionOptions) {
    if (!FOptions.Versions.count(entry.Version))
      SSL_CTX_set_options(context, entry.Option);
    else if (FOptions.Method == tmVersionFlexible)
      SSL_CTX_clear_options(context, entry.Option);
  }

  // Reads and writes are retried by this class, not by the library's
  // automatic retry: with it, a read that meets only a post-handshake
  // message (a TLS 1.3 ticket) would block for the next record instead of
  // going back to the readiness wait with the caller's time-out.
  SSL_CTX_clear_mode(context, SSL_MODE_AUTO_RETRY);
  SSL_CTX_set_default_passwd_cb(context, PasswordCallback);
  SSL_CTX_set_default_passwd_cb_userdata(context, this);

  if (FOptions.VerifyPeer) {
    // Extra roots of the options go into a store of this context's own.
    if (FOptions.RootCertFile.empty() && FOptions.VerifyDirs.empty()) {
      X509_STORE* store = SharedDefaultStore();
      if (!store) throw ETlsError(WithLibraryError(texts::sTlsRootCertFailed));
      SSL_CTX_set_cert_store(context, store);  // takes over the reference
    } else {
      ERR_clear_error();
      if (SSL_CTX_set_default_verify_paths(context) != 1)
        throw ETlsError(WithLibraryError(texts::sTlsRootCertFailed));
    }
  }
  ERR_clear_error();
  if (!FOptions.RootCertFile.empty() &&
      SSL_CTX_load_verify_locations(context, FOptions.RootCertFile.c_str(), nullptr) != 1)
    throw ETlsError(WithLibraryError(texts::sTlsRootCertFailed));
  if (!FOptions.VerifyDirs.empty()) {
    size_t start = 0;
    while (start <= FOptions.VerifyDirs.size()) {
      size_t end = FOptions.VerifyDirs.find(':', start);
      std::string dir = FOptions.VerifyDirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
      ERR_clear_error();
      if (!dir.empty() && SSL_CTX_load_verify_locations(context, nullptr, dir.c_str()) != 1)
        throw ETlsError(WithLibraryError(texts::sTlsRootCertFailed));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  ERR_clear_error();
  if (!FOptions.CertFile.empty() && SSL_CTX_use_certificate_chain_file(context, FOptions.CertFile.c_str()) != 1)
    throw ETlsError(WithLibraryError(texts::sTlsCertFailed));
  ERR_clear_error();
  if (!FOptions.KeyFile.empty() &&
      SSL_CTX_use_PrivateKey_file(context, FOptions.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    throw ETlsError(WithLibraryError(texts::sTlsKeyFailed));
  if (!FOptions.DHParamsFile.empty()) {
    ERR_clear_error();
    BIO* bio = BIO_new_file(FOptions.DHParamsFile.c_str(), "r");
    EVP_PKEY* params = bio ? PEM_read_bio_Parameters(bio, nullptr) : nullptr;
    if (bio) BIO_free(bio);
    if (!params || SSL_CTX_set0_tmp_dh_pkey(context, params) != 1) {
      EVP_PKEY_free(params);
      throw ETlsError(WithLibraryError(texts::sTlsDHParamsFailed));
    }
  }

  SSL_CTX_set_info_callback(context, InfoCallback);

  const std::string ciphers =
      FOptions.CipherList.empty() ? std::string("AES:ALL:!aNULL:!eNULL:+RC4:@STRENGTH") : FOptions.CipherList;
  ERR_clear_error();
  if (SSL_CTX_set_cipher_list(context, ciphers.c_str()) != 1)
    throw ETlsError(WithLibraryError(texts::sTlsSetCipherFailed));

  // Client sessions go only to this connection's own store, never to a
  // cache shared with other connections.
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(context, TTlsSessionAccess::NewSession);

  // The chain is verified during the handshake without aborting it; the
  // result is judged afterwards, where the listener can be asked.
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  if (FOptions.VerifyDepth > 0) SSL_CTX_set_verify_depth(context, FOptions.VerifyDepth);
}

void TTlsConnection::Handshake(bool AReadAhead) {
  if (!FTls->Ssl) {
    ERR_clear_error();
    FTls->Ssl = SSL_new(FTls->Context);
    if (!FTls->Ssl) throw ETlsError(WithLibraryError(texts::sTlsSessionFailed));
  }
  SSL* ssl = FTls->Ssl;
  // Without read-ahead the library reads every record with two system calls
  // (header, then body), 130 000 of them for a 1 GiB download; with it, one
  // read takes in whatever the socket holds, up to kReadAheadBytes. Bytes it
  // holds beyond the records handed out belong to TLS: only a connection
  // that stays TLS to its end may read ahead (LowPending sees those bytes).
  if (AReadAhead) {
    SSL_set_read_ahead(ssl, 1);
    SSL_set_default_read_buffer_len(ssl, kReadAheadBytes);
  }
  ERR_clear_error();
  if (SSL_set_ex_data(ssl, gExIndex, this) != 1 || SSL_set_app_data(ssl, FSessions.get()) != 1)
    throw ETlsError(WithLibraryError(texts::sTlsBindDataFailed));
  ERR_clear_error();
  if (SSL_set_fd(ssl, Socket().Handle()) != 1) throw ETlsError(WithLibraryError(texts::sTlsSetFdFailed));

  // Receives inside a started record and blocked sends end after the read
  // time-out, or 30 s when the client waits without limit between records.
  SetSocketTimeouts(ReadTimeout() < 1 ? 30000 : ReadTimeout());

  // Server name: presented for a DNS name only (RFC 6066 section 3 forbids
  // literal addresses) and checked against the certificate in either case.
  const std::string name = ServerName();
  if (!name.empty()) {
    if (IsIpLiteral(name)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl, name.c_str());
      SSL_set1_host(ssl, name.c_str());
      SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    }
  }

  if (FIsClone) {
    if (SSL_SESSION* session = FSessions->Take()) {
      SSL_set_session(ssl, session);
      SSL_SESSION_free(session);
    }
  } else {
    // A new control session: what the previous connection got is stale.
    FSessions->Clear();
  }

  for (;;) {
    ERR_clear_error();
    errno = 0;
    int rc = SSL_connect(ssl);
    if (rc == 1) break;
    int error = SSL_get_error(ssl, rc);
    int savedErrno = errno;
    if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && !IsTimeoutErrno(savedErrno)) continue;
    std::string reason;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      ERR_clear_error();
      reason = texts::sReadTimeout;
    } else {
      TTlsFailure failure = ClassifyFailure(error, savedErrno);
      if (IsConnectionLostError(failure.SocketError)) throw MakeSocketError(failure.SocketError);
      reason = failure.SocketError != 0 ? SocketErrorMessage(failure.SocketError) : failure.Text;
    }
    throw ETlsConnectError(reason.empty() ? std::string(texts::sTlsConnectFailed)
                                          : std::string(texts::sTlsConnectFailed) + "\r\n" + reason);
  }
  FTls->Active = true;
  VerifyPeerCertificate();
  ReportCipher();
  FPassThrough = false;
}

void TTlsConnection::VerifyPeerCertificate() {
  if (!FOptions.VerifyPeer) return;
  SSL* ssl = FTls->Ssl;
  X509* cert = SSL_get0_peer_certificate(ssl);
  long result = cert ? SSL_get_verify_result(ssl) : X509_V_ERR_UNSPECIFIED;
  if (result == X509_V_OK) return;
  TCertificateInfo info = DescribeCertificate(cert, result, ServerName(), CertificatePort());
  if (!info.Fingerprint.empty()) {
    std::lock_guard<std::mutex> lock(FSessions->Lock);
    if (FSessions->AcceptedOnce.count(info.Fingerprint)) return;
  }
  if (!info.Fingerprint.empty() && IsTrusted(info)) return;
  if (OnVerifyCertificate && !info.Fingerprint.empty()) {
    TCertificateDecision decision = OnVerifyCertificate(this, info);
    if (decision != cdRefuse) {
      {
        std::lock_guard<std::mutex> lock(FSessions->Lock);
        FSessions->AcceptedOnce.insert(info.Fingerprint);
      }
      if (decision == cdAcceptAlways) Trust(info);
      return;
    }
  }
  throw ECertificateRefused(FormatText(texts::sCertificateRefused, info.Host.c_str(), info.Port,
                                       info.Problem.c_str(), info.Fingerprint.c_str()));
}

bool TTlsConnection::IsTrusted(const TCertificateInfo& AInfo) const {
  return FTrustedCertificates &&
         FTrustedCertificates->Contains(AInfo.Host, static_cast<uint16_t>(AInfo.Port), AInfo.Fingerprint);
}

void TTlsConnection::Trust(const TCertificateInfo& AInfo) {
  if (FTrustedCertificates && !AInfo.Host.empty())
    FTrustedCertificates->Add(AInfo.Host, static_cast<uint16_t>(AInfo.Port), AInfo.Fingerprint);
}

void TTlsConnection::ReportCipher() {
  if (!OnStatusInfo) return;
  const SSL_CIPHER* cipher = SSL_get_current_cipher(FTls->Ssl);
  if (!cipher) return;
  char description[256] = {};
  SSL_CIPHER_description(cipher, description, sizeof description);
  std::string text = description;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  OnStatusInfo(FormatText("Cipher: name = %s; description = %s; bits = %d; version = %s; ",
                          SSL_CIPHER_get_name(cipher), text.c_str(), SSL_CIPHER_get_bits(cipher, nullptr),
                          SSL_get_version(FTls->Ssl)));
}

ptrdiff_t TTlsConnection::LowReceive(char* ABuffer, size_t ACount) {
  if (!TlsActive()) return TConnection::LowReceive(ABuffer, ACount);
  SSL* ssl = FTls->Ssl;
  ERR_clear_error();
  errno = 0;
  int n = SSL_read(ssl, ABuffer, static_cast<int>(std::min<size_t>(ACount, 1 << 30)));
  if (n > 0) return n;
  int error = SSL_get_error(ssl, n);
  int savedErrno = errno;
  switch (error) {
    case SSL_ERROR_ZERO_RETURN:
      // The peer's close notification: answer it while the socket is open,
      // then the connection counts as closed by the peer.
      ERR_clear_error();
      SSL_shutdown(ssl);
      ERR_clear_error();
      return 0;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      // The socket's receive time-out ran out inside a started record.
      if (IsTimeoutErrno(savedErrno)) throw EReadTimeout(texts::sReadTimeout);
      return kReceiveAgain;  // a record without application data
    default: ThrowIoFailure(error, savedErrno);
  }
}

size_t TTlsConnection::LowSend(const char* AData, size_t ACount) {
  if (!TlsActive()) return TConnection::LowSend(AData, ACount);
  SSL* ssl = FTls->Ssl;
  const int length = static_cast<int>(std::min<size_t>(ACount, 1 << 30));
  for (;;) {
    ERR_clear_error();
    errno = 0;
    // A blocked write is retried with the same buffer and length.
    int n = SSL_write(ssl, AData, length);
    if (n > 0) return static_cast<size_t>(n);
    int error = SSL_get_error(ssl, n);
    int savedErrno = errno;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (IsTimeoutErrno(savedErrno)) throw MakeSocketError(savedErrno);
      continue;
    }
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    ThrowIoFailure(error, savedErrno);
  }
}

// SSL_has_pending, not SSL_pending: with read-ahead, records the library has
// read but not yet decrypted sit in its buffer, and the socket no longer
// shows them as readable.
bool TTlsConnection::LowPending() const { return TlsActive() && SSL_has_pending(FTls->Ssl) == 1; }

void TTlsConnection::ShutdownLayer(bool AOrderly) {
  if (!FTls) return;
  if (AOrderly && FTls->Active && Opened()) {
    SSL* ssl = FTls->Ssl;
    SSL_set_info_callback(ssl, nullptr);
    SSL_CTX_set_info_callback(FTls->Context, nullptr);
    ERR_clear_error();
    SSL_shutdown(ssl);  // sends the close notification
    ERR_clear_error();
    LingerUntilPeerCloses();
  }
  FreeTls();
}

void TTlsConnection::LingerUntilPeerCloses() noexcept {
  // What the server still sends after our close notification is read
  // through TLS until it closes too, for a bounded time:
  //  - bytes arriving at a socket that is already closed draw a reset, and
  //    a reset makes the server drop what it has not read yet, the end of
  //    an upload (vsftpd: "426 Failure reading network stream");
  //  - under TLS 1.3 the server's ticket for the next data connection may
  //    come only now (an upload never reads on its own); reading it here
  //    puts it into the session store.
  // No TCP half-close: a CONNECT proxy in between (tinyproxy) would take our
  // FIN as the end of both directions and reset the server's side.
  const int fd = Socket().Handle();
  if (fd < 0) return;
  SSL* ssl = FTls->Ssl;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMs);
  char scratch[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    try {
      if (SSL_has_pending(ssl) != 1 && !Socket().WaitReadable(static_cast<int>(left))) return;
    } catch (...) {
      return;
    }
    ERR_clear_error();
    errno = 0;
    int n = SSL_read(ssl, scratch, sizeof scratch);
    if (n > 0) continue;
    int error = SSL_get_error(ssl, n);
    int savedErrno = errno;
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ && !IsTimeoutErrno(savedErrno)) continue;
    return;  // the server's close notification, its close, or a failure
  }
}

void TTlsConnection::FreeTls() noexcept { FTls.reset(); }

}  // namespace kavro
