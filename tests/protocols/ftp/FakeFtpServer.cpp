/*
 * Implements a scripted FTP server on loopback for client tests. The accept thread creates a
 * FakeFtpSession per connection and runs it on its own thread; Run sends the greeting and feeds
 * each control line to Dispatch, which logs it and answers with a queued scripted reply for the
 * verb, else a registered handler, else the built-in Default behaviour over an in-memory tree of
 * folders and files. Transfers use passive data sockets, TLS-protected under PROT P with the
 * shared self-signed context, and FMutex guards scripts, handlers, command log, tree and session
 * list across session threads.
 */
#include "FakeFtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kavro::test {

namespace {

struct TlsContext {
  SSL_CTX* ctx = nullptr;
  std::string certFile;

  TlsContext() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());

    char path[] = "/tmp/kavro-fakeftp-XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    PEM_write_X509(f, cert);
    fclose(f);
    certFile = path;

    ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    // A session id context plus the server-side cache lets a data connection resume the control
    // connection's TLS session, which AcceptData reports and RequireSslReuse checks.
    static const unsigned char kSid[] = "kavro-fake-ftp";
    SSL_CTX_set_session_id_context(ctx, kSid, sizeof kSid - 1);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  ~TlsContext() {
    SSL_CTX_free(ctx);
    std::remove(certFile.c_str());
  }
};

// Built on first use and shared by every server and session in the process; its destructor removes
// the PEM file at exit.
TlsContext& ServerTls() {
  static TlsContext ctx;
  return ctx;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Parent of an absolute path: "/a/b" gives "/a", while "/a" and "/" both give "/".
std::string Parent(const std::string& path) {
  size_t p = path.rfind('/');
  return p == 0 || p == std::string::npos ? "/" : path.substr(0, p);
}

// With no slash, npos + 1 wraps to 0 and the whole string is returned.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

int ReplyCode(const std::string& raw) { return raw.size() >= 3 ? std::atoi(raw.substr(0, 3).c_str()) : 0; }

}  // namespace

// ---------------------------------------------------------------- session

FakeFtpSession::FakeFtpSession(FakeFtpServer& server, int fd, int index) : FServer(server), FFd(fd), FIndex(index) {}

FakeFtpSession::~FakeFtpSession() {
  CloseData();
  if (FListenFd >= 0) ::close(FListenFd);
  Close();
}

void FakeFtpSession::Send(const std::string& raw) {
  if (FFd < 0) return;
  if (FSsl) {
    SSL_write(FSsl, raw.data(), int(raw.size()));
  } else {
    ::send(FFd, raw.data(), raw.size(), MSG_NOSIGNAL);
  }
}

