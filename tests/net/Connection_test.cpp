// Plain TCP connection: line splitting and bounds, time-outs, closing,
// streams with work notifications, write buffer, socket errors.

#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/testkit/TestServer.h"
#include "net/Connection.h"
#include "platform/Socket.h"

namespace kavro {
namespace {

using test::TPeer;
using test::TTestServer;

// Opens before returning, so a test either gets a connected object or the Open exception ends it;
// the default host is the IPv4 literal, which skips the name resolution that a host name triggers
// (see the "LocalHost" case below).
std::unique_ptr<TConnection> ConnectTo(int port, const std::string& host = "127.0.0.1") {
  auto connection = std::make_unique<TConnection>();
  connection->SetHost(host);
  connection->SetPort(port);
  connection->Open();
  return connection;
}

// One line-splitting scenario: the peer sends Chunks in order, the client must read exactly Lines,
// and if TooLong is set the next ReadLn must fail with the length bound rather than return a line.
struct TLineCase {
  const char* Name;
  std::vector<std::string> Chunks;  // sent with a pause between them
  std::vector<std::string> Lines;   // expected lines
  bool TooLong;                     // the last read fails with the bound
};

class ReadLnTest : public ::testing::TestWithParam<TLineCase> {};

// Each expected line is read in order; a line that ends early or a missing split shows up as a
// mismatch on the first line that differs.
TEST_P(ReadLnTest, SplitsLinesAndEnforcesTheBound) {
  const TLineCase& c = GetParam();
  TTestServer server([&](TPeer& peer) {
    for (const auto& chunk : c.Chunks) {
      peer.Send(chunk);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    peer.ReadAll();  // stay open until the client is done
  });
  auto connection = ConnectTo(server.Port());
  for (const auto& expected : c.Lines) EXPECT_EQ(connection->ReadLn(), expected);
  // The failing read comes after all the good lines, so the bound must not swallow lines that were
  // already complete.
  if (c.TooLong) {
    try {
      connection->ReadLn();
      FAIL() << "line bound not enforced";
    } catch (const EMaxLineLengthExceeded& e) {
      EXPECT_STREQ(e.what(), "Max. Zeilenlänge überschritten.");
    }
  }
  connection->Close();
}

// 16384 characters is the longest line these cases accept: with CRLF or LF after it the line comes
// back whole, while one character more fails.
const std::string kMax(16384, 'a');

// Traced cases: a lone LF ends a line, and a bare "\r\n" yields an empty line; "a\r\r\n" yields
// "a\r" because only the CR right before the LF is dropped; the terminator does not count toward
// the bound; 16385 characters fail even with no terminator yet; and "ok" is still delivered before
// the overlong line fails.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLnTest,
    ::testing::Values(
        TLineCase{"CrLfAndLoneLf", {"220 one\r\n220 two\n\r\n"}, {"220 one", "220 two", ""}, false},
        TLineCase{"SplitAcrossReceives", {"22", "0 sp", "lit\r", "\nnext\n"}, {"220 split", "next"}, false},
        TLineCase{"OnlyOneCrDropped", {"a\r\r\n"}, {"a\r"}, false},
        TLineCase{"MaximumLengthWithCrLf", {kMax + "\r\n"}, {kMax}, false},
        TLineCase{"MaximumLengthWithLf", {kMax.substr(0, 100), kMax.substr(100) + "\n"}, {kMax}, false},
        TLineCase{"OneOverWithoutTerminator", {kMax + "b"}, {}, true},
        TLineCase{"OneOverWithTerminator", {"ok\n" + kMax + "b\r\n"}, {"ok"}, true}),
    [](const auto& info) { return info.param.Name; });

// The encoding set on the connection converts text both ways: incoming bytes become UTF-8,
// outgoing UTF-8 becomes bytes of that encoding.
TEST(ConnectionTest, EncodingAppliesToReadAndWrite) {
  std::string received;
  {
    TTestServer server([&](TPeer& peer) {
      peer.Send("\xE4\xC3\xA4\n\xE4\xC3\xA4\n");
      received = peer.ReadAll();
    });
    auto connection = ConnectTo(server.Port());
    EXPECT_EQ(connection->ReadLn(), "???");  // ASCII: every byte above 0x7F
    connection->SetDefaultEncoding(teLatin1);
    // With Latin-1 each byte maps to its own code point, so E4, C3 and A4 come back as the UTF-8
    // pairs C3 A4, C3 83 and C2 A4.
    EXPECT_EQ(connection->ReadLn(), "\xC3\xA4\xC3\x83\xC2\xA4");
    connection->WriteLn("\xC3\xA4\xE2\x82\xAC");  // "ä€": € has no Latin-1 byte
    connection->SetDefaultEncoding(teASCII);
    connection->WriteLn("\xC3\xA4");
    connection->Close();
  }  // the server has read everything
  // Expected wire bytes: the Latin-1 line sends E4 for "ä" and "?" for "€", the ASCII line sends
  // "?" for "ä", and WriteLn ends each line with CRLF.
  EXPECT_EQ(received, "\xE4?\r\n?\r\n");
}

// The peer sends "partial" with no line end and then stays silent, so every read that needs more
// data must end by time-out.
TEST(ConnectionTest, ReadTimeoutsAreFlaggedOrRaised) {
  TTestServer server([](TPeer& peer) {
    peer.Send("partial");
    peer.ReadAll();
  });
  auto connection = ConnectTo(server.Port());
  connection->SetReadTimeout(100);
  auto start = std::chrono::steady_clock::now();
  // On time-out ReadLn returns an empty string and sets ReadLnTimedOut instead of throwing, and it
  // does not hand out the unterminated bytes.
  EXPECT_EQ(connection->ReadLn(), "");
  EXPECT_TRUE(connection->ReadLnTimedOut());
  // The lower bound shows the read really waited for the time-out rather than returning at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
  // The unterminated rest stays buffered; a byte read that needs more times out.
  EXPECT_EQ(connection->ReadString(7), "partial");
  // Unlike ReadLn, a byte read that cannot be satisfied throws EReadTimeout.
  try {
    connection->ReadString(1);
    FAIL() << "no time-out";
  } catch (const EReadTimeout& e) {
    EXPECT_STREQ(e.what(), "Zeitüberschreitung beim Lesen.");
  }
  // WaitForData reports false when nothing arrives within its own wait of 50 ms.
  EXPECT_FALSE(connection->WaitForData(50));
  connection->Close();
}

TEST(ConnectionTest, PeerCloseDeliversBufferedBytesThenFails) {
  TTestServer server([](TPeer& peer) {
    peer.Send("last line\nrest");
    // The peer sends one full line and the unterminated "rest", then closes.
    peer.CloseAbruptly();
  });
  auto connection = ConnectTo(server.Port());
  std::vector<std::pair<TConnectionStatus, std::string>> statuses;
  connection->OnStatus = [&](TObject*, TConnectionStatus s, const std::string& t) { statuses.emplace_back(s, t); };
  EXPECT_EQ(connection->ReadLn(), "last line");
  // Connected stays true as long as received bytes are still buffered, even after the peer has
  // closed.
  EXPECT_TRUE(connection->Connected());  // "rest" still buffered
  // With no line end in the buffer and the peer gone, ReadLn throws EConnectionClosed rather than
  // returning the partial "rest".
  try {
    connection->ReadLn();
    FAIL() << "read after close";
  } catch (const EConnectionClosed& e) {
    EXPECT_STREQ(e.what(), "Die Verbindung wurde erfolgreich geschlossen.");
  }
  // The peer's close counts as graceful, and the buffered bytes remain readable by count.
  EXPECT_TRUE(connection->ClosedGracefully());
  EXPECT_EQ(connection->ReadString(4), "rest");
  // Once the buffer is drained the connection reports itself disconnected, and exactly one
  // csDisconnected status was raised for the whole sequence.
  EXPECT_FALSE(connection->Connected());
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].first, csDisconnected);
  EXPECT_EQ(statuses[0].second, "Verbindung getrennt.");
  // With nothing left buffered, every further read fails.
  EXPECT_THROW(connection->ReadString(1), EConnectionClosed);
}

