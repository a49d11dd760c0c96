// The transport against the real servers of tests/servers: explicit TLS on
// the FTP servers with data connections that must resume the control
// connection's session (vsftpd and proftpd refuse them otherwise), HTTPS to
// nginx, and the CONNECT tunnel through tinyproxy with and without
// credentials. Skipped when the servers' variables are missing, failed when
// KAVRO_REQUIRE_SERVERS=1.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "net/HttpTunnel.h"
#include "net/TlsConnection.h"
#include "support/TestServers.h"

namespace kavro {
namespace {

struct TReply {
  int Code = 0;
  std::string Text;  // the last line
};

TReply ReadReply(TConnection& control) {
  std::string line = control.ReadLn();
  EXPECT_FALSE(control.ReadLnTimedOut());
  std::string first = line;
  if (first.size() >= 4 && first[3] == '-') {
    do {
      line = control.ReadLn();
    } while (!(line.size() >= 4 && line.compare(0, 3, first, 0, 3) == 0 && line[3] == ' '));
  }
  return {std::atoi(first.substr(0, 3).c_str()), line};
}

TReply Command(TConnection& control, const std::string& command) {
  control.WriteLn(command);
  return ReadReply(control);
}

// An FTP session reduced to what the transport has to get right.
class TFtpProbe {
public:
  TFtpProbe(const std::string& host, int port, const std::optional<int>& proxyPort, bool mustResume,
            TTlsMethod method)
      : FMustResume(mustResume) {
    FControl.Options().Method = method;
    FControl.SetHost(host);
    FControl.SetPort(port);
    FControl.SetReadTimeout(60000);
    if (proxyPort) {
      FControl.Tunnel().SetEnabled(true);
      FControl.Tunnel().SetHost(host);
      FControl.Tunnel().SetPort(*proxyPort);
    }
  }

  void Logon(const std::string& user, const std::string& password) {
    FControl.SetPassThrough(true);
    FControl.Open();
    ASSERT_EQ(ReadReply(FControl).Code, 220);
    ASSERT_EQ(Command(FControl, "AUTH TLS").Code, 234);
    FControl.SetPassThrough(false);
    ASSERT_TRUE(FControl.TlsActive());
    FProtocol = FControl.ProtocolVersion();
    ASSERT_EQ(Command(FControl, "USER " + user).Code, 331);
    ASSERT_EQ(Command(FControl, "PASS " + password).Code, 230);
    ASSERT_EQ(Command(FControl, "PBSZ 0").Code, 200);
    ASSERT_EQ(Command(FControl, "PROT P").Code, 200);
    ASSERT_EQ(Command(FControl, "TYPE I").Code, 200);
  }

  // Runs one transfer command on a fresh protected data connection.
  // Returns what the server sent on it.
  std::string Transfer(const std::string& command, const std::string& upload = std::string()) {
    TReply pasv = Command(FControl, "PASV");
    EXPECT_EQ(pasv.Code, 227) << pasv.Text;
    int a, b, c, d, p1, p2;
    size_t open = pasv.Text.find('(');
    if (open == std::string::npos ||
        std::sscanf(pasv.Text.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &a, &b, &c, &d, &p1, &p2) != 6) {
      ADD_FAILURE() << pasv.Text;
      return std::string();
    }
    std::unique_ptr<TTlsConnection> data = FControl.Clone();
    data->SetHost(FControl.Host());
    data->SetPort(p1 * 256 + p2);
    data->Open();
    TReply preliminary = Command(FControl, command);
    EXPECT_TRUE(preliminary.Code == 150 || preliminary.Code == 125) << command << ": " << preliminary.Text;
    data->SetPassThrough(false);
    if (FMustResume) {
      EXPECT_TRUE(data->SessionReused()) << command << " (" << data->ProtocolVersion() << ")";
    }
    TMemoryStream received;
    if (upload.empty()) {
      data->ReadStream(received);
    } else {
      TMemoryStream source(upload);
      data->WriteStream(source);
    }
    data->Close();
    TReply final = ReadReply(FControl);
    EXPECT_EQ(final.Code, 226) << command << ": " << final.Text;
    return received.DataString();
  }

