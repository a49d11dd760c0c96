#include "protocols/http/HttpInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "net/NetTexts.h"
#include "protocols/http/HttpTexts.h"

namespace kavro {

void THttpInput::Reset() {
  FStart = 0;
  FEnd = 0;
  FEof = false;
  FReceived = 0;
}

void THttpInput::Compact() {
  if (FStart == 0) return;
  if (FStart < FEnd) std::memmove(FBuffer.data(), FBuffer.data() + FStart, FEnd - FStart);
  FEnd -= FStart;
  FStart = 0;
}

bool THttpInput::Fill() {
  if (FEof) return false;
  if (!FTransport.IsOpen()) throw ENotConnected(texts::sNotConnected);
  // Room for one receive at the end: the unread rest moves to the front when
  // the room runs short, and the storage grows only when that is not enough.
  // It is never shrunk or cleared, so a receive never pays for zeroing bytes
  // it overwrites anyway.
  if (FStart == FEnd) FStart = FEnd = 0;
  if (FBuffer.size() - FEnd < kReceiveBufferSize) {
    Compact();
    if (FBuffer.size() - FEnd < kReceiveBufferSize) FBuffer.resize(FEnd + kReceiveBufferSize);
  }
  const size_t got = FTransport.Receive(FBuffer.data() + FEnd, kReceiveBufferSize);
  FEnd += got;
  FReceived += got;
  if (got == 0) FEof = true;
  return got > 0;
}

size_t THttpInput::FillBlock(size_t wanted) {
  if (!HasBuffered() && !Fill()) return 0;
  // Records the transport has already taken in join without waiting; the
  // sink then gets large blocks (a file written in 8000-byte pieces, the
  // records some servers send, costs the kernel twice as much).
  while (Buffered() < wanted && FTransport.Pending() && Fill()) {
  }
  return std::min(wanted, Buffered());
}

bool THttpInput::ReadLine(std::string& line) {
  size_t searched = FStart;
  for (;;) {
    const void* lf = searched < FEnd ? std::memchr(FBuffer.data() + searched, '\n', FEnd - searched) : nullptr;
    if (lf) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - FBuffer.data());
      size_t end = at;
      if (end > FStart && FBuffer[end - 1] == '\r') --end;
      if (end - FStart > kMaxLineLength) throw EMaxLineLengthExceeded(texts::sMaxLineLengthExceeded);
      line.assign(FBuffer.data() + FStart, end - FStart);
      FStart = at + 1;
      return true;
    }
    if (Buffered() > kMaxLineLength) throw EMaxLineLengthExceeded(texts::sMaxLineLengthExceeded);
    searched = FEnd;
    const size_t before = FStart;
    if (!Fill()) {
      if (FStart >= FEnd) return false;
      line.assign(FBuffer.data() + FStart, FEnd - FStart);
      FStart = FEnd;
      return true;
    }
    searched -= before - FStart;  // Fill may have compacted the buffer
  }
}

size_t THttpInput::ReadSome(char* buffer, size_t size) {
  if (!HasBuffered() && !Fill()) return 0;
  const size_t n = std::min(size, Buffered());
  std::memcpy(buffer, FBuffer.data() + FStart, n);
  FStart += n;
  return n;
}

bool THttpInput::WaitForData(int timeoutMs) {
  if (HasBuffered() || FEof) return true;
  if (!FTransport.IsOpen()) return false;
  return FTransport.WaitReadable(timeoutMs);
}

bool THttpInput::ReadBoundedLine(std::string& line, size_t& headerBytes) {
  if (!ReadLine(line)) return false;
  headerBytes += line.size() + 2;
  if (headerBytes > kMaxHeaderBytes) throw EHTTPFormatError(http_texts::kHeaderTooLarge);
  return true;
}

