#pragma once
// THttpTransport: the byte pipe under the HTTP engine. One connection at a
// time, plain or TLS; the engine decides when to open, reuse and close it.
// Implementations: the TLS connection handler of the transfer objects
// (THandlerHttpTransport) and plain sockets in tests. Used by one thread at a
// time, except that Close may be called from a work notification of the same
// thread (cancellation): every later Receive/Send then throws.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavro {

struct THttpTarget {
  std::string Host;  // name or address, without IPv6 brackets
  uint16_t Port = 0;
  bool IPv6 = false;
  bool Tls = false;  // https: TLS from the first byte
  std::string Uri;   // the request URL, for the TLS server name
};

class THttpTransport {
public:
  virtual ~THttpTransport() = default;
  // Opens a connection to the target (through a proxy tunnel when the
  // implementation has one). Throws on failure, leaving the transport closed.
  virtual void Open(const THttpTarget& target) = 0;
  // Closes the connection; does nothing when it is closed. Never throws.
  virtual void Close() noexcept = 0;
  // Abandons the connection in the middle of an exchange (a cancelled
  // transfer): no orderly goodbye. By default the same as Close.
  virtual void Abort() noexcept { Close(); }
  virtual bool IsOpen() const = 0;
  // Blocks until at least one byte arrived; returns the number of bytes
  // stored, 0 when the peer closed the connection (the transport is closed
  // then). Throws on a socket or TLS error and when the transport is closed.
  virtual size_t Receive(void* buffer, size_t size) = 0;
  // True when Receive would not block (data or the peer's close) within
  // timeoutMs; -1 waits without limit.
  virtual bool WaitReadable(int timeoutMs) = 0;
  // True when the transport already holds received bytes (read ahead below
  // the caller), so that a Receive goes on without a system call to wait.
  // A transport that cannot tell answers false.
  virtual bool Pending() const { return false; }
  // Sends all bytes or throws.
  virtual void Send(const void* data, size_t size) = 0;
};

}  // namespace kavro
