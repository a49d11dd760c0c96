/*
 * Tests TFileTransferWorker against a scripted in-process server. Every receiver call is recorded
 * as one event line, checked to run on the UI thread, and compared in order. The fixture builds
 * the worker from a registry entry bound to TScriptedServer plus shared settings, proxy settings,
 * a logger, a thread pool, and an event-loop dispatcher that stands for the UI thread; the test
 * thread pumps that loop through RunUntil and WaitIdle. The tests show a long-lived control
 * transfer ("1:" in the server transcript) doing connect, listing and folder changes, while fresh
 * transfer objects do copies and deletions. They also cover bounded parallel copies, folded
 * relists, cancellation and destruction while tasks run, with TWatchdog aborting any step that
 * hangs for 10 seconds.
 */
#include "worker/FileTransferWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "core/FileTransferClassDictionary.h"
#include "platform/FileSystem.h"
#include "platform/TempDir.h"
#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"
#include "worker/ScriptedTransfer.h"

namespace kavro {
namespace {

using namespace std::chrono_literals;
using test::TScriptedServer;
using test::TScriptedTransfer;
namespace fs = std::filesystem;

// Aborts the test program when a step hangs (a deadlock would otherwise only
// end at the test runner's time-out).
class TWatchdog {
public:
  explicit TWatchdog(const char* what) {
    FThread = std::thread([this, what] {
      std::unique_lock<std::mutex> lock(FLock);
      // The predicate form handles spurious wake-ups; it returns false only when 10 seconds pass
      // without FStopped.
      if (!FDone.wait_for(lock, 10s, [this] { return FStopped; })) {
        std::fprintf(stderr, "deadlock: %s\n", what);
        // abort rather than a test failure, because a deadlocked thread would never let the test
        // return.
        std::abort();
      }
    });
  }
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      // FStopped is set under the lock, so the waiting thread cannot check the predicate and miss
      // the notification that follows.
      FStopped = true;
    }
    FDone.notify_all();
    FThread.join();
  }

private:
  std::mutex FLock;
  std::condition_variable FDone;
  bool FStopped = false;
  std::thread FThread;
};

class WorkerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Registry.Add("Test", TScriptedTransfer::Class(Server));
    Worker = std::make_unique<TFileTransferWorker>(Registry.Items("Test"), &Settings, &Proxy, &Logger, Ui, Pool);
    // A zero interval passes every progress step on, which gives the "work" lines the tests
    // expect.
    Worker->SetWorkEventInterval(0ms);
    RecordEvents(*Worker);
  }
  void TearDown() override {
    // The worker is destroyed before the check, so receivers it still delivers are counted too.
    Worker.reset();
    EXPECT_EQ(OffUiThread, 0) << "a receiver ran outside the UI thread";
  }

  // Every event becomes one line; the control transfer is learnt from the
  // connect and listing events.
  void RecordEvents(TFileTransferWorker& w) {
    auto onUi = [this] {
      // The counter is atomic because a receiver that wrongly runs on a pool thread increments it
      // from there.
      if (!Ui->IsUiThread()) ++OffUiThread;
    };
    auto mode = [](TWorkMode m) { return m == wmRead ? "r" : "w"; };
    w.SetOnConnect([=, this](TObject* sender) {
      onUi();
      // The control transfer is the sender of the connect event.
      Control = sender;
      Events.push_back("connect");
    });
    w.SetOnDisconnect([=, this](TObject*) {
      onUi();
      Events.push_back("disconnect");
    });
    w.SetOnWorkBegin([=, this](TObject* sender, TWorkMode m, int64_t max) {
      onUi();
      LastWorkSender = sender;
      Events.push_back(std::string("begin ") + mode(m) + " " + std::to_string(max));
    });
    w.SetOnWork([=, this](TObject*, TWorkMode m, int64_t count) {
      onUi();
      Events.push_back(std::string("work ") + mode(m) + " " + std::to_string(count));
    });
    w.SetOnWorkEnd([=, this](TObject*, TWorkMode m) {
      onUi();
      Events.push_back(std::string("end ") + mode(m));
    });
    w.SetOnTransferEnd([=, this](const std::string& dir, bool isDownload) {
      onUi();
      Events.push_back("transferend " + dir + (isDownload ? " down" : " up"));
    });
    w.SetOnRefreshListing([=, this](TObject* sender, const std::string& dir, TFileListItems& list) {
      onUi();
      Control = sender;
      std::string names;
      for (const TFileListItem& item : list) names += (names.empty() ? "" : ",") + item.FileName();
      Events.push_back("refresh " + dir + " " + names);
    });
    w.SetOnException([=, this](TObject* sender, const std::exception& e) {
      onUi();
      LastExceptionSender = sender;
      TTransferStatus status;
      // Asks the worker whether the sender is still registered while the receiver runs; the Worker
      // check covers receivers that arrive after the worker was reset.
      SenderAliveDuringException = Worker && Worker->QueryTransfer(sender, status);
      Events.push_back(std::string("exception ") + sender->ClassName() + " " + e.what());
    });
  }

  // The 5-second cap turns a stuck task into a failed assertion instead of a hang.
  bool RunUntil(const std::function<bool()>& done) { return Ui->RunUntil(done, 5s); }
  bool WaitIdle() { return RunUntil([this] { return Worker->Idle(); }); }
  bool Has(const std::string& event) const {
    return std::find(Events.begin(), Events.end(), event) != Events.end();
  }
  std::string LocalFile(const std::string& name, const std::string& content) const {
    return LocalDir.Write(name, content);
  }
  void ConnectIn(const std::string& dir) {
    Worker->Connect();
    if (dir != "/") Worker->ChangeDir(dir);
    ASSERT_TRUE(WaitIdle());
    // Only the events of the test's own steps remain.
    Events.clear();
  }

  std::shared_ptr<TScriptedServer> Server = std::make_shared<TScriptedServer>();
  TFileTransferClassDictionary Registry;
  TFileTransferSettings Settings;
  // The proxy settings get a system proxy lookup that always reports an empty TSystemProxyInfo.
  TProxySettings Proxy{[] { return TSystemProxyInfo{}; }};
  TStringListLogger Logger;
  std::shared_ptr<TEventLoopDispatcher> Ui = std::make_shared<TEventLoopDispatcher>();
  TThreadPool Pool;
  test::TTempDir LocalDir;
  // Members are initialised in declaration order, so LocalDir exists before its Path() is taken
  // here.
  const std::string Local = LocalDir.Path();
  // Declared after everything it points to, so it is destroyed before them.
  std::unique_ptr<TFileTransferWorker> Worker;

  std::vector<std::string> Events;
  std::atomic<int> OffUiThread{0};
  TObject* Control = nullptr;
  TObject* LastWorkSender = nullptr;
  TObject* LastExceptionSender = nullptr;
  bool SenderAliveDuringException = false;
};

TEST_F(WorkerTest, ConnectListAndDisconnectOnTheControlTransfer) {
  Server->AddFile("/", "a.txt", "hello");
  Server->AddFolder("/", "sub");
  Worker->Connect();
  // Both Connect calls are queued; the second finds a connection and emits nothing, and so does
  // the second Disconnect.
  Worker->Connect();  // already connected when it runs: no event at all
  Worker->List();
  Worker->Disconnect();
  Worker->Disconnect();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Events, (std::vector<std::string>{"connect", "refresh / a.txt,sub", "disconnect"}));

  // One connection: the control transfer, given the shared settings, proxy
  // settings and logger, which took its lines from a pool thread.
  const auto connects = Server->Connects();
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].Settings, &Settings);
  EXPECT_EQ(connects[0].Proxy, &Proxy);
  EXPECT_EQ(connects[0].Logger, &Logger);
  EXPECT_EQ(Logger.Lines(), std::vector<std::string>{"verbunden 1"});
  // The disconnect closes the control transfer's single connection.
  EXPECT_EQ(Server->OpenConnections(), 0);
}

TEST_F(WorkerTest, FailedConnectReportsTheErrorThenTheConnectEventAndCanBeRetried) {
  Server->FailOn("connect");
  Worker->Connect();
  ASSERT_TRUE(WaitIdle());
  // A failed connect still ends with the connect event, after the exception, so a waiting UI
  // learns the attempt is over.
  EXPECT_EQ(Events, (std::vector<std::string>{"exception TScriptedTransfer Serverfehler bei connect", "connect"}));
  // The control transfer is the sender of both events.
  EXPECT_EQ(LastExceptionSender, Control);

  Server->ClearFailures();
  Events.clear();
  Worker->Connect();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Events, std::vector<std::string>{"connect"});
  EXPECT_EQ(Server->OpenConnections(), 1);
}

