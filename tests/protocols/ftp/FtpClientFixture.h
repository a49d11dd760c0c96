#pragma once
// A TIdFTP configured the way the FTP backend configures it, pointed at a
// scripted fake server whose self-signed certificate it trusts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeFtpServer.h"
#include "net/TlsConnection.h"
#include "protocols/ftp/FtpClient.h"

namespace kavro::test {

class FtpClientTest : public testing::Test {
protected:
  FtpClientTest() {
    handler.Options().RootCertFile = FakeFtpServer::CertificateFile();
    ftp.SetIOHandler(&handler);
    ftp.Host = "127.0.0.1";
    ftp.Port = server.Port();
    ftp.Username = "u";
    ftp.Password = "secret";
    ftp.UseTLS = utUseExplicitTLS;
    ftp.TryNATFastTrack = true;
    ftp.UseExtensionDataPort = true;
    ftp.PassiveUseControlHost = true;
    ftp.DataPortProtection = ftpdpsPrivate;
    ftp.NATKeepAlive = {true, 30000, 30000};
  }
  ~FtpClientTest() override { ftp.Disconnect(); }

  // The commands the server saw after the login sequence of a plain connect.
  std::vector<std::string> CommandsSince(size_t count) const {
    auto all = server.Commands();
    return std::vector<std::string>(all.begin() + std::min(count, all.size()), all.end());
  }

  FakeFtpServer server;
  TTlsConnection handler;
  TIdFTP ftp;
};

using Commands = std::vector<std::string>;

}  // namespace kavro::test
