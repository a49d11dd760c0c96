#pragma once
// TConnection: one TCP connection and everything below a protocol client —
// name resolution, the optional HTTP CONNECT tunnel, buffered reading with
// line splitting, buffered writing, stream transfers with work
// notifications, time-outs and closing. TTlsConnection (TlsConnection.h)
// adds TLS on the same socket.
//
// Threads: a connection belongs to one client and is used by one thread at a
// time. The only call allowed from another thread is Interrupt(), which makes
// a blocked read or write on the working thread fail (cancellation).
//
// Ownership: the connection owns its socket and its tunnel component. The
// intercept is not owned. Event receivers are plain callables; they run on
// the working thread, inside the call that raised them.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/TransferEvents.h"
#include "net/NetExceptions.h"
#include "net/TextEncoding.h"
#include "platform/Object.h"
#include "platform/Socket.h"
#include "platform/Stream.h"

namespace kavro {

class THttpTunnel;
class TConnection;

enum TIPVersion { ipV4, ipV6 };

// Status codes of the status notification; the text comes with each.
enum TConnectionStatus {
  csResolving,      // "Host-Name %s wird aufgelöst."
  csConnecting,     // "Verbinden mit %s."
  csConnected,      // "Verbunden." (reported by the owning client)
  csDisconnecting,  // "Verbindung wird getrennt." (owning client)
  csDisconnected,   // "Verbindung getrennt."
  csStatusText      // free text, unchanged
};

// ASender: the connection or its tunnel.
using TConnectionStatusEvent =
    std::function<void(TObject* ASender, TConnectionStatus AStatus, const std::string& AText)>;

// Sees every block of plain data that is received or sent, and the opening
// and closing of the connection (the protocol log). Not owned by the
// connection; must outlive its use.
class TConnectionIntercept {
public:
  virtual ~TConnectionIntercept() = default;
  virtual void Connected(TConnection& AConnection) { (void)AConnection; }
  virtual void Disconnected(TConnection& AConnection) { (void)AConnection; }
  virtual void Received(TConnection& AConnection, const char* AData, size_t ASize) {
    (void)AConnection, (void)AData, (void)ASize;
  }
  virtual void Sent(TConnection& AConnection, const char* AData, size_t ASize) {
    (void)AConnection, (void)AData, (void)ASize;
  }
};

class TConnection : public TObject {
public:
  KAVRO_CLASS_NAME(TConnection)

  // ReadLn's time-out argument meaning "the connection's read time-out".
  static constexpr int kUseReadTimeout = -2;
  // ReadLn's maximum-length argument meaning "the connection's maximum".
  static constexpr int kUseMaxLineLength = -1;
  static constexpr int kDefaultBufferSize = 32768;
  static constexpr int kDefaultMaxLineLength = 16384;
  static constexpr ptrdiff_t kReceiveAgain = -2;

  TConnection();
  ~TConnection() override;
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // --- Settings (set before Open) ---------------------------------------
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& AHost) { FHost = AHost; }
  int Port() const { return FPort; }
  void SetPort(int APort) { FPort = APort; }
  // IPv4 unless the client asks for IPv6 (an IPv6 literal in a URL).
  TIPVersion IPVersion() const { return FIPVersion; }
  void SetIPVersion(TIPVersion AValue) { FIPVersion = AValue; }
  // Milliseconds; 0 means the connect blocks until the system decides.
  int ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(int AValue) { FConnectTimeout = AValue; }
  // Milliseconds to wait for data; -1 and 0 mean without limit.
  int ReadTimeout() const { return FReadTimeout; }
  void SetReadTimeout(int AValue) { FReadTimeout = AValue; }
  // Bytes per receive call / per block of a stream write (default 32768).
  int RecvBufferSize() const { return FRecvBufferSize; }
  void SetRecvBufferSize(int AValue) { FRecvBufferSize = AValue > 0 ? AValue : kDefaultBufferSize; }
  int SendBufferSize() const { return FSendBufferSize; }
  void SetSendBufferSize(int AValue) { FSendBufferSize = AValue > 0 ? AValue : kDefaultBufferSize; }
  // Characters; a longer line fails with "Max. Zeilenlänge überschritten.".
  int MaxLineLength() const { return FMaxLineLength; }
  void SetMaxLineLength(int AValue) { FMaxLineLength = AValue; }
  // Encoding of ReadLn, WriteText and WriteLn (default ASCII).
  TTextEncoding DefaultEncoding() const { return FDefaultEncoding; }
  void SetDefaultEncoding(TTextEncoding AValue) { FDefaultEncoding = AValue; }
  // The HTTP CONNECT tunnel, owned by the connection, disabled by default.
  // When enabled, Open() connects to the proxy and asks it for Host:Port.
  THttpTunnel& Tunnel() { return *FTunnel; }
  const THttpTunnel& Tunnel() const { return *FTunnel; }
  TConnectionIntercept* Intercept() const { return FIntercept; }
  void SetIntercept(TConnectionIntercept* AValue) { FIntercept = AValue; }
  // Copies what a data connection takes over from its control connection:
  // IP version, connect time-out, buffer sizes, maximum line length,
  // encoding, the tunnel's configuration and status receiver. Not host,
  // port, read time-out, events or intercept.
  void CopySettingsFrom(const TConnection& AOther);

