// Data transfers against the scripted server: passive negotiation, TLS on
// the data connection, downloads, uploads, listings, resume and abort.

#include <filesystem>
#include <fstream>

#include "FtpClientFixture.h"
#include "net/NetExceptions.h"
#include "protocols/ftp/FtpExceptions.h"

namespace kavro::test {
namespace {

namespace fs = std::filesystem;

// Number of commands the default login sends. CommandsSince skips them to compare only what a
// transfer added.
const size_t kLoginCommands = 9;

// Deterministic test bytes. For example, i = 1 gives 7 and i = 251 gives (1757 + 1) & 0xFF = 222.
// The i / 251 term shifts the sequence every 251 bytes, so it does not simply repeat every 256,
// and a dropped or repeated block changes the content.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char((i * 7 + i / 251) & 0xFF);
  return s;
}

struct TempDir {
  // The process id and the object's address keep concurrent test processes and separate instances
  // from sharing a folder.
  fs::path path = fs::temp_directory_path() / ("kavro-ftp-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(reinterpret_cast<uintptr_t>(this)));
  TempDir() { fs::create_directories(path); }
  // Removes the folder with everything the test left in it.
  ~TempDir() { fs::remove_all(path); }
  std::string File(const std::string& name) const { return (path / name).string(); }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes. A missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& content) {
  // The temporary stream truncates the file and closes at the end of the statement, so the content
  // is on disk before the next line reads it.
  std::ofstream(path, std::ios::binary) << content;
}

// PBSZ 0 and PROT P go out once, before the first data connection. After that, each transfer only
// needs EPSV and RETR. Both data connections use TLS, and both resume the control session, which
// the server insists on.
TEST_F(FtpClientTest, ProtectionOnceThenEpsvAndResumedDataTls) {
  server.RequireSslReuse = true;  // data TLS must resume the control session
  server.AddFile("/a.bin", Pattern(1000));
  server.AddFile("/b.bin", "bee");
  ftp.Connect();
  TMemoryStream a, b;
  ftp.Get("a.bin", a);
  ftp.Get("b.bin", b);
  EXPECT_EQ(a.DataString(), Pattern(1000));
  EXPECT_EQ(b.DataString(), "bee");
  EXPECT_EQ(CommandsSince(kLoginCommands),
            (Commands{"PBSZ 0", "PROT P", "EPSV", "RETR a.bin", "EPSV", "RETR b.bin"}));
  EXPECT_EQ(server.DataTlsCount(), 2);
  EXPECT_EQ(server.DataResumedCount(), 2);
}

// PRET names each transfer command before anything else for that transfer, even before PBSZ and
// PROT on the first one.
TEST_F(FtpClientTest, PretAnnouncesEachTransferCommand) {
  server.Features.push_back("PRET");
  server.AddFile("/f", "x");
  ftp.Connect();
  TMemoryStream out, in("up");
  ftp.Get("f", out);
  ftp.Put(in, "u");
  EXPECT_EQ(CommandsSince(kLoginCommands), (Commands{"PRET RETR f", "PBSZ 0", "PROT P", "EPSV", "RETR f",
                                                     "PRET STOR u", "EPSV", "STOR u"}));
}

TEST_F(FtpClientTest, EpsvRefusedFallsBackToPasvForTheConnection) {
  // The 200 answers EPSV ALL during login. The 500 answers the first data EPSV.
  server.Script("EPSV", {"200 EPSV ALL ignored", "500 EPSV not understood"});
  server.AddFile("/f", "x");
  ftp.Connect();
  TMemoryStream one, two;
  ftp.Get("f", one);
  ftp.Get("f", two);
  EXPECT_EQ(two.DataString(), "x");
  // After one refused EPSV the client sends PASV directly for the rest of the connection.
  EXPECT_EQ(CommandsSince(kLoginCommands),
            (Commands{"PBSZ 0", "PROT P", "EPSV", "PASV", "RETR f", "PASV", "RETR f"}));
}

// The features lack EPSV, so EPSV ALL is skipped at login and the log is one command shorter. The
// data connection must ignore the 10,0,0,5 that PASV announces.
TEST_F(FtpClientTest, PasvWithPrivateAddressUsesTheControlPeer) {
  // The server announces an address of its private network; the data
  // connection goes where the control connection went.
  server.Features = {"MDTM"};
  server.PasvAddress = "10,0,0,5";
  server.AddFile("/f", "data");
  ftp.Connect();
  TMemoryStream s;
  ftp.Get("f", s);
  EXPECT_EQ(s.DataString(), "data");
  EXPECT_EQ(CommandsSince(kLoginCommands - 1), (Commands{"PBSZ 0", "PROT P", "PASV", "RETR f"}));
}

// An EPSV port of 99999 is out of range. It throws the listed message and is followed by ABOR. A
// PASV reply with four numbers and no port throws without ABOR. Both cases leave the control
// connection open.
TEST_F(FtpClientTest, MalformedPassiveRepliesFail) {
  struct {
    const char* verb;
    const char* reply;
    const char* message;
    bool abor;
  } cases[] = {
      {"EPSV", "229 Entering Extended Passive Mode (|||99999|)", "Server hat ungültige Portnummer (99999) gesendet",
       true},
      {"PASV", "227 Entering Passive Mode (127,0,0,1)", nullptr, false},
  };
  for (const auto& c : cases) {
    FakeFtpServer s;
    // An empty feature list makes the client use PASV.
    if (std::string(c.verb) == "PASV") s.Features = {};
    s.Script("EPSV", {"200 ALL ok"});
    s.Script(c.verb, {c.reply});
    ftp.Port = s.Port();
    ftp.Connect();
    TMemoryStream out;
    try {
      ftp.Get("f", out);
      ADD_FAILURE();
    } catch (const EIdFTPException& e) {
      if (c.message) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
    EXPECT_EQ(s.Commands().back() == "ABOR", c.abor);
    EXPECT_TRUE(ftp.Connected());
    ftp.Disconnect();
  }
}

// MLSD is used when announced, and the entry names in its UTF-8 lines are kept as they are. A
// plain server without MLSD and UTF8 gets LIST between TYPE A and TYPE I, and its 8-bit name is
// converted to UTF-8.
TEST_F(FtpClientTest, ListingsMlsdPlainAndListInAsciiType) {
  server.AddFile("/f\xC3\xA4.txt", "12345");
  server.AddDir("/sub");
  ftp.Connect();
  ftp.List();
  EXPECT_TRUE(ftp.ListUsedMLSD());
  TFileListItems& items = ftp.DirectoryListing();
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items[0].FileName(), "sub");
  EXPECT_EQ(items[0].ItemType, ditDirectory);
  EXPECT_EQ(items[1].FileName(), "f\xC3\xA4.txt");  // UTF-8 octets of MLSD decoded once
  EXPECT_EQ(items[1].Size, 5);
  EXPECT_EQ(ftp.ListingFormat(), "MLST");
  EXPECT_EQ(CommandsSince(kLoginCommands), (Commands{"PBSZ 0", "PROT P", "EPSV", "MLSD"}));

  FakeFtpServer plain;
  plain.Features = {"EPRT", "EPSV"};  // no MLSD, no UTF8: LIST decoded as 8-bit text
  plain.AddFile("/caf\xE9", "1");
  ftp.Disconnect();
  ftp.Port = plain.Port();
  ftp.Connect();
  ftp.List();
  EXPECT_FALSE(ftp.ListUsedMLSD());
  ASSERT_EQ(ftp.DirectoryListing().Count(), 1);
  EXPECT_EQ(ftp.DirectoryListing()[0].FileName(), "caf\xC3\xA9");  // 8-bit control encoding
  EXPECT_EQ(ftp.DirectoryListing()[0].Size, 1);
  auto all = plain.Commands();
  EXPECT_EQ(Commands(all.begin() + kLoginCommands, all.end()),
            (Commands{"TYPE A", "PBSZ 0", "PROT P", "EPSV", "LIST", "TYPE I"}));
}

// A 450 answer to MLSD gives an empty result instead of an exception. The following PWD still gets
// its own answer.
TEST_F(FtpClientTest, EmptyListingAnswered450) {
  server.Script("MLSD", {"450 No files found"});
  ftp.Connect();
  ftp.List();
  EXPECT_TRUE(ftp.ListResult().empty());
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "/");  // control connection still in step
}

// The 550 to RETR is thrown, and no further reply is read for that transfer, so PWD afterwards
// still gets its own answer.
TEST_F(FtpClientTest, RefusedTransferCommandRaisesAndReadsNothingMore) {
  ftp.Connect();
  TMemoryStream out;
  try {
    ftp.Get("missing", out);
    ADD_FAILURE();
  } catch (const EIdReplyRFCError& e) {
    EXPECT_EQ(e.ErrorCode(), 550);
  }
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "/");
}

