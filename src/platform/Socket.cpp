/*
 * Turns errno values and resolver failures into ESocketError messages, turns host names into
 * TSocketAddress values, and wraps one TCP descriptor in TSocket. Error numbers go through
 * ConditionText and FormatMessage. getaddrinfo codes are first mapped onto an errno value or
 * kHostNotFoundError. ResolveAddress tries a numeric literal first, then "localhost", and only
 * then getaddrinfo under a thread-local UTF-8 locale; it writes the port into the copied address
 * afterwards. A TSocket must be created with Create before Connect, Send or Receive; otherwise
 * those throw ENOTSOCK. Close, Shutdown and Reset take FCloseLock, so a shutdown from another
 * thread never reaches a descriptor number that has already been closed.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/SocketTexts.h"

namespace kavro {

namespace {

// POSIX error numbers to the condition texts; numbers not listed get no text.
const char* ConditionText(int code) {
  using namespace texts;
  switch (code) {
    case EINTR: return sSockInterrupted;
    case EBADF: return sSockBadFile;
    case EACCES: return sSockAccessDenied;
    case EFAULT: return sSockBadAddress;
    case EINVAL: return sSockInvalidArgument;
    case EMFILE: return sSockTooManyFiles;
    case EWOULDBLOCK: return sSockWouldBlock;
#if EAGAIN != EWOULDBLOCK
    // Listed only where EAGAIN differs from EWOULDBLOCK; where both have the same value, a second
    // case label with that value would not compile.
    case EAGAIN: return sSockWouldBlock;
#endif
    case EINPROGRESS: return sSockInProgress;
    case EALREADY: return sSockAlreadyInProgress;
    case ENOTSOCK: return sSockNotSocket;
    case EDESTADDRREQ: return sSockDestAddrRequired;
    case EMSGSIZE: return sSockMessageTooLong;
    case EPROTOTYPE: return sSockWrongProtocolType;
    case ENOPROTOOPT: return sSockBadProtocolOption;
    case EPROTONOSUPPORT: return sSockProtocolNotSupported;
    case ESOCKTNOSUPPORT: return sSockTypeNotSupported;
    case EOPNOTSUPP: return sSockOperationNotSupported;
    case EPFNOSUPPORT: return sSockProtocolFamilyNotSupported;
    case EAFNOSUPPORT: return sSockAddressFamilyNotSupported;
    case EADDRINUSE: return sSockAddressInUse;
    case EADDRNOTAVAIL: return sSockAddressNotAvailable;
    case ENETDOWN: return sSockNetworkDown;
    case ENETUNREACH: return sSockNetworkUnreachable;
    case ENETRESET: return sSockNetworkReset;
    case ECONNABORTED: return sSockConnectionAborted;
    case ECONNRESET: return sSockConnectionReset;
    case ENOBUFS: return sSockNoBufferSpace;
    case EISCONN: return sSockAlreadyConnected;
    case ENOTCONN: return sSockNotConnected;
    // A send to a peer that has closed: POSIX reports EPIPE where the
    // condition table speaks of a shut-down socket.
    case ESHUTDOWN:
    case EPIPE: return sSockShutDown;
    case ETOOMANYREFS: return sSockTooManyReferences;
    case ETIMEDOUT: return sSockTimedOut;
    case ECONNREFUSED: return sSockConnectionRefused;
    case ELOOP: return sSockTooManyLinks;
    case ENAMETOOLONG: return sSockNameTooLong;
    case EHOSTDOWN: return sSockHostDown;
    case EHOSTUNREACH: return sSockNoRoute;
    case ENOTEMPTY: return sSockDirectoryNotEmpty;
    // An unlisted number yields an empty condition text, so the message carries the number alone.
    default: return "";
  }
}

std::string FormatMessage(int code, const char* text) {
  char buffer[512];
  // Text beyond the 512-byte buffer is cut off by snprintf, which still ends the buffer with a
  // zero.
  std::snprintf(buffer, sizeof buffer, texts::sSocketErrorFormat, code, text);
  return buffer;
}

// glibc converts names for AI_IDN from the locale's character set; our
// strings are UTF-8 whatever the process locale is, so the resolver runs
// under a UTF-8 locale for this thread only.
class TUtf8LocaleScope {
public:
  TUtf8LocaleScope() {
    // newlocale returns 0 when the system has no "C.UTF-8" locale; the resolver then runs under
    // the thread's current locale, and the destructor switches nothing back.
    FLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (FLocale) FPrevious = uselocale(FLocale);
  }
  ~TUtf8LocaleScope() {
    if (FLocale) {
      // FPrevious may be the global-locale marker that uselocale returned; passing it back
      // restores the thread to the process locale.
      uselocale(FPrevious);
      freelocale(FLocale);
    }
  }
  TUtf8LocaleScope(const TUtf8LocaleScope&) = delete;
  TUtf8LocaleScope& operator=(const TUtf8LocaleScope&) = delete;

private:
  locale_t FLocale = static_cast<locale_t>(0);
  locale_t FPrevious = static_cast<locale_t>(0);
};

bool ParseIPv4Literal(const std::string& host, in_addr& out) {
  // Exactly four dotted decimal numbers 0-255 (inet_pton rejects the short
  // and octal forms that inet_aton would accept).
  return inet_pton(AF_INET, host.c_str(), &out) == 1;
}

// "[::1]" becomes "::1"; a text with only one bracket stays as it is, so inet_pton rejects it.
std::string StripBrackets(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

bool ParseIPv6Literal(const std::string& host, in6_addr& out) {
  return inet_pton(AF_INET6, StripBrackets(host).c_str(), &out) == 1;
}

TSocketAddress FromIPv4(const in_addr& addr, int port) {
  // The default member initialiser zeroes Storage, so the bytes after sockaddr_in stay zero. The
  // port is cast to 16 bits, so 65536 would become 0.
  TSocketAddress result;
  auto* sin = reinterpret_cast<sockaddr_in*>(&result.Storage);
  sin->sin_family = AF_INET;
  sin->sin_port = htons(static_cast<uint16_t>(port));
  sin->sin_addr = addr;
  result.Length = sizeof(sockaddr_in);
  result.Family = TAddressFamily::IPv4;
  return result;
}

TSocketAddress FromIPv6(const in6_addr& addr, int port) {
  TSocketAddress result;
  auto* sin6 = reinterpret_cast<sockaddr_in6*>(&result.Storage);
  sin6->sin6_family = AF_INET6;
  sin6->sin6_port = htons(static_cast<uint16_t>(port));
  sin6->sin6_addr = addr;
  result.Length = sizeof(sockaddr_in6);
  result.Family = TAddressFamily::IPv6;
  return result;
}

std::string AddressToString(const sockaddr_storage& storage) {
  // The zeroed buffer makes an address of any other family come back as an empty text.
  char buffer[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, buffer, sizeof buffer);
  } else if (storage.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, buffer, sizeof buffer);
  }
  return buffer;
}

int AddressPort(const sockaddr_storage& storage) {
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
  if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  return 0;
}

void SetTimeoutOption(int fd, int option, int ms) {
  timeval tv{};
  // For ms <= 0, tv stays zero, which the socket options read as no time-out. For example, 2500 ms
  // gives 2 s and 500000 µs.
  if (ms > 0) {
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
  }
  if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) throw MakeSocketError(errno);
}

}  // namespace

bool IsConnectionLostError(int errorCode) {
  return errorCode == ECONNABORTED || errorCode == ECONNRESET || errorCode == ESHUTDOWN || errorCode == EPIPE;
}

bool ESocketError::IsConnectionLost() const noexcept { return IsConnectionLostError(FErrorCode); }

std::string SocketErrorText(int errorCode) {
  // Checked before the table because 11001 is no errno value and ConditionText has no entry for
  // it.
  if (errorCode == kHostNotFoundError) return texts::sSockHostNotFound;
  return ConditionText(errorCode);
}

std::string SocketErrorMessage(int errorCode) { return FormatMessage(errorCode, SocketErrorText(errorCode).c_str()); }

ESocketError MakeSocketError(int errorCode) { return ESocketError(errorCode, SocketErrorMessage(errorCode)); }

ESocketError MakeResolverError(int gaiCode, int savedErrno) {
  switch (gaiCode) {
    // For EAI_SYSTEM only errno tells the reason, which is why the caller saves it right after
    // getaddrinfo.
    case EAI_SYSTEM: return MakeSocketError(savedErrno);
    case EAI_FAMILY: return MakeSocketError(EAFNOSUPPORT);
    case EAI_SOCKTYPE: return MakeSocketError(ESOCKTNOSUPPORT);
    case EAI_MEMORY: return MakeSocketError(ENOBUFS);
    case EAI_BADFLAGS:
    case EAI_SERVICE:
#ifdef EAI_OVERFLOW
    // Guarded because not every system defines EAI_OVERFLOW.
    case EAI_OVERFLOW:
#endif
      return MakeSocketError(EINVAL);
    default:
      // EAI_NONAME, EAI_NODATA, EAI_ADDRFAMILY, EAI_AGAIN, EAI_FAIL and the
      // IDN conversion failures: for the user, the host was not found.
      return MakeSocketError(kHostNotFoundError);
  }
}

std::string TSocketAddress::ToString() const { return AddressToString(Storage); }

int TSocketAddress::Port() const { return AddressPort(Storage); }

bool IsAddressLiteral(const std::string& host, TAddressFamily family) {
  if (family == TAddressFamily::IPv4) {
    in_addr addr{};
    return ParseIPv4Literal(host, addr);
  }
  // Any family other than IPv4 is parsed as IPv6; brackets are allowed there.
  in6_addr addr6{};
  return ParseIPv6Literal(host, addr6);
}

TSocketAddress ResolveAddress(const std::string& host, int port, TAddressFamily family) {
  if (family == TAddressFamily::IPv4) {
    in_addr addr{};
    if (ParseIPv4Literal(host, addr)) return FromIPv4(addr, port);
    // Literals and "localhost" in any letter case ("LocalHost") never reach the resolver, so they
    // cannot fail with a name-server error.
    if (strcasecmp(host.c_str(), "localhost") == 0) {
      addr.s_addr = htonl(INADDR_LOOPBACK);
      return FromIPv4(addr, port);
    }
  } else {
    in6_addr addr6{};
    if (ParseIPv6Literal(host, addr6)) return FromIPv6(addr6, port);
    if (strcasecmp(host.c_str(), "localhost") == 0) return FromIPv6(in6addr_loopback, port);
  }

  addrinfo hints{};
  // No service is passed to getaddrinfo, so the port of the returned address is 0 and is set after
  // the copy.
  hints.ai_family = family == TAddressFamily::IPv4 ? AF_INET : AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
#ifdef AI_IDN
  hints.ai_flags = AI_IDN;
#endif
  addrinfo* list = nullptr;
  int rc;
  int savedErrno;
  {
    TUtf8LocaleScope utf8;
    rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    // errno is saved inside the scope because the destructor's locale calls run before the result
    // is checked and could change errno.
    savedErrno = errno;
  }
  if (rc != 0) throw MakeResolverError(rc, savedErrno);
  // Only the first address is tried, as the system resolver ordered them.
  TSocketAddress result;
  // On success, getaddrinfo returns at least one entry, and ai_addrlen fits sockaddr_storage.
  std::memcpy(&result.Storage, list->ai_addr, list->ai_addrlen);
  result.Length = list->ai_addrlen;
  result.Family = family;
  freeaddrinfo(list);
  // The hints restrict the family, so anything other than AF_INET here is AF_INET6.
  if (result.Storage.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&result.Storage)->sin_port = htons(static_cast<uint16_t>(port));
  else
    reinterpret_cast<sockaddr_in6*>(&result.Storage)->sin6_port = htons(static_cast<uint16_t>(port));
  return result;
}

TSocket::~TSocket() { Close(); }

void TSocket::Create(TAddressFamily family) {
  // Calling Create again first closes the previous descriptor, so one TSocket never holds two.
  Close();
  int domain = family == TAddressFamily::IPv4 ? AF_INET : AF_INET6;
  // SOCK_CLOEXEC keeps the descriptor from being inherited by programs started with exec.
  int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) throw MakeSocketError(errno);
  FHandle.store(fd);
  sockaddr_storage any{};
  socklen_t length;
  if (family == TAddressFamily::IPv4) {
    auto* sin = reinterpret_cast<sockaddr_in*>(&any);
    sin->sin_family = AF_INET;
    sin->sin_addr.s_addr = htonl(INADDR_ANY);
    length = sizeof(sockaddr_in);
  } else {
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&any);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_addr = in6addr_any;
    length = sizeof(sockaddr_in6);
  }
  // Port 0 in the zeroed address lets the system choose a free local port. errno is saved before
  // Close so that the thrown error reports the bind failure.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), length) != 0) {
    int error = errno;
    Close();
    throw MakeSocketError(error);
  }
}

bool TSocket::Connect(const TSocketAddress& address, int timeoutMs) {
  int fd = FHandle.load();
  // A socket that was never created, or that was already closed, fails here with ENOTSOCK.
  if (fd < 0) throw MakeSocketError(ENOTSOCK);
  const auto* target = reinterpret_cast<const sockaddr*>(&address.Storage);
  if (timeoutMs <= 0) {
    int rc;
    do {
      rc = ::connect(fd, target, address.Length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw MakeSocketError(errno);
    return true;
  }
  // Bounded connect: non-blocking connect, then wait for writability.
  int flags = fcntl(fd, F_GETFL, 0);
  // The saved flags are written back on every exit below, so Send and Receive afterwards run on a
  // blocking socket again.
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, target, address.Length);
  if (rc != 0 && errno != EINPROGRESS) {
    int error = errno;
    fcntl(fd, F_SETFL, flags);
    throw MakeSocketError(error);
  }
  // rc == 0 means the non-blocking connect finished at once (for example on loopback), so the wait
  // is skipped.
  if (rc != 0) {
    pollfd pfd{fd, POLLOUT, 0};
    // After an interrupted poll, the wait resumes with the remaining time. For example, with 3000
    // ms and a signal at 1200 ms, poll is called again with about 1800 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        fcntl(fd, F_SETFL, flags);
        return false;
      }
      int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        int error = errno;
        fcntl(fd, F_SETFL, flags);
        throw MakeSocketError(error);
      }
      if (ready > 0) break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only shows that the attempt has ended; SO_ERROR holds its outcome, such as
    // ECONNREFUSED.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
      fcntl(fd, F_SETFL, flags);
      throw MakeSocketError(error);
    }
  }
  fcntl(fd, F_SETFL, flags);
  return true;
}

size_t TSocket::Send(const void* data, size_t count) {
  int fd = FHandle.load();
  if (fd < 0) throw MakeSocketError(ENOTSOCK);
  for (;;) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE signal.
    // The count returned may be smaller than count, so callers send the rest again.
    ssize_t sent = ::send(fd, data, count, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<size_t>(sent);
    if (errno == EINTR) continue;
    throw MakeSocketError(errno);
  }
}

ptrdiff_t TSocket::Receive(void* buffer, size_t count) {
  int fd = FHandle.load();
  if (fd < 0) throw MakeSocketError(ENOTSOCK);
  for (;;) {
    ssize_t received = ::recv(fd, buffer, count, 0);
    if (received >= 0) return received;
    if (errno == EINTR) continue;
    // A time-out set with SO_RCVTIMEO ends here as -1, with errno still telling the caller EAGAIN.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    throw MakeSocketError(errno);
  }
}

bool TSocket::WaitReadable(int timeoutMs) const {
  int fd = FHandle.load();
  if (fd < 0) throw MakeSocketError(ENOTSOCK);
  pollfd pfd{fd, POLLIN, 0};
  // A negative timeoutMs makes the deadline irrelevant; wait stays -1, which poll treats as no
  // limit.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // A deadline already passed becomes 0, so poll only checks the current state. For example,
      // with 500 ms and a signal at 200 ms, poll is called again with 300 ms.
      wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    int ready = ::poll(&pfd, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw MakeSocketError(errno);
    // ready > 0 also covers hang-up and error conditions, so a following Receive reports them.
    return ready > 0;
  }
}

void TSocket::SetReceiveTimeout(int ms) { SetTimeoutOption(FHandle.load(), SO_RCVTIMEO, ms); }

void TSocket::SetSendTimeout(int ms) { SetTimeoutOption(FHandle.load(), SO_SNDTIMEO, ms); }

void TSocket::SetNoDelay(bool on) {
  int value = on ? 1 : 0;
  // TCP_NODELAY sends small writes at once instead of collecting them.
  if (setsockopt(FHandle.load(), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0)
    throw MakeSocketError(errno);
}

void TSocket::SetKeepAlive(bool on, int idleMs, int intervalMs) {
  int fd = FHandle.load();
  int value = on ? 1 : 0;
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) != 0) throw MakeSocketError(errno);
  if (!on) return;
  // Milliseconds become whole seconds, at least 1: 1500 gives 1, 500 gives 1, 30000 gives 30.
  int idle = idleMs / 1000 > 0 ? idleMs / 1000 : 1;
  int interval = intervalMs / 1000 > 0 ? intervalMs / 1000 : 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0) throw MakeSocketError(errno);
  if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0) throw MakeSocketError(errno);
}

void TSocket::Shutdown() noexcept {
  std::lock_guard<std::mutex> lock(FCloseLock);
  int fd = FHandle.load();
  // The descriptor stays open and owned; only the blocked calls on it return.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TSocket::Close() noexcept {
  std::lock_guard<std::mutex> lock(FCloseLock);
  // exchange(-1) makes a second Close, or the destructor after Close, do nothing.
  int fd = FHandle.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void TSocket::Reset() noexcept {
  std::lock_guard<std::mutex> lock(FCloseLock);
  int fd = FHandle.exchange(-1);
  if (fd < 0) return;
  linger abortive{1, 0};
  // Linger on with time 0 makes close discard unsent data and send a reset; close runs even if
  // this option fails.
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  ::close(fd);
}

std::string TSocket::PeerAddress() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  // An unconnected or closed socket gives an empty text here, and 0 from PeerPort.
  if (getpeername(FHandle.load(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return "";
  return AddressToString(storage);
}

int TSocket::PeerPort() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (getpeername(FHandle.load(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  return AddressPort(storage);
}

std::string TSocket::LocalAddress() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  // Before Create, or after Close, this gives an empty text, and 0 from LocalPort.
  if (getsockname(FHandle.load(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return "";
  return AddressToString(storage);
}

int TSocket::LocalPort() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (getsockname(FHandle.load(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  return AddressPort(storage);
}

}  // namespace kavro
