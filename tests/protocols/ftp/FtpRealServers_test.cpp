// The client against the real servers of tests/servers (vsftpd with
// require_ssl_reuse, proftpd with TLS 1.3, pure-ftpd), explicit TLS on control
// and data connections.

#include <filesystem>
#include <fstream>

#include "net/TlsConnection.h"
#include "protocols/ftp/FtpClient.h"
#include "protocols/ftp/FtpExceptions.h"
#include "support/TestServers.h"

namespace kavro::test {
namespace {

// Describes one server under test: name becomes the test-name suffix, and the two variable names
// locate its port and its root folder.
struct Server {
  const char* name;
  const char* portVar;
  const char* rootVar;
};

class RealFtpServer : public testing::TestWithParam<Server> {
protected:
  // Settings mirror the fake-server fixture except that TLS is required rather than explicit;
  // std::stoi throws if the port variable is not numeric.
  void SetUp() override {
    KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
    KAVRO_SERVER_ENV(port, GetParam().portVar);
    KAVRO_SERVER_ENV(root, GetParam().rootVar);
    KAVRO_SERVER_ENV(user, "KAVRO_TEST_USER");
    KAVRO_SERVER_ENV(password, "KAVRO_TEST_PASSWORD");
    KAVRO_USE_TEST_CA();
    folder = std::make_unique<TServerFolder>(root);
    ftp.SetIOHandler(&handler);
    ftp.Host = host;
    ftp.Port = uint16_t(std::stoi(port));
    ftp.Username = user;
    ftp.Password = password;
    ftp.UseTLS = utUseRequireTLS;
    ftp.TryNATFastTrack = true;
    ftp.UseExtensionDataPort = true;
    ftp.PassiveUseControlHost = true;
    ftp.DataPortProtection = ftpdpsPrivate;
    ftp.NATKeepAlive = {true, 30000, 30000};
  }
  void TearDown() override { ftp.Disconnect(); }

  std::unique_ptr<TServerFolder> folder;
  TTlsConnection handler;
  TIdFTP ftp;
};

TEST_P(RealFtpServer, SessionTransfersAndFolders) {
  ftp.Connect();
  ASSERT_TRUE(ftp.TLSActive());
  RecordProperty("control_tls", handler.ProtocolVersion());
  ftp.ChangeDir("/" + folder->Name());
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "/" + folder->Name());

  // 3 MiB plus 17 bytes, 3145745 in all, an odd size.
  const std::string content = PatternContent(3 * 1024 * 1024 + 17);
  TMemoryStream up(content);
  ftp.Put(up, "big.bin");
  TMemoryStream down;
  ftp.Get("big.bin", down);
  EXPECT_EQ(down.Size(), int64_t(content.size()));
  EXPECT_TRUE(down.DataString() == content);

  // Resume from the middle.
  TMemoryStream half(content.substr(0, 1000000));
  // The stream sits at its end, so the resumed download must append only the remaining 2145745
  // bytes after the existing 1000000 for the comparison to hold.
  half.Seek(half.Size());
  ASSERT_TRUE(ftp.ResumeSupported());
  ftp.Get("big.bin", half, true);
  EXPECT_TRUE(half.DataString() == content);

  TMemoryStream empty;
  ftp.Put(empty, "empty.bin");
  ftp.MakeDir("sub");
  ftp.List();
  std::string all;
  for (const auto& line : ftp.ListResult()) all += line + "\n";
  EXPECT_NE(all.find("big.bin"), std::string::npos) << all;
  EXPECT_NE(all.find("empty.bin"), std::string::npos) << all;
  EXPECT_NE(all.find("sub"), std::string::npos) << all;

  ftp.RemoveDir("sub");
  ftp.Delete("empty.bin");
  // The second delete gets an error reply from the server, and it surfaces as EIdReplyRFCError.
  EXPECT_THROW(ftp.Delete("empty.bin"), EIdReplyRFCError);

  // Cancel in the middle of a download: one ABOR, no error, control in step.
  int aborts = 0;
  // OnWork keeps firing after the threshold, so the counter makes Abort run only once, at 262144
  // bytes or later; the RetrieveCurrentDir after it shows the abort's replies were all read.
  ftp.OnWork = [&](TObject*, TWorkMode, int64_t count) {
    if (count >= 256 * 1024 && aborts++ == 0) ftp.Abort();
  };
  TMemoryStream partial;
  ftp.Get("big.bin", partial);
  EXPECT_GE(partial.Size(), 256 * 1024);
  EXPECT_LT(partial.Size(), int64_t(content.size()));
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "/" + folder->Name());
  // It is cleared before the delete so that the callback, which holds references to locals, is not
  // kept.
  ftp.OnWork = nullptr;
  ftp.Delete("big.bin");
}

// The failed login must also leave the connection closed.
TEST_P(RealFtpServer, WrongPasswordIsAReplyError) {
  ftp.Password = "wrong";
  EXPECT_THROW(ftp.Connect(), EIdReplyRFCError);
  EXPECT_FALSE(ftp.Connected());
}

INSTANTIATE_TEST_SUITE_P(Servers, RealFtpServer,
                         testing::Values(Server{"vsftpd", "KAVRO_VSFTPD_PORT", "KAVRO_FTP_ROOT_VSFTPD"},
                                         Server{"proftpd", "KAVRO_PROFTPD_PORT", "KAVRO_FTP_ROOT_PROFTPD"},
                                         Server{"pureftpd", "KAVRO_PUREFTPD_PORT", "KAVRO_FTP_ROOT_PUREFTPD"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavro::test
