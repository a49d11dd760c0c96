// The FTP backend end to end against the real servers of tests/servers:
// vsftpd (data TLS must resume the control session), proftpd (TLS 1.3) and
// pure-ftpd, directly and through tinyproxy's CONNECT tunnel.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backends/ftp/FTPFileTransfer.h"
#include "core/LoginCredentialError.h"
#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"
#include "platform/TempDir.h"
#include "support/TestServers.h"

namespace kavro::test {
namespace {

namespace fs = std::filesystem;

// One parameter set: the test name, the names of the environment variables holding the server's
// port and its folder root, and whether the connection goes through the HTTP proxy. The proxied
// entries reuse the direct servers' variables, so they reach the same server and folder.
struct Server {
  const char* name;
  const char* portVar;
  const char* rootVar;
  bool viaProxy;
};

// Reads the whole file as bytes, so the comparison with the generated content is exact.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes content as bytes and replaces any existing file. The temporary stream is flushed and
// closed at the end of the statement, before any later read.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

class RealFTPTransfer : public testing::TestWithParam<Server> {
protected:
  // The system proxy query reports an empty result, so only the custom or none configuration set
  // below decides how the connection runs.
  RealFTPTransfer() : proxy([] { return TSystemProxyInfo{}; }) {}

  // Each setting comes from the environment variable named in its macro call. Port and root take
  // their variable names from the test parameter.
  void SetUp() override {
    KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
    KAVRO_SERVER_ENV(port, GetParam().portVar);
    KAVRO_SERVER_ENV(root, GetParam().rootVar);
    KAVRO_SERVER_ENV(user, "KAVRO_TEST_USER");
    KAVRO_SERVER_ENV(password, "KAVRO_TEST_PASSWORD");
    KAVRO_SERVER_ENV(proxyPort, "KAVRO_PROXY_PORT");
    KAVRO_USE_TEST_CA();
    // The folder object is created per test from the server's root. Its Name is the directory that
    // Connected changes into.
    folder = std::make_unique<TServerFolder>(root);
    settings.SetServer(host);
    // std::stoi throws on a non-numeric port, and the cast to uint16_t truncates values above
    // 65535.
    settings.SetPort(uint16_t(std::stoi(port)));
    settings.SetUser(user);
    settings.SetPassword(password);
    // Only the HTTP entry is filled in, and SetUseSameProxy(false) keeps it from standing for the
    // other protocols. The proxy runs on the same host as the FTP servers.
    if (GetParam().viaProxy) {
      proxy.SetProxyConfig(pcCustom);
      proxy.SetUseSameProxy(false);
      proxy.HttpProxy()->SetServer(host);
      proxy.HttpProxy()->SetPort(uint16_t(std::stoi(proxyPort)));
    } else {
      proxy.SetProxyConfig(pcNone);
    }
  }

  // Returns a transfer that is logged in and sitting in the test's folder on the server. Each call
  // opens its own connection using the fixture's settings, proxy and logger, which must outlive
  // it.
  std::unique_ptr<TFTPFileTransfer> Connected() {
    auto t = std::make_unique<TFTPFileTransfer>();
    t->SetSettings(&settings);
    t->SetProxy(&proxy);
    t->SetLogger(&logger);
    t->Connect();
    t->ChangeDir("/" + folder->Name());
    return t;
  }

