// The FTP backend against the scripted server: connect and its errors,
// navigation, listing, folder names, download sizes, cancel, recursive
// removal, proxy mapping and registration.

#include <gtest/gtest.h>

#include "backends/ftp/FTPFileTransfer.h"
#include "core/FileTransferClassDictionary.h"
#include "core/LoginCredentialError.h"
#include "platform/Socket.h"
#include "protocols/ftp/FakeFtpServer.h"
#include "protocols/ftp/FtpExceptions.h"
#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"

namespace kavro::test {
namespace {

using Commands = std::vector<std::string>;
// Number of commands at the start of each session that Tail skips before comparing.
const size_t kLoginCommands = 9;

class FTPTransferTest : public testing::Test {
protected:
  // SSL_CERT_FILE names the fake server's certificate so that its TLS passes verification. The
  // server also lists "." and "..", so tests can see that the transfer drops them.
  FTPTransferTest() : proxy([] { return TSystemProxyInfo{}; }) {
    setenv("SSL_CERT_FILE", FakeFtpServer::CertificateFile().c_str(), 1);
    settings.SetServer("127.0.0.1");
    settings.SetPort(server.Port());
    settings.SetUser("u");
    settings.SetPassword("secret");
    proxy.SetProxyConfig(pcNone);
    server.ListDotEntries = true;
    server.AddDir("/home");
    server.AddFile("/home/a.txt", std::string(1000, 'a'));
  }

  // The transfer keeps pointers to the fixture's settings and proxy, which outlive it.
  std::unique_ptr<TFTPFileTransfer> Make() {
    auto t = std::make_unique<TFTPFileTransfer>();
    t->SetSettings(&settings);
    t->SetProxy(&proxy);
    return t;
  }

  std::vector<std::string> Names(TFileListItems& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.FileName());
    return names;
  }