// ReceiveSome hands out buffered bytes first, then receives straight into
// the caller's buffer (the protocol log still sees those bytes), and reports
// the peer's close as 0.
TEST(ConnectionTest, ReceiveSomeTakesBufferedBytesThenReadsDirectly) {
  // The pauses make "abc" and "defgh" arrive as separate receives, so the test can tell buffered
  // bytes from bytes received directly.
  TTestServer server([](TPeer& peer) {
    peer.Send("line\nabc");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.Send("defgh");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.Close();
  });
  // Records every byte the connection reports to its intercept, including bytes received straight
  // into the caller's buffer.
  struct TSeen : TConnectionIntercept {
    std::string Bytes;
    void Received(TConnection&, const char* data, size_t size) override { Bytes.append(data, size); }
  } seen;
  auto connection = ConnectTo(server.Port());
  connection->SetIntercept(&seen);
  EXPECT_EQ(connection->ReadLn(), "line");
  char buffer[64];
  // ReadLn left "abc" buffered; asking for 2 takes only "ab" from the buffer.
  ASSERT_EQ(connection->ReceiveSome(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ab");
  // Asking for 64 returns only the one buffered "c" without also receiving, leaving the buffer
  // empty.
  ASSERT_EQ(connection->ReceiveSome(buffer, sizeof buffer), 1u);
  EXPECT_EQ(buffer[0], 'c');
  EXPECT_EQ(connection->InputBufferSize(), 0u);
  // With the buffer empty, the next call receives directly and returns the 5 bytes of the second
  // send.
  ASSERT_EQ(connection->ReceiveSome(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "defgh");
  // The peer's close reads as 0 and marks a graceful close; a second call still returns 0 instead
  // of throwing.
  EXPECT_EQ(connection->ReceiveSome(buffer, sizeof buffer), 0u);
  EXPECT_TRUE(connection->ClosedGracefully());
  EXPECT_EQ(connection->ReceiveSome(buffer, sizeof buffer), 0u);
  // The intercept saw every byte exactly once, whether it passed through the buffer or not.
  EXPECT_EQ(seen.Bytes, "line\nabcdefgh");
}

TEST(ConnectionTest, OpenReportsStatusAndRefusesASecondOpen) {
  TTestServer server([](TPeer& peer) { peer.ReadAll(); });
  // Both the literal and a host name reach the same loopback server; only the name adds a
  // resolving status before the connecting status.
  for (const std::string host : {"127.0.0.1", "LocalHost"}) {
    std::vector<std::string> texts;
    TConnection connection;
    connection.SetHost(host);
    connection.SetPort(server.Port());
    connection.OnStatus = [&](TObject* sender, TConnectionStatus, const std::string& t) {
      EXPECT_EQ(sender, &connection);
      texts.push_back(t);
    };
    connection.Open();
    std::vector<std::string> expected;
    if (host != "127.0.0.1") expected.push_back("Host-Name LocalHost wird aufgelöst.");
    expected.push_back("Verbinden mit 127.0.0.1.");
    EXPECT_EQ(texts, expected);
    // PeerPort reports the remote port, which here is the test server's port.
    EXPECT_EQ(connection.PeerPort(), server.Port());
    // Opening an already open connection throws EAlreadyConnected and leaves the open connection
    // usable, since Close below still reports the disconnect.
    try {
      connection.Open();
      FAIL() << "second open";
    } catch (const EAlreadyConnected& e) {
      EXPECT_STREQ(e.what(), "Verbindung besteht bereits.");
    }
    connection.Close();
    // Close raises one more status with the disconnect text and leaves the connection not
    // Connected.
    EXPECT_EQ(texts.back(), "Verbindung getrennt.");
    EXPECT_FALSE(connection.Connected());
  }
}

TEST(ConnectionTest, FailuresBeforeAndWithoutConnection) {
  TConnection idle;
  // A connection that was never opened fails a read with ENotConnected.
  try {
    idle.ReadLn();
    FAIL() << "read without connection";
  } catch (const ENotConnected& e) {
    EXPECT_STREQ(e.what(), "Nicht verbunden");
  }

  // A port nobody listens on: bind one, close it, connect there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The address is zeroed, so the port is 0 and the system picks a free one; getsockname reads it
  // back, and closing the socket leaves that port with no listener, so the connect is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  TConnection refused;
  refused.SetHost("127.0.0.1");
  refused.SetPort(ntohs(address.sin_port));
  try {
    refused.Open();
    FAIL() << "connect to a closed port";
  } catch (const ESocketError& e) {
    // The error code is the errno value, and the message is "Socket-Fehler # ", the code, the
    // condition text and CRLF, with no space between code and text.
    EXPECT_EQ(e.ErrorCode(), ECONNREFUSED);
    EXPECT_EQ(std::string(e.what()), "Socket-Fehler # " + std::to_string(ECONNREFUSED) + "Verbindung abgelehnt.\r\n");
  }
  // A failed Open leaves the connection not Opened.
  EXPECT_FALSE(refused.Opened());

  TConnection unknown;
  // Names under ".invalid" never resolve, so the resolver fails; the code 11001 is the one
  // MakeResolverError gives for EAI_NONAME below.
  unknown.SetHost("no-such-host.invalid");
  unknown.SetPort(21);
  try {
    unknown.Open();
    FAIL() << "resolved an invalid name";
  } catch (const ESocketError& e) {
    EXPECT_STREQ(e.what(), "Socket-Fehler # 11001Host nicht gefunden.\r\n");
  }
}

TEST(ConnectionTest, ConnectTimeout) {
  // A listener that never accepts, with its backlog filled: further SYNs
  // are dropped and the connect hangs.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<std::unique_ptr<TConnection>> fillers;
  bool timedOut = false;
  // Up to 8 connects: early ones may still complete into the listener's queue and are kept open in
  // fillers so they keep occupying it; the loop stops at the first time-out.
  for (int i = 0; i < 8 && !timedOut; ++i) {
    auto connection = std::make_unique<TConnection>();
    connection->SetHost("127.0.0.1");
    connection->SetPort(ntohs(address.sin_port));
    // Each attempt gives up after 200 ms.
    connection->SetConnectTimeout(200);
    try {
      connection->Open();
      fillers.push_back(std::move(connection));
    } catch (const EConnectTimeout& e) {
      EXPECT_STREQ(e.what(), "Zeitüberschreitung der Verbindung.");
      // A connect time-out leaves the connection not Opened.
      EXPECT_FALSE(connection->Opened());
      timedOut = true;
    }
  }
  EXPECT_TRUE(timedOut);
  ::close(fd);
}

// Codes with no condition text, ENOENT here, still get the prefix, the code and the trailing CRLF.
TEST(SocketErrorTest, MessagesUseTheErrnoAndTheConditionText) {
  struct {
    int Code;
    const char* Text;
  } const cases[] = {
      {ECONNRESET, "Die Verbindung wurde von Peer zurückgesetzt."},
      {ETIMEDOUT, "Zeitüberschreitung bei Verbindung."},
      {ENOTSOCK, "Socket-Operation für Nicht-Socket."},
      {EPIPE, "Nach Schließen des Socket kann weder gesendet noch empfangen werden."},
      {EHOSTUNREACH, "Keine Route zum Host."},
      {ENOENT, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SocketErrorMessage(c.Code), "Socket-Fehler # " + std::to_string(c.Code) + c.Text + "\r\n");
}

// Resolver codes are turned into socket error codes: EAI_NONAME and EAI_AGAIN both become 11001,
// EAI_SYSTEM takes the saved errno, and EAI_FAMILY becomes EAFNOSUPPORT.
TEST(SocketErrorTest, ResolverFailuresReadLikeSocketErrors) {
  struct {
    int GaiCode;
    int SavedErrno;
    int Code;
    const char* Text;
  } const cases[] = {
      {EAI_NONAME, 0, 11001, "Host nicht gefunden."},
      {EAI_AGAIN, 0, 11001, "Host nicht gefunden."},
      {EAI_SYSTEM, ENETUNREACH, ENETUNREACH, "Netzwerk ist nicht erreichbar."},
      {EAI_FAMILY, 0, EAFNOSUPPORT, "Die Adressfamilie wird von der Protokollfamilie nicht unterstützt."},
  };
  for (const auto& c : cases) {
    ESocketError error = MakeResolverError(c.GaiCode, c.SavedErrno);
    // The streamed resolver code names the failing case in the test output.
    EXPECT_EQ(error.ErrorCode(), c.Code) << c.GaiCode;
    EXPECT_EQ(std::string(error.what()), "Socket-Fehler # " + std::to_string(c.Code) + c.Text + "\r\n");
  }
}

// Checks which work notifications fire around stream writes and reads, and that bytes cross
// receive boundaries intact.
TEST(ConnectionTest, StreamsReportNestedWork) {
  const std::string payload(100000, 'x');
  std::string uploaded;
  TTestServer server([&](TPeer& peer) {
    // The peer first takes the whole upload, then sends 70000 and 30000 bytes, so the 60000-byte
    // read ends inside the first piece and the 40000-byte read takes 10000 buffered bytes plus the
    // second piece.
    uploaded = peer.ReadExactly(payload.size());
    peer.Send(payload.substr(0, 70000));
    peer.Send(payload.substr(70000));
    peer.ReadAll();
  });
  auto connection = ConnectTo(server.Port());
  std::vector<std::string> events;
  connection->OnWorkBegin = [&](TObject*, TWorkMode m, int64_t max) {
    events.push_back((m == wmRead ? "begin r " : "begin w ") + std::to_string(max));
  };
  int64_t lastRead = 0, lastWrite = 0;
  connection->OnWork = [&](TObject*, TWorkMode m, int64_t count) { (m == wmRead ? lastRead : lastWrite) = count; };
  connection->OnWorkEnd = [&](TObject*, TWorkMode m) { events.push_back(m == wmRead ? "end r" : "end w"); };

  TMemoryStream source(payload);
  source.Seek(500);
  // Inside this outer work, WriteStream's own begin and end do not show up: the only write events
  // are "begin w 1" and "end w", yet OnWork still reports all 100000 bytes.
  connection->BeginWork(wmWrite, 1);  // outer work: the stream's own begin is nested
  connection->WriteStream(source);    // from the start despite the position
  connection->EndWork(wmWrite);
  EXPECT_EQ(lastWrite, 100000);

  TMemoryStream target;
  // A counted ReadStream begins and ends its own work with the count as the maximum.
  connection->ReadStream(target, 60000);
  EXPECT_EQ(target.Size(), 60000);
  EXPECT_EQ(lastRead, 60000);
  TMemoryStream rest;
  connection->ReadStream(rest, 40000);
  EXPECT_EQ(rest.DataString(), payload.substr(60000));
  EXPECT_EQ(uploaded, payload);
  EXPECT_EQ(events, (std::vector<std::string>{"begin w 1", "end w", "begin r 60000", "end r", "begin r 40000",
                                              "end r"}));
  // Outside begun work nothing is reported.
  lastWrite = -1;
  connection->WriteLn("x");
  EXPECT_EQ(lastWrite, -1);
  connection->Close();
}

// A ReadStream with no count reads until the peer closes or the connection is closed.
TEST(ConnectionTest, ReadStreamUntilCloseAndAbortFromWork) {
  const std::string payload(200000, 'd');
  TTestServer server([&](TPeer& peer) {
    peer.Send(payload);
    // The first peer closes after sending, which ends the first read; the second keeps the
    // connection open, so only the close from OnWork can end that read.
    if (peer.Index() == 0) peer.CloseAbruptly();
    else peer.ReadAll();
  });
  {
    auto connection = ConnectTo(server.Port());
    TMemoryStream target;
    connection->ReadStream(target);
    EXPECT_EQ(target.DataString(), payload);
  }
  {
    // An abort closes the connection from a work notification; the read
    // ends without an error and keeps what arrived.
    auto connection = ConnectTo(server.Port());
    connection->BeginWork(wmRead);
    connection->OnWork = [&](TObject*, TWorkMode, int64_t count) {
      // Closing inside the notification ends the read at once; the count can jump past 50000 in
      // one step, so the test only bounds the result between 50000 and the full payload.
      if (count >= 50000) connection->Close();
    };
    TMemoryStream target;
    connection->ReadStream(target);
    connection->EndWork(wmRead);
    EXPECT_GE(target.Size(), 50000);
    EXPECT_LT(target.Size(), static_cast<int64_t>(payload.size()));
    // After Close the socket handle is gone, so a write fails with ENOTSOCK rather than with a
    // closed-connection error.
    try {
      connection->Write("more");
      FAIL() << "write after close";
    } catch (const ESocketError& e) {
      EXPECT_EQ(e.ErrorCode(), ENOTSOCK);
    }
  }
}

// A stream whose announced size is larger than what it delivers.
class TShortStream : public TStream {
public:
  // Wraps a memory stream but announces 10 bytes more than it holds, so a writer that sends Size()
  // bytes runs dry.
  explicit TShortStream(std::string data) : FData(std::move(data)) {}
  size_t Read(void* buffer, size_t count) override { return FData.Read(buffer, count); }
  void Write(const void* buffer, size_t count) override { FData.Write(buffer, count); }
  int64_t Size() const override { return FData.Size() + 10; }
  int64_t Position() const override { return FData.Position(); }
  void Seek(int64_t position) override { FData.Seek(position); }
  void SetSize(int64_t size) override { FData.SetSize(size); }

private:
  TMemoryStream FData;
};

// Covers the write buffer (cancel discards, close sends) and a stream that delivers less than its
// announced size.
TEST(ConnectionTest, WriteBufferAndShortStream) {
  std::string received;
  {
  TTestServer server([&](TPeer& peer) { received = peer.ReadAll(); });
  auto connection = ConnectTo(server.Port());
  // Text written while the buffer is open is held back; cancelling discards it, so "dropped" never
  // reaches the peer.
  connection->OpenWriteBuffer();
  connection->WriteLn("dropped");
  connection->CancelWriteBuffer();
  connection->OpenWriteBuffer();
  connection->WriteLn("GET / HTTP/1.1");
  // WriteLn with no text sends just CRLF, which ends the request head.
  connection->WriteLn();
  EXPECT_TRUE(connection->WriteBufferOpen());
  // Closing the write buffer sends everything it holds in one go.
  connection->CloseWriteBuffer();
  TShortStream shortStream("abc");
  try {
    // WriteStream throws ENoDataToRead when the stream ends before its announced size; the 3 bytes
    // it did deliver were already sent, as the received text shows.
    connection->WriteStream(shortStream);
    FAIL() << "short stream accepted";
  } catch (const ENoDataToRead& e) {
    EXPECT_STREQ(e.what(), "Keine Daten für den Lesezugriff.");
  }
  connection->Close();
  }
  EXPECT_EQ(received, "GET / HTTP/1.1\r\n\r\nabc");
}

// Interrupt from another thread ends a ReadLn that is blocked waiting for data with
// EConnectionClosed.
TEST(ConnectionTest, InterruptFromAnotherThreadEndsABlockedRead) {
  TTestServer server([](TPeer& peer) { peer.ReadAll(); });
  auto connection = ConnectTo(server.Port());
  std::thread canceller([&] {
    // The pause gives the read time to block before the interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection->Interrupt();
  });
  EXPECT_THROW(connection->ReadLn(), EConnectionClosed);
  canceller.join();
  connection->Close();
}

TEST(ConnectionTest, IPv6Loopback) {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  // Hosts without IPv6 sockets or an IPv6 loopback skip the test rather than fail it.
  if (fd < 0) GTEST_SKIP() << "no IPv6";
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    GTEST_SKIP() << "no IPv6 loopback";
  }
  ::listen(fd, 1);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // A bare literal, a bracketed literal and a host name all connect with IPv6 selected, and each
  // reports the peer as "::1".
  for (const std::string host : {"::1", "[::1]", "localhost"}) {
    TConnection connection;
    connection.SetIPVersion(ipV6);
    connection.SetHost(host);
    connection.SetPort(ntohs(address.sin6_port));
    connection.Open();
    // Each connection is accepted and closed before the next one, so the listen queue of 1 never
    // needs to hold more.
    int peer = ::accept(fd, nullptr, nullptr);
    EXPECT_EQ(connection.PeerAddress(), "::1") << host;
    ::close(peer);
    connection.Close();
  }
  ::close(fd);
}

}  // namespace
}  // namespace kavro