  // Sorted, so comparisons do not depend on the order in which the server lists entries.
  static std::vector<std::string> Names(TFileListItems& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.FileName());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<TServerFolder> folder;
  TFileTransferSettings settings;
  TProxySettings proxy;
  TStringListLogger logger;
};

TEST_P(RealFTPTransfer, FilesFoldersResumeAndCancel) {
  auto t = Connected();
  TTempDir local;
  // Just over 5 MiB with an odd tail of 3 bytes, so the last block is short and a cut after
  // 1000000 bytes lands well inside the file.
  const std::string big = PatternContent(5 * 1024 * 1024 + 3, 1);
  WriteFile(fs::path(local.Path()) / "big.bin", big);
  WriteFile(fs::path(local.Path()) / "empty.bin", "");

  // Uploads with progress, then a byte-identical download with the listed size.
  std::vector<int64_t> maxima;
  int64_t last = 0;
  // Each transfer step announces a maximum, and recording them shows which operations know their
  // size in advance.
  t->SetOnWorkBegin([&](TObject*, TWorkMode, int64_t max) { maxima.push_back(max); });
  t->SetOnWork([&](TObject*, TWorkMode, int64_t count) { last = count; });
  t->Put((fs::path(local.Path()) / "big.bin").string(), "big.bin", false, -1);
  EXPECT_EQ(last, int64_t(big.size()));
  t->Put((fs::path(local.Path()) / "empty.bin").string(), "empty.bin", false, -1);
  t->List();
  EXPECT_EQ(Names(t->DirListing()), (std::vector<std::string>{"big.bin", "empty.bin"}));
  t->Get("big.bin", (fs::path(local.Path()) / "down.bin").string(), false, false);
  EXPECT_TRUE(ReadFile(fs::path(local.Path()) / "down.bin") == big);
  // Uploads announce their size, the listing none, the download the listed size.
  EXPECT_EQ(maxima, (std::vector<int64_t>{int64_t(big.size()), 0, 0, int64_t(big.size())}));

  // Resume a partial download.
  WriteFile(fs::path(local.Path()) / "part.bin", big.substr(0, 2000000));
  // The last argument asks for resume: the 2000000 bytes already on disk must be kept and the rest
  // appended, giving back the whole file.
  t->Get("big.bin", (fs::path(local.Path()) / "part.bin").string(), false, true);
  EXPECT_TRUE(ReadFile(fs::path(local.Path()) / "part.bin") == big);

  // Cancel in the middle of a download of an existing file: the original
  // stays, the connection stays usable.
  WriteFile(fs::path(local.Path()) / "keep.bin", "original");
  // A second connection, so the cancel does not disturb t, which is used again for the folder
  // steps below.
  auto c = Connected();
  c->SetOnWork([&](TObject*, TWorkMode, int64_t count) {
    // Cancel is called from inside the progress callback once more than 1000000 bytes have
    // arrived, about a fifth of the file.
    if (count > 1000000) c->Cancel();
  });
  // Overwriting is allowed, yet the cancelled download must leave the existing keep.bin unchanged.
  c->Get("big.bin", (fs::path(local.Path()) / "keep.bin").string(), true, false);
  EXPECT_EQ(ReadFile(fs::path(local.Path()) / "keep.bin"), "original");
  c->List();
  // Two entries, big.bin and empty.bin: the cancelled connection still answers a listing.
  EXPECT_EQ(c->DirListing().Count(), 2);

  // Cancel in the middle of an upload.
  auto u = Connected();
  u->SetOnWork([&](TObject*, TWorkMode, int64_t count) {
    if (count > 1000000) u->Cancel();
  });
  u->Put((fs::path(local.Path()) / "big.bin").string(), "cut.bin", false, -1);
  u->List();
  // Whether the server keeps a partial cut.bin is left open; its size is only checked when it
  // appears.
  for (const auto& item : u->DirListing()) {
    if (item.FileName() == "cut.bin") {
      EXPECT_LT(item.Size, int64_t(big.size()));
    }
  }

  // Folders: make, fill, remove recursively.
  t->MkDir("tree");
  t->ChangeDir("tree");
  t->MkDir("sub");
  TMemoryStream small("small");
  t->Put(small, "f1", false, -1);
  t->ChangeDir("sub");
  TMemoryStream other("other");
  t->Put(other, "f2", false, -1);
  // Back to the test folder by absolute path, so that RemoveDir addresses tree from its parent.
  t->ChangeDir("/" + folder->Name());
  // tree holds a file and a non-empty sub folder, so this passes only if the removal descends into
  // both.
  t->RemoveDir("tree");
  t->List();
  auto names = Names(t->DirListing());
  EXPECT_EQ(std::count(names.begin(), names.end(), "tree"), 0);
  // Only empty.bin is deleted here; big.bin and any cut.bin stay in the server folder.
  t->DeleteFile("empty.bin");
}

// The folder forms of Put and Get copy whole trees. The local tree holds a hidden file and a
// hidden folder that must not be sent.
TEST_P(RealFTPTransfer, FolderTreesLeaveHiddenFilesOut) {
  auto t = Connected();
  TTempDir local;
  fs::create_directories(fs::path(local.Path()) / "up" / "inner");
  fs::create_directories(fs::path(local.Path()) / "up" / ".hidden");
  WriteFile(fs::path(local.Path()) / "up" / "a.txt", "A");
  WriteFile(fs::path(local.Path()) / "up" / ".secret", "S");
  WriteFile(fs::path(local.Path()) / "up" / "inner" / "b.txt", "B");
  // The single-argument Put uploads the local folder up, with its contents, into the current
  // server folder.
  t->Put((fs::path(local.Path()) / "up").string());
  t->ChangeDir("up");
  // DirListing is read right after ChangeDir with no List call, so the test relies on a change of
  // folder refreshing the listing.
  EXPECT_EQ(Names(t->DirListing()), (std::vector<std::string>{"a.txt", "inner"}));
  t->ChangeDir("..");
  // The download lands as down/up/…, keeping the remote folder's own name under the local target.
  t->Get("up", (fs::path(local.Path()) / "down").string());
  EXPECT_EQ(ReadFile(fs::path(local.Path()) / "down" / "up" / "inner" / "b.txt"), "B");
  EXPECT_FALSE(fs::exists(fs::path(local.Path()) / "down" / "up" / ".secret"));
}

// Only the password differs from the fixture's values, so the failure must come from the login and
// be reported as a credential error.
TEST_P(RealFTPTransfer, WrongPasswordIsACredentialError) {
  settings.SetPassword("wrong-password");
  auto t = std::make_unique<TFTPFileTransfer>();
  t->SetSettings(&settings);
  t->SetProxy(&proxy);
  EXPECT_THROW(t->Connect(), ELoginCredentialError);
  // A failed login leaves the transfer disconnected.
  EXPECT_FALSE(t->Connected());
}

// Five cases; the name lambda turns each parameter's name into the test suffix, such as
// vsftpdViaProxy. pure-ftpd runs only directly.
INSTANTIATE_TEST_SUITE_P(
    Servers, RealFTPTransfer,
    testing::Values(Server{"vsftpd", "KAVRO_VSFTPD_PORT", "KAVRO_FTP_ROOT_VSFTPD", false},
                    Server{"proftpd", "KAVRO_PROFTPD_PORT", "KAVRO_FTP_ROOT_PROFTPD", false},
                    Server{"pureftpd", "KAVRO_PUREFTPD_PORT", "KAVRO_FTP_ROOT_PUREFTPD", false},
                    Server{"vsftpdViaProxy", "KAVRO_VSFTPD_PORT", "KAVRO_FTP_ROOT_VSFTPD", true},
                    Server{"proftpdViaProxy", "KAVRO_PROFTPD_PORT", "KAVRO_FTP_ROOT_PROFTPD", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavro::test