TEST_F(WorkerTest, ChangeDirListsAfterwardsAlsoWhenItFailed) {
  Server->AddFolder("/", "sub");
  Server->AddFile("/sub", "x", "1");
  ConnectIn("/");
  Worker->ChangeDir("missing");
  ASSERT_TRUE(WaitIdle());
  // A failed ChangeDir still relists, here the unchanged folder "/".
  EXPECT_EQ(Events, (std::vector<std::string>{"exception TScriptedTransfer Kein Verzeichnis: missing",
                                              "refresh / sub"}));
  Events.clear();
  Worker->ChangeDir("sub");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Events, std::vector<std::string>{"refresh /sub x"});
  EXPECT_EQ(Worker->Dir(), "/sub");
}

TEST_F(WorkerTest, UploadIntoTheShownFolderReportsInOrderAndRelists) {
  Server->AddFolder("/", "sub");
  ConnectIn("/sub");
  Worker->Put(LocalFile("up.txt", "0123456789"), "up.txt", false, -1);
  ASSERT_TRUE(WaitIdle());
  // The expected events show progress in 4-byte steps, 4, 8 and 10 of 10. The end of the copy is
  // followed by a relist of the shown folder /sub.
  EXPECT_EQ(Events, (std::vector<std::string>{"begin w 10", "work w 4", "work w 8", "work w 10", "end w",
                                              "transferend /sub up", "refresh /sub up.txt"}));
  // A fresh object did the copy, placed in the control transfer's folder.
  EXPECT_NE(LastWorkSender, Control);
  const auto transcript = Server->Transcript();
  // The fresh transfer, object 2, is first set to the control transfer's folder.
  EXPECT_NE(std::find(transcript.begin(), transcript.end(), "2: setdir /sub"), transcript.end());
  EXPECT_EQ(Server->OpenConnections(), 1) << "the fresh transfer is freed";
}

TEST_F(WorkerTest, RefreshRules) {
  Server->AddFile("/", "a.txt", "hello");
  Server->AddFolder("/", "sub");
  Server->AddFile("/sub", "x", "1");
  Server->AddFolder("/", "old");
  ConnectIn("/");
  const std::string local = Local + "/a.txt";
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> events;
  };
  // The cases run in order on one server state: the first MkDir creates "new", so the second fails
  // as it already exists. Downloads never relist; a new folder, a folder removal and a deletion in
  // the shown folder do.
  const Case cases[] = {
      {"file download: progress, no listing",
       [&] { Worker->Get("a.txt", local, true, false); },
       {"begin r 5", "work r 4", "work r 5", "end r", "transferend " + ExtractFileDir(local) + " down"}},
      {"folder download: one transfer end, no progress, no listing",
       [&] { Worker->Get("sub", Local); },
       {"transferend " + Local + " down"}},
      {"new folder: listing", [&] { Worker->MkDir("new"); }, {"refresh / a.txt,sub,old,new"}},
      {"failed new folder: no listing",
       [&] { Worker->MkDir("new"); },
       {"exception TScriptedTransfer Existiert bereits: new"}},
      {"folder removal in the shown folder: listing",
       [&] { Worker->RemoveDir("old"); },
       {"transferend / up", "refresh / a.txt,sub,new"}},
      {"deletion in the shown folder: listing",
       [&] { Worker->DeleteFile("a.txt"); },
       {"transferend / up", "refresh / sub,new"}},
  };
  for (const Case& c : cases) {
    Events.clear();
    c.run();
    ASSERT_TRUE(WaitIdle()) << c.name;
    EXPECT_EQ(Events, c.events) << c.name;
  }
  // The folder download copied the folder's contents as well.
  EXPECT_TRUE(fs::exists(Local + "/sub/x"));
}

