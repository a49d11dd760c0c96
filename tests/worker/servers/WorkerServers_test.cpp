// The worker end to end over both real backends (vsftpd, Apache mod_dav):
// connect, change into a folder, several uploads at once, the listing that
// follows them, several downloads at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "backends/ftp/FTPFileTransfer.h"
#include "backends/webdav/WebDAVFileTransfer.h"
#include "platform/TempDir.h"
#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"
#include "support/TestServers.h"
#include "worker/FileTransferWorker.h"

namespace kavro {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct TRealServer {
  const char* Name;
  TFileTransferClass (*Class)();
  const char* PortVar;
  const char* RootVar;
};

// A UI loop that counts the hand-overs posted to it, so the test can see
// how many tasks wait for it at once while it does not run.
class TCountingLoop : public TEventLoopDispatcher {
public:
  bool Post(std::function<void()> call) override {
    ++Posted;
    return TEventLoopDispatcher::Post(std::move(call));
  }
  std::atomic<int> Posted{0};
};

class WorkerServers : public ::testing::TestWithParam<TRealServer> {
protected:
  void SetUp() override {
    KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
    KAVRO_SERVER_ENV(port, GetParam().PortVar);
    KAVRO_SERVER_ENV(root, GetParam().RootVar);
    KAVRO_SERVER_ENV(user, "KAVRO_TEST_USER");
    KAVRO_SERVER_ENV(password, "KAVRO_TEST_PASSWORD");
    KAVRO_USE_TEST_CA();
    Settings.SetServer(host);
    Settings.SetPort(static_cast<uint16_t>(std::stoi(port)));
    Settings.SetUser(user);
    Settings.SetPassword(password);
    Proxy.SetProxyConfig(pcNone);
    Folder = std::make_unique<test::TServerFolder>(root);
    Worker = std::make_unique<TFileTransferWorker>(GetParam().Class(), &Settings, &Proxy, &Logger, Ui, Pool);
    Worker->SetOnException([this](TObject* sender, const std::exception& e) {
      Failures.push_back(std::string(sender->ClassName()) + ": " + e.what());
    });
    Worker->SetOnRefreshListing([this](TObject*, const std::string& dir, TFileListItems& list) {
      ListedDir = dir;
      Listed.clear();
      for (const TFileListItem& item : list) Listed.insert(item.FileName());
    });
    Worker->SetOnWorkBegin([this](TObject*, TWorkMode mode, int64_t max) {
      if (max > 0) Announced[mode].insert(max);
    });
  }
  void TearDown() override {
    Worker.reset();
    if (HasFailure())
      for (const std::string& line : Logger.Lines()) std::fprintf(stderr, "log: %s\n", line.c_str());
  }

  bool WaitIdle() { return Ui->RunUntil([this] { return Worker->Idle(); }, 60s); }

  // Lets the loop rest until `count` hand-overs have been posted since
  // `since`, then checks that no further one arrives: that many tasks now
  // wait for the UI thread at the same time, each holding its connection.
  void ExpectWaitingAtOnce(int since, int count) {
    for (int i = 0; i < 3000 && Ui->Posted - since < count; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Ui->Posted - since, count);
  }

  TFileTransferSettings Settings;
  TProxySettings Proxy{[] { return TSystemProxyInfo{}; }};
  TStringListLogger Logger;
  std::shared_ptr<TCountingLoop> Ui = std::make_shared<TCountingLoop>();
  TThreadPool Pool;
  std::unique_ptr<test::TServerFolder> Folder;
  test::TTempDir Local;
  std::unique_ptr<TFileTransferWorker> Worker;

  std::vector<std::string> Failures;
  std::string ListedDir;
  std::set<std::string> Listed;
  std::map<TWorkMode, std::multiset<int64_t>> Announced;
};

TEST_P(WorkerServers, ParallelUploadsAndDownloadsThroughTheWorker) {
  Worker->Connect();
  Worker->ChangeDir(Folder->Name());
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Failures, std::vector<std::string>{});
  EXPECT_NE(ListedDir.find(Folder->Name()), std::string::npos) << ListedDir;
  EXPECT_TRUE(Listed.empty());

  const int files = 5;
  std::vector<std::string> contents;
  for (int i = 0; i < files; ++i) contents.push_back(test::PatternContent(300000 + i, i));

  // Five uploads, at most three at a time: with the UI loop resting, three
  // copies come to wait for their first event while the other two queue.
  int posted = Ui->Posted;
  for (int i = 0; i < files; ++i) {
    const std::string name = "datei " + std::to_string(i) + ".bin";
    Worker->Put(Local.Write("up/" + name, contents[i]), name, false, -1);
  }
  ExpectWaitingAtOnce(posted, 3);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Failures, std::vector<std::string>{});
  for (int i = 0; i < files; ++i) {
    const std::string name = "datei " + std::to_string(i) + ".bin";
    EXPECT_TRUE(test::TTempDir::Read((Folder->LocalPath() / name).string()) == contents[i]) << name;
    // Each upload into the shown folder re-listed it.
    EXPECT_TRUE(Listed.count(name)) << name;
    EXPECT_TRUE(Worker->ExistsFile(name)) << name;
  }

  posted = Ui->Posted;
  for (int i = 0; i < files; ++i) {
    const std::string name = "datei " + std::to_string(i) + ".bin";
    Worker->Get(name, Local / ("down " + std::to_string(i)), true, false);
  }
  ExpectWaitingAtOnce(posted, 3);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Failures, std::vector<std::string>{});
  std::multiset<int64_t> sizes;
  for (int i = 0; i < files; ++i) {
    EXPECT_TRUE(test::TTempDir::Read(Local / ("down " + std::to_string(i))) == contents[i]) << i;
    sizes.insert(static_cast<int64_t>(contents[i].size()));
  }
  // Every copy announced its file's size (WebDAV announces the bodies of
  // its listing requests as well).
  for (TWorkMode mode : {wmWrite, wmRead})
    EXPECT_TRUE(std::includes(Announced[mode].begin(), Announced[mode].end(), sizes.begin(), sizes.end()))
        << (mode == wmWrite ? "uploads" : "downloads");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, WorkerServers,
    ::testing::Values(TRealServer{"Vsftpd", &TFileTransferClass::Of<TFTPFileTransfer>, "KAVRO_VSFTPD_PORT",
                                  "KAVRO_FTP_ROOT_VSFTPD"},
                      TRealServer{"Apache", &TFileTransferClass::Of<TWebDAVFileTransfer>, "KAVRO_APACHE_PORT",
                                  "KAVRO_APACHE_DAV_ROOT"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kavro