// Buffered lines or decrypted bytes already held by OpenSSL count as readable, since poll on the
// socket cannot see them.
bool FakeFtpSession::ControlReadable(int timeoutMs) {
  if (FFd < 0) return false;
  if (!FBuffer.empty() || (FSsl && SSL_pending(FSsl) > 0)) return true;
  pollfd p{FFd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

// Returns one line without CR/LF; on end of stream or error the session is closed and "" returned,
// which Run tells apart from an empty line by FFd being -1. A last line with no LF is dropped.
std::string FakeFtpSession::ReadLine() {
  for (;;) {
    size_t lf = FBuffer.find('\n');
    if (lf != std::string::npos) {
      std::string line = FBuffer.substr(0, lf);
      FBuffer.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (FFd < 0) return {};
    char buf[4096];
    int n = FSsl ? SSL_read(FSsl, buf, sizeof buf) : int(::recv(FFd, buf, sizeof buf, 0));
    if (n <= 0) {
      Close();
      return {};
    }
    FBuffer.append(buf, size_t(n));
  }
}

// Called right after the 234 or 334 reply; a failed handshake closes the control connection, so
// Run ends.
void FakeFtpSession::StartTls() {
  FSsl = SSL_new(ServerTls().ctx);
  SSL_set_fd(FSsl, FFd);
  if (SSL_accept(FSsl) != 1) {
    ERR_clear_error();
    Close();
    return;
  }
  Tls = true;
}

// Checks and resets each handle under the lock, so later calls from ReadLine, Dispatch or the
// destructor do nothing.
void FakeFtpSession::Close() {
  std::lock_guard<std::mutex> lock(FServer.FMutex);  // the destructor shuts sockets down from its thread
  if (FSsl) {
    SSL_free(FSsl);
    FSsl = nullptr;
  }
  if (FFd >= 0) {
    ::shutdown(FFd, SHUT_RDWR);
    ::close(FFd);
    FFd = -1;
  }
}

// Each PASV or EPSV replaces an unused earlier listener; the kernel-chosen port is returned for
// the reply.
uint16_t FakeFtpSession::OpenPassive() {
  if (FListenFd >= 0) ::close(FListenFd);
  FListenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(FListenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(FListenFd, 4);
  socklen_t len = sizeof a;
  ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Accepts one connection within the timeout and closes the listener, so each transfer needs a new
// PASV or EPSV. Under TLS with PROT P the data channel is TLS too, counted in FDataTls and, when
// it resumed a cached session, in FDataResumed.
bool FakeFtpSession::AcceptData(int timeoutMs) {
  if (FListenFd < 0) return false;
  pollfd p{FListenFd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  FDataFd = ::accept(FListenFd, nullptr, nullptr);
  ::close(FListenFd);
  FListenFd = -1;
  if (FDataFd < 0) return false;
  FDataResumed = false;
  if (Tls && ProtP) {
    FDataSsl = SSL_new(ServerTls().ctx);
    SSL_set_fd(FDataSsl, FDataFd);
    if (SSL_accept(FDataSsl) != 1) {
      ERR_clear_error();
      CloseData();
      return false;
    }
    FDataResumed = SSL_session_reused(FDataSsl) == 1;
    ++FServer.FDataTls;
    if (FDataResumed) ++FServer.FDataResumed;
  }
  return true;
}

// Loops over partial writes; false on the first failed write, such as when the client closed the
// data connection.
bool FakeFtpSession::SendData(const std::string& bytes) {
  if (FDataFd < 0) return false;
  size_t off = 0;
  while (off < bytes.size()) {
    int n = FDataSsl ? SSL_write(FDataSsl, bytes.data() + off, int(bytes.size() - off))
                     : int(::send(FDataFd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL));
    if (n <= 0) {
      ERR_clear_error();
      return false;
    }
    off += size_t(n);
  }
  return true;
}

// Reads until end of stream or error; both end the upload, so a cut-off upload is stored as
// received.
std::string FakeFtpSession::ReceiveData() {
  std::string data;
  char buf[32768];
  for (;;) {
    int n = FDataSsl ? SSL_read(FDataSsl, buf, sizeof buf) : int(::recv(FDataFd, buf, sizeof buf, 0));
    if (n <= 0) break;
    data.append(buf, size_t(n));
  }
  ERR_clear_error();
  return data;
}

void FakeFtpSession::CloseData() {
  if (FDataSsl) {
    SSL_shutdown(FDataSsl);
    SSL_free(FDataSsl);
    FDataSsl = nullptr;
    ERR_clear_error();
  }
  if (FDataFd >= 0) {
    ::close(FDataFd);
    FDataFd = -1;
  }
}

// Ends once the session is closed; an empty line read on an open connection is still dispatched.
void FakeFtpSession::Run() {
  Send(FServer.Greeting + "\r\n");
  while (FFd >= 0) {
    std::string line = ReadLine();
    if (FFd < 0 && line.empty()) break;
    FServer.Dispatch(*this, line);
  }
}

// ---------------------------------------------------------------- server

FakeFtpServer::FakeFtpServer() {
  ::signal(SIGPIPE, SIG_IGN);  // TLS writes to a closed data connection
  // Builds the shared context and certificate file now, so CertificateFile works before any client
  // connects.
  ServerTls();
  FListenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListenFd, 16) != 0) {
    throw std::runtime_error("fake FTP server cannot listen");
  }
  socklen_t len = sizeof a;
  ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&a), &len);
  FPort = ntohs(a.sin_port);
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

// Setting FStopping and shutting the listener ends the accept loop; shutting each live control
// socket then wakes its blocked read, so every session thread ends and can be joined.
FakeFtpServer::~FakeFtpServer() {
  FStopping = true;
  ::shutdown(FListenFd, SHUT_RDWR);
  ::close(FListenFd);
  FAcceptThread.join();
  {
    std::lock_guard<std::mutex> lock(FMutex);
    for (auto* s : FSessions)
      if (s->FFd >= 0) ::shutdown(s->FFd, SHUT_RDWR);
  }
  for (auto& t : FThreads) t.join();
}

std::string FakeFtpServer::CertificateFile() { return ServerTls().certFile; }

void FakeFtpServer::AcceptLoop() {
  while (!FStopping) {
    pollfd p{FListenFd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept(FListenFd, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(FMutex);
    // The index is the number of sessions started before it. The thread removes its session from
    // FSessions under the lock before deleting it, so the destructor never touches a freed
    // session.
    auto* session = new FakeFtpSession(*this, fd, int(FThreads.size()));
    FSessions.push_back(session);
    FThreads.emplace_back([this, session] {
      session->Run();
      {
        std::lock_guard<std::mutex> l(FMutex);
        FSessions.erase(std::find(FSessions.begin(), FSessions.end(), session));
      }
      delete session;
    });
  }
}

// Replies queue per upper-cased verb, one used per command ahead of any handler; further calls
// append.
void FakeFtpServer::Script(const std::string& verb, std::vector<std::string> replies) {
  std::lock_guard<std::mutex> lock(FMutex);
  auto& q = FScripts[Upper(verb)];
  q.insert(q.end(), replies.begin(), replies.end());
}

void FakeFtpServer::On(const std::string& verb, Handler handler) {
  std::lock_guard<std::mutex> lock(FMutex);
  FHandlers[Upper(verb)] = std::move(handler);
}

std::vector<std::string> FakeFtpServer::Commands() const {
  std::lock_guard<std::mutex> lock(FMutex);
  std::vector<std::string> r;
  for (auto& c : FCommands) r.push_back(c.second);
  return r;
}

std::vector<std::string> FakeFtpServer::Commands(int session) const {
  std::lock_guard<std::mutex> lock(FMutex);
  std::vector<std::string> r;
  for (auto& c : FCommands)
    if (c.first == session) r.push_back(c.second);
  return r;
}

// FThreads keeps finished threads until destruction, so this counts every session ever accepted.
int FakeFtpServer::SessionCount() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return int(FThreads.size());
}

void FakeFtpServer::AddDir(const std::string& path) {
  std::lock_guard<std::mutex> lock(FMutex);
  FDirs.insert(path);
}

void FakeFtpServer::AddFile(const std::string& path, const std::string& content) {
  std::lock_guard<std::mutex> lock(FMutex);
  FFiles[path] = content;
}

bool FakeFtpServer::HasFile(const std::string& path) const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FFiles.count(path) > 0;
}

bool FakeFtpServer::HasDir(const std::string& path) const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FDirs.count(path) > 0;
}

std::string FakeFtpServer::File(const std::string& path) const {
  std::lock_guard<std::mutex> lock(FMutex);
  auto it = FFiles.find(path);
  return it == FFiles.end() ? std::string() : it->second;
}

// Relative arguments are joined to the session folder; "." and empty parts are dropped and ".."
// removes the previous part, never going above root. Example: Cwd "/a/b" and "../c/./d" give
// "/a/c/d".
std::string FakeFtpServer::Resolve(const FakeFtpSession& s, const std::string& arg) const {
  std::string path = !arg.empty() && arg[0] == '/' ? arg : (s.Cwd == "/" ? "/" : s.Cwd + "/") + arg;
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string r;
  for (auto& p : parts) r += "/" + p;
  return r.empty() ? "/" : r;
}

// Lists only direct children of dir, folders before files, as MLSD facts or as ls lines with a
// fixed date; sizes are right-aligned in eight columns.
std::string FakeFtpServer::Listing(const FakeFtpSession&, const std::string& dir, bool mlsd) const {
  std::lock_guard<std::mutex> lock(FMutex);
  std::string out;
  auto dirLine = [&](const std::string& name, const char* mlsdType) {
    out += mlsd ? std::string("type=") + mlsdType + ";modify=20240102030405;perm=flcdmpe; " + name + "\r\n"
                : "drwxr-xr-x    2 1000     1000         4096 Jan 02 03:04 " + name + "\r\n";
  };
  if (ListDotEntries) {
    dirLine(".", "cdir");
    dirLine("..", "pdir");
  }
  for (auto& d : FDirs)
    if (d != "/" && Parent(d) == dir) dirLine(BaseName(d), "dir");
  for (auto& [path, content] : FFiles) {
    if (Parent(path) != dir) continue;
    std::string size = std::to_string(content.size());
    out += mlsd ? "type=file;size=" + size + ";modify=20240102030405;perm=adfrw; " + BaseName(path) + "\r\n"
                : "-rw-r--r--    1 1000     1000     " + std::string(size.size() < 8 ? 8 - size.size() : 0, ' ') +
                      size + " Jan 02 03:04 " + BaseName(path) + "\r\n";
  }
  return out;
}

// Splits at the first space, so the argument keeps later spaces; only the verb is upper-cased, and
// the log keeps the line as sent.
void FakeFtpServer::Dispatch(FakeFtpSession& s, const std::string& line) {
  std::string verb = line.substr(0, line.find(' '));
  std::string arg = line.find(' ') == std::string::npos ? std::string() : line.substr(line.find(' ') + 1);
  verb = Upper(verb);
  std::string scripted;
  bool haveScript = false;
  Handler handler;
  {
    // The lock is released before sending or running a handler, which may take it again.
    std::lock_guard<std::mutex> lock(FMutex);
    FCommands.emplace_back(s.Index(), line);
    auto it = FScripts.find(verb);
    if (it != FScripts.end() && !it->second.empty()) {
      scripted = it->second.front();
      it->second.erase(it->second.begin());
      haveScript = true;
    } else if (auto h = FHandlers.find(verb); h != FHandlers.end()) {
      handler = h->second;
    }
  }
  if (haveScript) {
    if (scripted == kClose) {
      s.Close();
      return;
    }
    // CRLF is appended if missing, so a multi-line scripted reply must carry its own inner breaks.
    if (scripted.size() < 2 || scripted.substr(scripted.size() - 2) != "\r\n") scripted += "\r\n";
    s.Send(scripted);
    int code = ReplyCode(scripted);
    // Scripted replies still drive state: a positive AUTH reply starts TLS, and a 421 or any reply
    // to QUIT closes the connection.
    if (verb == "AUTH" && (code == 234 || code == 334)) s.StartTls();
    if (code == 421 || verb == "QUIT") s.Close();
    return;
  }
  if (handler) {
    handler(s, arg);
    return;
  }
  Default(s, verb, arg);
}

// Sends 150, accepts the data connection, runs body, closes the data connection, then chooses
// between 226, 426 and the abort replies; body returns false when it stopped early.
void FakeFtpServer::Transfer(FakeFtpSession& s, const std::function<bool(FakeFtpSession&)>& body) {
  if (s.FListenFd < 0) {
    s.Reply("425 Use PASV or EPSV first.");
    return;
  }
  s.Reply("150 Opening BINARY mode data connection.");
  if (!s.AcceptData()) {
    s.Reply("425 Cannot open data connection.");
    return;
  }
  // With RequireSslReuse, a protected data connection that did not resume the control session is
  // refused with 522 after its handshake.
  if (RequireSslReuse && s.Tls && s.ProtP && !s.DataTlsResumed()) {
    s.CloseData();
    s.Reply("522 SSL connection failed: session reuse required");
    return;
  }
  bool complete = body(s);
  s.CloseData();
  // The client aborts by writing ABOR and closing the data connection; an
  // incomplete send waits a little longer for it.
  if (s.ControlReadable(complete ? 50 : 2000)) {
    std::string next = s.ReadLine();
    // ABOR read here bypasses Dispatch, so it is logged by hand and answered with AbortReplies
    // instead of 226 or 426; any other early command is dispatched after the transfer reply,
    // keeping reply order.
    if (Upper(next) == "ABOR") {
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FCommands.emplace_back(s.Index(), next);
      }
      s.Send(AbortReplies);
      return;
    }
    s.Reply(complete ? "226 Transfer complete." : "426 Connection closed; transfer aborted.");
    if (!next.empty()) Dispatch(s, next);
    return;
  }
  s.Reply(complete ? "226 Transfer complete." : "426 Connection closed; transfer aborted.");
}

// The has helper holds the lock only for its lookup, so it is free again when replies are sent.
void FakeFtpServer::Default(FakeFtpSession& s, const std::string& verb, const std::string& arg) {
  auto has = [&](auto& container, const std::string& key) {
    std::lock_guard<std::mutex> lock(FMutex);
    return container.count(key) > 0;
  };
  if (verb == "HOST") {
    s.Reply("220 Host accepted.");
  } else if (verb == "AUTH") {
    // The 234 goes out in plain text, then the handshake starts on the same socket.
    if (Upper(arg) == "TLS" || Upper(arg) == "SSL") {
      s.Reply("234 Proceed with negotiation.");
      s.StartTls();
    } else {
      s.Reply("504 Unknown AUTH type.");
    }
  } else if (verb == "USER") {
    s.Reply("331 Please specify the password.");
  } else if (verb == "PASS") {
    s.Reply(arg == Password ? "230 Login successful." : "530 Login incorrect.");
  } else if (verb == "FEAT") {
    if (FeatRefused) {
      s.Reply("500 Unknown command.");
    } else {
      std::string r = "211-Features:\r\n";
      for (auto& f : Features) r += " " + f + "\r\n";
      s.Send(r + "211 End\r\n");
    }
  } else if (verb == "SYST") {
    s.Reply("215 UNIX Type: L8");
  } else if (verb == "TYPE") {
    s.Type = Upper(arg);
    s.Reply("200 Switching to " + Upper(arg) + " mode.");
  } else if (verb == "PBSZ") {
    s.Reply("200 PBSZ=0");
  } else if (verb == "PROT") {
    // Any level but P turns data protection off again.
    s.ProtP = Upper(arg) == "P";
    s.Reply("200 PROT now " + Upper(arg) + ".");
  } else if (verb == "EPSV") {
    if (Upper(arg) == "ALL") {
      s.Reply("200 EPSV ALL ok.");
    } else {
      s.Reply("229 Entering Extended Passive Mode (|||" + std::to_string(s.OpenPassive()) + "|)");
    }
  } else if (verb == "PASV") {
    uint16_t port = s.OpenPassive();
    // The port is sent as high and low byte: 50000 becomes 195,80.
    s.Reply("227 Entering Passive Mode (" + PasvAddress + "," + std::to_string(port / 256) + "," +
            std::to_string(port % 256) + ").");
  } else if (verb == "CWD") {
    std::string path = Resolve(s, arg);
    if (has(FDirs, path)) {
      s.Cwd = path;
      s.Reply("250 Directory successfully changed.");
    } else {
      s.Reply("550 Failed to change directory.");
    }
  } else if (verb == "CDUP") {
    s.Cwd = Parent(s.Cwd);
    s.Reply("250 Directory successfully changed.");
  } else if (verb == "PWD") {
    s.Reply("257 \"" + s.Cwd + "\" is the current directory");
  } else if (verb == "MKD") {
    std::string path = Resolve(s, arg);
    // Fails if the folder exists or its parent does not, so parents are never created implicitly.
    if (has(FDirs, path) || !has(FDirs, Parent(path))) {
      s.Reply("550 Create directory operation failed.");
    } else {
      AddDir(path);
      s.Reply("257 \"" + path + "\" created");
    }
  } else if (verb == "RMD") {
    std::string path = Resolve(s, arg);
    std::lock_guard<std::mutex> lock(FMutex);
    bool empty = true;
    // Empty means no other folder and no file has it as parent; "/" is skipped because Parent("/")
    // is "/".
    for (auto& d : FDirs) empty = empty && !(d != path && Parent(d) == path && d != "/");
    for (auto& f : FFiles) empty = empty && Parent(f.first) != path;
    if (!FDirs.count(path) || !empty) {
      s.Reply("550 Remove directory operation failed.");
    } else {
      FDirs.erase(path);
      s.Reply("250 Remove directory operation successful.");
    }
  } else if (verb == "DELE") {
    std::string path = Resolve(s, arg);
    std::lock_guard<std::mutex> lock(FMutex);
    if (FFiles.erase(path)) {
      s.Reply("250 Delete operation successful.");
    } else {
      s.Reply("550 Delete operation failed.");
    }
  } else if (verb == "SIZE") {
    std::string path = Resolve(s, arg);
    if (has(FFiles, path)) {
      s.Reply("213 " + std::to_string(File(path).size()));
    } else {
      s.Reply("550 Could not get file size.");
    }
  } else if (verb == "REST") {
    // The offset applies to the next RETR, STOR or APPE only, each of which resets it; RETR clamps
    // it to the file size.
    s.RestOffset = std::atoll(arg.c_str());
    s.Reply("350 Restart position accepted (" + arg + ").");
  } else if (verb == "RETR") {
    std::string path = Resolve(s, arg);
    if (!has(FFiles, path)) {
      s.Reply("550 Failed to open file.");
      return;
    }
    std::string content = File(path);
    size_t from = size_t(std::min<int64_t>(s.RestOffset, int64_t(content.size())));
    s.RestOffset = 0;
    Transfer(s, [&](FakeFtpSession& ss) {
      for (size_t off = from; off < content.size(); off += TransferChunk) {
        if (!ss.SendData(content.substr(off, TransferChunk))) return false;
      }
      return true;
    });
  } else if (verb == "STOR" || verb == "APPE") {
    std::string path = Resolve(s, arg);
    int64_t rest = s.RestOffset;
    s.RestOffset = 0;
    Transfer(s, [&](FakeFtpSession& ss) {
      std::string data = ss.ReceiveData();
      std::string old = File(path);
      // STOR keeps the old content up to the offset and adds the upload, so with no REST the file
      // is replaced; APPE always adds at the end.
      std::string result = verb == "APPE" ? old + data : old.substr(0, size_t(std::min<int64_t>(rest, old.size()))) + data;
      AddFile(path, result);
      return true;
    });
  } else if (verb == "LIST" || verb == "MLSD" || verb == "NLST") {
    // All three list the current folder whatever the argument, and NLST uses the LIST format.
    std::string listing = Listing(s, s.Cwd, verb == "MLSD");
    Transfer(s, [&](FakeFtpSession& ss) { return ss.SendData(listing); });
  } else if (verb == "ABOR") {
    s.Reply("225 No transfer to abort.");
  } else if (verb == "QUIT") {
    s.Reply("221 Goodbye.");
    s.Close();
  } else if (verb == "CLNT" || verb == "OPTS" || verb == "NOOP" || verb == "PRET" || verb == "SITE") {
    s.Reply("200 OK.");
  } else {
    s.Reply("500 Unknown command.");
  }
}

}  // namespace kavro::test
