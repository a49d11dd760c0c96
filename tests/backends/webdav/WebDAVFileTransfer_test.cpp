// The WebDAV transfer without a real server: URL composition and folder
// navigation, and the operations against a scripted HTTPS peer (what goes on
// the wire, how refusals and cancellation end).

#include <atomic>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "backends/webdav/WebDAVFileTransfer.h"
#include "core/FileTransferClassDictionary.h"
#include "core/LoginCredentialError.h"
#include "core/Logger.h"
#include "net/testkit/TestPki.h"
#include "net/testkit/TestServer.h"
#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"
#include "platform/TempDir.h"

namespace kavro {
namespace {

using test::TPeer;
using test::TTestPki;
using test::TTestServer;

// Makes the protected URL helpers callable from the tests.
class TProbe : public TWebDAVFileTransfer {
public:
  using TWebDAVFileTransfer::GetAliasPath;
  using TWebDAVFileTransfer::GetCollectionURL;
  using TWebDAVFileTransfer::GetResourceURL;
};

// Settings for one server, with the proxy set to none and a system proxy query that reports
// nothing. User and password default to u1 and pw, and the user appears below as the first URL
// folder.
struct TSettingsFixture {
  TFileTransferSettings Settings;
  TProxySettings Proxy{[] { return TSystemProxyInfo{}; }};
  TSettingsFixture(const std::string& host, uint16_t port, const std::string& user = "u1",
                   const std::string& password = "pw") {
    Settings.SetServer(host);
    Settings.SetPort(port);
    Settings.SetUser(user);
    Settings.SetPassword(password);
    Proxy.SetProxyConfig(pcNone);
  }
};

// Connect succeeds against a host name that is never contacted here. It builds the base URL from
// the settings: https, host, port and the user as the first path segment.
TEST(WebDAVTransfer, UrlsFollowTheFolderStack) {
  TSettingsFixture s("srv", 443);
  TProbe t;
  t.SetSettings(&s.Settings);
  t.Connect();
  EXPECT_EQ(t.Alias(), "u1");
  EXPECT_EQ(t.URL(), "https://srv:443/u1/");
  EXPECT_EQ(t.Dir(), "/");
  t.ChangeDir("Neuer Ordner");
  // Names are percent-encoded: a space becomes %20 and # becomes %23.
  EXPECT_EQ(t.GetResourceURL("a b#.txt"), "https://srv:443/u1/Neuer%20Ordner/a%20b%23.txt");
  // A literal percent is encoded as %25 rather than taken as an escape, so %41 stays the name it
  // is.
  EXPECT_EQ(t.GetResourceURL("%41.txt"), "https://srv:443/u1/Neuer%20Ordner/%2541.txt");
  // Collection URLs end in a slash.
  EXPECT_EQ(t.GetCollectionURL("sub"), "https://srv:443/u1/Neuer%20Ordner/sub/");
  // The alias path is unencoded and includes the user folder, while Dir leaves the user folder
  // out.
  EXPECT_EQ(t.GetAliasPath(), "/u1/Neuer Ordner/");
  EXPECT_EQ(t.Dir(), "/Neuer Ordner/");

  const struct {
    const char* Value;
    const char* Dir;
  } dirs[] = {{"/a/b/", "/a/b/"}, {"a/b", "/a/b/"}, {"//a//b", "/a/b/"}, {"", "/a/b/"}, {"/", "/"}};
  for (const auto& d : dirs) {
    t.SetDir(d.Value);
    EXPECT_EQ(t.Dir(), d.Dir) << '"' << d.Value << '"';
  }
  t.ChangeDir("x/y");  // one entry, two path segments
  // A dot does not change the folder.
  t.ChangeDir(".");
  EXPECT_EQ(t.URL(), "https://srv:443/u1/x/y/");
  // One .. pops the whole x/y entry and returns to the top.
  t.ChangeDir("..");
  try {
    // A second .. at the top throws EListError and leaves Dir at /.
    t.ChangeDir("..");
    ADD_FAILURE() << "no error at the top folder";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Stack- oder Warteschlangenoperation nicht abgeschlossen");
  }
  EXPECT_EQ(t.Dir(), "/");

  // An IPv6 literal is put in brackets in the URL. The second Connect picks up the changed
  // settings.
  s.Settings.SetServer("::1");
  s.Settings.SetPort(8443);
  t.Connect();
  EXPECT_EQ(t.URL(), "https://[::1]:8443/u1/");
}

// Registering twice must not fail; the dictionary then creates the class by its name, WebDAV.
TEST(WebDAVTransfer, IsRegisteredAsWebDAV) {
  RegisterWebDAVFileTransfer();
  RegisterWebDAVFileTransfer();
  const std::unique_ptr<TFileTransfer> t = FileTransferClasses().Items("WebDAV").Create();
  EXPECT_STREQ(t->ClassName(), "TWebDAVFileTransfer");
}

// --------------------------------------------------------------- scripted peer

struct TRequest {
  // The request line alone; Head holds the remaining header lines.
  std::string Line;
  std::string Head;  // header lines joined with "\n"
  std::string Body;
  // The 1-based index of the peer connection that carried the request.
  int Connection;
};

// An HTTPS peer that answers each request with the next scripted reply.
class TDavPeer {
public:
  // Raw is sent as is, so a test can script malformed or truncated answers. Close ends the
  // connection after sending.
  struct TReply {
    std::string Raw;
    bool Close = false;
  };

