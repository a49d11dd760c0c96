#include "net/Connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "net/FormatText.h"
#include "net/HttpTunnel.h"
#include "net/NetTexts.h"

namespace kavro {

TConnection::TConnection() : FTunnel(std::make_unique<THttpTunnel>()) {}

TConnection::~TConnection() {
  // Destruction is no place for a TLS close that may block or throw; the
  // owner closes first when it wants a clean end.
  try {
    if (FSocket.IsOpen()) Close();
  } catch (...) {
  }
}

void TConnection::CopySettingsFrom(const TConnection& AOther) {
  FIPVersion = AOther.FIPVersion;
  FConnectTimeout = AOther.FConnectTimeout;
  FRecvBufferSize = AOther.FRecvBufferSize;
  FSendBufferSize = AOther.FSendBufferSize;
  FMaxLineLength = AOther.FMaxLineLength;
  FDefaultEncoding = AOther.FDefaultEncoding;
  FTunnel->Assign(*AOther.FTunnel);
  FTunnel->OnStatus = AOther.FTunnel->OnStatus;
}

std::string TConnection::StatusText(TConnectionStatus AStatus, const std::string& AArgument) {
  switch (AStatus) {
    case csResolving: return FormatText(texts::sStatusResolving, AArgument.c_str());
    case csConnecting: return FormatText(texts::sStatusConnecting, AArgument.c_str());
    case csConnected: return texts::sStatusConnected;
    case csDisconnecting: return texts::sStatusDisconnecting;
    case csDisconnected: return texts::sStatusDisconnected;
    case csStatusText: return AArgument;
  }
  return AArgument;
}

void TConnection::DoStatus(TConnectionStatus AStatus, const std::string& AText) {
  if (!OnStatus) return;
  OnStatus(this, AStatus, AText.empty() && AStatus != csStatusText ? StatusText(AStatus) : AText);
}

// --- Opening ----------------------------------------------------------------

void TConnection::Open() {
  if (Connected()) throw EAlreadyConnected(texts::sAlreadyConnected);
  try {
    OpenTransport();
    AfterConnect();
  } catch (...) {
    CloseSocketAfterError();
    // What a refusing proxy or a failed handshake left unread belongs to no
    // connection; kept, it would make the handler look connected.
    ClearInputBuffer();
    throw;
  }
  if (FIntercept) FIntercept->Connected(*this);
}

void TConnection::OpenTransport() {
  FClosedGracefully = false;
  FReadLnTimedOut = false;
  FPendingError = nullptr;
  const bool tunnel = FTunnel->Enabled();
  const std::string target = tunnel ? FTunnel->Host() : FHost;
  const int targetPort = tunnel ? FTunnel->Port() : FPort;
  const TAddressFamily family = FIPVersion == ipV6 ? TAddressFamily::IPv6 : TAddressFamily::IPv4;

  // A proxy that answers 407 and closes is contacted once more, with
  // credentials in the first request.
  for (int attempt = 0;; ++attempt) {
    FSocket.Create(family);
    if (!IsAddressLiteral(target, family)) DoStatus(csResolving, StatusText(csResolving, target));
    TSocketAddress address = ResolveAddress(target, targetPort, family);
    DoStatus(csConnecting, StatusText(csConnecting, address.ToString()));
    if (!FSocket.Connect(address, FConnectTimeout)) {
      FSocket.Close();
      throw EConnectTimeout(texts::sConnectTimeout);
    }
    // Nagle's algorithm plus delayed ACKs stall every small exchange by
    // about 40 ms; command/reply protocols need it off.
    FSocket.SetNoDelay(true);
    if (!tunnel) return;
    bool established;
    try {
      established = FTunnel->Negotiate(*this, FHost, FPort);
    } catch (...) {
      FTunnel->FAuthorizationRequired = false;
      throw;
    }
    if (established) {
      FTunnel->FAuthorizationRequired = false;
      return;
    }
    FSocket.Close();
    ClearInputBuffer();
    FClosedGracefully = false;
    FTunnel->FAuthorizationRequired = true;
    (void)attempt;
  }
}

// --- Closing ----------------------------------------------------------------

void TConnection::Close() {
  const bool wasOpen = FSocket.IsOpen();
  if (wasOpen) {
    try {
      ShutdownLayer(true);
    } catch (...) {
      // A failing TLS close must not keep the socket open.
    }
  } else {
    ShutdownLayer(false);
  }
  FSocket.Close();
  AfterClose(wasOpen);
}

void TConnection::Abort() {
  const bool wasOpen = FSocket.IsOpen();
  ShutdownLayer(false);
  FSocket.Reset();
  AfterClose(wasOpen);
}

void TConnection::AfterClose(bool wasOpen) {
  FWriteBufferOpen = false;
  FWriteBuffer.clear();
  if (wasOpen) {
    if (FIntercept) FIntercept->Disconnected(*this);
    DoStatus(csDisconnected);
  }
}

void TConnection::CloseSocketAfterError() {
  const bool wasOpen = FSocket.IsOpen();
  ShutdownLayer(false);
  FSocket.Close();
  FWriteBufferOpen = false;
  FWriteBuffer.clear();
  if (wasOpen && FIntercept) FIntercept->Disconnected(*this);
}

void TConnection::Interrupt() noexcept { FSocket.Shutdown(); }

bool TConnection::Connected() const {
  if (InputBufferSize() > 0) return true;
  return FSocket.IsOpen() && !FClosedGracefully;
}

void TConnection::CheckForDisconnect() {
  if (!FSocket.IsOpen()) return;
  try {
    while (FSocket.IsOpen() && (LowPending() || FSocket.WaitReadable(0))) {
      if (!ReadFromSource(0, false)) break;
    }
  } catch (const ESocketError&) {
    // A reset or abort found here only means the connection is gone.
    FPendingError = nullptr;
  } catch (const ETlsError&) {
    FPendingError = nullptr;
  }
}

std::string TConnection::PeerAddress() const { return FSocket.PeerAddress(); }
int TConnection::PeerPort() const { return FSocket.PeerPort(); }
std::string TConnection::LocalAddress() const { return FSocket.LocalAddress(); }
int TConnection::LocalPort() const { return FSocket.LocalPort(); }

void TConnection::SetKeepAlive(bool AOn, int AIdleMs, int AIntervalMs) {
  if (!FSocket.IsOpen()) return;
  FSocket.SetKeepAlive(AOn, AIdleMs, AIntervalMs);
}

// --- Reading ----------------------------------------------------------------

int TConnection::EffectiveTimeout(int ATimeout) const {
  int timeout = ATimeout == kUseReadTimeout ? FReadTimeout : ATimeout;
  return timeout <= 0 ? -1 : timeout;
}

ptrdiff_t TConnection::LowReceive(char* ABuffer, size_t ACount) { return FSocket.Receive(ABuffer, ACount); }

size_t TConnection::LowSend(const char* AData, size_t ACount) { return FSocket.Send(AData, ACount); }

void TConnection::ThrowNotReadable() {
  if (FPendingError) {
    std::exception_ptr error = FPendingError;
    FPendingError = nullptr;
    std::rethrow_exception(error);
  }
  if (FClosedGracefully) throw EConnectionClosed(texts::sConnectionClosedGracefully);
  throw ENotConnected(texts::sNotConnected);
}

bool TConnection::ReadFromSource(int ATimeoutMs, bool ARaiseIfClosed) {
  if (!FSocket.IsOpen()) {
    if (ARaiseIfClosed) ThrowNotReadable();
    return false;
  }
  // Room for one receive behind the unread bytes: they move to the front
  // when the room runs short, and the storage grows only when that is not
  // enough. It never shrinks, so a receive lands in it directly and never
  // pays for zeroing bytes it overwrites anyway.
  const size_t block = static_cast<size_t>(FRecvBufferSize);
  if (FInput.size() - FInputEnd < block && FInputPos > 0) {
    std::memmove(FInput.data(), FInput.data() + FInputPos, FInputEnd - FInputPos);
    FInputEnd -= FInputPos;
    FInputPos = 0;
  }
  if (FInput.size() - FInputEnd < block) FInput.resize(FInputEnd + block);
  const ptrdiff_t received = ReceiveBlock(FInput.data() + FInputEnd, block, ATimeoutMs, ARaiseIfClosed);
  if (received <= 0) return false;
  FInputEnd += static_cast<size_t>(received);
  return true;
}

ptrdiff_t TConnection::ReceiveBlock(char* ABuffer, size_t ASize, int ATimeoutMs, bool ARaiseIfClosed) {
  ptrdiff_t received;
  try {
    // Each wait starts afresh: a slow but steady peer is never cut off.
    do {
      if (!LowPending() && !FSocket.WaitReadable(ATimeoutMs)) return -1;
      received = LowReceive(ABuffer, ASize);
    } while (received == kReceiveAgain);
  } catch (const EReadTimeout&) {
    throw;
  } catch (...) {
    // A receive failure ends the connection. Bytes already buffered are
    // still delivered; the failure surfaces once they are consumed.
    CloseSocketAfterError();
    if (InputBufferSize() > 0) {
      FPendingError = std::current_exception();
      return 0;
    }
    throw;
  }
  if (received < 0) return -1;  // the socket's own receive time-out
  if (received == 0) {
    FClosedGracefully = true;
    const bool wasOpen = FSocket.IsOpen();
    ShutdownLayer(false);
    FSocket.Close();
    if (wasOpen) {
      if (FIntercept) FIntercept->Disconnected(*this);
      DoStatus(csDisconnected);
    }
    if (ARaiseIfClosed && InputBufferSize() == 0)
      throw EConnectionClosed(texts::sConnectionClosedGracefully);
    return 0;
  }
  if (FIntercept) FIntercept->Received(*this, ABuffer, static_cast<size_t>(received));
  return received;
}

void TConnection::TakeFromInput(size_t ACount) {
  FInputPos += ACount;
  if (FInputPos >= FInputEnd) FInputPos = FInputEnd = 0;
  DoWork(wmRead, static_cast<int64_t>(ACount));
}

void TConnection::ClearInputBuffer() {
  FInputPos = FInputEnd = 0;
  if (!FSocket.IsOpen()) FPendingError = nullptr;
}

std::string TConnection::ReadLn(char ATerminator, int ATimeout, int AMaxLineLength) {
  FReadLnTimedOut = false;
  const int maxSetting = AMaxLineLength == kUseMaxLineLength ? FMaxLineLength : AMaxLineLength;
  const bool limited = maxSetting > 0;
  const size_t maxLength = limited ? static_cast<size_t>(maxSetting) : 0;
  const int timeout = EffectiveTimeout(ATimeout);
  // Offset from FInputPos up to which the buffer holds no terminator; stays
  // valid when a receive compacts the consumed prefix away.
  size_t scanned = 0;
  for (;;) {
    const size_t from = FInputPos + scanned;
    const void* hit = from < FInputEnd ? std::memchr(FInput.data() + from, ATerminator, FInputEnd - from) : nullptr;
    if (hit) {
      const size_t found = static_cast<size_t>(static_cast<const char*>(hit) - FInput.data());
      size_t length = found - FInputPos;
      size_t content = length;
      if (ATerminator == '\n' && content > 0 && FInput[found - 1] == '\r') --content;
      if (limited && content > maxLength) throw EMaxLineLengthExceeded(texts::sMaxLineLengthExceeded);
      std::string line(FInput.data() + FInputPos, content);
      TakeFromInput(length + 1);
      return DecodeText(line, FDefaultEncoding);
    }
    scanned = InputBufferSize();
    // More than the maximum has arrived without a terminator (one byte of
    // slack for the CR of a line of exactly the maximum length).
    if (limited && (scanned > maxLength + 1 || (scanned == maxLength + 1 && FInput[FInputEnd - 1] != '\r')))
      throw EMaxLineLengthExceeded(texts::sMaxLineLengthExceeded);
    if (!ReadFromSource(timeout, true)) {
      // Closed or failed with an unterminated rest in the buffer: the rest
      // is no line; the close or the failure surfaces now.
      if (!FSocket.IsOpen()) ThrowNotReadable();
      FReadLnTimedOut = true;
      return std::string();
    }
  }
}

std::string TConnection::ReadString(size_t ACount) {
  std::string result(ACount, '\0');
  ReadBytes(result.data(), ACount);
  return result;
}

void TConnection::ReadBytes(void* ABuffer, size_t ACount) {
  char* out = static_cast<char*>(ABuffer);
  size_t done = 0;
  const int timeout = EffectiveTimeout(kUseReadTimeout);
  while (done < ACount) {
    if (InputBufferSize() == 0) {
      if (!ReadFromSource(timeout, true)) {
        if (!FSocket.IsOpen() && InputBufferSize() == 0) ThrowNotReadable();
        if (InputBufferSize() == 0) throw EReadTimeout(texts::sReadTimeout);
      }
      continue;
    }
    size_t n = std::min(ACount - done, InputBufferSize());
    std::copy_n(FInput.data() + FInputPos, n, out + done);
    done += n;
    TakeFromInput(n);
  }
}

void TConnection::ReadStream(TStream& AStream, int64_t AByteCount) {
  const bool untilClose = AByteCount < 0;
  const int64_t start = AStream.Position();
  bool grown = false;
  if (!untilClose && AStream.Size() < start + AByteCount) {
    AStream.SetSize(start + AByteCount);
    AStream.Seek(start);
    grown = true;
  }
  int64_t written = 0;
  const int timeout = EffectiveTimeout(kUseReadTimeout);
  BeginWork(wmRead, untilClose ? 0 : AByteCount);
  try {
    while (untilClose || written < AByteCount) {
      if (InputBufferSize() == 0) {
        if (untilClose) {
          // A local Close() (an abort from a work notification) or the
          // peer's close ends the stream; so do a reset and an abort.
          if (!FSocket.IsOpen()) {
            FPendingError = nullptr;
            break;
          }
          try {
            if (!ReadFromSource(timeout, false) && InputBufferSize() == 0) {
              if (!FSocket.IsOpen()) continue;
              throw EReadTimeout(texts::sReadTimeout);
            }
          } catch (const ESocketError& e) {
            if (!e.IsConnectionLost()) throw;
            break;
          }
        } else if (!ReadFromSource(timeout, true) && InputBufferSize() == 0) {
          if (!FSocket.IsOpen()) ThrowNotReadable();
          throw EReadTimeout(texts::sReadTimeout);
        }
        continue;
      }
      // A block is full when it holds the receive buffer size; what the layer
      // below already holds (TLS records read ahead) joins it without a
      // wait. Whole blocks mean fewer, page-aligned writes into the stream:
      // a file written in pieces of one TLS record of 8000 bytes (Apache)
      // costs the kernel twice the time of one written in 32 KiB blocks.
      const int64_t block = FRecvBufferSize;
      const int64_t wanted = untilClose ? block : std::min<int64_t>(block, AByteCount - written);
      if (static_cast<int64_t>(InputBufferSize()) < wanted && LowPending() && ReadFromSource(timeout, false))
        continue;
      size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(InputBufferSize()), block));
      if (!untilClose) n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), AByteCount - written));
      AStream.Write(FInput.data() + FInputPos, n);
      written += static_cast<int64_t>(n);
      TakeFromInput(n);
    }
  } catch (...) {
    EndWork(wmRead);
    if (grown) AStream.SetSize(start + written);
    throw;
  }
  EndWork(wmRead);
  if (grown) AStream.SetSize(start + written);
}