  TTlsConnection& Control() { return FControl; }
  const std::string& Protocol() const { return FProtocol; }

private:
  TTlsConnection FControl;
  // vsftpd and proftpd refuse data connections that do not resume the
  // control connection's session; pure-ftpd does not resume at all.
  bool FMustResume;
  std::string FProtocol;
};

void RunFtpSession(const char* portVariable, bool throughProxy, bool mustResume = true,
                   TTlsMethod method = tmVersionFlexible) {
  KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
  KAVRO_SERVER_ENV(user, "KAVRO_TEST_USER");
  KAVRO_SERVER_ENV(password, "KAVRO_TEST_PASSWORD");
  KAVRO_SERVER_ENV(port, portVariable);
  std::optional<int> proxyPort;
  if (throughProxy) {
    KAVRO_SERVER_ENV(proxy, "KAVRO_PROXY_PORT");
    proxyPort = std::stoi(proxy);
  }
  KAVRO_USE_TEST_CA();
  TFtpProbe ftp(host, std::stoi(port), proxyPort, mustResume, method);
  ASSERT_NO_FATAL_FAILURE(ftp.Logon(user, password));
  // Version-flexible reaches TLS 1.3 on every server of the test set.
  EXPECT_EQ(ftp.Protocol(), method == tmTLSv1_2 ? "TLSv1.2" : "TLSv1.3");
  const std::string name = "kavro-net-" + std::to_string(getpid()) + "-" + portVariable + ".bin";
  std::string payload;
  for (int i = 0; i < 300000; ++i) payload.push_back(static_cast<char>('a' + i % 26));
  // More data connections than a TLS 1.3 server hands out tickets at once,
  // uploads among them (they never read the tickets on their own).
  ftp.Transfer("STOR " + name, payload);
  std::string back = ftp.Transfer("RETR " + name);
  EXPECT_TRUE(back == payload) << back.size() << " bytes back of " << payload.size();
  ftp.Transfer("STOR " + name, payload.substr(0, 1000));
  ftp.Transfer("STOR " + name, payload);
  EXPECT_NE(ftp.Transfer("LIST").find(name), std::string::npos);
  back = ftp.Transfer("RETR " + name);
  EXPECT_TRUE(back == payload) << back.size() << " bytes back of " << payload.size();
  EXPECT_EQ(Command(ftp.Control(), "DELE " + name).Code, 250);
  EXPECT_EQ(Command(ftp.Control(), "QUIT").Code, 221);
  ftp.Control().Close();
}

TEST(RealServersTest, VsftpdDataConnectionsResume) { RunFtpSession("KAVRO_VSFTPD_PORT", false); }
TEST(RealServersTest, ProftpdDataConnectionsResume) { RunFtpSession("KAVRO_PROFTPD_PORT", false); }
TEST(RealServersTest, PureftpdDataConnectionsResume) { RunFtpSession("KAVRO_PUREFTPD_PORT", false, false); }
TEST(RealServersTest, VsftpdTls12DataConnectionsResume) {
  RunFtpSession("KAVRO_VSFTPD_PORT", false, true, tmTLSv1_2);
}
TEST(RealServersTest, ProftpdTls12DataConnectionsResume) {
  RunFtpSession("KAVRO_PROFTPD_PORT", false, true, tmTLSv1_2);
}
TEST(RealServersTest, VsftpdThroughTinyproxy) { RunFtpSession("KAVRO_VSFTPD_PORT", true); }

// An HTTPS request to nginx through tinyproxy; returns the status line.
std::string HttpsThroughProxy(const std::string& host, int port, int proxyPort, const std::string& user,
                              const std::string& password) {
  TTlsConnection connection;
  connection.SetHost(host);
  connection.SetPort(port);
  connection.Tunnel().SetEnabled(true);
  connection.Tunnel().SetHost(host);
  connection.Tunnel().SetPort(proxyPort);
  connection.Tunnel().SetUsername(user);
  connection.Tunnel().SetPassword(password);
  connection.SetURIToCheck("https://localhost:" + std::to_string(port) + "/");
  connection.Open();
  connection.WriteLn("GET / HTTP/1.1");
  connection.WriteLn("Host: localhost:" + std::to_string(port));
  connection.WriteLn("Connection: close");
  connection.WriteLn();
  std::string status = connection.ReadLn();
  connection.Close();
  return status;
}

TEST(RealServersTest, TinyproxyTunnelsHttps) {
  KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
  KAVRO_SERVER_ENV(nginx, "KAVRO_NGINX_PORT");
  KAVRO_SERVER_ENV(proxy, "KAVRO_PROXY_PORT");
  KAVRO_SERVER_ENV(authProxy, "KAVRO_PROXY_AUTH_PORT");
  KAVRO_SERVER_ENV(proxyUser, "KAVRO_PROXY_USER");
  KAVRO_SERVER_ENV(proxyPassword, "KAVRO_PROXY_PASSWORD");
  KAVRO_USE_TEST_CA();
  EXPECT_EQ(HttpsThroughProxy(host, std::stoi(nginx), std::stoi(proxy), "", "").rfind("HTTP/1.1 ", 0), 0u);
  EXPECT_EQ(HttpsThroughProxy(host, std::stoi(nginx), std::stoi(authProxy), proxyUser, proxyPassword).rfind("HTTP/1.1 ", 0),
            0u);
  // Wrong credentials: tinyproxy answers 401 and closes; never a tunnel.
  try {
    HttpsThroughProxy(host, std::stoi(nginx), std::stoi(authProxy), proxyUser, "wrong");
    FAIL() << "tunnel with wrong proxy credentials";
  } catch (const EHttpProxyError& e) {
    EXPECT_TRUE(e.StatusCode() == 401 || e.StatusCode() == 407) << e.what();
  }
  // No credentials for a proxy that wants them.
  EXPECT_THROW(HttpsThroughProxy(host, std::stoi(nginx), std::stoi(authProxy), "", ""), EHttpProxyError);
}

}  // namespace
}  // namespace kavro