// With 200000 bytes arriving in 7000-byte pieces, OnWorkBegin and OnWorkEnd fire once each, in
// mode 0 with a maximum of 0. OnWork counts rise strictly by at most 32768, so there are at least
// seven of them, and the last one equals the total.
TEST_F(FtpClientTest, DownloadProgressInBlocksWithOneBeginAndEnd) {
  const std::string content = Pattern(200000);
  server.AddFile("/big", content);
  server.TransferChunk = 7000;  // arrival in odd pieces does not change the block size
  ftp.Connect();
  std::vector<std::string> events;
  std::vector<int64_t> counts;
  ftp.OnWorkBegin = [&](TObject* s, TWorkMode m, int64_t max) {
    EXPECT_EQ(s, &ftp);
    events.push_back("begin " + std::to_string(m) + " " + std::to_string(max));
  };
  ftp.OnWork = [&](TObject*, TWorkMode, int64_t n) { counts.push_back(n); };
  ftp.OnWorkEnd = [&](TObject*, TWorkMode m) { events.push_back("end " + std::to_string(m)); };
  TMemoryStream out;
  ftp.Get("big", out);
  EXPECT_EQ(out.DataString(), content);
  EXPECT_EQ(events, (std::vector<std::string>{"begin 0 0", "end 0"}));
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), int64_t(content.size()));
  for (size_t i = 1; i < counts.size(); ++i) {
    EXPECT_GT(counts[i], counts[i - 1]);
    EXPECT_LE(counts[i] - counts[i - 1], 32768);
  }
}