  FakeFtpServer server;
  TFileTransferSettings settings;
  TProxySettings proxy;
};

// Right after connecting Dir is empty, and the listing is the same object the FTP client holds.
TEST_F(FTPTransferTest, ConnectListsLoginFolderWithoutDotEntries) {
  auto t = Make();
  t->Connect();
  EXPECT_TRUE(t->Connected());
  EXPECT_EQ(t->Dir(), "");
  EXPECT_EQ(Names(t->DirListing()), (std::vector<std::string>{"home"}));
  EXPECT_EQ(&t->DirListing(), &t->FTPClient().DirectoryListing());
  t.reset();  // disconnects
  EXPECT_EQ(server.Commands().back(), "QUIT");
}

// Each case uses its own fake server, scripted so that connecting fails. It checks the exception's
// class name and message; messages from server replies keep their CRLF ending.
TEST_F(FTPTransferTest, ConnectFailures) {
  struct {
    const char* name;
    std::function<void(FakeFtpServer&)> script;
    bool nonSecure;
    const char* errorClass;
    const char* message;
  } cases[] = {
      {"WrongPassword", [](FakeFtpServer&) {}, false, "ELoginCredentialError", "Login incorrect.\r\n"},
      {"RefusedProxyOrUser", [](FakeFtpServer& s) { s.Script("USER", {"530 Not allowed."}); }, false,
       "ELoginCredentialError", "Not allowed.\r\n"},
      {"TooManyConnections", [](FakeFtpServer& s) { s.Greeting = "421 Too many connections."; }, false,
       "EIdFTPServiceNotAvailable", "Too many connections.\r\n"},
      {"ServiceEndsAfterPassword", [](FakeFtpServer& s) { s.Script("PASS", {"421 Shutting down."}); }, false,
       "EIdFTPServiceNotAvailable", "Shutting down.\r\n"},
      {"NoTlsOfferedAndClearTextNotAllowed",
       [](FakeFtpServer& s) { s.Script("AUTH", {"500 no", "500 no", "500 no", "500 no"}); }, false,
       "EIdFTPNoEncryption",
       "Der Server unterstützt keine verschlüsselte Verbindung. Unverschlüsselte Verbindungen müssen in den "
       "Einstellungen erlaubt werden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer s;
    c.script(s);
    settings.SetPort(s.Port());
    // Only WrongPassword sends a wrong password, so the fake server's refusal of it is the
    // expected failure.
    settings.SetPassword(std::string(c.name) == "WrongPassword" ? "wrong" : "secret");
    settings.SetNonSecure(c.nonSecure);
    auto t = Make();
    try {
      t->Connect();
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.ClassName(), c.errorClass);
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_FALSE(t->Connected());
    // When no encryption is offered and clear text is not allowed, USER must never be sent, so the
    // credentials never cross unencrypted.
    if (std::string(c.errorClass) == "EIdFTPNoEncryption") {
      for (const auto& command : s.Commands()) EXPECT_NE(command.substr(0, 4), "USER") << "credentials sent";
    }
  }
}

TEST_F(FTPTransferTest, ClearTextOnlyWithNonSecure) {
  // Four refused AUTH attempts; with NonSecure set, the client goes on without TLS.
  server.Script("AUTH", {"500 no", "500 no", "500 no", "500 no"});
  settings.SetNonSecure(true);
  auto t = Make();
  t->Connect();
  EXPECT_FALSE(t->FTPClient().TLSActive());
  EXPECT_TRUE(t->Connected());
}

// The port of a server that was already destroyed refuses the connection, and ESocketError reaches
// the caller unchanged.
TEST_F(FTPTransferTest, UnreachableServerFailsUnchanged) {
  uint16_t port;
  { FakeFtpServer gone; port = gone.Port(); }
  settings.SetPort(port);
  auto t = Make();
  EXPECT_THROW(t->Connect(), ESocketError);
}

TEST_F(FTPTransferTest, NavigationAndFolderNames) {
  auto t = Make();
  t->Connect();
  size_t before = server.Commands().size();
  // An empty folder name sends no command at all.
  t->ChangeDir("");
  EXPECT_EQ(server.Commands().size(), before);
  t->ChangeDir("home");
  EXPECT_EQ(t->Dir(), "/home");
  EXPECT_EQ(Names(t->DirListing()), (std::vector<std::string>{"a.txt"}));
  t->ChangeDir("..");
  EXPECT_EQ(t->Dir(), "/");
  auto commands = server.Commands();
  // Each CWD is followed by PWD to learn the resulting path, then by a fresh listing over EPSV and
  // MLSD.
  EXPECT_EQ(Commands(commands.begin() + long(before), commands.end()),
            (Commands{"CWD home", "PWD", "EPSV", "MLSD", "CWD ..", "PWD", "EPSV", "MLSD"}));
  before = server.Commands().size();
  try {
    // A name with a colon is refused before any command is sent.
    t->MkDir("a:b");
    ADD_FAILURE();
  } catch (const EFTPFileTransferException& e) {
    EXPECT_EQ(e.Message(), "a:b ist kein gültiger Verzeichnisname!");
  }
  EXPECT_EQ(server.Commands().size(), before);
  t->MkDir("new");
  EXPECT_TRUE(server.HasDir("/new"));
}

// The listed size becomes WorkBegin's maximum: 1000 for a.txt and 5 for A.TXT, so names differing
// only in case are kept apart. A file added after the listing has no listed size and gives 0.
TEST_F(FTPTransferTest, DownloadProgressTakesTheListedSize) {
  server.AddFile("/home/A.TXT", "other");
  auto t = Make();
  t->Connect();
  t->ChangeDir("/home");
  std::vector<int64_t> maxima;
  t->SetOnWorkBegin([&](TObject* sender, TWorkMode, int64_t max) {
    EXPECT_EQ(sender, t.get());
    maxima.push_back(max);
  });
  TMemoryStream a, upper;
  t->Get("a.txt", a, false);
  t->Get("A.TXT", upper, false);
  EXPECT_EQ(maxima, (std::vector<int64_t>{1000, 5}));
  server.AddFile("/home/unlisted", "x");
  TMemoryStream unlisted;
  t->Get("unlisted", unlisted, false);
  EXPECT_EQ(maxima.back(), 0);
}

TEST_F(FTPTransferTest, EmptyListingIsNotReloadedInsideADownload) {
  server.AddFile("/f", "content");
  // One scripted 450 reply to MLSD makes the login folder's listing empty.
  server.Script("MLSD", {"450 No files found"});
  auto t = Make();
  t->Connect();  // the login folder comes out empty
  std::vector<int64_t> maxima;
  t->SetOnWorkBegin([&](TObject*, TWorkMode, int64_t max) { maxima.push_back(max); });
  TMemoryStream out;
  t->Get("f", out, false);
  EXPECT_EQ(out.DataString(), "content");
  EXPECT_EQ(maxima, (std::vector<int64_t>{0}));
  auto commands = server.Commands();
  // Only EPSV and RETR follow, so the empty listing is not fetched again to find a size.
  EXPECT_EQ(Commands(commands.end() - 2, commands.end()), (Commands{"EPSV", "RETR f"}));
}

// The 8 MiB file gives many progress notifications, and Cancel is called on the second one.
TEST_F(FTPTransferTest, CancelSendsOneAbort) {
  std::string big(8 << 20, 'b');
  server.AddFile("/big", big);
  auto t = Make();
  t->Connect();
  int notifications = 0;
  t->SetOnWork([&](TObject*, TWorkMode, int64_t) {
    if (++notifications == 2) t->Cancel();
  });
  TMemoryStream out;
  t->Get("big", out, false);
  EXPECT_LT(out.Size(), int64_t(big.size()));
  auto commands = server.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "ABOR"), 1);
  // Notifications go on while the transfer ends, yet only one ABOR was sent.
  EXPECT_GT(notifications, 2);  // later notifications send nothing more
}

