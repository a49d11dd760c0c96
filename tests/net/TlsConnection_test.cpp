// TLS connection against in-process OpenSSL servers: handshake and status
// lines, explicit TLS on an open connection, server name through a tunnel,
// session resumption of data connections, certificate verification, time-out
// inside a record, the ways a TLS connection ends.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "net/testkit/TestPki.h"
#include "net/testkit/TestServer.h"
#include "net/HttpTunnel.h"
#include "net/TlsConnection.h"
#include "settings/TrustedCertificates.h"

namespace kavro {
namespace {

using test::TPeer;
using test::TServerCert;
using test::TServerOptions;
using test::TTestPki;
using test::TTestServer;

// Frees a server context with the library's own function, so each test's context lives exactly as
// long as its unique pointer.
struct TContextDeleter {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using TContextPtr = std::unique_ptr<SSL_CTX, TContextDeleter>;

// Each call builds a new context from the shared test PKI. The options choose the certificate, the
// highest protocol version and the ticket mode.
TContextPtr ServerContext(const TServerOptions& options = {}) {
  return TContextPtr(TTestPki::Instance().NewServerContext(options));
}

// The default host is the loopback address, which the trusted server certificate lists among its
// subject alternative names.
std::unique_ptr<TTlsConnection> NewClient(int port, const std::string& host = "127.0.0.1") {
  auto client = std::make_unique<TTlsConnection>();
  client->SetHost(host);
  client->SetPort(port);
  return client;
}

TEST(TlsConnectionTest, HandshakeReportsStatusAndCipher) {
  auto context = ServerContext();
  std::string received;
  bool closeNotify = false;
  {
    TTestServer server([&](TPeer& peer) {
      // If the server's handshake fails it returns at once, leaving `received` empty so the
      // expectations after the block fail.
      if (!peer.StartTls(context.get())) return;
      peer.Send("220 secure\r\n");
      received = peer.ReadLine();
      peer.ReadAll();
      // Read after ReadAll returns, which happens once the client has closed. It shows whether the
      // client's Close sent a close_notify alert before the socket went away.
      closeNotify = peer.GotCloseNotify();
    });
    auto client = NewClient(server.Port());
    std::vector<std::string> info;
    client->OnStatusInfo = [&](const std::string& line) { info.push_back(line); };
    client->Open();
    EXPECT_TRUE(client->TlsActive());
    // Without pass-through set before Open, the connection is TLS from its first byte.
    EXPECT_FALSE(client->PassThrough());
    // The server options set no maximum version, so negotiation reaches TLS 1.3.
    EXPECT_EQ(client->ProtocolVersion(), "TLSv1.3");
    const std::string cipherName = client->CipherName();
    EXPECT_EQ(client->ReadLn(), "220 secure");
    client->WriteLn("USER test");
    client->Close();
    ASSERT_GE(info.size(), 3u);
    // The first status line is reported before the handshake has started.
    EXPECT_EQ(info.front(), "SSL-Status: \"before SSL initialization\"");
    EXPECT_NE(std::find(info.begin(), info.end(), "SSL-Status: \"SSL negotiation finished successfully\""),
              info.end());
    // TLS 1.3 tickets after the handshake add status lines after the summary.
    auto summary = std::find_if(info.begin(), info.end(), [](const std::string& line) {
      return line.rfind("Cipher: ", 0) == 0;
    });
    ASSERT_NE(summary, info.end());
    const std::string& cipher = *summary;
    // The summary line has the form "Cipher: name = N; description = ...; bits = 256; version =
    // TLSv1.3; ". It must begin with the name CipherName reported.
    EXPECT_EQ(cipher.rfind("Cipher: name = " + cipherName + "; description = ", 0), 0u) << cipher;
    EXPECT_NE(cipher.find("; bits = 256; version = TLSv1.3; "), std::string::npos) << cipher;
  }
  // The server's ReadLine keeps the carriage return, as the trailing "\r" shows. So WriteLn ended
  // the line with CR LF.
  EXPECT_EQ(received, "USER test\r");
  EXPECT_TRUE(closeNotify);
}

TEST(TlsConnectionTest, SwitchesToTlsOnAnOpenConnection) {
  auto context = ServerContext();
  TTestServer server([&](TPeer& peer) {
    peer.Send("220 plain\r\n");
    if (peer.ReadLine() != "AUTH TLS\r") return;
    peer.Send("234 go ahead\r\n");
    if (!peer.StartTls(context.get())) return;
    peer.Send("331 inside\r\n");
    peer.ReadAll();
  });
  auto client = NewClient(server.Port());
  // Pass-through set before Open keeps the socket plain, so the greeting and the AUTH exchange
  // travel unencrypted.
  client->SetPassThrough(true);
  client->Open();
  EXPECT_FALSE(client->TlsActive());
  EXPECT_EQ(client->ReadLn(), "220 plain");
  client->WriteLn("AUTH TLS");
  EXPECT_EQ(client->ReadLn(), "234 go ahead");
  // Cleared only after the 234 line has been read. Otherwise those plain bytes would still sit in
  // the socket when the TLS layer starts reading the server's handshake.
  client->SetPassThrough(false);
  EXPECT_TRUE(client->TlsActive());
  EXPECT_EQ(client->ReadLn(), "331 inside");
  client->Close();
}

// One test server plays both roles: it answers the CONNECT request, then starts TLS on the same
// socket.
TEST(TlsConnectionTest, TunnelPresentsTheTargetNameNotTheProxy) {
  auto context = ServerContext();
  std::string connectLine, serverName;
  TTestServer proxyAndServer([&](TPeer& peer) {
    connectLine = peer.ReadLine();
    peer.ReadHead();
    peer.Send("HTTP/1.0 200 Connection established\r\n\r\n");
    if (!peer.StartTls(context.get())) return;
    const char* name = SSL_get_servername(peer.Ssl(), TLSEXT_NAMETYPE_host_name);
    serverName = name ? name : "";
    peer.Send("hello\n");
    peer.ReadAll();
  });
  // Nothing listens on port 443 here. The client only names it in the CONNECT request, while the
  // socket goes to the proxy's port.
  auto client = NewClient(443, "localhost");
  client->Tunnel().SetEnabled(true);
  // The proxy host is written in mixed case. The expectations below show that both the CONNECT
  // target and the server name come from the target host "localhost".
  client->Tunnel().SetHost("LocalHost");
  client->Tunnel().SetPort(proxyAndServer.Port());
  client->Open();
  EXPECT_EQ(client->ReadLn(), "hello");
  client->Close();
  // The request names the target as host:port with HTTP/1.0. The trailing "\r" is left by the
  // server's ReadLine.
  EXPECT_EQ(connectLine, "CONNECT localhost:443 HTTP/1.0\r");
  EXPECT_EQ(serverName, "localhost");
}

// An FTP-like pair: one control connection that stays open, and data
// connections cloned from it that download or upload.
struct TResumeCase {
  // Becomes the suffix of each instantiated test name through the lambda at the end of
  // INSTANTIATE_TEST_SUITE_P.
  const char* Name;
  // Passed unchanged to ServerContext, so it selects the certificate, the version cap and the
  // ticket mode for this case.
  TServerOptions Server;
};

class TlsResumptionTest : public ::testing::TestWithParam<TResumeCase> {};

TEST_P(TlsResumptionTest, DataConnectionsResumeTheControlSession) {
  auto context = ServerContext(GetParam().Server);
  // The control connection's peer keeps running in ReadAll while the data connections' peers run,
  // so the shared vector is guarded.
  std::mutex lock;
  std::vector<bool> serverSawReuse;
  TTestServer server([&](TPeer& peer) {
    if (!peer.StartTls(context.get())) return;
    {
      std::lock_guard<std::mutex> guard(lock);
      serverSawReuse.push_back(SSL_session_reused(peer.Ssl()) == 1);
    }
    std::string command = peer.ReadLine();
    if (command == "CONTROL\r") {
      peer.Send("200 control\r\n");
      peer.ReadAll();
    } else if (command == "RETR\r") {
      // 50000 bytes exceed the 16384-byte TLS record limit, so the download spans several records.
      // Closing afterwards marks its end for ReadStream.
      peer.Send(std::string(50000, 'r'));
      peer.Close();
    } else {
      peer.ReadAll();
    }
  });
  auto control = NewClient(server.Port());
  control->Open();
  control->WriteLn("CONTROL");
  EXPECT_EQ(control->ReadLn(), "200 control");  // TLS 1.3 tickets arrive with it
  // The control connection makes the first handshake, so there is no session to resume.
  EXPECT_FALSE(control->SessionReused());
  // One download, then uploads, which never read on their own: more data
  // connections than the control connection got tickets.
  for (int i = 0; i < 6; ++i) {
    // Each data connection is cloned from the control connection. The reuse check shows it offers
    // that connection's session.
    auto data = control->Clone();
    data->SetHost("127.0.0.1");
    data->SetPort(server.Port());
    data->Open();
    EXPECT_FALSE(data->TlsActive());  // data connections start plain
    // Clearing pass-through runs the handshake, so SessionReused is only meaningful after this
    // call.
    data->SetPassThrough(false);
    // Uploads (i >= 1) never read, so they never take in tickets of their own. Each of the six
    // connections must still resume.
    EXPECT_TRUE(data->SessionReused()) << "data connection " << i;
    if (i == 0) {
      data->WriteLn("RETR");
      TMemoryStream target;
      data->ReadStream(target);
      // The full 50000 bytes arrive, and ReadStream ends at the server's close.
      EXPECT_EQ(target.Size(), 50000);
    } else {
      data->WriteLn("STOR");
      data->Write(std::string(20000, 's'));
    }
    data->Close();
  }
  control->Close();
}

// Four server setups: TLS 1.2 (TLS1_2_VERSION) or uncapped (0), each once with tickets and once
// with the ticket-free mode NewServerContext applies.
INSTANTIATE_TEST_SUITE_P(
    Versions, TlsResumptionTest,
    ::testing::Values(TResumeCase{"Tls12", {TServerCert::Trusted, TLS1_2_VERSION, false}},
                      TResumeCase{"Tls12SessionIds", {TServerCert::Trusted, TLS1_2_VERSION, true}},
                      TResumeCase{"Tls13", {TServerCert::Trusted, 0, false}},
                      TResumeCase{"Tls13SingleUseTickets", {TServerCert::Trusted, 0, true}}),
    [](const auto& info) { return info.param.Name; });

TEST(TlsConnectionTest, ParallelControlConnectionsKeepTheirOwnSessions) {
  // Two servers with separate session keys: a data connection that offered
  // the other control connection's session could not resume.
  auto contextA = ServerContext();
  auto contextB = ServerContext();
  auto script = [](SSL_CTX* context) {
    return [context](TPeer& peer) {
      if (!peer.StartTls(context)) return;
      peer.Send("200 hi\r\n");
      peer.ReadAll();
    };
  };
  TTestServer serverA(script(contextA.get()));
  TTestServer serverB(script(contextB.get()));
  auto controlA = NewClient(serverA.Port());
  auto controlB = NewClient(serverB.Port());
  controlA->Open();
  EXPECT_EQ(controlA->ReadLn(), "200 hi");
  controlB->Open();
  EXPECT_EQ(controlB->ReadLn(), "200 hi");
  for (auto* control : {controlA.get(), controlB.get()}) {
    auto data = control->Clone();
    data->SetHost("127.0.0.1");
    // Each data connection goes to its own control connection's server. With two different keys,
    // offering the other connection's session would fail to resume.
    data->SetPort(control->Port());
    data->Open();
    data->SetPassThrough(false);
    EXPECT_TRUE(data->SessionReused()) << control->Port();
    data->Close();
  }
  controlA->Close();
  controlB->Close();
}

TEST(TlsConnectionTest, UntrustedCertificateGoesToTheListener) {
  auto context = ServerContext({TServerCert::SelfSigned});
  TTestServer server([&](TPeer& peer) {
    if (!peer.StartTls(context.get())) return;
    peer.Send("200 hi\r\n");
    peer.ReadAll();
  });
  const std::string fingerprint = TTestPki::Fingerprint(TTestPki::Instance().Certificate(TServerCert::SelfSigned));
  // The expected refusal names host and port, gives the problem, then a CR LF and the SHA-256
  // fingerprint in the format of TTestPki::Fingerprint.
  const std::string refusal = "Das Zertifikat des Servers 127.0.0.1:" + std::to_string(server.Port()) +
                              " wurde abgelehnt: Das Zertifikat ist selbst signiert.\r\n"
                              "SHA-256-Fingerabdruck: " + fingerprint;

  // Without a listener: refused, and the connection is closed again.
  auto plain = NewClient(server.Port());
  // With no OnVerifyCertificate handler, an untrusted certificate is refused outright with
  // ECertificateRefused.
  try {
    plain->Open();
    FAIL() << "self-signed certificate accepted";
  } catch (const ECertificateRefused& e) {
    EXPECT_EQ(e.what(), refusal);
  }
  // A refused handshake leaves the connection closed, not half open.
  EXPECT_FALSE(plain->Opened());

  // The listener refuses: the same failure.
  auto refusing = NewClient(server.Port());
  TCertificateInfo seen;
  // The handler receives the certificate's details, and its return value decides the outcome. Here
  // cdRefuse gives the same exception as having no handler.
  refusing->OnVerifyCertificate = [&](TObject*, const TCertificateInfo& info) {
    seen = info;
    return cdRefuse;
  };
  EXPECT_THROW(refusing->Open(), ECertificateRefused);
  EXPECT_EQ(seen.Fingerprint, fingerprint);
  EXPECT_EQ(seen.Host, "127.0.0.1");
  EXPECT_EQ(seen.Port, server.Port());
  EXPECT_EQ(seen.Subject, "CN=localhost,O=Kavro Test");
  EXPECT_EQ(seen.Issuer, seen.Subject);
  // NewCertificate makes the certificate valid from one hour back to 30 days ahead. These two
  // bounds bracket that window, with Now() plus 29 as the upper check.
  EXPECT_LT(seen.ValidFrom, Now());
  EXPECT_GT(seen.ValidTo, Now() + 29);
  EXPECT_EQ(seen.Problem, "Das Zertifikat ist selbst signiert.");

  // Accepted once: this connection and its data connections, asked once.
  auto accepting = NewClient(server.Port());
  int asked = 0;
  // Counts the questions asked, to show a single cdAcceptOnce covers the clone as well.
  accepting->OnVerifyCertificate = [&](TObject*, const TCertificateInfo&) {
    ++asked;
    return cdAcceptOnce;
  };
  accepting->Open();
  EXPECT_EQ(accepting->ReadLn(), "200 hi");
  auto data = accepting->Clone();
  data->SetHost("127.0.0.1");
  data->SetPort(server.Port());
  data->Open();
  data->SetPassThrough(false);
  EXPECT_EQ(data->ReadLn(), "200 hi");
  // Only one question in total: the data connection cloned from the accepted connection was not
  // asked again.
  EXPECT_EQ(asked, 1);
  data->Close();
  accepting->Close();
}

TEST(TlsConnectionTest, TrustedFingerprintsPassAndAcceptAlwaysAddsOne) {
  auto context = ServerContext({TServerCert::SelfSigned});
  TTestServer server([&](TPeer& peer) {
    if (peer.StartTls(context.get())) peer.ReadAll();
  });
  const std::string fingerprint = TTestPki::Fingerprint(TTestPki::Instance().Certificate(TServerCert::SelfSigned));
  const uint16_t port = static_cast<uint16_t>(server.Port());

  // Trusted for another port only: refused without a listener.
  TTrustedCertificates trusted;
  // The entry is for the next port, and the refusal below shows that host, port and fingerprint
  // must all match.
  trusted.Add("127.0.0.1", port + 1, fingerprint);
  auto elsewhere = NewClient(server.Port());
  elsewhere->SetTrustedCertificates(&trusted);
  EXPECT_THROW(elsewhere->Open(), ECertificateRefused);

  // "Accept always" remembers host, port and fingerprint ...
  auto asking = NewClient(server.Port());
  asking->SetTrustedCertificates(&trusted);
  asking->OnVerifyCertificate = [](TObject*, const TCertificateInfo&) { return cdAcceptAlways; };
  asking->Open();
  asking->Close();
  // cdAcceptAlways stored the certificate in the shared trust store under the exact host and port
  // used.
  EXPECT_TRUE(trusted.Contains("127.0.0.1", port, fingerprint));

  // ... so that the next connection passes without anyone to ask.
  auto silent = NewClient(server.Port());
  silent->SetTrustedCertificates(&trusted);
  // No handler is set, so this can only pass through the entry stored above.
  EXPECT_NO_THROW(silent->Open());

  // A data connection reaches the same server on another port; the entry
  // for the control connection's port covers it.
  TTestServer dataPort([&](TPeer& peer) {
    if (peer.StartTls(context.get())) peer.ReadAll();
  });
  auto data = silent->Clone();
  data->SetHost("127.0.0.1");
  data->SetPort(dataPort.Port());
  data->Open();
  // The certificate check happens in the handshake that clearing pass-through starts, so the
  // no-throw check wraps this call rather than Open.
  EXPECT_NO_THROW(data->SetPassThrough(false));
  data->Close();
  silent->Close();
}

TEST(TlsConnectionTest, CertificateForAnotherHostIsRefused) {
  auto context = ServerContext();
  TTestServer server([&](TPeer& peer) {
    if (peer.StartTls(context.get())) peer.ReadAll();
  });
  struct {
    std::string Uri;
    bool Accepted;
  } const cases[] = {{"", true}, {"https://localhost/dav/", true}, {"https://user@wrong.example:443/", false}};
  for (const auto& c : cases) {
    auto client = NewClient(server.Port());
    client->SetURIToCheck(c.Uri);
    std::string problem;
    client->OnVerifyCertificate = [&](TObject*, const TCertificateInfo& info) {
      problem = info.Problem;
      return cdRefuse;
    };
    // The handler always refuses, so an accepted case passes only if verification found no problem
    // to report.
    if (c.Accepted) {
      EXPECT_NO_THROW(client->Open()) << c.Uri;
      client->Close();
    } else {
      EXPECT_THROW(client->Open(), ECertificateRefused) << c.Uri;
      EXPECT_EQ(problem, "Das Zertifikat gilt nicht für den Host wrong.example.");
    }
  }
}

// A connection that is TLS from its first byte reads ahead: one socket read
// takes both records, and the second must be delivered from the library's
// buffer, not waited for on a socket that shows nothing more.
TEST(TlsConnectionTest, RecordsReadAheadAreDeliveredWithoutWaiting) {
  auto context = ServerContext();
  std::atomic<bool> done{false};
  TTestServer server([&](TPeer& peer) {
    if (!peer.StartTls(context.get())) return;
    peer.Send("one\n");
    peer.Send("two\n");
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  auto client = NewClient(server.Port());
  client->SetReadTimeout(3000);
  client->Open();
  // Waits so that both records are already received before the first read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // both records have arrived
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->ReadLn(), "one");
  EXPECT_EQ(client->ReadLn(), "two");
  EXPECT_FALSE(client->ReadLnTimedOut());
  // A one-second bound against a 3000 ms read time-out: waiting on the socket for "two" would use
  // up the full three seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  done = true;
  client->Close();
}

TEST(TlsConnectionTest, StallInsideARecordTimesOut) {
  auto context = ServerContext();
  std::atomic<bool> done{false};
  TTestServer server([&](TPeer& peer) {
    if (!peer.StartTls(context.get())) return;
    // The header of an application-data record announcing 64 bytes, and
    // only ten of them.
    const char partial[] = "\x17\x03\x03\x00\x40" "0123456789";
    ::send(peer.Fd(), partial, sizeof partial - 1, MSG_NOSIGNAL);
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  auto client = NewClient(server.Port());
  // The 300 ms time-out must fire while part of a record is buffered. The five-second bound shows
  // the wait does not hang on the missing bytes.
  client->SetReadTimeout(300);
  client->Open();
  auto start = std::chrono::steady_clock::now();
  try {
    client->ReadLn();
    FAIL() << "no time-out";
  } catch (const EReadTimeout& e) {
    EXPECT_STREQ(e.what(), "Zeitüberschreitung beim Lesen.");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  done = true;
  client->Close();
}

TEST(TlsConnectionTest, PeerCloseWithAndWithoutCloseNotify) {
  auto context = ServerContext();
  TTestServer server([&](TPeer& peer) {
    if (!peer.StartTls(context.get())) return;
    peer.Send("bye\n");
    // Index counts accepted connections. The loop's first client sees a regular Close, the second
    // an abrupt one, and the order of the cases follows that.
    if (peer.Index() == 0) peer.Close();
    else peer.CloseAbruptly();
  });
  struct {
    const char* Message;
  } const cases[] = {{"Die Verbindung wurde erfolgreich geschlossen."},
                     {"EOF festgestellt, das gegen das Protokoll verstößt"}};
  for (const auto& c : cases) {
    auto client = NewClient(server.Port());
    client->Open();
    EXPECT_EQ(client->ReadLn(), "bye");
    try {
      client->ReadLn();
      FAIL() << "read after the end";
    } catch (const EConnectionError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    // Either ending marks the connection as no longer connected, and calling Close afterwards is
    // still expected to work.
    EXPECT_FALSE(client->Connected());
    client->Close();
  }
}

TEST(TlsConnectionTest, HandshakeFailureNamesTheLibraryReason) {
  TTestServer server([](TPeer& peer) {
    // Takes the first five bytes the client sends (one record header) and answers in plain text,
    // which the client's TLS layer cannot parse.
    peer.ReadExactly(5);
    peer.Send("220 this is no TLS server\r\n");
    peer.ReadAll();
  });
  auto client = NewClient(server.Port());
  try {
    client->Open();
    FAIL() << "handshake with a plain server";
  } catch (const ETlsConnectError& e) {
    // The message starts with a fixed line, then CR LF, then the library's error string, which
    // begins with "error:".
    EXPECT_EQ(std::string(e.what()).rfind("Fehler beim Verbinden mit SSL.\r\nerror:", 0), 0u) << e.what();
  }
  EXPECT_FALSE(client->Opened());
}

}  // namespace
}  // namespace kavro
