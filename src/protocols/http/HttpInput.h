#pragma once
// THttpInput: the one place that reads an HTTP answer off a connection:
// buffered bytes, bounded lines, the status line with its header block, and
// the body framings of RFC 7230 3.3.3 (chunked with trailers, Content-Length,
// a multipart body up to its close delimiter, or everything until the peer
// closes). Nothing here decodes content: bytes go to the sink as received.
//
// Bounds: a line may hold kMaxLineLength characters ("Max. Zeilenlänge
// überschritten."), a header block (status line, headers, trailers) at most
// kMaxHeaderBytes; a server that exceeds them gets a clear error instead of
// unbounded memory use.

#include <cstdint>
#include <functional>
#include <string>

#include "net/NetExceptions.h"
#include "platform/Exception.h"
#include "protocols/http/HttpHeaders.h"
#include "protocols/http/HttpTransport.h"

namespace kavro {

// Malformed or oversized answers, answers cut short by the peer.
KAVRO_EXCEPTION(EHTTPFormatError, Exception);

using THttpBodySink = std::function<void(const char* data, size_t size)>;

class THttpInput {
public:
  static constexpr size_t kMaxLineLength = 16384;
  static constexpr size_t kMaxHeaderBytes = 65536;
  static constexpr size_t kReceiveBufferSize = 32768;
  // Largest block of body bytes handed to a sink at once.
  static constexpr size_t kBodyBlockSize = 262144;

  explicit THttpInput(THttpTransport& transport) : FTransport(transport) {}

  // Forgets buffered bytes and the peer's close (before a new connection).
  void Reset();
  // One line ending in LF (a CR right before it is dropped). False when the
  // peer closed before any byte of the line; a line cut by the close is
  // returned as it is.
  bool ReadLine(std::string& line);
  // Up to `size` bytes: buffered ones first, else one receive. 0 when the peer
  // closed.
  size_t ReadSome(char* buffer, size_t size);
  // Data is buffered, or the transport becomes readable within timeoutMs.
  bool WaitForData(int timeoutMs);
  bool HasBuffered() const { return FStart < FEnd; }
  bool PeerClosed() const { return FEof; }
  // Bytes received since the last Reset (to tell a silent stale connection).
  uint64_t Received() const { return FReceived; }

  // Status line and headers up to the empty line. Empty lines before the
  // status line are skipped (RFC 7230 3.5). A close by the peer ends the
  // block; returns false when nothing at all arrived.
  bool ReadHeaderBlock(std::string& statusLine, THeaderList& headers);

  // Body framings. Each passes the body bytes to `sink` in pieces.
  // Exactly `count` bytes; a close before that raises EHTTPFormatError.
  void ReadCount(int64_t count, const THttpBodySink& sink);
  // Chunked transfer coding (RFC 7230 4.1); trailer fields are added to
  // `trailers`. A close before the last chunk raises EHTTPFormatError.
  void ReadChunked(const THttpBodySink& sink, THeaderList& trailers);
  // Up to and including the line "--" + boundary + "--" (RFC 2046 5.1.1).
  void ReadMultipart(const std::string& boundary, const THttpBodySink& sink);
  // Everything until the peer closes.
  void ReadUntilClose(const THttpBodySink& sink);

private:
  // One receive appended to the buffer; false when the peer closed.
  bool Fill();
  // Buffered bytes, after one receive when there were none and after
  // further receives while the transport holds more (no waiting), up to
  // `wanted`; 0 when the peer closed.
  size_t FillBlock(size_t wanted);
  size_t Buffered() const { return FEnd - FStart; }
  void Compact();
  bool ReadBoundedLine(std::string& line, size_t& headerBytes);

  THttpTransport& FTransport;
  // Unread bytes are FBuffer[FStart, FEnd); the storage beyond FEnd is room
  // for the next receive.
  std::string FBuffer;
  size_t FStart = 0;
  size_t FEnd = 0;
  bool FEof = false;
  uint64_t FReceived = 0;
};

}  // namespace kavro