  // FContext is declared before FServer, so the context exists before any connection is served.
  TDavPeer()
      : FContext(TTestPki::Instance().NewServerContext({})),
        FServer([this](TPeer& peer) { Serve(peer); }) {}
  ~TDavPeer() { SSL_CTX_free(FContext); }

  int Port() const { return FServer.Port(); }
  // Replies are queued under the lock, because the serving thread takes them from the front.
  void Reply(const std::string& raw, bool close = false) {
    std::lock_guard<std::mutex> lock(FLock);
    FReplies.push_back({raw, close});
  }
  // Returns a copy, so the caller can read it without holding the lock.
  std::vector<TRequest> Requests() {
    std::lock_guard<std::mutex> lock(FLock);
    return FRequests;
  }
  int Connections() const { return FServer.Accepted(); }
  // Connections whose serving has ended (the client went, or the script ran out).
  int Finished() const { return FFinished; }

private:
  // Runs on the server's thread for each connection. It reads requests one after another on the
  // same TLS connection and answers each with the next queued reply. It ends on a failed
  // handshake, a lone newline head, an empty script, or a reply marked Close.
  void Serve(TPeer& peer) {
    // The guard counts the connection as finished on every way out of the function.
    struct TCount {
      std::atomic<int>& Finished;
      ~TCount() { ++Finished; }
    } count{FFinished};
    if (!peer.StartTls(FContext)) return;
    for (;;) {
      const std::string head = peer.ReadHead();
      if (head == "\n") return;
      // The head is split at its first newline into the request line and the header lines.
      TRequest request{head.substr(0, head.find('\n')), head.substr(head.find('\n') + 1), "", peer.Index() + 1};
      // Only bodies with a Content-Length are read; 16 is the length of "Content-Length: " with
      // its colon and space.
      const size_t length = request.Head.find("Content-Length: ");
      if (length != std::string::npos)
        request.Body = peer.ReadExactly(std::stoul(request.Head.substr(length + 16)));
      TReply reply;
      {
        std::lock_guard<std::mutex> lock(FLock);
        // The request is recorded before the script is checked, so an unscripted request still
        // shows up in Requests.
        FRequests.push_back(request);
        // When the script is empty, the connection is dropped without an answer.
        if (FReplies.empty()) return;
        reply = FReplies.front();
        FReplies.pop_front();
      }
      peer.Send(reply.Raw);
      if (reply.Close) {
        peer.Close();
        return;
      }
    }
  }