bool THttpInput::ReadHeaderBlock(std::string& statusLine, THeaderList& headers) {
  size_t headerBytes = 0;
  statusLine.clear();
  do {
    if (!ReadBoundedLine(statusLine, headerBytes)) return false;
  } while (statusLine.empty());
  std::string line;
  while (ReadBoundedLine(line, headerBytes) && !line.empty()) headers.AddLine(line);
  return true;
}

void THttpInput::ReadCount(int64_t count, const THttpBodySink& sink) {
  int64_t done = 0;
  while (done < count) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, kBodyBlockSize));
    const size_t got = FillBlock(want);
    if (got == 0) {
      char message[256];
      std::snprintf(message, sizeof message, http_texts::kBodyTruncated, static_cast<long long>(done),
                    static_cast<long long>(count));
      throw EHTTPFormatError(message);
    }
    // Straight from the buffer; consumed before the sink runs, so a sink
    // that throws leaves the input where a later read expects it.
    const char* data = FBuffer.data() + FStart;
    FStart += got;
    sink(data, got);
    done += static_cast<int64_t>(got);
  }
}

void THttpInput::ReadChunked(const THttpBodySink& sink, THeaderList& trailers) {
  size_t headerBytes = 0;
  for (;;) {
    std::string line;
    if (!ReadLine(line)) throw EHTTPFormatError(http_texts::kChunkedBodyTruncated);
    // chunk-size [ chunk-ext ] CRLF; extensions are ignored (RFC 7230 4.1.1).
    const std::string sizeText = Trim(line.substr(0, line.find(';')));
    int64_t size = 0;
    for (char c : sizeText) {
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else {
        size = 0;  // not a number: taken as the last chunk
        break;
      }
      if (size > (INT64_MAX >> 4)) {
        char message[256];
        std::snprintf(message, sizeof message, http_texts::kInvalidChunkSize, sizeText.substr(0, 40).c_str());
        throw EHTTPFormatError(message);
      }
      size = size * 16 + digit;
    }
    if (size == 0) break;
    try {
      ReadCount(size, sink);
    } catch (const EHTTPFormatError&) {
      throw EHTTPFormatError(http_texts::kChunkedBodyTruncated);
    }
    if (!ReadLine(line)) throw EHTTPFormatError(http_texts::kChunkedBodyTruncated);
  }
  // trailer-part: header fields up to the empty line (RFC 7230 4.1.2).
  std::string line;
  while (ReadBoundedLine(line, headerBytes) && !line.empty()) trailers.AddLine(line);
}

void THttpInput::ReadMultipart(const std::string& boundary, const THttpBodySink& sink) {
  const std::string delimiter = "--" + boundary + "--";
  std::string out;      // bytes ready for the sink
  std::string pending;  // start of the current line while it may still be the delimiter
  bool lineStart = true;
  auto flush = [&]() {
    if (!out.empty()) sink(out.data(), out.size());
    out.clear();
  };
  for (;;) {
    if (!HasBuffered() && !Fill()) {
      out += pending;
      flush();
      return;
    }
    const char c = FBuffer[FStart++];
    if (lineStart) {
      pending += c;
      if (pending == delimiter) {
        out += pending;
        // The rest of the delimiter line, as far as it has arrived; leftover
        // line ends before the next answer are skipped by ReadHeaderBlock.
        while (HasBuffered()) {
          const char d = FBuffer[FStart++];
          out += d;
          if (d == '\n') break;
        }
        flush();
        return;
      }
      if (delimiter.compare(0, pending.size(), pending) != 0) {
        out += pending;
        lineStart = c == '\n';
        pending.clear();
      }
    } else {
      out += c;
      if (c == '\n') lineStart = true;
    }
    if (out.size() >= kReceiveBufferSize) flush();
  }
}

void THttpInput::ReadUntilClose(const THttpBodySink& sink) {
  for (;;) {
    const size_t got = FillBlock(kBodyBlockSize);
    if (got == 0) return;
    const char* data = FBuffer.data() + FStart;
    FStart += got;
    sink(data, got);
  }
}

}  // namespace kavro
