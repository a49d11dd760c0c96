#include "TestTransports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "protocols/http/HttpInput.h"

namespace kavro::test {

std::vector<std::string> Pieces(const std::string& text, size_t n) {
  if (n == 0) return {text};
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); i += n) out.push_back(text.substr(i, n));
  return out;
}

void TScriptTransport::Open(const THttpTarget& target) {
  Opened.push_back(target);
  ++FConnection;
  FPiece = 0;
  FOffset = 0;
  if (FConnection >= static_cast<int>(Connections.size())) throw std::runtime_error("no scripted connection");
  FOpen = true;
}

size_t TScriptTransport::Receive(void* buffer, size_t size) {
  if (!FOpen) throw EHTTPConnectionClosed("closed");
  const auto& script = Connections[FConnection];
  while (FPiece < script.size() && FOffset >= script[FPiece].size()) {
    ++FPiece;
    FOffset = 0;
  }
  if (FPiece >= script.size()) {
    FOpen = false;
    return 0;
  }
  const std::string& piece = script[FPiece];
  const size_t n = std::min(size, piece.size() - FOffset);
  std::memcpy(buffer, piece.data() + FOffset, n);
  FOffset += n;
  return n;
}

bool TScriptTransport::WaitReadable(int) {
  // Scripted data is "ready" only while the current piece has bytes left:
  // an idle connection between answers reads as quiet.
  if (!FOpen) return false;
  const auto& script = Connections[FConnection];
  return FPiece < script.size() && FOffset < script[FPiece].size();
}

void TScriptTransport::Send(const void* data, size_t size) {
  if (!FOpen) throw EHTTPConnectionClosed("closed");
  Sent.append(static_cast<const char*>(data), size);
}

void TPlainTransport::Open(const THttpTarget& target) {
  Close();
  FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(target.Port);
  inet_pton(AF_INET, target.Host == "localhost" ? "127.0.0.1" : target.Host.c_str(), &addr.sin_addr);
  if (::connect(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    Close();
    throw std::runtime_error(std::string("connect: ") + std::strerror(err));
  }
  int one = 1;
  setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ++FOpens;
}

void TPlainTransport::Close() noexcept {
  if (FSocket >= 0) ::close(FSocket);
  FSocket = -1;
}

size_t TPlainTransport::Receive(void* buffer, size_t size) {
  if (FSocket < 0) throw EHTTPConnectionClosed("closed");
  const ssize_t n = ::recv(FSocket, buffer, size, 0);
  if (n < 0) {
    const int err = errno;
    Close();
    if (err == ECONNRESET) return 0;
    throw std::runtime_error(std::string("recv: ") + std::strerror(err));
  }
  if (n == 0) Close();
  return static_cast<size_t>(n);
}

bool TPlainTransport::WaitReadable(int timeoutMs) {
  if (FSocket < 0) return false;
  pollfd p{FSocket, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

void TPlainTransport::Send(const void* data, size_t size) {
  if (FSocket < 0) throw EHTTPConnectionClosed("closed");
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(FSocket, p, size, MSG_NOSIGNAL);
    if (n <= 0) {
      const int err = errno;
      Close();
      throw std::runtime_error(std::string("send: ") + std::strerror(err));
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace kavro::test
