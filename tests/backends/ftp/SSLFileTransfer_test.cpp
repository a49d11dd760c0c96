// Secure transfer base: proxy and port mapping into the transport, status
// lines of handler, tunnel and TLS layer in the transfer's logger.

#include <gtest/gtest.h>

#include <algorithm>

#include "backends/ftp/SSLFileTransfer.h"
#include "net/testkit/TestPki.h"
#include "net/testkit/TestServer.h"
#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"

namespace kavro {
namespace {

using test::TPeer;
using test::TTestPki;
using test::TTestServer;

// A backend reduced to connecting its transport, to watch the base at work.
class TProbeTransfer : public TSSLFileTransfer {
public:
  KAVRO_CLASS_NAME(TProbeTransfer)
  ~TProbeTransfer() override { DisconnectOnDestroy(); }

  using TSSLFileTransfer::HTTPProxy;
  using TSSLFileTransfer::OpenSSL;

  // Only Connect and Disconnect do real work. They drive the base's TLS transport directly, take
  // the host from the settings and report the status changes that the logger turns into lines.
  TFileTransferClass ClassType() const override { return TFileTransferClass::Of<TProbeTransfer>(); }
  void Connect() override {
    // The host must be set before Open. The port already reached the transport through
    // SetSettings, as the first test checks.
    OpenSSL().SetHost(Settings()->Server());
    OpenSSL().Open();
    OpenSSL().DoStatus(csConnected);
  }
  void Disconnect() override {
    OpenSSL().DoStatus(csDisconnecting);
    OpenSSL().Close();
  }
  // Every file operation throws, so a test that reaches one fails loudly.
  void SetDir(const std::string&) override { Unsupported(); }
  void List() override { Unsupported(); }
  void ChangeDir(const std::string&) override { Unsupported(); }
  void MkDir(const std::string&) override { Unsupported(); }

protected:
  std::string GetServer() override { return Settings() ? Settings()->Server() : std::string(); }
  // The port is read back from the transport, not from the settings.
  uint16_t GetPort() override { return static_cast<uint16_t>(OpenSSL().Port()); }
  bool GetConnected() override { return OpenSSL().Connected(); }
  std::string GetDir() override { return "/"; }
  void DoInternalDeleteFile(const std::string&) override { Unsupported(); }
  void DoInternalGet(const std::string&, const std::string&, bool, bool) override { Unsupported(); }
  void DoInternalGet(const std::string&, TStream&, bool) override { Unsupported(); }
  using TFileTransfer::DoInternalGet;
  void DoInternalPut(const std::string&, const std::string&, bool, int64_t) override { Unsupported(); }
  void DoInternalPut(TStream&, const std::string&, bool, int64_t) override { Unsupported(); }
  using TFileTransfer::DoInternalPut;
  void DoInternalRemoveDir(const std::string&) override { Unsupported(); }

private:
  [[noreturn]] static void Unsupported() { throw Exception("not part of the probe"); }
};

// A system proxy query that reports nothing, so only the custom entries set in each test decide
// the tunnel.
TSystemProxyQuery NoSystemProxy() {
  return [] { return TSystemProxyInfo{}; };
}

// Each change to the proxy settings is followed by SetProxy, which refreshes the transport's
// tunnel from them.
TEST(SSLFileTransferTest, ProxyEntryControlsTheTunnel) {
  TProxySettings proxy(NoSystemProxy());
  TProbeTransfer transfer;
  // A fresh transfer without proxy settings has its tunnel off.
  EXPECT_FALSE(transfer.HTTPProxy().Enabled());

  proxy.SetProxyConfig(pcCustom);
  proxy.HttpProxy()->SetServer("proxy.local");
  proxy.HttpProxy()->SetPort(3128);
  proxy.HttpProxy()->SetUsername("pu");
  proxy.HttpProxy()->SetPassword("pp");
  transfer.SetProxy(&proxy);
  // The reference is kept and checked again after each later SetProxy call.
  const THttpTunnel& tunnel = transfer.HTTPProxy();
  EXPECT_TRUE(tunnel.Enabled());
  EXPECT_EQ(tunnel.Host(), "proxy.local");
  EXPECT_EQ(tunnel.Port(), 3128);
  EXPECT_EQ(tunnel.Username(), "pu");
  EXPECT_EQ(tunnel.Password(), "pp");

  // Credentials of a disabled entry are copied too; the tunnel stays off.
  proxy.HttpProxy()->SetServer("");
  transfer.SetProxy(&proxy);
  EXPECT_FALSE(tunnel.Enabled());
  EXPECT_EQ(tunnel.Username(), "pu");

  proxy.HttpProxy()->SetServer("proxy.local");
  transfer.SetProxy(&proxy);
  // With the entry complete again, switching the configuration to none is enough to turn the
  // tunnel off.
  proxy.SetProxyConfig(pcNone);
  transfer.SetProxy(&proxy);
  EXPECT_FALSE(tunnel.Enabled());

  // SetSettings passes the configured port, 2121, on to the transport.
  TFileTransferSettings settings;
  settings.SetPort(2121);
  transfer.SetSettings(&settings);
  EXPECT_EQ(transfer.OpenSSL().Port(), 2121);
}

// The peer acts as an HTTP proxy: it reads the CONNECT head, answers 200 and then speaks TLS with
// the test PKI's server certificate. The transfer therefore opens the tunnel first and TLS second.
TEST(SSLFileTransferTest, StatusLinesOfTunnelHandlerAndTls) {
  SSL_CTX* context = TTestPki::Instance().NewServerContext({});
  TTestServer server([&](TPeer& peer) {
    peer.ReadHead();
    peer.Send("HTTP/1.0 200 Connection established\r\n\r\n");
    if (peer.StartTls(context)) peer.ReadAll();
  });
  TProxySettings proxy(NoSystemProxy());
  proxy.SetProxyConfig(pcCustom);
  proxy.HttpProxy()->SetServer("127.0.0.1");
  proxy.HttpProxy()->SetPort(static_cast<uint16_t>(server.Port()));
  TFileTransferSettings settings;
  settings.SetServer("localhost");
  // Port 990 only goes into the CONNECT target; the TCP connection itself goes to the proxy's
  // port.
  settings.SetPort(990);

  // Without a logger the same connection runs and writes nothing.
  for (bool withLogger : {true, false}) {
    TStringListLogger logger;
    {
      TProbeTransfer transfer;
      transfer.SetSettings(&settings);
      transfer.SetProxy(&proxy);
      if (withLogger) transfer.SetLogger(&logger);
      transfer.Connect();
      EXPECT_TRUE(transfer.Connected());
    }  // disconnected on destruction
    if (!withLogger) continue;
    std::vector<std::string> lines = logger.Lines();
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    auto index = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    // The expected lines are the transport's German messages. The tunnel line names the proxy
    // address and the target host and port from the settings.
    const std::string tunnel = "[THttpTunnel] Tunnel über HTTP-Proxy 127.0.0.1:" + std::to_string(server.Port()) +
                               " zu localhost:990 wird aufgebaut.";
    ASSERT_TRUE(has("[TTlsConnection] Verbinden mit 127.0.0.1.")) << ::testing::PrintToString(lines);
    // The order is: the TLS layer announces a connection to the proxy address, then the tunnel
    // reports, then the first OpenSSL state line appears.
    EXPECT_EQ(lines.front(), "[TTlsConnection] Verbinden mit 127.0.0.1.");
    EXPECT_EQ(lines[1], tunnel);
    EXPECT_EQ(lines[2], "SSL-Status: \"before SSL initialization\"");
    // The cipher line's text depends on the negotiated suite, so only its prefix is matched, along
    // with its place before the connected line.
    auto cipher = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Cipher: name = ", 0) == 0; });
    ASSERT_NE(cipher, lines.end());
    EXPECT_LT(cipher - lines.begin(), index("[TTlsConnection] Verbunden."));
    EXPECT_LT(index("[TTlsConnection] Verbunden."), index("[TTlsConnection] Verbindung wird getrennt."));
    EXPECT_EQ(lines.back(), "[TTlsConnection] Verbindung getrennt.");
  }
  SSL_CTX_free(context);
}

// The default verification handler is static. It reaches objects created while it is set, and
// after it is reset to null a new object has no handler, so the self-signed certificate is
// refused.
TEST(SSLFileTransferTest, CertificateDefaultsReachNewObjects) {
  SSL_CTX* context = TTestPki::Instance().NewServerContext({test::TServerCert::SelfSigned});
  TTestServer server([&](TPeer& peer) {
    if (peer.StartTls(context)) peer.ReadAll();
  });
  TFileTransferSettings settings;
  settings.SetServer("127.0.0.1");
  settings.SetPort(static_cast<uint16_t>(server.Port()));

  int asked = 0;
  // The listener counts its calls and accepts the certificate for this connection only.
  TSSLFileTransfer::SetDefaultOnVerifyCertificate([&](TObject*, const TCertificateInfo&) {
    ++asked;
    return cdAcceptOnce;
  });
  {
    TProbeTransfer configured;
    configured.SetSettings(&settings);
    configured.Connect();  // accepted by the default listener
  }
  // Resetting matters beyond this test, since the default is shared by transfers created later.
  TSSLFileTransfer::SetDefaultOnVerifyCertificate(nullptr);
  TProbeTransfer unconfigured;
  unconfigured.SetSettings(&settings);
  EXPECT_THROW(unconfigured.Connect(), ECertificateRefused);
  // Exactly one call: the unconfigured transfer refused the certificate without asking the
  // counting listener.
  EXPECT_EQ(asked, 1);
  SSL_CTX_free(context);
}

}  // namespace
}  // namespace kavro