TEST_F(WorkerTest, DeletingThreeFilesStopsAtTheFailingSecond) {
  for (const char* name : {"f1", "f2", "f3"}) Server->AddFile("/", name, "");
  Server->FailOn("delete f2");
  ConnectIn("/");
  Worker->DeleteFiles({"f1", "f2", "f3"});
  ASSERT_TRUE(WaitIdle());
  // f1 is gone, and deletion stops at the failing f2.
  EXPECT_EQ(Server->Names("/"), (std::vector<std::string>{"f2", "f3"}));
  // The relist after f1 runs beside the rest of the deletion: its place among
  // the events is not fixed.
  EXPECT_TRUE(Has("transferend / up"));
  EXPECT_TRUE(Has("exception TScriptedTransfer Serverfehler bei delete f2"));
  EXPECT_TRUE(Has("refresh / f2,f3"));
  // The exception comes from the fresh transfer, not the control transfer.
  EXPECT_NE(LastExceptionSender, Control);
  EXPECT_TRUE(SenderAliveDuringException) << "the sender is valid while the receiver runs";
  TTransferStatus status;
  // After its receiver returns, the fresh transfer is no longer known to the worker.
  EXPECT_FALSE(Worker->QueryTransfer(LastExceptionSender, status)) << "and freed afterwards";
  // One fresh transfer (object 2) for all names; f3 is never tried.
  EXPECT_TRUE(Server->Recorded("2: delete f1"));
  EXPECT_TRUE(Server->Recorded("2: delete f2"));
  EXPECT_FALSE(Server->Recorded("delete f3"));
}

TEST_F(WorkerTest, FailedConnectOfAFreshTransferIsReportedWithThatObject) {
  Server->AddFile("/", "a.txt", "hello");
  ConnectIn("/");
  Server->FailOn("connect");
  Worker->Get("a.txt", Local + "/a.txt", true, false);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Events, std::vector<std::string>{"exception TScriptedTransfer Serverfehler bei connect"});
  // A fresh transfer that fails to connect is itself the sender, and it is still registered while
  // the receiver runs.
  EXPECT_NE(LastExceptionSender, Control);
  EXPECT_TRUE(SenderAliveDuringException);
  // Only the control transfer's connection stays open.
  EXPECT_EQ(Server->OpenConnections(), 1);
}

TEST_F(WorkerTest, CopiesRunBoundedAndNeverDelayNavigation) {
  for (int i = 0; i < 10; ++i) Server->AddFile("/", "f" + std::to_string(i), "data");
  ConnectIn("/");
  // Every get now blocks in the server until Release.
  Server->Hold("get");
  for (int i = 0; i < 10; ++i) Worker->Get("f" + std::to_string(i), Local + "/f" + std::to_string(i), true, false);
  // Three copies wait at once, and the other seven are queued behind the default limit.
  ASSERT_TRUE(RunUntil([&] { return Server->Waiting("get") == 3; }));

  // Listing and folder creation go ahead while three copies hang and seven wait.
  Worker->List();
  Worker->MkDir("new");
  // The listing includes "new", so List and MkDir ran while the held copies filled every copy
  // slot.
  ASSERT_TRUE(RunUntil([&] { return Has("refresh / f0,f1,f2,f3,f4,f5,f6,f7,f8,f9,new"); }));
  EXPECT_EQ(Server->Waiting("get"), 3);
  // The control transfer, three copies, and the folder creation's transfer
  // until it is freed.
  EXPECT_LE(Server->OpenConnections(), 1 + 3 + 1);

  // Raising the limit starts two queued copies at once.
  Worker->SetMaxParallelTransfers(5);
  EXPECT_EQ(Worker->MaxParallelTransfers(), 5u);
  ASSERT_TRUE(RunUntil([&] { return Server->Waiting("get") == 5; }));
  Server->Release("get");
  ASSERT_TRUE(WaitIdle());
  // No more than five copies were ever waiting together.
  EXPECT_EQ(Server->MaxWaiting("get"), 5);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(fs::exists(Local + "/f" + std::to_string(i))) << i;
}