size_t TConnection::ReceiveSome(void* ABuffer, size_t ASize) {
  if (ASize == 0) return 0;
  if (InputBufferSize() > 0) {
    const size_t n = std::min(ASize, InputBufferSize());
    std::memcpy(ABuffer, FInput.data() + FInputPos, n);
    TakeFromInput(n);
    return n;
  }
  if (!FSocket.IsOpen()) {
    if (FClosedGracefully && !FPendingError) return 0;
    ThrowNotReadable();
  }
  const ptrdiff_t received =
      ReceiveBlock(static_cast<char*>(ABuffer), ASize, EffectiveTimeout(kUseReadTimeout), false);
  if (received > 0) {
    DoWork(wmRead, static_cast<int64_t>(received));
    return static_cast<size_t>(received);
  }
  if (received < 0) throw EReadTimeout(texts::sReadTimeout);
  return 0;  // the peer closed (a failure with nothing buffered has thrown)
}

void TConnection::Discard(int64_t ACount) {
  char block[4096];
  while (ACount > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(ACount, sizeof block));
    ReadBytes(block, n);
    ACount -= static_cast<int64_t>(n);
  }
}

bool TConnection::WaitForData(int ATimeoutMs) {
  if (InputBufferSize() > 0) return true;
  if (!FSocket.IsOpen()) return false;
  ReadFromSource(ATimeoutMs < 0 ? -1 : ATimeoutMs, false);
  return InputBufferSize() > 0;
}

