/*
 * Tests the shared transfer logic through TMemoryFileTransfer, run against an in-memory
 * TMemoryServer. The server records each operation in Transcript as "<connection id>:
 * <operation>", can fail chosen operations through FailOn, and calls OnOperation for each one. The
 * fixture connects one transfer (id 1), attaches event recorders and a logger, then clears the
 * transcript so that tests see only their own operations. Tests cover the order of events, names
 * skipped or refused before any server call, folder downloads with one extra connection per level,
 * filtered folder uploads, cancellation, clock-driven progress figures, cross-thread reads and
 * logging.
 */
#include "core/FileTransfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/CoreTexts.h"
#include "core/MemoryFileTransfer.h"
#include "platform/TempDir.h"

namespace kavro::test {
namespace {

using Lines = std::vector<std::string>;

const char* ModeName(TWorkMode mode) { return mode == wmRead ? "read" : "write"; }

// Records the events of one transfer object as text; the work-begin line also
// shows CurrentFile as the queue would read it at that moment.
void RecordEvents(TFileTransfer& transfer, Lines& events) {
  // CurrentFile is read inside the begin handler, so the recorded line shows that the name is
  // already set when work begins.
  transfer.SetOnWorkBegin([&](TObject* sender, TWorkMode mode, int64_t max) {
    EXPECT_EQ(sender, &transfer);
    events.push_back(std::string("begin ") + ModeName(mode) + " " + std::to_string(max) + " " +
                     transfer.CurrentFile());
  });
  transfer.SetOnWork([&](TObject* sender, TWorkMode mode, int64_t count) {
    EXPECT_EQ(sender, &transfer);
    events.push_back(std::string("work ") + ModeName(mode) + " " + std::to_string(count));
  });
  transfer.SetOnWorkEnd([&](TObject* sender, TWorkMode mode) {
    EXPECT_EQ(sender, &transfer);
    events.push_back(std::string("end ") + ModeName(mode));
  });
  // Transfer-end lines record the destination folder and the direction; an empty destination shows
  // as two spaces.
  transfer.SetOnTransferEnd([&](const std::string& destDir, bool isDownload) {
    events.push_back("transfer " + destDir + (isDownload ? " down" : " up"));
  });
}

Lines Only(const Lines& lines, const std::string& prefix) {
  Lines result;
  // rfind from position 0 only matches at the start, so this keeps the lines that begin with
  // prefix.
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) result.push_back(line);
  return result;
}

// Stand-ins for the settings objects: the base only stores and hands on the
// pointers, it never looks behind them.
int settingsStandIn, proxyStandIn;
TFileTransferSettings* const kSettings = reinterpret_cast<TFileTransferSettings*>(&settingsStandIn);
TProxySettings* const kProxy = reinterpret_cast<TProxySettings*>(&proxyStandIn);

class FileTransferTest : public ::testing::Test {
protected:
  void SetUp() override {
    RecordEvents(transfer, events);
    transfer.SetSettings(kSettings);
    transfer.SetProxy(kProxy);
    transfer.SetLogger(&logger);
    transfer.Connect();
    // Clearing after Connect keeps the fixture's own connect out of every test's expected
    // transcript.
    server->Transcript.clear();
  }
  // The hooks point into the test body; the transfer still logs its
  // disconnect while the fixture is torn down.
  void TearDown() override { server->OnOperation = nullptr; }