  SSL_CTX* FContext;
  std::mutex FLock;
  std::deque<TReply> FReplies;
  std::vector<TRequest> FRequests;
  std::atomic<int> FFinished{0};
  TTestServer FServer;
};

// Builds a complete answer with a matching Content-Length. Each extra header must end in CRLF.
std::string Answer(const std::string& status, const std::string& body = "", const std::string& headers = "") {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

std::string Listing(const std::string& responses) {
  return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + responses + "</D:multistatus>";
}

// Each entry reports a length under a 200 propstat.
std::string FileEntry(const std::string& href, int size) {
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:getcontentlength>" +
         std::to_string(size) + "</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
         "</D:propstat></D:response>";
}

// Peer is declared first, so its port is known when Settings is built from it.
class WebDAVPeerTest : public ::testing::Test {
protected:
  WebDAVPeerTest() : Settings("127.0.0.1", static_cast<uint16_t>(Peer.Port())) {
    Transfer.SetSettings(&Settings.Settings);
    Transfer.SetProxy(&Settings.Proxy);
    // The peer's certificate comes from the transport tests' own CA.
    Transfer.SetOnVerifyCertificate([](TObject*, const TCertificateInfo&) { return cdAcceptOnce; });
    Transfer.Connect();
  }
  std::filesystem::path LocalFile(const std::string& name) { return Local / name; }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Lists the temporary folder sorted, to show that a failed download leaves no stray files
  // behind.
  std::vector<std::string> LocalNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Local.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TDavPeer Peer;
  TSettingsFixture Settings;
  TStringListLogger Log;  // outlives the transfer, which logs its disconnect
  TWebDAVFileTransfer Transfer;
  test::TTempDir Local;
};

// Five replies for five requests, in order.
TEST_F(WebDAVPeerTest, OperationsOnTheWire) {
  Peer.Reply(Answer("207 Multi-Status", Listing(FileEntry("/u1/", 0) + FileEntry("/u1/a.txt", 3))));
  Peer.Reply(Answer("201 Created"));
  Peer.Reply(Answer("201 Created"));
  Peer.Reply(Answer("204 No Content"));
  Peer.Reply(Answer("204 No Content"));
  // The logger is set after Connect, and the peer counts one connection, so the five requests
  // share one TLS connection, opened by the first of them.
  Transfer.SetLogger(&Log);
  Transfer.List();
  // The entry for the listed folder itself is left out, so one item remains.
  ASSERT_EQ(Transfer.DirListing().Count(), 1);
  EXPECT_EQ(Transfer.DirListing()[0].FileName(), "a.txt");
  Transfer.MkDir("neu");
  TMemoryStream content("abc");
  // The name %41.txt goes out with its percent encoded, as the request line check shows.
  Transfer.Put(content, "%41.txt", false, -1);
  Transfer.DeleteFile("a b.txt");
  Transfer.RemoveDir("neu");

  const auto r = Peer.Requests();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].Line, "PROPFIND /u1/ HTTP/1.1");
  // The PROPFIND carries Depth 1 to ask for the folder's direct children. The header order is
  // checked as sent.
  EXPECT_NE(r[0].Head.find("Range: Rows=1-1\nDepth: 1\nHost: 127.0.0.1:" + std::to_string(Peer.Port()) + "\n"),
            std::string::npos)
      << r[0].Head;
  EXPECT_NE(r[0].Head.find("Authorization: Basic dTE6cHc=\n"), std::string::npos);
  EXPECT_EQ(r[1].Line, "MKCOL /u1/neu/ HTTP/1.1");
  EXPECT_EQ(r[2].Line, "PUT /u1/%2541.txt HTTP/1.1");
  EXPECT_EQ(r[2].Body, "abc");
  EXPECT_EQ(r[3].Line, "DELETE /u1/a%20b.txt HTTP/1.1");
  EXPECT_EQ(r[4].Line, "DELETE /u1/neu/ HTTP/1.1");
  // Removing a folder sends a plain DELETE on its collection URL, with no Depth header.
  EXPECT_EQ(r[4].Head.find("Depth"), std::string::npos);
  EXPECT_EQ(Peer.Connections(), 1);
  const auto lines = Log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[TTlsConnection] Verbunden."), 1) << ::testing::PrintToString(lines);
}

// A listing that succeeds first gives a known state to compare with after each refusal.
TEST_F(WebDAVPeerTest, RefusedListingIsACredentialsError) {
  Peer.Reply(Answer("207 Multi-Status", Listing(FileEntry("/u1/old.txt", 1))));
  Transfer.List();
  const struct {
    const char* Status;
  } refusals[] = {{"401 Unauthorized"}, {"403 Zugriff verweigert"}};
  for (const auto& refusal : refusals) {
    // Each refusal carries a body that parses as a listing. It must be ignored rather than read
    // into DirListing.
    Peer.Reply(Answer(refusal.Status, Listing(FileEntry("/u1/evil.txt", 1)),
                      "WWW-Authenticate: Basic realm=\"dav\"\r\n"));
    try {
      Transfer.List();
      ADD_FAILURE() << "no error";
    } catch (const ELoginCredentialError& e) {
      // The exception's message is the status line.
      EXPECT_EQ(e.Message(), std::string("HTTP/1.1 ") + refusal.Status);
    }
    // After the refusal the previous listing is still in place.
    ASSERT_EQ(Transfer.DirListing().Count(), 1);
    EXPECT_EQ(Transfer.DirListing()[0].FileName(), "old.txt");
  }
}

TEST_F(WebDAVPeerTest, FailedDownloadsLeaveLocalFilesAlone) {
  const std::filesystem::path existing = LocalFile("report.txt");
  { std::ofstream(existing) << "keep me"; }
  const struct {
    const char* Name;
    // Each answer is followed by a close, so every Get after a failure needs a new connection.
    std::string Raw;
  } failures[] = {
      {"404 with body", Answer("404 Not Found", "<html>weg</html>")},
      {"401 with body", Answer("401 Unauthorized", "<html>login</html>", "WWW-Authenticate: Basic realm=\"x\"\r\n")},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"},
  };
  for (const auto& f : failures) {
    Peer.Reply(f.Raw, true);
    EXPECT_ANY_THROW(Transfer.Get("report.txt", existing.string(), true, false)) << f.Name;
    EXPECT_EQ(ReadFile(existing), "keep me") << f.Name;
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"report.txt"}) << f.Name;
    // CurrentFile is cleared after a failure, just as after a success.
    EXPECT_EQ(Transfer.CurrentFile(), "");
  }
  // A later success still overwrites the existing file and leaves no other file next to it.
  Peer.Reply(Answer("200 OK", "new content"));
  Transfer.Get("report.txt", existing.string(), true, false);
  EXPECT_EQ(ReadFile(existing), "new content");
  EXPECT_EQ(LocalNames(), std::vector<std::string>{"report.txt"});
}