TEST_F(WorkerTest, RelistsOfManyUploadsFoldIntoOneSoAFolderChangeFollowsAtOnce) {
  Server->AddFolder("/", "sub");
  ConnectIn("/");
  // The first listing blocks, so the relist requests from the uploads arrive while it is still
  // running.
  Server->Hold("list");
  Worker->List();
  ASSERT_TRUE(RunUntil([&] { return Server->Waiting("list") == 1; }));
  // Six uploads end in the shown folder while that listing hangs; each asks
  // for a new one. One at a time, so the folder keeps their order.
  Worker->SetMaxParallelTransfers(1);
  // With a limit of 1 the six uploads run one after another.
  for (int i = 0; i < 6; ++i) {
    const std::string name = "u" + std::to_string(i);
    Worker->Put(LocalFile(name, "data"), name, false, -1);
  }
  // All six copies freed: each has asked for its listing.
  ASSERT_TRUE(RunUntil([&] { return Server->Connects().size() == 7 && Server->OpenConnections() == 1; }));
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "transferend / up"), 6);
  // Queued behind the held listing and the single pending relist.
  Worker->ChangeDir("sub");
  Server->Release("list");
  ASSERT_TRUE(WaitIdle());

  std::vector<std::string> control;
  for (const std::string& line : Server->Transcript())
    if (line.rfind("1: ", 0) == 0) control.push_back(line);
  // Six relist requests yield one extra "list /" before the folder change, not six.
  EXPECT_EQ(control,
            (std::vector<std::string>{"1: connect", "1: list /", "1: list /", "1: cwd sub", "1: list /sub"}));
  // The empty folder sub gives an event whose name list is empty.
  EXPECT_EQ(Events.back(), "refresh /sub ");
  EXPECT_TRUE(Has("refresh / sub,u0,u1,u2,u3,u4,u5")) << "the folded listing sees every upload";
}

TEST_F(WorkerTest, ExistsFileDoesNotWaitForAListingThatWaitsForTheUiThread) {
  Server->AddFile("/", "Readme.TXT", "");
  Server->AddFolder("/", "Docs");
  ConnectIn("/");
  // Nothing has been listed yet, so the answer is false even though the file exists.
  EXPECT_FALSE(Worker->ExistsFile("readme.txt")) << "no listing yet";

  Worker->List();
  // The UI loop does not run: the List task now holds the control lock and
  // waits for this thread to take its listing.
  ASSERT_TRUE(Server->WaitFor([](TScriptedServer& s) { return s.Recorded("list /"); }));
  // Gives the List task time to reach its wait for the UI thread.
  std::this_thread::sleep_for(50ms);
  {
    // ExistsFile must not wait for the lock the List task holds, or this thread would block the
    // hand-over forever.
    TWatchdog watchdog("ExistsFile against a waiting List task");
    // Names match without regard to letter case.
    EXPECT_TRUE(Worker->ExistsFile("README.txt"));
    EXPECT_TRUE(Worker->ExistsDirectory("docs"));
    EXPECT_FALSE(Worker->ExistsFile("missing"));
  }
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Events, std::vector<std::string>{"refresh / Readme.TXT,Docs"});

  // Answers come from the last listing; nothing is listed for them.
  Server->AddFile("/", "later.txt", "");
  // The file exists on the server, but the last listing does not hold it.
  EXPECT_FALSE(Worker->ExistsFile("later.txt"));
}