  // Declared before transfer, which is built from it; members are initialised in declaration
  // order.
  std::shared_ptr<TMemoryServer> server = std::make_shared<TMemoryServer>();
  TMemoryFileTransfer transfer{server};
  TStringListLogger logger;
  TTempDir local;
  Lines events;
};

TEST_F(FileTransferTest, SingleFileOperationsRaiseTheirEventsInOrder) {
  server->Root.Add("a.txt", ditFile, "0123456789");
  server->Folder("/d");
  const std::string upload = local.Write("up/b.txt", "xyz");

  // The ten-byte file arrives in steps of four bytes, which gives the cumulative counts 4, 8 and
  // 10.
  transfer.Get("a.txt", local / "a.txt", false, false);
  transfer.Put(upload, "b.txt", false, -1);
  TMemoryStream stream;
  transfer.Get("b.txt", stream, false);
  transfer.DeleteFile("b.txt");
  transfer.RemoveDir("d");

  // A stream download reports an empty destination folder, while upload, delete and folder removal
  // report the current remote folder "/"; delete and RemoveDir raise no work events.
  EXPECT_EQ(events, (Lines{
                        "begin read 10 a.txt", "work read 4", "work read 8", "work read 10", "end read",
                        "transfer " + local.Path() + " down",
                        "begin write 3 b.txt", "work write 3", "end write", "transfer / up",
                        "begin read 3 b.txt", "work read 3", "end read", "transfer  down",
                        "transfer / up",  // delete
                        "transfer / up",  // remove folder
                    }));
  EXPECT_EQ(TTempDir::Read(local / "a.txt"), "0123456789");
  EXPECT_EQ(stream.DataString(), "xyz");
  EXPECT_EQ(server->Root.Find("b.txt"), nullptr);
  EXPECT_EQ(server->Root.Find("d"), nullptr);
  EXPECT_EQ(transfer.CurrentFile(), "");
  EXPECT_STREQ(transfer.ClassName(), "TMemoryFileTransfer");
}

// When the last part of a name is . or .., whether after a slash, a backslash or a drive colon,
// every operation returns without a server call or an event.
TEST_F(FileTransferTest, DotEntriesAreIgnoredSilently) {
  server->Folder("/x");
  const std::string localDir = local.Path() + "/";
  for (const std::string name : {".", "..", "sub/..", "a\\.", "c:.."}) {
    TMemoryStream stream;
    transfer.Get(name, stream, false);
    transfer.Get(name, local / "target", false, false);
    transfer.Get(name, local.Path());
    transfer.Put(localDir + name, "t", false, -1);
    transfer.Put(localDir + name);
    transfer.DeleteFile(name);
    transfer.RemoveDir(name);
    EXPECT_EQ(server->Transcript, Lines{}) << name;
    EXPECT_EQ(events, Lines{}) << name;
  }
  // Only the name the data comes from is guarded: a stream upload to ".."
  // goes through.
  TMemoryStream source("z");
  transfer.Put(source, "..", false, -1);
  EXPECT_EQ(server->Transcript, Lines{"1: put .."});
  EXPECT_EQ(Only(events, "transfer"), Lines{"transfer / up"});
}

TEST_F(FileTransferTest, CurrentFileIsClearedWhenTheWorkFails) {
  server->Root.Add("a.txt", ditFile, "abc");
  // The server throws on these operations; the missing local file fails before the server is
  // reached.
  server->FailOn = {"get a.txt", "delete a.txt", "put a.txt"};
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"download", [&] { transfer.Get("a.txt", local / "a.txt", false, false); }},
      {"stream download", [&] { TMemoryStream s; transfer.Get("a.txt", s, false); }},
      {"delete", [&] { transfer.DeleteFile("a.txt"); }},
      {"stream upload", [&] { TMemoryStream s("x"); transfer.Put(s, "a.txt", false, -1); }},
      {"missing local file", [&] { transfer.Put(local / "missing.txt", "m.txt", false, -1); }},
  };
  for (const Case& c : cases) {
    std::string seenDuringWork;
    // Captures CurrentFile while the server works, to show that it was set during the operation
    // and cleared afterwards.
    server->OnOperation = [&](const std::string&) { seenDuringWork = transfer.CurrentFile(); };
    EXPECT_THROW(c.run(), Exception) << c.what;
    EXPECT_EQ(transfer.CurrentFile(), "") << c.what;
    // Only cases that reached the server can have seen a current file; the missing local file
    // never gets there.
    if (!server->Transcript.empty()) {
      EXPECT_NE(seenDuringWork, "") << c.what;
    }
    server->Transcript.clear();
  }
  // A failed operation raises no transfer-end event.
  EXPECT_EQ(Only(events, "transfer"), Lines{});
}

TEST_F(FileTransferTest, InvalidPathCharactersFailBeforeAnythingIsSent) {
  // Pipe, angle brackets, double quote and a control byte are refused with kInvalidPathChars by
  // download, upload and delete, before the server is called.
  for (const std::string& name : Lines{"a|b.txt", "a<b.txt", "a>b", "a\"b", std::string("a\x01", 2)}) {
    TMemoryStream stream;
    try {
      transfer.Get(name, stream, false);
      ADD_FAILURE() << name;
    } catch (const EArgumentException& e) {
      EXPECT_STREQ(e.what(), texts::kInvalidPathChars);
    }
    EXPECT_THROW(transfer.Put(stream, name, false, -1), EArgumentException) << name;
    EXPECT_THROW(transfer.DeleteFile(name), EArgumentException) << name;
  }
  EXPECT_EQ(server->Transcript, Lines{});
}

