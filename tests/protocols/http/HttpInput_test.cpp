// Reading answers off a connection: header blocks and body framings, each
// case run with the answer in one piece and split into single bytes.

#include <gtest/gtest.h>

#include "TestTransports.h"
#include "protocols/http/HttpInput.h"

namespace kavro {
namespace {

using test::Pieces;
using test::TScriptTransport;

enum class Framing { Count, Chunked, Multipart, UntilClose };

struct FramingCase {
  const char* Name;
  Framing How;
  std::string Wire;
  int64_t Count;
  std::string Expected;    // body bytes handed to the sink
  std::string Next;        // the line that must follow the body on the wire
  const char* Error;       // substring of the expected error, or nullptr
};

std::string Chunk(size_t n, char c) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx", n);
  return std::string(size) + "\r\n" + std::string(n, c) + "\r\n";
}

TEST(HttpInput, BodyFramings) {
  const FramingCase cases[] = {
      {"chunked 1f3 then 0", Framing::Chunked, "1f3\r\n" + std::string(499, 'a') + "\r\n0\r\n\r\nNEXT\r\n", 0,
       std::string(499, 'a'), "NEXT", nullptr},
      {"chunk extensions and trailers", Framing::Chunked,
       "4;name=val\r\nWiki\r\n5 \r\npedia\r\n0\r\nX-Checksum: 12\r\n\r\nNEXT\r\n", 0, "Wikipedia", "NEXT", nullptr},
      {"chunk size not a number ends the body", Framing::Chunked, "3\r\nabc\r\nzz\r\n\r\nNEXT\r\n", 0, "abc", "NEXT",
       nullptr},
      {"chunked cut before the last chunk", Framing::Chunked, Chunk(10, 'b') + "5\r\nab", 0, "", "",
       "vor dem Ende"},
      {"chunk size beyond 64 bits", Framing::Chunked, "10000000000000000\r\n", 0, "", "", "Blockgröße"},
      {"content length", Framing::Count, "hello worldNEXT\r\n", 11, "hello world", "NEXT", nullptr},
      {"content length cut short", Framing::Count, "hello", 11, "", "", "(5 von 11 Bytes)"},
      {"multipart up to the close delimiter", Framing::Multipart,
       "--xyz\r\nContent-Type: text/plain\r\n\r\n--xy not yet\r\n--xyz--\r\nNEXT\r\n", 0,
       "--xyz\r\nContent-Type: text/plain\r\n\r\n--xy not yet\r\n--xyz--", "NEXT", nullptr},
      {"until close", Framing::UntilClose, std::string(70000, 'z'), 0, std::string(70000, 'z'), "", nullptr},
  };
  for (const FramingCase& c : cases) {
    for (size_t split : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE(std::string(c.Name) + (split ? " (byte by byte)" : " (one piece)"));
      TScriptTransport transport;
      transport.Connections = {Pieces(c.Wire, split)};
      transport.Open({});
      THttpInput input(transport);
      std::string body;
      THeaderList trailers;
      const THttpBodySink sink = [&body](const char* d, size_t n) { body.append(d, n); };
      try {
        switch (c.How) {
          case Framing::Count: input.ReadCount(c.Count, sink); break;
          case Framing::Chunked: input.ReadChunked(sink, trailers); break;
          case Framing::Multipart: input.ReadMultipart("xyz", sink); break;
          case Framing::UntilClose: input.ReadUntilClose(sink); break;
        }
        ASSERT_EQ(c.Error, nullptr) << "no error raised";
      } catch (const EHTTPFormatError& e) {
        ASSERT_NE(c.Error, nullptr) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
        continue;
      }
      // The line end after a close delimiter is taken only as far as it has
      // arrived (waiting for it could block); the next header block skips it.
      if (c.How == Framing::Multipart && body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0)
        body.resize(body.size() - 2);
      EXPECT_EQ(body, c.Expected);
      std::string next;
      while (input.ReadLine(next) && next.empty()) {
      }
      EXPECT_EQ(next, c.Next);
      if (std::string(c.Name) == "chunk extensions and trailers") {
        EXPECT_EQ(trailers.Value("x-checksum"), "12");
      }
    }
  }
}

// Records of 8000 bytes (Apache's) that have all arrived go to the sink in
// large blocks, not one per receive; the block ends where the body ends, and
// the next answer stays for the next read.
TEST(HttpInput, BodyGathersWhatHasArrivedUpToItsEnd) {
  const std::string body = std::string(300000, 'b');
  TScriptTransport transport;
  transport.Connections = {Pieces(body + "NEXT\r\n", 8000)};
  transport.Open({});
  THttpInput input(transport);
  std::vector<size_t> blocks;
  std::string received;
  input.ReadCount(static_cast<int64_t>(body.size()), [&](const char* d, size_t n) {
    blocks.push_back(n);
    received.append(d, n);
  });
  EXPECT_EQ(received, body);
  ASSERT_GE(blocks.size(), 2u);
  EXPECT_EQ(blocks.front(), THttpInput::kBodyBlockSize);
  std::string next;
  ASSERT_TRUE(input.ReadLine(next));
  EXPECT_EQ(next, "NEXT");
}

TEST(HttpInput, HeaderBlockIsBounded) {
  const struct {
    const char* Name;
    std::string Wire;
    const char* Error;
  } cases[] = {
      {"line of 16385 characters", "HTTP/1.1 200 OK\r\nX: " + std::string(16382, 'a') + "\r\n\r\n",
       "Max. Zeilenlänge überschritten."},
      {"line without end", "HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'a'), "Max. Zeilenlänge überschritten."},
      {"many headers", "HTTP/1.1 200 OK\r\n" + [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += "X-" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
         return s;
       }() + "\r\n",
       "zu groß"},
  };
  for (const auto& c : cases) {
    TScriptTransport transport;
    transport.Connections = {Pieces(c.Wire, 1000)};
    transport.Open({});
    THttpInput input(transport);
    std::string status;
    THeaderList headers;
    try {
      input.ReadHeaderBlock(status, headers);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << c.Name << ": " << e.what();
    }
  }

  // A line of exactly the maximum is fine; lone LF ends lines as well as CR LF;
  // empty lines before the status line are skipped.
  TScriptTransport transport;
  transport.Connections = {{"\r\n\nHTTP/1.1 200 OK\nX: " + std::string(16381, 'a') + "\r\nY: 1\n\n"}};
  transport.Open({});
  THttpInput input(transport);
  std::string status;
  THeaderList headers;
  ASSERT_TRUE(input.ReadHeaderBlock(status, headers));
  EXPECT_EQ(status, "HTTP/1.1 200 OK");
  EXPECT_EQ(headers.Value("X").size(), 16381u);
  EXPECT_EQ(headers.Value("Y"), "1");
}

}  // namespace
}  // namespace kavro