TEST_F(WorkerTest, WithoutAListingReceiverListStillListsWithoutHandOver) {
  Server->AddFile("/", "a.txt", "");
  ConnectIn("/");
  // With no listing receiver the result is kept without a hand-over to the UI thread.
  Worker->SetOnRefreshListing(nullptr);
  Worker->List();
  // No UI loop runs: a hand-over would never finish.
  ASSERT_TRUE(Server->WaitFor([&](TScriptedServer&) { return Worker->Idle(); }));
  EXPECT_TRUE(Worker->ExistsFile("a.txt"));
  EXPECT_TRUE(Events.empty());
  // Going idle queues one wake-up for a loop that waits for Idle() (posted
  // right after the count drops, so it may come a moment later).
  size_t wakeups = 0;
  // Up to 100 tries of 10 ms each for the wake-up to be posted.
  for (int i = 0; i < 100 && wakeups == 0; ++i) {
    wakeups = Ui->ProcessEvents();
    if (wakeups == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Exactly one wake-up is queued for going idle.
  EXPECT_EQ(wakeups, 1u);
}

TEST_F(WorkerTest, WorkEventsAreCoalescedButTheLastCountArrives) {
  ConnectIn("/");
  // With a one-hour interval every step but the last is dropped, and the final count 10 still
  // arrives.
  Worker->SetWorkEventInterval(std::chrono::hours(1));
  Worker->Put(LocalFile("up.txt", "0123456789"), "up.txt", false, -1);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Events, (std::vector<std::string>{"begin w 10", "work w 10", "end w", "transferend / up",
                                              "refresh / up.txt"}));
}

TEST_F(WorkerTest, RunningTransfersCanBeQueriedAndCancelledUntilFreed) {
  Server->AddFile("/", "big.bin", "0123456789");
  ConnectIn("/");
  Server->Hold("data");
  Worker->Get("big.bin", Local + "/big.bin", true, false);
  // The held "data" step stops the copy after its first block.
  ASSERT_TRUE(RunUntil([&] { return Server->Waiting("data") == 1; }));
  TObject* copy = LastWorkSender;
  ASSERT_NE(copy, nullptr);

  TTransferStatus status;
  ASSERT_TRUE(Worker->QueryTransfer(copy, status));
  EXPECT_EQ(status.CurrentFile, "big.bin");
  EXPECT_EQ(status.CurrentFileSize, 10);
  // 4 bytes, one block, have been moved at the hold.
  EXPECT_EQ(status.TransferedSize, 4);
  EXPECT_FALSE(status.Canceled);

  // The cancel makes the held step fail with an exception.
  EXPECT_TRUE(Worker->CancelTransfer(copy));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Has("exception TScriptedTransfer Abgebrochen: data big.bin"));
  // After it is freed the copy can neither be queried nor cancelled.
  EXPECT_FALSE(Worker->QueryTransfer(copy, status));
  EXPECT_FALSE(Worker->CancelTransfer(copy));

  // The control transfer can be queried but not cancelled: its flag would
  // never clear and every later listing would fail.
  ASSERT_NE(Control, nullptr);
  EXPECT_TRUE(Worker->QueryTransfer(Control, status));
  EXPECT_FALSE(Worker->CancelTransfer(Control));
  Events.clear();
  // The control transfer still lists after the refused cancel.
  Worker->List();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Events, std::vector<std::string>{"refresh / big.bin"});
}

TEST_F(WorkerTest, DestroyingTheWorkerWhileTasksRunAndWait) {
  for (int i = 0; i < 5; ++i) Server->AddFile("/", "f" + std::to_string(i), "data");
  ConnectIn("/");
  Server->Hold("get");
  for (int i = 0; i < 5; ++i) Worker->Get("f" + std::to_string(i), Local + "/f" + std::to_string(i), true, false);
  // Three copies block in the server, and two wait in the queue.
  ASSERT_TRUE(RunUntil([&] { return Server->Waiting("get") == 3; }));
  Worker->List();  // will wait for the UI thread, which is busy destroying the worker
  ASSERT_TRUE(Server->WaitFor([](TScriptedServer& s) { return s.Recorded("list /"); }));
  Events.clear();
  {
    TWatchdog watchdog("destroying a worker with running tasks");
    // The reset has to finish while three copies block in the server and the List task waits for
    // the UI thread.
    Worker.reset();
  }
  Ui->ProcessEvents();  // hand-overs queued before the destruction arrive late
  // No receiver may run after destruction, not even for a hand-over queued before it.
  EXPECT_TRUE(Events.empty()) << Events.front();
  EXPECT_EQ(Server->OpenConnections(), 0) << "copies freed, control transfer disconnected";
  // Four connects: the control transfer and the three running copies.
  EXPECT_EQ(Server->Connects().size(), 4u) << "the two waiting copies never started";
}

TEST_F(WorkerTest, DestroyingTheWorkerFromItsOwnReceiver) {
  Server->AddFile("/", "f", "data");
  ConnectIn("/");
  Server->Hold("get");
  Worker->Get("f", Local + "/f", true, false);
  ASSERT_TRUE(RunUntil([&] { return Server->Waiting("get") == 1; }));
  // The receiver destroys the worker that is calling it.
  Worker->SetOnRefreshListing([this](TObject*, const std::string&, TFileListItems&) {
    Events.push_back("refresh");
    Worker.reset();
  });
  Worker->List();
  {
    TWatchdog watchdog("destroying a worker inside its receiver");
    // The loop runs until the receiver has reset Worker.
    ASSERT_TRUE(RunUntil([&] { return !Worker; }));
  }
  // The tasks finish on their own and free the control transfer last.
  ASSERT_TRUE(Server->WaitFor([](TScriptedServer& s) { return s.OpenConnections() == 0; }));
  Ui->ProcessEvents();
  // Only the receiver that destroyed the worker ran, and nothing arrived after it.
  EXPECT_EQ(Events, std::vector<std::string>{"refresh"});
}

}  // namespace
}  // namespace kavro