// A tree with every kind of entry the listing model knows, below /home.
void BuildTree(TMemoryServer& server) {
  // Downloads must skip the dot entries, links, link to a folder and FIFO; b.txt is added before
  // sub and a.txt after it, to show that the files of a level go before its sub-folders.
  TMemoryNode& docs = server.Folder("/home/docs");
  docs.Add(".", ditDirectory);
  docs.Add("..", ditDirectory);
  docs.Add("b.txt", ditFile, "bb");
  TMemoryNode& sub = docs.Add("sub", ditDirectory);
  sub.Add("c.txt", ditFile, "ccc");
  sub.Add("deeper", ditDirectory).Add("d.txt", ditFile, "d");
  docs.Add("a.txt", ditFile, "a");
  docs.Add("link", ditSymbolicLink);
  docs.Add("linkdir", ditSymbolicLinkDir).Add("never.txt", ditFile, "n");
  docs.Add("fifo", ditFIFO);
  docs.Add("empty", ditDirectory);
}

TEST_F(FileTransferTest, FolderDownloadOpensOneConnectionPerLevelFilesFirst) {
  BuildTree(*server);
  transfer.ChangeDir("home");
  server->Transcript.clear();
  const std::string target = local / "target";

  transfer.Get("docs", target);

  // Connection 2 handles docs. Each sub-folder gets a new connection that sets the parent folder,
  // enters the sub-folder, lists and downloads, then closes before its parent moves on. At the
  // deepest point the main connection plus 2, 3 and 4 are open, four in all.
  EXPECT_EQ(server->Transcript, (Lines{
                                    "2: connect", "2: setdir /home", "2: cwd docs", "2: list",
                                    "2: get b.txt", "2: get a.txt",
                                    "3: connect", "3: setdir /home/docs", "3: cwd sub", "3: list",
                                    "3: get c.txt",
                                    "4: connect", "4: setdir /home/docs/sub", "4: cwd deeper", "4: list",
                                    "4: get d.txt", "4: disconnect",
                                    "3: disconnect",
                                    "5: connect", "5: setdir /home/docs", "5: cwd empty", "5: list",
                                    "5: disconnect",
                                    "2: disconnect",
                                }));
  // Only the main transfer's single transfer-end event appears.
  EXPECT_EQ(events, Lines{"transfer " + target + " down"});
  EXPECT_EQ(server->MaxOpenConnections, 4);
  EXPECT_EQ(server->OpenConnections, 1);
  // Helper connections share the settings and proxy pointers but get no logger and no event
  // receivers.
  for (const TConnectRecord& c : server->Connects) {
    if (c.Id == transfer.Id()) continue;
    EXPECT_EQ(c.Settings, kSettings);
    EXPECT_EQ(c.Proxy, kProxy);
    EXPECT_EQ(c.Logger, nullptr);
    EXPECT_FALSE(c.HasReceivers);
  }

  std::vector<std::string> written;
  for (const auto& e : std::filesystem::recursive_directory_iterator(target))
    written.push_back(std::filesystem::relative(e.path(), target).string());
  std::sort(written.begin(), written.end());
  // Links, the FIFO and the dot entries are absent, while the empty folder is still created.
  EXPECT_EQ(written, (Lines{"docs", "docs/a.txt", "docs/b.txt", "docs/empty", "docs/sub", "docs/sub/c.txt",
                            "docs/sub/deeper", "docs/sub/deeper/d.txt"}));
  EXPECT_EQ(TTempDir::Read(target + "/docs/sub/c.txt"), "ccc");
}

TEST_F(FileTransferTest, FolderDownloadFailureClosesEveryLevelAndKeepsWrittenFiles) {
  BuildTree(*server);
  transfer.ChangeDir("home");
  server->FailOn = {"get c.txt"};
  server->Transcript.clear();

  // The failure on c.txt at level 3 propagates out of the whole download.
  EXPECT_THROW(transfer.Get("docs", local.Path()), EMemoryServerError);

  // After the failure the connections close innermost first, leaving only the main one open.
  const Lines tail(server->Transcript.end() - 3, server->Transcript.end());
  EXPECT_EQ(tail, (Lines{"3: get c.txt", "3: disconnect", "2: disconnect"}));
  EXPECT_EQ(server->OpenConnections, 1);
  // Files written before the failure stay on disk, and no transfer-end event is raised.
  EXPECT_TRUE(FileExists(local / "docs/a.txt"));
  EXPECT_EQ(events, Lines{});
}

