// The WebDAV transfer end to end against Apache mod_dav and nginx dav-ext
// over HTTPS (tests/servers/start): listing, folders, uploads and downloads
// with awkward names, whole trees, refused credentials, cancellation, and the
// same through the CONNECT proxy.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "backends/webdav/WebDAVFileTransfer.h"
#include "core/LoginCredentialError.h"
#include "platform/TempDir.h"
#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"
#include "support/TestServers.h"

namespace kavro {
namespace {

namespace fs = std::filesystem;

// One server under test: its display name, the names of the environment variables that hold its
// port, its published DAV path and its folder on disk, and the status line it answers to a listing
// outside the user's area.
struct DavServer {
  const char* Name;
  const char* PortVar;
  const char* PathVar;
  const char* RootVar;
  // Status line of a listing outside every user's area (Apache denies it,
  // nginx allows no PROPFIND there).
  const char* Outside;
};

// Reads the whole file as raw bytes, so binary content compares exactly; if the file cannot be
// opened the result is an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates any missing parent folders first, so a nested name such as up/<name> can be written in
// one call; binary mode keeps the bytes unchanged.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Relative path -> content ("/" marks a folder) of a local tree.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // A std::map keeps the entries sorted, so two trees compare equal whatever order the directory
  // iterator visits them in.
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    // Keys are relative to root, so a tree can be compared with a copy of itself placed elsewhere;
    // an empty folder still shows up, as "/".
    tree[rel] = e.is_directory() ? "/" : ReadFile(e.path());
  }
  return tree;
}

// Parameterized by DavServer, so every test runs once against Apache and once against nginx.
class WebDAVServers : public ::testing::TestWithParam<DavServer> {
protected:
  void SetUp() override {
    KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
    KAVRO_SERVER_ENV(port, GetParam().PortVar);
    KAVRO_SERVER_ENV(path, GetParam().PathVar);
    KAVRO_SERVER_ENV(root, GetParam().RootVar);
    KAVRO_SERVER_ENV(user, "KAVRO_TEST_USER");
    KAVRO_SERVER_ENV(password, "KAVRO_TEST_PASSWORD");
    KAVRO_USE_TEST_CA();
    Host = host;
    Settings.SetServer(host);
    // The port arrives as text from the environment and is narrowed to the 16-bit setting.
    Settings.SetPort(static_cast<uint16_t>(std::stoi(port)));
    Settings.SetUser(user);
    Settings.SetPassword(password);
    // Direct connections by default; only ThroughTheConnectProxy switches to a custom proxy.
    Proxy.SetProxyConfig(pcNone);
    // The servers publish the area at /<user>/, the URL form the client
    // builds from the user name.
    ASSERT_EQ(path, "/" + user);
    // Folder must exist before NewTransfer, which moves the transfer into /<Folder->Name()>; the
    // tests inspect the same folder on the server's disk through LocalPath().
    Folder = std::make_unique<test::TServerFolder>(root);
    Transfer = NewTransfer();
  }

  // Builds a connected transfer from the current Settings and Proxy, placed in the test folder;
  // tests call it again after changing credentials or proxy, so each round starts from a fresh
  // object.
  std::unique_ptr<TWebDAVFileTransfer> NewTransfer() {
    auto t = std::make_unique<TWebDAVFileTransfer>();
    t->SetSettings(&Settings);
    t->SetProxy(&Proxy);
    t->Connect();
    t->SetDir("/" + Folder->Name());
    return t;
  }

  // Name -> (kind, size) of the current server folder.
  std::map<std::string, std::pair<TIdDirItemType, int64_t>> Listing() {
    // Lists the current folder and keys the entries by name, so comparisons ignore listing order.
    Transfer->List();
    std::map<std::string, std::pair<TIdDirItemType, int64_t>> out;
    for (TFileListItem& item : Transfer->DirListing()) out[item.FileName()] = {item.ItemType, item.Size};
    return out;
  }

  std::string Host;
  TFileTransferSettings Settings;
  // The system proxy lookup hands back a default TSystemProxyInfo.
  TProxySettings Proxy{[] { return TSystemProxyInfo{}; }};
  std::unique_ptr<test::TServerFolder> Folder;
  std::unique_ptr<TWebDAVFileTransfer> Transfer;
  // Local scratch folder for upload sources and download targets.
  test::TTempDir Local;
};