// --- Writing ----------------------------------------------------------------

void TConnection::Write(const std::string& ABytes) { Write(ABytes.data(), ABytes.size()); }

void TConnection::Write(const void* AData, size_t ASize) {
  if (FWriteBufferOpen) {
    FWriteBuffer.append(static_cast<const char*>(AData), ASize);
    return;
  }
  SendAll(static_cast<const char*>(AData), ASize);
}

void TConnection::WriteText(const std::string& AText) { Write(EncodeText(AText, FDefaultEncoding)); }

void TConnection::WriteLn(const std::string& AText) { Write(EncodeText(AText, FDefaultEncoding) + "\r\n"); }

void TConnection::SendAll(const char* AData, size_t ASize) {
  // A write on a connection that is gone reads as "not a socket"; the FTP
  // client relies on that to end an upload its abort has cut.
  if (!FSocket.IsOpen()) throw MakeSocketError(ENOTSOCK);
  if (ASize == 0) return;
  if (FIntercept) FIntercept->Sent(*this, AData, ASize);
  size_t done = 0;
  while (done < ASize) {
    size_t sent;
    try {
      sent = LowSend(AData + done, ASize - done);
    } catch (const ESocketError& e) {
      // A send time-out leaves the connection open; anything else ends it.
      if (e.ErrorCode() != EAGAIN && e.ErrorCode() != EWOULDBLOCK) CloseSocketAfterError();
      throw;
    } catch (const ETlsError&) {
      CloseSocketAfterError();
      throw;
    }
    if (sent == 0) {
      FClosedGracefully = true;
      CloseSocketAfterError();
      throw EConnectionClosed(texts::sConnectionClosedGracefully);
    }
    done += sent;
    DoWork(wmWrite, static_cast<int64_t>(sent));
  }
}