// Server names must never lead a download out of its target folder, and a
// name that paths may not hold ends the download.
TEST_F(FileTransferTest, FolderDownloadRejectsHostileServerNames) {
  struct Case {
    std::string name;
    TIdDirItemType kind;
  } cases[] = {
      {"bad|name.txt", ditFile},  {"a<b", ditDirectory},           {"../escape.txt", ditFile},
      {"..\\escape.txt", ditFile}, {"x/../../escape", ditDirectory}, {"/escape.txt", ditFile},
      {"", ditFile},
  };
  for (const Case& c : cases) {
    auto hostile = std::make_shared<TMemoryServer>();
    TMemoryNode& docs = hostile->Folder("/docs");
    docs.Add("ok.txt", ditFile, "ok");
    // The bad entry also gets a child file, so a folder entry that was followed would have
    // something to write outside the target.
    docs.Add(c.name, c.kind, "evil").Add("escape.txt", ditFile, "evil");
    TTempDir dir;
    const std::string target = dir / "target";
    TMemoryFileTransfer victim(hostile);
    victim.Connect();
    try {
      victim.Get("docs", target);
      ADD_FAILURE() << c.name;
    } catch (const EArgumentException& e) {
      EXPECT_STREQ(e.what(), texts::kInvalidPathChars) << c.name;
    }
    // Each hostile name leaves only the main connection open.
    EXPECT_EQ(hostile->OpenConnections, 1) << c.name;
    Lines written;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
      written.push_back(std::filesystem::relative(e.path(), dir.Path()).string());
    std::sort(written.begin(), written.end());
    // ok.txt, processed before the bad entry, is the only file written.
    EXPECT_EQ(written, (Lines{"target", "target/docs", "target/docs/ok.txt"})) << c.name;
  }
  // A path as the folder to download is refused too.
  server->Folder("/a/b");
  EXPECT_THROW(transfer.Get("a/b", local.Path()), EArgumentException);
  EXPECT_FALSE(DirectoryExists(local / "a"));
}

TEST_F(FileTransferTest, CancelStopsAFolderDownloadOnEveryLevel) {
  BuildTree(*server);
  transfer.ChangeDir("home");
  server->Transcript.clear();
  server->OnOperation = [&](const std::string& line) {
    if (line == "2: get b.txt") transfer.Cancel();
  };

  // A cancel during the first file of the top level ends the download without an exception;
  // nothing more is fetched and no sub-folder connection is opened.
  transfer.Get("docs", local.Path());

  EXPECT_EQ(server->Transcript, (Lines{"2: connect", "2: setdir /home", "2: cwd docs", "2: list",
                                       "2: get b.txt", "2: aborted", "2: disconnect"}));
}

// up/ holds a file, hidden entries, a FIFO (a "system" entry), a link to a
// folder and a sub-folder.
std::string BuildLocalTree(const TTempDir& local) {
  local.Write("up/f1.txt", "one");
  local.Write("up/.hidden.txt", "h");
  local.Write("up/.hiddendir/x.txt", "x");
  local.Write("up/sub/g.txt", "gg");
  // The FIFO counts as a system entry, and the link points at the sub-folder.
  EXPECT_EQ(::mkfifo((local / "up/fifo").c_str(), 0600), 0);
  EXPECT_EQ(::symlink((local / "up/sub").c_str(), (local / "up/linkdir").c_str()), 0);
  return local / "up";
}

TEST_F(FileTransferTest, FolderUploadSkipsHiddenSystemAndLinkedFolders) {
  const std::string up = BuildLocalTree(local);

  transfer.Put(up);

  // The upload lists the current folder to see whether up exists, then creates and enters it,
  // sends only f1.txt and recurses into sub. Freshly made folders are not listed, and each level
  // ends with cwd .. back.
  EXPECT_EQ(server->Transcript, (Lines{"1: list", "1: mkdir up", "1: cwd up", "1: put f1.txt", "1: mkdir sub",
                                       "1: cwd sub", "1: put g.txt", "1: cwd ..", "1: cwd .."}));
  // There is one transfer-end event per uploaded file, naming its remote folder, and then one for
  // the starting folder.
  EXPECT_EQ(Only(events, "transfer"), (Lines{"transfer /up up", "transfer /up/sub up", "transfer / up"}));
  const TMemoryNode* remote = server->Root.Find("up");
  ASSERT_NE(remote, nullptr);
  // Only f1.txt and sub arrive; the hidden entries, the FIFO and the folder link are left out.
  ASSERT_EQ(remote->Children.size(), 2u);
  EXPECT_EQ(remote->Find("f1.txt")->Content, "one");
  EXPECT_EQ(remote->Find("sub")->Find("g.txt")->Content, "gg");
}