// Session 0 is the transfer's own connection, and sessions 1 and 2 are extra connections. Session
// 1 works in tree and removes sub and f1. Session 2 deletes f2. Session 0 ends with RMD tree.
TEST_F(FTPTransferTest, RecursiveRemovalUsesOneConnectionPerLevel) {
  server.AddDir("/home/tree");
  server.AddFile("/home/tree/f1", "1");
  server.AddDir("/home/tree/sub");
  server.AddFile("/home/tree/sub/f2", "2");
  auto t = Make();
  t->Connect();
  t->ChangeDir("/home");
  t->RemoveDir("tree");
  EXPECT_FALSE(server.HasDir("/home/tree"));
  EXPECT_EQ(server.SessionCount(), 3);
  auto Tail = [&](int session) {
    auto c = server.Commands(session);
    return Commands(c.begin() + long(kLoginCommands), c.end());
  };
  // After login, the extra session walks from the login folder to /home and into tree before
  // removing entries, and it closes with QUIT.
  EXPECT_EQ(Tail(1), (Commands{"PBSZ 0", "PROT P", "EPSV", "MLSD", "CWD /home", "PWD", "EPSV", "MLSD", "CWD tree",
                               "PWD", "EPSV", "MLSD", "RMD sub", "DELE f1", "CWD ..", "PWD", "EPSV", "MLSD", "QUIT"}));
  auto third = Tail(2);
  EXPECT_NE(std::find(third.begin(), third.end(), "DELE f2"), third.end());
  EXPECT_EQ(third.back(), "QUIT");
  EXPECT_EQ(server.Commands(0).back(), "RMD tree");
}

// A custom HTTP proxy used for every protocol maps to type fpcmUserSite, with the proxy's host,
// port and credentials, and turns PassiveUseControlHost off.
TEST_F(FTPTransferTest, ProxyMapping) {
  TProxySettings custom([] { return TSystemProxyInfo{}; });
  custom.SetProxyConfig(pcCustom);
  custom.SetUseSameProxy(true);
  custom.HttpProxy()->SetServer("proxy.example.com");
  custom.HttpProxy()->SetPort(3128);
  custom.HttpProxy()->SetUsername("pu");
  custom.HttpProxy()->SetPassword("pp");
  auto t = std::make_unique<TFTPFileTransfer>();
  EXPECT_TRUE(t->FTPClient().PassiveUseControlHost);
  t->SetProxy(&custom);
  EXPECT_FALSE(t->FTPClient().PassiveUseControlHost);
  const auto& p = t->FTPClient().ProxySettings;
  EXPECT_EQ(p.ProxyType, fpcmUserSite);
  EXPECT_EQ(p.Host, "proxy.example.com");
  EXPECT_EQ(p.Port, 3128);
  EXPECT_EQ(p.UserName, "pu");
  EXPECT_EQ(p.Password, "pp");
  // Nothing is undone by fewer proxies later.
  t->SetProxy(&proxy);
  EXPECT_FALSE(t->FTPClient().PassiveUseControlHost);
  EXPECT_EQ(t->FTPClient().ProxySettings.ProxyType, fpcmUserSite);

  // A fresh transfer given the fixture's pcNone proxy keeps the defaults: PassiveUseControlHost on
  // and type fpcmNone.
  auto direct = Make();
  EXPECT_TRUE(direct->FTPClient().PassiveUseControlHost);
  EXPECT_EQ(direct->FTPClient().ProxySettings.ProxyType, fpcmNone);
}

// Registering twice leaves one entry under "FTP". A lookup under "ftp" finds nothing.
TEST_F(FTPTransferTest, RegisteredAsFtp) {
  RegisterFTPFileTransfer();
  RegisterFTPFileTransfer();  // a second call changes nothing
  auto created = FileTransferClasses().Items("FTP").Create();
  EXPECT_STREQ(created->ClassName(), "TFTPFileTransfer");
  EXPECT_FALSE(FileTransferClasses().ContainsKey("ftp"));
}

}  // namespace
}  // namespace kavro::test