void TConnection::WriteStream(TStream& AStream, bool AFromStart) {
  if (AFromStart) AStream.Seek(0);
  const int64_t total = std::max<int64_t>(0, AStream.Size() - AStream.Position());
  std::vector<char> block(static_cast<size_t>(FSendBufferSize));
  BeginWork(wmWrite, total);
  try {
    int64_t remaining = total;
    while (remaining > 0) {
      size_t want = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(block.size())));
      size_t got = AStream.Read(block.data(), want);
      if (got == 0) throw ENoDataToRead(texts::sNoDataToRead);
      Write(block.data(), got);
      remaining -= static_cast<int64_t>(got);
    }
  } catch (...) {
    EndWork(wmWrite);
    throw;
  }
  EndWork(wmWrite);
}

void TConnection::OpenWriteBuffer() {
  FWriteBufferOpen = true;
  FWriteBuffer.clear();
}

void TConnection::CloseWriteBuffer() {
  if (!FWriteBufferOpen) return;
  FWriteBufferOpen = false;
  std::string pending;
  pending.swap(FWriteBuffer);
  SendAll(pending.data(), pending.size());
}

void TConnection::CancelWriteBuffer() {
  FWriteBufferOpen = false;
  FWriteBuffer.clear();
}

// --- Work notifications -----------------------------------------------------

void TConnection::BeginWork(TWorkMode AMode, int64_t AMax) {
  TWorkState& work = FWork[AMode];
  if (work.Level++ == 0) {
    work.Count = 0;
    if (OnWorkBegin) OnWorkBegin(this, AMode, AMax);
  }
}

void TConnection::EndWork(TWorkMode AMode) {
  TWorkState& work = FWork[AMode];
  if (work.Level == 0) return;
  if (--work.Level == 0 && OnWorkEnd) OnWorkEnd(this, AMode);
}

void TConnection::DoWork(TWorkMode AMode, int64_t AIncrement) {
  TWorkState& work = FWork[AMode];
  if (work.Level == 0) return;
  work.Count += AIncrement;
  if (OnWork) OnWork(this, AMode, work.Count);
}

}  // namespace kavro