// ChangeDir of the memory backend does not list (like WebDAV), so whether a
// folder exists must come from a listing of the folder the upload stands in.
TEST_F(FileTransferTest, FolderUploadCreatesOnlyMissingFolders) {
  // In the first case the existing folders are found regardless of letter case and none is
  // created. In the second, a sub at the root does not count, because only the listing of /up
  // decides.
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    Lines transcript;
  } cases[] = {
      {"all present in other letter case",
       {"/UP/SUB"},
       {"1: list", "1: cwd up", "1: list", "1: put f1.txt", "1: cwd sub", "1: put g.txt", "1: cwd ..",
        "1: cwd .."}},
      {"name of the sub-folder taken one level up",
       {"/up", "/sub"},
       {"1: list", "1: cwd up", "1: list", "1: put f1.txt", "1: mkdir sub", "1: cwd sub", "1: put g.txt",
        "1: cwd ..", "1: cwd .."}},
  };
  local.Write("up/f1.txt", "one");
  local.Write("up/sub/g.txt", "gg");
  for (const Case& c : cases) {
    auto fresh = std::make_shared<TMemoryServer>();
    for (const std::string& path : c.existing) fresh->Folder(path);
    TMemoryFileTransfer uploader(fresh);
    uploader.Connect();
    fresh->Transcript.clear();
    uploader.Put(local / "up");
    EXPECT_EQ(fresh->Transcript, c.transcript) << c.what;
    EXPECT_EQ(fresh->Folder("/up/sub").Find("g.txt")->Content, "gg") << c.what;
  }
}

TEST_F(FileTransferTest, CancelStopsAFolderUpload) {
  local.Write("up/f1.txt", "one");
  local.Write("up/sub/g.txt", "gg");
  server->OnOperation = [&](const std::string& line) {
    if (line == "1: put f1.txt") transfer.Cancel();
  };

  transfer.Put(local / "up");

  // A cancel during f1.txt aborts that put and steps back out of up, so sub is never uploaded; Put
  // returns without an exception.
  EXPECT_EQ(server->Transcript,
            (Lines{"1: list", "1: mkdir up", "1: cwd up", "1: put f1.txt", "1: aborted", "1: cwd .."}));
}

TEST_F(FileTransferTest, ProgressFiguresFollowTheClock) {
  // Speed is bytes over whole elapsed seconds, rounded half to even: 5 bytes in 2 s is 2.5 and
  // gives 2, while 7 in 2 s is 3.5 and gives 4. Remaining time is the rest over the speed: (100 -
  // 5) / 2 = 47.5 s = 47500 ms. Likewise 2999 ms counts as 2 s, so 30 / 2 = 15 and 70 / 15 s
  // rounds to 4667 ms.
  struct Case {
    const char* what;
    int64_t size;
    int64_t elapsedMs;
    int64_t transferred;
    int64_t speed;
    int64_t remainingMs;
  } cases[] = {
      {"four seconds", 10000, 4000, 10000, 2500, 0},
      {"first second", 10000, 999, 10000, 0, 0},
      {"quarter done", 10000, 1000, 2500, 2500, 3000},
      {"open length", 0, 1000, 2500, 2500, 0},
      {"no size", -1, 1000, 2500, 2500, 0},
      {"half rounds down to even", 100, 2000, 5, 2, 47500},
      {"half rounds up to even", 100, 2000, 7, 4, 23250},
      {"whole seconds only", 100, 2999, 30, 15, 4667},
      {"clock stepped back", 10000, -4000, 10000, 2500, 0},
  };
  // Under one second the speed is 0, and a size of 0 or -1 gives no remaining time. A clock that
  // stepped back counts its distance, so -4000 ms works like 4000.
  int64_t now = 0;
  transfer.SetClock([&] { return now; });
  for (const Case& c : cases) {
    now = 5000;
    // DoWorkBegin resets the transferred count and takes the new size.
    transfer.DoWorkBegin(nullptr, wmRead, c.size);
    EXPECT_EQ(transfer.TransferedSize(), 0) << c.what;
    now += c.elapsedMs;
    transfer.DoWork(nullptr, wmRead, c.transferred);
    EXPECT_EQ(transfer.CurrentFileSize(), c.size) << c.what;
    EXPECT_EQ(transfer.TransferedSize(), c.transferred) << c.what;
    EXPECT_EQ(transfer.TransferSpeed(), c.speed) << c.what;
    EXPECT_EQ(transfer.TransferRemainingTime(), TTimeSpan(c.remainingMs * TTimeSpan::TicksPerMillisecond))
        << c.what;
    // DoWorkEnd sets the speed and the remaining time back to zero.
    transfer.DoWorkEnd(nullptr, wmRead);
    EXPECT_EQ(transfer.TransferSpeed(), 0) << c.what;
    EXPECT_EQ(transfer.TransferRemainingTime(), TTimeSpan::Zero()) << c.what;
  }
  // The next stream starts from zero but keeps the speed until it is computed.
  transfer.DoWorkBegin(nullptr, wmRead, 50);
  EXPECT_EQ(transfer.CurrentFileSize(), 50);
}