TEST_F(WebDAVPeerTest, CancelClosesTheConnection) {
  // A 4 MiB body gives several progress steps, so the second step falls in the middle of the
  // stream.
  Peer.Reply(Answer("200 OK", std::string(4 << 20, 'x')));
  Peer.Reply(Answer("207 Multi-Status", Listing(FileEntry("/u1/a.txt", 3))));
  int progress = 0;
  Transfer.SetOnWork([&](TObject*, TWorkMode, int64_t) {
    if (++progress == 2) Transfer.Cancel();  // as the queue's cancel button would, mid-stream
  });
  const std::filesystem::path target = LocalFile("big.bin");
  EXPECT_ANY_THROW(Transfer.Get("big.bin", target.string(), true, false));
  // The partly written target file is gone.
  EXPECT_TRUE(LocalNames().empty());
  EXPECT_FALSE(Transfer.Connected());
  // The connection was reset, not closed in order: a server still sending
  // the body learns at once that nobody reads it, instead of holding the
  // connection (one of the few a provider grants) against a zero window.
  for (int i = 0; i < 1000 && Peer.Finished() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Peer.Finished(), 1);
  // A small answer arrives in one block, so it completes although the flag
  // stays set; it needs a new connection.
  Transfer.List();
  EXPECT_EQ(Transfer.DirListing().Count(), 1);
  // The listing opened a second connection.
  EXPECT_EQ(Peer.Connections(), 2);
}

TEST_F(WebDAVPeerTest, CancelReachesARequestWaitingOnASilentServer) {
  // The peer promises 1000 bytes, sends 14 and then waits, so the client blocks on a read.
  Peer.Reply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this much");
  // Cancel comes from another thread after 300 ms, while Get is blocked.
  std::thread canceller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Transfer.Cancel();
  });
  TMemoryStream body;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_ANY_THROW(Transfer.Get("stalled.bin", body, false));
  canceller.join();
  // The 10-second bound shows that the cancel broke the wait, not a long timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(Transfer.Connected());
}

}  // namespace
}  // namespace kavro
