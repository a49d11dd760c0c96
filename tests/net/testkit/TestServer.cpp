/*
 * Implements the scripted server: the constructor binds a loopback listener on a kernel-chosen
 * port and starts an accept thread, which hands each accepted socket to a new thread running the
 * script on a TPeer. TPeer keeps unread bytes in FPending, so ReadLine, ReadHead, ReadExactly and
 * ReadAll can be mixed on one connection. Every read goes through RawRead, which uses recv until
 * StartTls attaches an SSL object and SSL_read after that. The destructor stops accepting and then
 * joins every peer thread, so scripts must return on their own.
 */
#include "net/testkit/TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

namespace kavro::test {

// A shutdown is sent only in answer to the client's close notification; otherwise the connection
// is dropped without one.
TPeer::~TPeer() {
  // Like a real server: a client's close notification is answered.
  if (FSsl && FGotCloseNotify) SSL_shutdown(FSsl);
  CloseAbruptly();
}

int TPeer::RawRead(char* buffer, int size) {
  if (FFd < 0) return 0;
  if (!FSsl) {
    ssize_t n = ::recv(FFd, buffer, static_cast<size_t>(size), 0);
    return n > 0 ? static_cast<int>(n) : 0;
  }
  // Want-read and want-write are retried rather than reported as end of stream; any other result
  // ends the read with 0, and a clean close notification is remembered for the destructor and
  // GotCloseNotify.
  for (;;) {
    int n = SSL_read(FSsl, buffer, size);
    if (n > 0) return n;
    int error = SSL_get_error(FSsl, n);
    if (error == SSL_ERROR_ZERO_RETURN) FGotCloseNotify = true;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) continue;
    ERR_clear_error();
    return 0;
  }
}

std::string TPeer::ReadLine() {
  for (;;) {
    size_t lf = FPending.find('\n');
    if (lf != std::string::npos) {
      std::string line = FPending.substr(0, lf);
      FPending.erase(0, lf + 1);
      return line;
    }
    char buffer[4096];
    int n = RawRead(buffer, sizeof buffer);
    // At end of stream the unterminated remainder is returned and FPending emptied, so the next
    // call returns "" instead of repeating it.
    if (n <= 0) {
      std::string rest;
      rest.swap(FPending);
      return rest;
    }
    FPending.append(buffer, static_cast<size_t>(n));
  }
}

std::string TPeer::ReadHead() {
  std::string head;
  for (;;) {
    std::string line = ReadLine();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    head += line + "\n";
    if (line.empty()) return head;
  }
}

std::string TPeer::ReadAll() {
  std::string all;
  all.swap(FPending);
  char buffer[16384];
  for (;;) {
    int n = RawRead(buffer, sizeof buffer);
    if (n <= 0) return all;
    all.append(buffer, static_cast<size_t>(n));
  }
}

std::string TPeer::ReadExactly(size_t count) {
  while (FPending.size() < count) {
    char buffer[16384];
    int n = RawRead(buffer, sizeof buffer);
    if (n <= 0) break;
    FPending.append(buffer, static_cast<size_t>(n));
  }
  std::string result = FPending.substr(0, count);
  FPending.erase(0, result.size());
  return result;
}

void TPeer::Send(const std::string& data) {
  if (FFd < 0 || data.empty()) return;
  if (FSsl) {
    // The TLS path makes one unchecked SSL_write; the plain path loops over partial sends, and
    // MSG_NOSIGNAL turns a write to a closed client into an error return instead of SIGPIPE.
    SSL_write(FSsl, data.data(), static_cast<int>(data.size()));
    return;
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(FFd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool TPeer::StartTls(SSL_CTX* context) {
  FSsl = SSL_new(context);
  SSL_set_fd(FSsl, FFd);
  if (SSL_accept(FSsl) != 1) {
    ERR_clear_error();
    return false;
  }
  return true;
}

void TPeer::CloseAbruptly() {
  if (FSsl) {
    SSL_free(FSsl);
    FSsl = nullptr;
  }
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
}

void TPeer::Close() {
  if (FSsl) SSL_shutdown(FSsl);
  CloseAbruptly();
}

TTestServer::TTestServer(TScript script) : FScript(std::move(script)) {
  // The zeroed sin_port asks the kernel for a free port, read back by getsockname into FPort
  // before the accept thread starts.
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(FListen, 16);
  socklen_t length = sizeof address;
  getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { AcceptLoop(); });
}

TTestServer::~TTestServer() {
  // The accept thread is joined first, so no peer thread can be added to FPeers while it is
  // walked.
  FStop = true;
  FThread.join();
  ::close(FListen);
  std::lock_guard<std::mutex> lock(FLock);
  for (auto& peer : FPeers) peer.join();
}

void TTestServer::AcceptLoop() {
  // After the stop request, connections already waiting are still served:
  // a client may have connected, written and closed in the meantime.
  for (;;) {
    // FStop is sampled before polling: while running, a 20 ms poll keeps the loop responsive; once
    // stopping, a zero-timeout poll serves any connection still queued and returns only when none
    // is left.
    const bool stopping = FStop;
    pollfd pfd{FListen, POLLIN, 0};
    if (::poll(&pfd, 1, stopping ? 0 : 20) <= 0) {
      if (stopping) return;
      continue;
    }
    int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int index = FAccepted++;
    std::lock_guard<std::mutex> lock(FLock);
    FPeers.emplace_back([this, fd, index] {
      TPeer peer(fd, index);
      FScript(peer);
    });
  }
}

}  // namespace kavro::test