TEST_P(WebDAVServers, FilesAndFoldersWithAwkwardNames) {
  EXPECT_TRUE(Listing().empty());
  // Folder names with a space, a percent sign, escaped UTF-8 bytes and '#', all of which must
  // survive URL encoding.
  const std::vector<std::string> folders = {"Neuer Ordner", "100% sicher", "Gr\xC3\xBC\xC3\x9F" "e #1"};
  for (const std::string& f : folders) Transfer->MkDir(f);
  // Covers an empty file, '#', a literal %41 that must not be read as an escape, '&', ';', '=',
  // '+', '!', and a file of 5 << 20 = 5242880 bytes that takes many progress steps.
  const std::map<std::string, std::string> files = {
      {"leer.txt", ""},
      {"a b#.txt", "small"},
      {"%41.txt", "not an A"},
      {"M\xC3\xBCll & Co;=+!.txt", "umlaut"},
      {"gross.bin", test::PatternContent(5 << 20)},
  };
  // begun and last start at -1 and keep the largest value seen, so after all five uploads both
  // hold 5242880; ends counts one write end per Put, the empty file included.
  int64_t begun = -1, last = -1;
  int ends = 0;
  Transfer->SetOnWorkBegin([&](TObject*, TWorkMode m, int64_t max) {
    if (m == wmWrite) begun = std::max(begun, max);
  });
  Transfer->SetOnWork([&](TObject*, TWorkMode m, int64_t n) {
    if (m == wmWrite) last = std::max(last, n);
  });
  Transfer->SetOnWorkEnd([&](TObject*, TWorkMode m) { ends += m == wmWrite; });
  for (const auto& [name, content] : files) {
    WriteFile(fs::path(Local.Path()) / "up" / name, content);
    // An empty remote name stores the file under its local name, as the expected listing below
    // shows.
    Transfer->Put((fs::path(Local.Path()) / "up" / name).string(), "", false, -1);
  }
  EXPECT_EQ(begun, 5 << 20);
  EXPECT_EQ(last, 5 << 20);
  EXPECT_EQ(ends, static_cast<int>(files.size()));

  std::map<std::string, std::pair<TIdDirItemType, int64_t>> expected;
  // Folders are listed with size -1, files with their byte count.
  for (const std::string& f : folders) expected[f] = {ditDirectory, -1};
  for (const auto& [name, content] : files) expected[name] = {ditFile, static_cast<int64_t>(content.size())};
  EXPECT_EQ(Listing(), expected);
  // On the server's disk under exactly these names.
  EXPECT_EQ(ReadFile(Folder->LocalPath() / "%41.txt"), "not an A");
  // Compared with == so that a mismatch does not print five MiB of data in the failure message.
  EXPECT_TRUE(ReadFile(Folder->LocalPath() / "gross.bin") == files.at("gross.bin"));

  for (const auto& [name, content] : files) {
    const fs::path target = fs::path(Local.Path()) / "down" / name;
    fs::create_directories(target.parent_path());
    // A longer local file is already in place and must be replaced whole, so the short download
    // cannot leave old bytes at its end.
    if (name == "a b#.txt") WriteFile(target, "an older, longer local version");
    Transfer->Get(name, target.string(), true, false);
    EXPECT_TRUE(ReadFile(target) == content) << name;
  }
  // Exactly five entries: one per file and no leftover temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(Local.Path()) / "down"), {}), 5);

  Transfer->ChangeDir(folders[0]);
  TMemoryStream inside("inside");
  // Folder 0 gets a file so that RemoveDir has to delete a folder that is not empty.
  Transfer->Put(inside, "x.txt", false, -1);
  Transfer->ChangeDir("..");
  Transfer->RemoveDir(folders[0]);
  Transfer->DeleteFile("a b#.txt");
  Transfer->RemoveDir(folders[1]);
  const auto after = Listing();
  EXPECT_EQ(after.count(folders[0]), 0u);
  EXPECT_EQ(after.count(folders[1]), 0u);
  EXPECT_EQ(after.count("a b#.txt"), 0u);
  // Three folders plus five files were expected; two folders and one file are gone, which leaves 8
  // - 3 = 5.
  EXPECT_EQ(after.size(), expected.size() - 3);
  EXPECT_FALSE(fs::exists(Folder->LocalPath() / folders[0]));
}

TEST_P(WebDAVServers, FolderTreesBothWays) {
  const fs::path source = fs::path(Local.Path()) / "Projekt 1";
  WriteFile(source / "a.txt", "a");
  WriteFile(source / ".versteckt", "hidden");
  WriteFile(source / "Unter ordner" / "b.txt", "b");
  WriteFile(source / "Unter ordner" / "tiefer" / "c.bin", test::PatternContent(70000));
  fs::create_directories(source / "leer");
  // Whole-tree upload: the hidden file is skipped, while the empty folder leer is created.
  Transfer->Put(source.string());
  EXPECT_TRUE(fs::exists(Folder->LocalPath() / "Projekt 1" / "Unter ordner" / "tiefer" / "c.bin"));
  EXPECT_FALSE(fs::exists(Folder->LocalPath() / "Projekt 1" / ".versteckt"));

  const fs::path dest = fs::path(Local.Path()) / "zurück";
  fs::create_directories(dest);
  // Downloads into dest/Projekt 1; comparing with the source tree minus the hidden file also
  // requires the empty folder to come back.
  Transfer->Get("Projekt 1", dest.string());
  auto expected = Tree(source);
  expected.erase(".versteckt");
  EXPECT_EQ(Tree(dest / "Projekt 1"), expected);
}