TEST_F(FileTransferTest, FiguresAndCancelCrossThreads) {
  // One byte per step makes the 20000-byte download long enough for the ui thread to read the
  // figures many times while it runs.
  server->ChunkSize = 1;
  server->Root.Add("big.txt", ditFile, std::string(20000, 'x'));
  std::atomic<bool> done{false};
  std::thread ui([&] {
    // What the queue does while it repaints.
    while (!done.load()) {
      const std::string name = transfer.CurrentFile();
      EXPECT_TRUE(name.empty() || name == "big.txt") << name;
      (void)transfer.TransferRemainingTime();
      (void)transfer.TransferSpeed();
      EXPECT_LE(transfer.TransferedSize(), 20000);
    }
    // Cancel comes only after all three downloads have finished.
    transfer.Cancel();
  });
  for (int i = 0; i < 3; ++i) {
    TMemoryStream sink;
    transfer.Get("big.txt", sink, false);
  }
  done.store(true);
  ui.join();
  // The cancel flag stays set, so the next download is aborted at once, without an exception.
  EXPECT_TRUE(transfer.Canceled());
  TMemoryStream sink;
  transfer.Get("big.txt", sink, false);
  EXPECT_TRUE(transfer.Canceled());
  EXPECT_EQ(server->Transcript.back(), "1: aborted");
}

TEST_F(FileTransferTest, LogLinesGoToTheLoggerWhenThereIsOne) {
  transfer.Log("plain");
  // LogFmt formats in printf style, and the 5000-character argument arrives whole.
  transfer.LogFmt("[%s] %s", "TIdSSLIOHandler", "Verbunden.");
  const std::string longText(5000, 'y');
  transfer.LogFmt("%s|%d", longText.c_str(), 7);
  EXPECT_EQ(logger.Lines(), (Lines{"plain", "[TIdSSLIOHandler] Verbunden.", longText + "|7"}));

  // Without a logger, Log and LogFmt drop their lines, so the count stays at 3.
  transfer.SetLogger(nullptr);
  transfer.Log("dropped");
  transfer.LogFmt("%s", "dropped");
  EXPECT_EQ(logger.Count(), 3u);
}

TEST(FileTransferNames, ValidFileNamesAndDotEntries) {
  auto server = std::make_shared<TMemoryServer>();
  TMemoryFileTransfer transfer(server);
  // Control bytes 0 to 31 and the characters of the second list are invalid, while the empty name
  // is valid.
  for (int c = 0; c < 32; ++c) EXPECT_FALSE(transfer.IsValidFileName(std::string("a") + char(c))) << c;
  for (char c : std::string("\"*/:<>?\\|")) EXPECT_FALSE(transfer.IsValidFileName(std::string("a") + c)) << c;
  for (const char* name : {"", "Neuer Ordner", "Übersicht (2024).txt", "a+b=c;d!e@f&g#h%i'j"})
    EXPECT_TRUE(transfer.IsValidFileName(name)) << name;

  // A dot entry is . or .. as the last part after a slash, a backslash or a drive colon; '...',
  // '.hidden' and '../x' are not dot entries.
  for (const char* name : {".", "..", "/a/b/..", "x\\.", "d:.."}) EXPECT_TRUE(transfer.IsDotEntry(name)) << name;
  for (const char* name : {"...", ".hidden", "a.", "", "../x"}) EXPECT_FALSE(transfer.IsDotEntry(name)) << name;
  // Invalid characters are reported even when the name would otherwise be a dot entry.
  EXPECT_THROW(transfer.IsDotEntry("a|.."), EArgumentException);
}

}  // namespace
}  // namespace kavro::test
