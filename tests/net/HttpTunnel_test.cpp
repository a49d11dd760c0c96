// HTTP CONNECT tunnel against a scripted proxy: the request text, the 407
// retries on the same and on a fresh connection, refusals.

#include <gtest/gtest.h>

#include <mutex>

#include "net/testkit/TestServer.h"
#include "net/Connection.h"
#include "net/HttpTunnel.h"

namespace kavro {
namespace {

using test::TPeer;
using test::TTestServer;

// Requests the proxy received, one entry per CONNECT head.
struct TProxyLog {
  // The proxy handler runs on the server side while the test runs its own code, so additions go
  // through the lock.
  std::mutex Lock;
  std::vector<std::string> Heads;
  void Add(const std::string& head) {
    std::lock_guard<std::mutex> lock(Lock);
    Heads.push_back(head);
  }
};

// The target host and port go only into the CONNECT request; the TCP connection goes to the proxy
// on loopback, and empty credentials mean none are sent.
std::unique_ptr<TConnection> TunnelledConnection(int proxyPort, const std::string& user,
                                                 const std::string& password) {
  auto connection = std::make_unique<TConnection>();
  connection->SetHost("files.example");
  connection->SetPort(990);
  connection->Tunnel().SetEnabled(true);
  connection->Tunnel().SetHost("127.0.0.1");
  connection->Tunnel().SetPort(proxyPort);
  connection->Tunnel().SetUsername(user);
  connection->Tunnel().SetPassword(password);
  return connection;
}


TEST(HttpTunnelTest, EstablishedTunnelCarriesTheConversation) {
  TProxyLog log;
  TTestServer proxy([&](TPeer& peer) {
    log.Add(peer.ReadHead());
    // The proxy's answer and the server's greeting arrive in one send, so the tunnel must leave
    // "220 ready" in the connection's buffer.
    peer.Send("HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n220 ready\r\n");
    peer.ReadAll();
  });
  auto connection = TunnelledConnection(proxy.Port(), "", "");
  // A second connection through the same proxy, with an IPv6 literal as target, which the CONNECT
  // line must bracket.
  auto ipv6 = TunnelledConnection(proxy.Port(), "", "");
  ipv6->SetHost("2001:db8::7");
  std::vector<std::string> tunnelStatus;
  connection->Tunnel().OnStatus = [&](TObject* sender, TConnectionStatus, const std::string& text) {
    EXPECT_STREQ(sender->ClassName(), "THttpTunnel");
    tunnelStatus.push_back(text);
  };
  connection->Open();
  EXPECT_EQ(connection->ReadLn(), "220 ready");
  connection->Close();
  ipv6->Open();
  ipv6->Close();
  ASSERT_EQ(log.Heads.size(), 2u);
  // The heads as ReadHead returns them: an HTTP/1.0 CONNECT with host:port and no headers when
  // there are no credentials.
  EXPECT_EQ(log.Heads[0], "CONNECT files.example:990 HTTP/1.0\n\n");
  EXPECT_EQ(log.Heads[1], "CONNECT [2001:db8::7]:990 HTTP/1.0\n\n");
  // Only the first connection has a status handler, so exactly one tunnel status is expected,
  // naming both the proxy and the target.
  EXPECT_EQ(tunnelStatus,
            std::vector<std::string>{"Tunnel über HTTP-Proxy 127.0.0.1:" + std::to_string(proxy.Port()) +
                                     " zu files.example:990 wird aufgebaut."});
}

// One proxy answer that the tunnel must accept, followed on the same connection by the greeting
// that has to survive it.
struct TAcceptedCase {
  const char* Name;
  std::string Answer;  // the proxy's answer; the server's greeting follows it
};

class HttpTunnelAcceptedTest : public ::testing::TestWithParam<TAcceptedCase> {};

// Each accepted answer must be consumed completely and exactly, so the first line read afterward
// is the greeting.
TEST_P(HttpTunnelAcceptedTest, BytesAfterTheAnswerBelongToTheTunnel) {
  TTestServer proxy([&](TPeer& peer) {
    peer.ReadHead();
    peer.Send(GetParam().Answer + "220 ready\r\n");
    peer.ReadAll();
  });
  auto connection = TunnelledConnection(proxy.Port(), "", "");
  connection->Open();
  EXPECT_EQ(connection->ReadLn(), "220 ready");
  connection->Close();
}

// An empty status line and a status line without a code both count as accepted; with the 201, the
// greeting is read intact, so its Content-Length was not consumed as a body.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpTunnelAcceptedTest,
    ::testing::Values(TAcceptedCase{"EmptyStatusLine", "\r\n"},
                      TAcceptedCase{"NoStatusCode", "HTTP/1.0 Connection established\r\nX: y\r\n\r\n"},
                      // RFC 9110 section 9.3.6: framing headers of a 2xx are ignored.
                      TAcceptedCase{"Other2xxWithContentLength", "HTTP/1.1 201 Tunnel\r\nContent-Length: 9\r\n\r\n"}),
    [](const auto& info) { return info.param.Name; });

// The header value is "Basic " plus the Base64 of "user:password" with the password converted to
// Latin-1 bytes.
TEST(HttpTunnelTest, ProxyAuthorizationIsBasicLatin1) {
  THttpTunnel tunnel;
  tunnel.SetUsername("proxy");
  tunnel.SetPassword("secr\xC3\xA4t");  // "ä" goes out as the single byte E4
  EXPECT_EQ(tunnel.ProxyAuthorization(), "Basic cHJveHk6c2VjcuR0");
}

// The proxy announces a 5-byte body with its 407, and the second CONNECT goes over the same
// accepted connection.
TEST(HttpTunnelTest, Answers407OnTheSameConnection) {
  TProxyLog log;
  TTestServer proxy([&](TPeer& peer) {
    log.Add(peer.ReadHead());
    peer.Send("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
              "Content-Length: 5\r\n\r\ndeny!");
    log.Add(peer.ReadHead());
    peer.Send("HTTP/1.1 200 OK\r\n\r\nhello\n");
    peer.ReadAll();
  });
  auto connection = TunnelledConnection(proxy.Port(), "proxy", "pw");
  connection->Open();
  EXPECT_EQ(connection->ReadLn(), "hello");
  connection->Close();
  // One accepted connection proves the retry reused it, which needs the "deny!" body to be read
  // past first.
  EXPECT_EQ(proxy.Accepted(), 1);
  ASSERT_EQ(log.Heads.size(), 2u);
  EXPECT_EQ(log.Heads[0], "CONNECT files.example:990 HTTP/1.0\n\n");
  // Only the retry carries Proxy-Authorization; the first attempt goes out without credentials.
  EXPECT_EQ(log.Heads[1], "CONNECT files.example:990 HTTP/1.0\nProxy-Authorization: Basic cHJveHk6cHc=\n\n");
  // After the tunnel is established, AuthorizationRequired is no longer set.
  EXPECT_FALSE(connection->Tunnel().AuthorizationRequired());
}

TEST(HttpTunnelTest, Answers407WithCloseOnAFreshConnection) {
  // Both the announced close and a proxy that just hangs up lead to a
  // second connection whose first request carries the credentials.
  for (bool announce : {true, false}) {
    TProxyLog log;
    TTestServer proxy([&](TPeer& peer) {
      log.Add(peer.ReadHead());
      // The first peer answers 407 and hangs up; the second answers 200, and the retry on it must
      // already carry the credentials.
      if (peer.Index() == 0) {
        peer.Send(std::string("HTTP/1.0 407 Proxy Authentication Required\r\n") +
                  (announce ? "Proxy-Connection: close\r\n" : "") + "\r\n");
        peer.CloseAbruptly();
        return;
      }
      peer.Send("HTTP/1.0 200 Connection established\r\n\r\nok\n");
      peer.ReadAll();
    });
    auto connection = TunnelledConnection(proxy.Port(), "proxy", "pw");
    connection->Open();
    EXPECT_EQ(connection->ReadLn(), "ok");
    connection->Close();
    EXPECT_EQ(proxy.Accepted(), 2) << announce;
    ASSERT_EQ(log.Heads.size(), 2u);
    EXPECT_EQ(log.Heads[1], "CONNECT files.example:990 HTTP/1.0\nProxy-Authorization: Basic cHJveHk6cHc=\n\n");
    EXPECT_FALSE(connection->Tunnel().AuthorizationRequired());
  }
}

// One refused tunnel: the proxy's answers, one per CONNECT it reads, and the expected error text
// and status code.
struct TRefusalCase {
  const char* Name;
  std::string User;
  std::vector<std::string> Answers;  // one per request on the connection
  std::string Message;               // expected error text
  int Code;
};

class HttpTunnelRefusalTest : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(HttpTunnelRefusalTest, FailsWithTheStatusLine) {
  const TRefusalCase& c = GetParam();
  TTestServer proxy([&](TPeer& peer) {
    for (const auto& answer : c.Answers) {
      peer.ReadHead();
      peer.Send(answer);
    }
    peer.CloseAbruptly();
  });
  // The password "wrong" is set only when a user is given, so the empty-user cases send no
  // credentials at all.
  auto connection = TunnelledConnection(proxy.Port(), c.User, c.User.empty() ? "" : "wrong");
  try {
    connection->Open();
    FAIL() << "tunnel accepted";
  } catch (const EHttpProxyError& e) {
    // The error text is the proxy's status line without its CRLF, and StatusCode holds its number.
    EXPECT_EQ(e.what(), c.Message);
    EXPECT_EQ(e.StatusCode(), c.Code);
  }
  // A refused tunnel leaves the connection neither Opened nor Connected.
  EXPECT_FALSE(connection->Opened());
  EXPECT_FALSE(connection->Connected());
}

// A 407 with no credentials fails at once; with credentials, a second 407 fails with the second
// status line; a 401, a 403 with a body and a 502 whose body falls short of its Content-Length all
// fail with their status line rather than a read error.
INSTANTIATE_TEST_SUITE_P(
    Refusals, HttpTunnelRefusalTest,
    ::testing::Values(
        TRefusalCase{"407WithoutCredentials", "", {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"},
                     "HTTP/1.0 407 Proxy Authentication Required", 407},
        TRefusalCase{"407Twice", "proxy",
                     {"HTTP/1.1 407 Auth\r\n\r\n", "HTTP/1.1 407 Auth again\r\n\r\n"}, "HTTP/1.1 407 Auth again", 407},
        // tinyproxy's answer to wrong proxy credentials.
        TRefusalCase{"401FromProxy", "proxy", {"HTTP/1.0 401 Unauthorized\r\n\r\n"}, "HTTP/1.0 401 Unauthorized", 401},
        TRefusalCase{"Forbidden", "", {"HTTP/1.0 403 Access violation\r\nContent-Length: 3\r\n\r\nno\n"},
                     "HTTP/1.0 403 Access violation", 403},
        TRefusalCase{"BodyShorterThanAnnounced", "", {"HTTP/1.0 502 Bad Gateway\r\nContent-Length: 500\r\n\r\nno"},
                     "HTTP/1.0 502 Bad Gateway", 502}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace kavro