// An empty stream still creates the remote file and fires OnWorkBegin in mode 1 with maximum 0.
// The flag chooses APPE over STOR, and a restart offset sends REST before STOR. kLoginCommands + 2
// skips the PBSZ and PROT sent before the first upload.
TEST_F(FtpClientTest, UploadsStoreAppendRestartAndEmpty) {
  ftp.Connect();
  std::vector<std::string> events;
  ftp.OnWorkBegin = [&](TObject*, TWorkMode m, int64_t max) {
    events.push_back("begin " + std::to_string(m) + " " + std::to_string(max));
  };
  TMemoryStream empty;
  ftp.Put(empty, "empty");
  EXPECT_TRUE(server.HasFile("/empty"));
  EXPECT_EQ(events, (std::vector<std::string>{"begin 1 0"}));

  TMemoryStream data(Pattern(100000));
  ftp.Put(data, "up");
  EXPECT_EQ(server.File("/up"), Pattern(100000));
  TMemoryStream tail("TAIL");
  ftp.Put(tail, "up", true);
  EXPECT_EQ(server.File("/up"), Pattern(100000) + "TAIL");
  TMemoryStream replace("0123456789");
  // From "0123456789" only "456789" is sent, after REST 4. The server keeps the first 4 bytes of
  // the old file, for 10 bytes in all.
  ftp.Put(replace, "up", false, 4);  // restart: REST 4, bytes from position 4
  EXPECT_EQ(server.File("/up"), Pattern(100000).substr(0, 4) + "456789");
  EXPECT_EQ(CommandsSince(kLoginCommands + 2),
            (Commands{"EPSV", "STOR empty", "EPSV", "STOR up", "EPSV", "APPE up", "EPSV", "REST 4", "STOR up"}));
  // An empty remote name throws EIdFTPException.
  EXPECT_THROW(ftp.Put(data, ""), EIdFTPException);
}

