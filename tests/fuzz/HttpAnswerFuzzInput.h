#pragma once
// One fuzz input for reading HTTP answers, shared by the libFuzzer target and
// the corpus replay of the normal test run.
//
// Input layout: byte 0 holds the flags (bits 0-1: the request, GET, PUT,
// DELETE or PROPFIND; bit 2: follow redirects; bits 3-7: the size of the
// pieces the answer arrives in, 0 meaning one piece); the rest is what the
// server sends, one connection after the other, separated by the line
// "~~~". The whole engine runs over it: status line and headers, interim
// answers, the body framings (chunked with trailers, Content-Length,
// multipart, until close), redirects, Basic challenges, cookies and charset
// decoding of error bodies.
//
// The engine's own exceptions are an allowed outcome; anything else that
// escapes is a finding, and so is a WebDAV header left in the request
// settings or an answer body in the caller's stream after an error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/NetExceptions.h"
#include "platform/Exception.h"
#include "protocols/http/WebDAVClient.h"

namespace kavro::fuzz {

// Connections served from memory: each Receive hands out at most one piece.
class TFuzzTransport : public THttpTransport {
public:
  TFuzzTransport(std::vector<std::string> connections, size_t pieceSize)
      : FConnections(std::move(connections)), FPieceSize(pieceSize) {}
  void Open(const THttpTarget&) override {
    if (++FConnection >= static_cast<int>(FConnections.size())) throw ENotConnected("no more connections");
    FOffset = 0;
    FOpen = true;
  }
  void Close() noexcept override { FOpen = false; }
  bool IsOpen() const override { return FOpen; }
  size_t Receive(void* buffer, size_t size) override {
    if (!FOpen) throw ENotConnected("closed");
    const std::string& data = FConnections[FConnection];
    size_t n = std::min(size, data.size() - FOffset);
    if (FPieceSize > 0) n = std::min(n, FPieceSize);
    if (n == 0) {
      FOpen = false;
      return 0;
    }
    std::memcpy(buffer, data.data() + FOffset, n);
    FOffset += n;
    return n;
  }
  bool WaitReadable(int) override { return FOpen && FOffset < FConnections[FConnection].size(); }
  void Send(const void*, size_t) override {
    if (!FOpen) throw ENotConnected("closed");
  }

private:
  std::vector<std::string> FConnections;
  size_t FPieceSize;
  int FConnection = -1;
  size_t FOffset = 0;
  bool FOpen = false;
};

inline std::vector<std::string> SplitConnections(const std::string& text) {
  static const std::string kSeparator = "\n~~~\n";
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(kSeparator, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + kSeparator.size();
  }
}

inline void RunHttpAnswerInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t flags = data[0];
  TFuzzTransport transport(SplitConnections(std::string(reinterpret_cast<const char*>(data + 1), size - 1)),
                           flags >> 3);
  TWebDAVClient client(transport);
  client.HandleRedirects = (flags & 4) != 0;
  THTTPRequest& request = client.Request();
  request.BasicAuthentication = true;
  request.Username = "u1";
  request.Password = "p\xC3\xA4";
  const std::string url = "https://srv:8443/u1/a%20b.txt";
  TMemoryStream answer;
  bool failed = false;
  try {
    switch (flags & 3) {
      case 0: client.Get(url, answer); break;
      case 1: {
        TMemoryStream source(std::string(100, 'p'));
        client.Put(url, source);
        break;
      }
      case 2: client.DAVDelete(url, "opaquelocktoken:1"); break;
      default: client.DAVPropFind(url, nullptr, &answer, "1", 1, 1); break;
    }
  } catch (const kavro::Exception&) {
    failed = true;
  }
  if (request.CustomHeaders.Count() != 0) std::abort();
  // An error answer's body goes into the exception, never the caller's stream.
  const int code = client.Response().ResponseCode();
  if (failed && answer.Size() > 0 && !(code >= 200 && code < 300)) std::abort();
  // The parsed fields of whatever answer came last.
  (void)client.Response().ContentLength();
  (void)client.Response().ResponseVersion();
  (void)client.Response().CharSet();
  (void)client.Connected();
}

}  // namespace kavro::fuzz