  // --- Events -----------------------------------------------------------
  TConnectionStatusEvent OnStatus;
  // Work notifications (sender: this connection). Begin at nesting level 0
  // with the expected total (0 when unknown), progress after every block
  // with the running total of the mode, end when the outermost work ends.
  TWorkBeginEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;

  // --- Lifecycle ----------------------------------------------------------
  // Resolves, connects (through the tunnel when enabled) and, for a TLS
  // connection not in pass-through mode, runs the TLS handshake. Reports
  // csResolving and csConnecting; the owning client reports csConnected.
  // Throws EAlreadyConnected, ESocketError, EConnectTimeout,
  // EHttpProxyError, ETlsError; a failed open leaves the connection closed.
  virtual void Open();
  // Ends TLS (when active), closes the socket and reports csDisconnected.
  // Buffered input stays readable; ClearInputBuffer() drops it.
  virtual void Close();
  // Abandons a running exchange: no TLS close notification, the socket is
  // closed with a reset (TSocket::Reset); reports csDisconnected like Close.
  virtual void Abort();
  // Any thread: shuts the socket down so that a read or write blocked on the
  // working thread fails. The owner still calls Close() afterwards.
  void Interrupt() noexcept;
  // True while the socket is open and the peer has not closed, or while
  // unread bytes remain in the input buffer.
  bool Connected() const;
  // The socket is open (the peer may have closed without us noticing yet).
  bool Opened() const { return FSocket.IsOpen(); }
  // The peer ended the connection (a receive returned 0 bytes).
  bool ClosedGracefully() const { return FClosedGracefully; }
  // Looks without waiting whether the peer has closed; takes in any bytes
  // that arrived. Never throws for a closed or reset connection.
  void CheckForDisconnect();
  // Reports a status notification (the owning client reports csConnected,
  // csDisconnecting and csDisconnected around its own open and close).
  void DoStatus(TConnectionStatus AStatus, const std::string& AText = std::string());
  // Default text of a status code ("Verbunden." ...), empty for csStatusText.
  static std::string StatusText(TConnectionStatus AStatus, const std::string& AArgument = std::string());

  std::string PeerAddress() const;
  int PeerPort() const;
  std::string LocalAddress() const;
  int LocalPort() const;
  // TCP keep-alive on the open socket; idle time and interval in ms. The
  // FTP client keeps its idle control connection alive this way while a
  // long transfer runs on the data connection.
  void SetKeepAlive(bool AOn, int AIdleMs = 30000, int AIntervalMs = 30000);

  // --- Reading ------------------------------------------------------------
  // Reads one line up to ATerminator (without it; one CR right before a LF
  // terminator is dropped), decoded with DefaultEncoding(). On a time-out
  // returns "" and sets ReadLnTimedOut() instead of throwing. Throws
  // EMaxLineLengthExceeded, EConnectionClosed, ENotConnected, ESocketError.
  std::string ReadLn(char ATerminator = '\n', int ATimeout = kUseReadTimeout,
                     int AMaxLineLength = kUseMaxLineLength);
  bool ReadLnTimedOut() const { return FReadLnTimedOut; }
  // Reads exactly ACount bytes. A time-out throws EReadTimeout.
  std::string ReadString(size_t ACount);
  void ReadBytes(void* ABuffer, size_t ACount);
  // Reads into AStream at its current position: AByteCount bytes, or with
  // AByteCount < 0 until the peer closes (a close, reset or abort is the
  // normal end; so is a Close() of this connection from a work notification,
  // which is how an abort ends a download). A known count sets the stream's
  // size up front and cuts it to what was written at the end. Raises work
  // notifications in wmRead mode.
  void ReadStream(TStream& AStream, int64_t AByteCount = -1);
  // Reads and drops ACount bytes.
  void Discard(int64_t ACount);
  // Up to ASize bytes: those of the input buffer, or else one receive
  // straight into ABuffer (no copy through the input buffer), waiting up to
  // the read time-out. Returns 0 when the peer has closed; throws like
  // ReadBytes otherwise (EReadTimeout, ENotConnected, socket and TLS errors).
  size_t ReceiveSome(void* ABuffer, size_t ASize);
  // Waits at most ATimeoutMs (< 0: without limit) until bytes are available;
  // true when the input buffer is not empty afterwards. A closed peer gives
  // false (and sets ClosedGracefully()).
  bool WaitForData(int ATimeoutMs);
  size_t InputBufferSize() const { return FInputEnd - FInputPos; }
  // Bytes are buffered here or in the layer below (TLS records read ahead):
  // the next read needs no wait for the socket. Makes no system call.
  bool DataPending() const { return InputBufferSize() > 0 || LowPending(); }
  void ClearInputBuffer();