TEST_P(WebDAVServers, RefusedListingsAreCredentialsErrors) {
  // Kept so that the real user can be restored for the upload check after the loop.
  const std::string user = Settings.User(), password = Settings.Password();
  // First a wrong password (401), then a different user with the real password, refused with the
  // server-specific status line from the parameter.
  const struct {
    std::string User, Password, StatusLine;
  } refusals[] = {
      {user, "falsch", "HTTP/1.1 401 Unauthorized"},
      {"fremd", password, GetParam().Outside},
  };
  for (const auto& r : refusals) {
    Settings.SetUser(r.User);
    Settings.SetPassword(r.Password);
    Transfer = NewTransfer();
    try {
      Transfer->List();
      ADD_FAILURE() << r.StatusLine << ": no error";
    } catch (const ELoginCredentialError& e) {
      // Both refusals must surface as credential errors whose message is exactly the HTTP status
      // line.
      EXPECT_EQ(e.Message(), r.StatusLine);
    }
  }
  Settings.SetUser(user);
  Settings.SetPassword("falsch");
  Transfer = NewTransfer();
  TMemoryStream content("x");
  // An upload with the wrong password surfaces as a protocol error, not a credential error, and
  // must leave nothing on the server's disk.
  EXPECT_THROW(Transfer->Put(content, "x.txt", false, -1), EHTTPProtocolError);
  EXPECT_FALSE(fs::exists(Folder->LocalPath() / "x.txt"));
}

TEST_P(WebDAVServers, CancelledDownloadLeavesNothingBehind) {
  // 8 << 20 = 8388608 bytes, so the download is still running when the third progress event
  // cancels it.
  TMemoryStream big(test::PatternContent(8 << 20));
  Transfer->Put(big, "big.bin", false, -1);
  // A second connection downloads, so the original Transfer stays usable for the listing check at
  // the end.
  auto downloader = NewTransfer();
  int progress = 0;
  downloader->SetOnWork([&](TObject*, TWorkMode, int64_t) {
    // Cancel is called from inside the progress callback, on the thread that does the transfer.
    if (++progress == 3) downloader->Cancel();
  });
  const fs::path target = fs::path(Local.Path()) / "big.bin";
  EXPECT_ANY_THROW(downloader->Get("big.bin", target.string(), true, false));
  // No partial file may remain in the local folder after the cancelled download.
  EXPECT_TRUE(fs::is_empty(Local.Path()));
  EXPECT_FALSE(downloader->Connected());
  // The cancelled download must not touch the server copy, which keeps its full 8388608 bytes.
  EXPECT_EQ(Listing().at("big.bin").second, 8 << 20);
}

TEST_P(WebDAVServers, ThroughTheConnectProxy) {
  KAVRO_SERVER_ENV(plainPort, "KAVRO_PROXY_PORT");
  KAVRO_SERVER_ENV(authPort, "KAVRO_PROXY_AUTH_PORT");
  KAVRO_SERVER_ENV(proxyUser, "KAVRO_PROXY_USER");
  KAVRO_SERVER_ENV(proxyPassword, "KAVRO_PROXY_PASSWORD");
  // One proxy without authentication, and one that needs the proxy user and password.
  const struct {
    std::string Port, User, Password;
  } proxies[] = {{plainPort, "", ""}, {authPort, proxyUser, proxyPassword}};
  int round = 0;
  for (const auto& p : proxies) {
    // Each round sets up Proxy first and then builds a fresh transfer that connects with it.
    Proxy.SetProxyConfig(pcCustom);
    Proxy.HttpProxy()->SetServer(Host);
    Proxy.HttpProxy()->SetPort(static_cast<uint16_t>(std::stoi(p.Port)));
    Proxy.HttpProxy()->SetUsername(p.User);
    Proxy.HttpProxy()->SetPassword(p.Password);
    Transfer = NewTransfer();
    // round makes each file name distinct, so the count check below proves that this round's
    // upload arrived.
    const std::string name = "via-proxy-" + std::to_string(++round) + ".bin";
    const std::string content = test::PatternContent(300000);
    TMemoryStream up(content);
    Transfer->Put(up, name, false, -1);
    TMemoryStream down;
    // Round trip through memory streams: the 300000 bytes sent up must come back identical.
    Transfer->Get(name, down, false);
    EXPECT_TRUE(down.DataString() == content);
    EXPECT_EQ(Listing().count(name), 1u);
  }
}

// The name generator makes the test names end in Apache and nginx; each server has its own
// expected status for the outside listing.
INSTANTIATE_TEST_SUITE_P(Servers, WebDAVServers,
                         ::testing::Values(DavServer{"Apache", "KAVRO_APACHE_PORT", "KAVRO_APACHE_DAV_PATH",
                                                     "KAVRO_APACHE_DAV_ROOT", "HTTP/1.1 403 Forbidden"},
                                           DavServer{"nginx", "KAVRO_NGINX_PORT", "KAVRO_NGINX_DAV_PATH",
                                                     "KAVRO_NGINX_DAV_ROOT", "HTTP/1.1 405 Not Allowed"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kavro