TEST_F(FtpClientTest, LocalFileDownloads) {
  TempDir dir;
  server.AddFile("/f", "fresh content");
  ftp.Connect();
  const std::string target = dir.File("f");

  // Resume: the server restarts at the local size; tested once per client.
  WriteFile(target, "fresh");
  // The arguments are remote name, local path, overwrite and resume. The local "fresh" is 5 bytes,
  // so REST 5 precedes RETR and only " content" is appended.
  ftp.Get("f", target, false, true);
  EXPECT_EQ(ReadFile(target), "fresh content");
  ftp.Get("f", target, true, false);
  auto commands = CommandsSince(kLoginCommands);
  // REST 1 and then REST 0 check once that the server supports restarts. The overwrite download
  // that follows sends no REST.
  EXPECT_EQ(Commands(commands.begin(), commands.begin() + 8),
            (Commands{"REST 1", "REST 0", "PBSZ 0", "PROT P", "EPSV", "REST 5", "RETR f", "EPSV"}));

  // Not allowed to overwrite.
  try {
    ftp.Get("f", target, false, false);
    ADD_FAILURE();
  } catch (const EIdFTPException& e) {
    EXPECT_EQ(e.Message(), "Die Zieldatei existiert bereits.");
  }

  // Overwriting: a refused download leaves the original file as it was.
  WriteFile(target, "original");
  // A refused download with overwrite allowed must keep the old content. The directory count below
  // also shows that no second file is left behind.
  EXPECT_THROW(ftp.Get("missing", target, true, false), EIdReplyRFCError);
  EXPECT_EQ(ReadFile(target), "original");
  ftp.Get("f", target, true, false);
  EXPECT_EQ(ReadFile(target), "fresh content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// The replies are the exact text the server writes after ABOR, with each reply line ending in
// CRLF.
struct AbortCase {
  const char* name;
  const char* replies;
};

class AbortSequences : public FtpClientTest, public testing::WithParamInterface<AbortCase> {};

// Abort is called once, from inside OnWork, after at least 64 KiB of the 16 MiB file has arrived.
// Get must return without throwing, and the received bytes must be a prefix of the file.
TEST_P(AbortSequences, DownloadKeepsWhatArrivedAndStaysInStep) {
  server.AbortReplies = GetParam().replies;
  server.AddFile("/big", Pattern(16 << 20));
  ftp.Connect();
  int aborts = 0;
  ftp.OnWork = [&](TObject*, TWorkMode, int64_t count) {
    if (count >= 65536 && aborts++ == 0) ftp.Abort();
  };
  TMemoryStream out;
  ftp.Get("big", out);
  EXPECT_GE(out.Size(), 65536);
  EXPECT_LT(out.Size(), 16 << 20);
  EXPECT_EQ(out.DataString(), Pattern(16 << 20).substr(0, size_t(out.Size())));
  auto commands = CommandsSince(kLoginCommands);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "ABOR"), 1);
  // A reply to ABOR still unread would be taken for PWD's answer, so the expected "/" shows that
  // every reply was consumed.
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "/");  // every abort reply was read
}

// None of these reply sequences after ABOR, whether cut first, complete first, both, only one
// reply, or a 150 before the answer, may make Get throw.
INSTANTIATE_TEST_SUITE_P(
    Abort, AbortSequences,
    testing::Values(AbortCase{"CutThenAborted", "426 Transfer aborted.\r\n226 ABOR successful.\r\n"},
                    AbortCase{"CompleteThenNothingToAbort", "226 Transfer complete.\r\n225 No transfer.\r\n"},
                    AbortCase{"CompleteTwiceThenCut",
                              "226 Transfer complete.\r\n226 ABOR ok.\r\n426 Connection closed.\r\n"},
                    AbortCase{"AbortedOnly", "225 ABOR successful.\r\n"},
                    // pure-ftpd: statistics under 150, then the ABOR's answer alone.
                    AbortCase{"StatisticsThenAbortAnswer",
                              "150 0.004 seconds (measured here)\r\n226 Since you see this ABOR must've succeeded\r\n"},
                    AbortCase{"CutThenAbortFailed", "426 Transfer aborted\r\n451 Transfer aborted\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// An upload aborted after 64 KiB returns without error. It sends exactly one ABOR, leaves a
// shorter remote file and keeps the control connection in step.
TEST_F(FtpClientTest, AbortedUploadEndsWithoutError) {
  ftp.Connect();
  int aborts = 0;
  ftp.OnWork = [&](TObject*, TWorkMode, int64_t count) {
    if (count >= 65536 && aborts++ == 0) ftp.Abort();
  };
  TMemoryStream data(Pattern(8 << 20));
  ftp.Put(data, "up");
  auto commands = CommandsSince(kLoginCommands);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "ABOR"), 1);
  EXPECT_LT(server.File("/up").size(), size_t(8 << 20));
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "/");
}

// The data connection closes after "partial", and 426 follows. Get throws only after reading that
// final reply, and the bytes already received stay in the stream.
TEST_F(FtpClientTest, CutTransferRaisesAfterFinalReply) {
  server.On("RETR", [](FakeFtpSession& s, const std::string&) {
    s.Reply("150 Here it comes.");
    s.AcceptData();
    s.SendData("partial");
    s.CloseData();
    s.Reply("426 Connection closed; transfer aborted.");
  });
  ftp.Connect();
  TMemoryStream out;
  try {
    ftp.Get("f", out);
    ADD_FAILURE();
  } catch (const EIdReplyRFCError& e) {
    EXPECT_EQ(e.ErrorCode(), 426);
  }
  EXPECT_EQ(out.DataString(), "partial");
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "/");
}

}  // namespace
}  // namespace kavro::test