  // --- Writing ------------------------------------------------------------
  // Sends the bytes unchanged (or collects them in an open write buffer).
  // Throws ENotConnected, ESocketError (a write on a closed connection:
  // ENOTSOCK).
  void Write(const std::string& ABytes);
  void Write(const void* AData, size_t ASize);
  // Text in DefaultEncoding(); WriteLn appends CR LF.
  void WriteText(const std::string& AText);
  void WriteLn(const std::string& AText = std::string());
  // Sends AStream from its start (AFromStart) or from its current position,
  // to its end, in blocks of SendBufferSize(), with work notifications in
  // wmWrite mode. A stream that ends early fails with ENoDataToRead.
  void WriteStream(TStream& AStream, bool AFromStart = true);
  // Write buffer: writes collect in memory until CloseWriteBuffer() sends
  // them in one block; CancelWriteBuffer() drops them.
  void OpenWriteBuffer();
  void CloseWriteBuffer();
  void CancelWriteBuffer();
  bool WriteBufferOpen() const { return FWriteBufferOpen; }

  // --- Work notifications -------------------------------------------------
  // Nesting per mode: only the outermost begin and end are reported; progress
  // is reported only inside begun work.
  void BeginWork(TWorkMode AMode, int64_t AMax = 0);
  void EndWork(TWorkMode AMode);

protected:
  // Transport hooks; TTlsConnection routes them through TLS when active.
  // Receive: up to ACount bytes; 0 = peer closed; -1 = time-out;
  // kReceiveAgain = nothing for the application yet, wait again.
  virtual ptrdiff_t LowReceive(char* ABuffer, size_t ACount);
  // Send: returns bytes sent (> 0) or 0 when the peer takes no more.
  virtual size_t LowSend(const char* AData, size_t ACount);
  // Bytes held below the input buffer that can be read without waiting.
  virtual bool LowPending() const { return false; }
  // Called after the TCP connect and the tunnel (the TLS handshake).
  virtual void AfterConnect() {}
  // Ends the layer above TCP before the socket closes: AOrderly on a Close()
  // with the socket still open (TLS close notification), otherwise only
  // releases its state (peer closed, failure).
  virtual void ShutdownLayer(bool AOrderly) { (void)AOrderly; }

  TSocket& Socket() { return FSocket; }
  const TSocket& Socket() const { return FSocket; }
  // Connects the socket to Host:Port, through the tunnel when enabled,
  // without TLS. Used by Open() and by subclasses that reopen.
  void OpenTransport();
  // Waits for data and receives one block into the input buffer. Returns
  // false on time-out. Sets ClosedGracefully() and closes on a peer close.
  bool ReadFromSource(int ATimeoutMs, bool ARaiseIfClosed);
  // Waits for data and receives one block into ABuffer: the bytes (> 0), 0
  // when the peer closed (thrown with ARaiseIfClosed when nothing is
  // buffered) or a failure waits behind buffered bytes, -1 on time-out.
  ptrdiff_t ReceiveBlock(char* ABuffer, size_t ASize, int ATimeoutMs, bool ARaiseIfClosed);
  // Closes the socket without TLS shutdown after a failure.
  void CloseSocketAfterError();
  // The bookkeeping after the socket was closed: write buffer, intercept and
  // csDisconnected when it had been open.
  void AfterClose(bool wasOpen);

private:
  friend class THttpTunnel;
  int EffectiveTimeout(int ATimeout) const;
  void SendAll(const char* AData, size_t ASize);
  [[noreturn]] void ThrowNotReadable();
  void TakeFromInput(size_t ACount);  // consumes and counts work
  void DoWork(TWorkMode AMode, int64_t AIncrement);

  std::string FHost;
  int FPort = 0;
  TIPVersion FIPVersion = ipV4;
  int FConnectTimeout = 0;
  int FReadTimeout = -1;
  int FRecvBufferSize = kDefaultBufferSize;
  int FSendBufferSize = kDefaultBufferSize;
  int FMaxLineLength = kDefaultMaxLineLength;
  TTextEncoding FDefaultEncoding = teASCII;
  std::unique_ptr<THttpTunnel> FTunnel;
  TConnectionIntercept* FIntercept = nullptr;

  TSocket FSocket;
  // Received bytes not yet consumed are FInput[FInputPos, FInputEnd); the
  // storage beyond FInputEnd is room for the next receive.
  std::string FInput;
  size_t FInputPos = 0;
  size_t FInputEnd = 0;
  std::string FWriteBuffer;
  bool FWriteBufferOpen = false;
  bool FClosedGracefully = false;
  bool FReadLnTimedOut = false;
  // A receive failure held back while buffered bytes are still delivered.
  std::exception_ptr FPendingError;

  struct TWorkState {
    int Level = 0;
    int64_t Count = 0;
  };
  TWorkState FWork[2];
};

}  // namespace kavro
