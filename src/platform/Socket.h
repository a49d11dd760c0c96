#pragma once
// A TCP socket over the POSIX calls, and the socket error messages.
//
// TSocket owns one descriptor (RAII). It is used by one thread at a time,
// except Shutdown(), which another thread may call to make a blocked call on
// the working thread return (cancellation): shutdown(2) wakes poll/recv/send
// without freeing the descriptor, so the number cannot be reused under the
// working thread's feet. Only the owner closes.

#include <atomic>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/socket.h>

#include "platform/Exception.h"

namespace kavro {

// "Socket-Fehler # %d%s\r\n": the platform's error number followed directly
// by the condition text, when known. Resolver failures have no errno; see
// MakeResolverError().
class ESocketError : public Exception {
public:
  ESocketError(int errorCode, const std::string& message)
      : Exception(message), FErrorCode(errorCode) {}
  const char* ClassName() const noexcept override { return "ESocketError"; }
  int ErrorCode() const noexcept { return FErrorCode; }
  // The connection was aborted, reset by the peer or shut down: the
  // conditions that end a read-until-close normally.
  bool IsConnectionLost() const noexcept;

private:
  int FErrorCode;
};

// The condition text for an errno value ("" when the table has none).
std::string SocketErrorText(int errorCode);
// The full message for an errno value.
std::string SocketErrorMessage(int errorCode);
// Builds the error for an errno value.
ESocketError MakeSocketError(int errorCode);
// The number of a name that the resolver could not turn into an address.
// getaddrinfo() reports it as a negative EAI_* code, which would read
// "Socket-Fehler # -2Host nicht gefunden."; the condition table numbers it
// 11001 (Windows Sockets numbering, which no errno value reaches).
inline constexpr int kHostNotFoundError = 11001;
// True for the conditions that end a read-until-close normally: the
// connection was aborted, reset by the peer or shut down.
bool IsConnectionLostError(int errorCode);
// Builds the error for a getaddrinfo() result code (EAI_*): names the
// resolver could not find (also for a failing or unreachable name server)
// become kHostNotFoundError; EAI_SYSTEM is savedErrno; the remaining codes
// map to the errno of the same condition.
ESocketError MakeResolverError(int gaiCode, int savedErrno);

enum class TAddressFamily { IPv4, IPv6 };

// One resolved address with its port.
struct TSocketAddress {
  sockaddr_storage Storage{};
  socklen_t Length = 0;
  TAddressFamily Family = TAddressFamily::IPv4;
  // Numeric form without brackets ("127.0.0.1", "::1").
  std::string ToString() const;
  int Port() const;
};

// True when host is a numeric address of the family (IPv4: four decimal
// numbers 0-255; IPv6: any literal inet_pton accepts, brackets allowed).
bool IsAddressLiteral(const std::string& host, TAddressFamily family);

// Resolves host for the family: literals unchanged, "localhost" in any case
// as the loopback address, other names through getaddrinfo with AI_IDN (the
// name is UTF-8; internationalised names are converted to their ASCII form).
// The first address returned is used. Throws ESocketError.
TSocketAddress ResolveAddress(const std::string& host, int port, TAddressFamily family);

class TSocket {
public:
  TSocket() = default;
  ~TSocket();
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  // Creates a stream socket of the family and binds it to any local address
  // and port. Throws ESocketError.
  void Create(TAddressFamily family);
  // Connects. timeoutMs <= 0: blocks until the system reports the result.
  // Returns false when timeoutMs ran out (the socket is left unconnected).
  // Throws ESocketError for a refusal or any other failure.
  bool Connect(const TSocketAddress& address, int timeoutMs);
  // Sends up to count bytes; returns the number sent (> 0), or 0 when the
  // peer no longer takes data. Throws ESocketError; a send time-out
  // (SO_SNDTIMEO) throws with EAGAIN.
  size_t Send(const void* data, size_t count);
  // Receives up to count bytes; returns the number received, 0 when the peer
  // closed. A receive time-out (SO_RCVTIMEO) returns -1 with errno EAGAIN
  // left for the caller; other failures throw ESocketError.
  ptrdiff_t Receive(void* buffer, size_t count);
  // Waits until the socket is readable (data, end of stream or an error).
  // timeoutMs < 0 waits without limit. Returns false on time-out.
  bool WaitReadable(int timeoutMs) const;

  // Per-socket time-outs of single receive and send calls; 0 means none.
  void SetReceiveTimeout(int ms);
  void SetSendTimeout(int ms);
  void SetNoDelay(bool on);
  // TCP keep-alive; idle time and probe interval in milliseconds (whole
  // seconds on this platform, at least 1).
  void SetKeepAlive(bool on, int idleMs, int intervalMs);

  // Any thread: ends both directions so a blocked call returns.
  void Shutdown() noexcept;
  void Close() noexcept;
  // Closes with a reset instead of an orderly end (linger time 0), for a
  // connection abandoned mid-stream: the peer's pending sends fail at once.
  // An orderly close could leave a sending peer facing a zero receive window
  // of our half-closed socket, stuck for minutes with its connection slot.
  void Reset() noexcept;
  bool IsOpen() const noexcept { return FHandle.load() >= 0; }
  int Handle() const noexcept { return FHandle.load(); }

  std::string PeerAddress() const;
  int PeerPort() const;
  std::string LocalAddress() const;
  int LocalPort() const;

private:
  std::atomic<int> FHandle{-1};
  // Held by Shutdown() and Close() so that a shutdown from another thread
  // never hits a descriptor number the owner has already closed and reused.
  mutable std::mutex FCloseLock;
};

}  // namespace kavro
