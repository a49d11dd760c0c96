// The request engine against a scripted HTTP peer: what goes on the wire,
// how answers are classified, when the connection is reused.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "FakeHttpServer.h"
#include "TestTransports.h"
#include "platform/Base64.h"
#include "protocols/http/ConnectionTransport.h"
#include "protocols/http/HttpClient.h"
#include "protocols/http/HttpTexts.h"
#include "protocols/http/WebDAVClient.h"

namespace kavro {
namespace {

using test::Answer;
using test::TFakeHttpServer;
using test::TRecordedRequest;
using test::TScriptTransport;

// The engine over the transfer objects' real connection handler, in
// pass-through mode for the plain-HTTP fake peer.
class HttpClientTest : public ::testing::Test {
protected:
  // Members are built in declaration order: the server first, then the connection, the transport
  // built from it and the client built from the transport. Destruction runs in reverse order.
  TFakeHttpServer Server;
  TTlsConnection Connection;
  TConnectionHttpTransport Transport{Connection};
  THTTPClient Client{Transport};
};

// The chunk size 1f3 in hex is 499, so the single chunk carries exactly 499 'x'. The trailer after
// the zero chunk is expected among the response headers, and the connection must stay open
// afterwards.
TEST_F(HttpClientTest, ChunkedAnswerDeliversExactBody) {
  Server.Reply("HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\n1f3\r\n" + std::string(499, 'x') +
               "\r\n0\r\nX-Trailer: t\r\n\r\n");
  TMemoryStream body;
  Client.Get(Server.Url("/a"), body);
  EXPECT_EQ(body.DataString(), std::string(499, 'x'));
  EXPECT_EQ(Client.Response().RawHeaders.Value("X-Trailer"), "t");
  EXPECT_TRUE(Client.Connected());
}

TEST_F(HttpClientTest, ErrorStatusLeavesTheCallersFileUntouched) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "kavro-http-404.bin";
  { std::ofstream(file) << "old content"; }
  Server.Reply(Answer("404 Not Found", "<html>nicht da</html>", "Content-Type: text/html; charset=utf-8\r\n"));
  {
    // The inner scope closes the TFileStream before the file is read back and removed.
    TFileStream stream(file.string(), TFileStream::Mode::OpenReadWrite);
    try {
      Client.Get(Server.Url("/missing"), stream);
      ADD_FAILURE() << "no error";
    } catch (const EHTTPProtocolError& e) {
      EXPECT_EQ(e.ErrorCode(), 404);
      EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
      EXPECT_EQ(e.ErrorMessage(), "<html>nicht da</html>");
    }
  }
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old content");
  std::filesystem::remove(file);
  EXPECT_TRUE(Client.Connected());  // the error body was read off, the connection stays usable
}

// Fifteen 302 replies are queued. The start request plus fourteen followed hops makes fifteen
// requests, the last one to /hop14. The fifteenth redirect is not followed; the call ends without
// error, with an empty body and /hop15 left as the response's Location.
TEST_F(HttpClientTest, RedirectChainEndsNormallyAtTheFifteenth) {
  Client.HandleRedirects = true;
  for (int i = 1; i <= 15; ++i)
    Server.Reply(Answer("302 Found", "moved", "Location: /hop" + std::to_string(i) + "\r\n"));
  TMemoryStream body;
  Client.Get(Server.Url("/start"), body);
  EXPECT_EQ(Server.Requests().size(), 15u);
  EXPECT_EQ(Server.Requests().back().RequestLine, "GET /hop14 HTTP/1.1");
  EXPECT_EQ(Client.Response().Location(), "/hop15");
  EXPECT_EQ(body.Size(), 0);

  // Without following, the first redirect is the protocol error.
  Client.HandleRedirects = false;
  Server.Reply(Answer("301 Moved Permanently", "", "Location: /x\r\n"));
  EXPECT_THROW(Client.Get(Server.Url("/start"), body), EHTTPProtocolError);
}

// A 303 answering a PUT is followed as a GET with no Content-Length and no body, and that 200 body
// becomes Put's return value. The second Put reuses the same data stream and is expected to resend
// the whole payload after its 307.
TEST_F(HttpClientTest, SeeOtherTurnsPutIntoGetWithoutBody) {
  Client.HandleRedirects = true;
  Server.Reply(Answer("303 See Other", "", "Location: /result\r\n"));
  Server.Reply(Answer("200 OK", "done"));
  Server.Reply(Answer("307 Temporary Redirect", "", "Location: /again\r\n"));
  Server.Reply(Answer("201 Created"));
  TMemoryStream data("payload");
  EXPECT_EQ(Client.Put(Server.Url("/upload"), data), "done");
  Client.Put(Server.Url("/upload"), data);
  const auto r = Server.Requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].RequestLine, "PUT /upload HTTP/1.1");
  EXPECT_EQ(r[0].Body, "payload");
  EXPECT_EQ(r[1].RequestLine, "GET /result HTTP/1.1");
  EXPECT_EQ(r[1].HeaderCount("Content-Length"), 0);
  EXPECT_EQ(r[1].Body, "");
  EXPECT_EQ(r[3].RequestLine, "PUT /again HTTP/1.1");  // 307 keeps method and body
  EXPECT_EQ(r[3].Body, "payload");
}

TEST_F(HttpClientTest, InterimAnswers) {
  // 100 Continue is skipped; any other 1xx is an error.
  Server.Reply("HTTP/1.1 100 Continue\r\n\r\n" + Answer("201 Created", "ok"));
  TMemoryStream data("x");
  EXPECT_EQ(Client.Put(Server.Url("/f"), data), "ok");
  EXPECT_EQ(Client.Response().ResponseCode(), 201);

  // Only a 100 interim answer is skipped; the 102 must be raised with its own code while the 207
  // behind it is left unread.
  Server.Reply("HTTP/1.1 102 Processing\r\n\r\n" + Answer("207 Multi-Status", "late"));
  try {
    Client.Delete(Server.Url("/f"));
    ADD_FAILURE() << "no error";
  } catch (const EHTTPProtocolError& e) {
    EXPECT_EQ(e.ErrorCode(), 102);
  }
  EXPECT_FALSE(Client.Connected());  // the final answer is still on its way
}

TEST_F(HttpClientTest, ConnectionIsReusedUnlessTheAnswerForbidsIt) {
  Server.Reply(Answer("200 OK", "1"));
  Server.Reply(Answer("200 OK", "2", "Connection: close\r\n"));
  Server.Reply(Answer("200 OK", "3"));
  Server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n4");
  Server.Reply("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\n5");
  Server.Reply(Answer("200 OK", "6"));
  for (int i = 0; i < 6; ++i) {
    TMemoryStream body;
    Client.Get(Server.Url("/"), body);
  }
  std::vector<int> connections;
  for (const TRecordedRequest& r : Server.Requests()) connections.push_back(r.Connection);
  EXPECT_EQ(connections, (std::vector<int>{1, 1, 2, 2, 3, 3}));
}

// The second Get first goes out on the old connection, and the server closes it unanswered,
// consuming the empty reply. The client must resend on a new connection, where the third reply
// answers, hence two connections.
TEST_F(HttpClientTest, IdleConnectionDroppedByTheServerIsReplacedTransparently) {
  Server.Reply(Answer("200 OK", "1"));
  Server.Reply("", true);  // reads the next request and closes without a word
  Server.Reply(Answer("200 OK", "2"));
  TMemoryStream first, second;
  Client.Get(Server.Url("/"), first);
  Client.Get(Server.Url("/"), second);
  EXPECT_EQ(second.DataString(), "2");
  EXPECT_EQ(Server.Connections(), 2);
}

TEST_F(HttpClientTest, EarlyCloseWhileReadingHeadersClassifiesWhatArrived) {
  // The peer closes mid-header, after the status line; that line alone is enough to report 200
  // with an empty body and a closed connection.
  Server.Reply("HTTP/1.1 200 OK\r\nContent-Ty", true);
  TMemoryStream body;
  Client.Get(Server.Url("/"), body);
  EXPECT_EQ(Client.Response().ResponseCode(), 200);
  EXPECT_EQ(body.Size(), 0);
  EXPECT_FALSE(Client.Connected());

  // A body cut short of its Content-Length is an error, never a short file.
  Server.Reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", true);
  EXPECT_THROW(Client.Get(Server.Url("/"), body), EHTTPFormatError);
}

// With Basic credentials, a 401 whose challenge names no other charset throws after a single
// request. A challenge naming UTF-8 gets exactly one retry: the password bytes C3 A4 go out as the
// single byte E4 first and unchanged on the retry.
TEST_F(HttpClientTest, UnauthorizedNeverEndsAsSuccess) {
  Client.Request().BasicAuthentication = true;
  Client.Request().Username = "u1";
  Client.Request().Password = "wrong";
  Server.Reply(Answer("401 Unauthorized", "<d:error/>", "WWW-Authenticate: Basic realm=\"dav\"\r\n"));
  TMemoryStream body;
  try {
    Client.Get(Server.Url("/u1/"), body);
    ADD_FAILURE() << "no error";
  } catch (const EHTTPProtocolError& e) {
    EXPECT_EQ(e.ErrorCode(), 401);
    EXPECT_EQ(e.ErrorMessage(), "<d:error/>");
  }
  EXPECT_EQ(body.Size(), 0);
  EXPECT_EQ(Server.Requests().size(), 1u);  // the same credentials are not sent again

  // A challenge that names another charset gets one more attempt with the
  // credentials in that charset.
  Client.Request().Password = "p\xC3\xA4";
  Server.Reply(Answer("401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"dav\", charset=\"UTF-8\"\r\n"));
  Server.Reply(Answer("200 OK", "inside"));
  Client.Get(Server.Url("/u1/"), body);
  EXPECT_EQ(body.DataString(), "inside");
  const auto r = Server.Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].Header("Authorization"), "Basic " + Base64Encode("u1:p\xE4"));
  EXPECT_EQ(r[2].Header("Authorization"), "Basic " + Base64Encode("u1:p\xC3\xA4"));

  // 407 reaching the client is an error as well.
  Server.Reply(Answer("407 Proxy Authentication Required", "", "Proxy-Authenticate: Basic realm=\"p\"\r\n"));
  EXPECT_THROW(Client.Get(Server.Url("/u1/"), body), EHTTPProtocolError);
}

// The cookie with Path=/u1 and the one without a Path, both set by /u1/x, go back to /u1/y joined
// by "; ". Neither goes to /other, so the pathless cookie is expected to be scoped to /u1 as well.
TEST_F(HttpClientTest, CookiesAreSentBackToTheirPath) {
  Server.Reply(Answer("200 OK", "", "Set-Cookie: session=abc; Path=/u1\r\nSet-Cookie: theme=dark\r\n"));
  Server.Reply(Answer("200 OK"));
  Server.Reply(Answer("200 OK"));
  TMemoryStream body;
  Client.Get(Server.Url("/u1/x"), body);
  Client.Get(Server.Url("/u1/y"), body);
  Client.Get(Server.Url("/other"), body);
  const auto r = Server.Requests();
  EXPECT_EQ(r[0].HeaderCount("Cookie"), 0);
  EXPECT_EQ(r[1].Header("Cookie"), "session=abc; theme=dark");
  EXPECT_EQ(r[2].HeaderCount("Cookie"), 0);
}

// Upload progress comes in 32768-byte steps: 70000 bytes give 32768, 65536 and then 70000, between
// a write begin carrying the total and a write end. The download is checked only at its begin
// total, its last count and its end.
TEST_F(HttpClientTest, WorkNotificationsFollowTheBodies) {
  std::vector<std::string> events;
  Client.OnWorkBegin = [&](TObject*, TWorkMode m, int64_t max) {
    events.push_back(std::string(m == wmRead ? "read" : "write") + " begin " + std::to_string(max));
  };
  Client.OnWork = [&](TObject*, TWorkMode, int64_t n) { events.push_back(std::to_string(n)); };
  Client.OnWorkEnd = [&](TObject*, TWorkMode m) { events.push_back(m == wmRead ? "read end" : "write end"); };
  Server.Reply(Answer("201 Created"));
  Server.Reply(Answer("200 OK", std::string(50000, 'd')));
  TMemoryStream upload(std::string(70000, 'u'));
  Client.Put(Server.Url("/big"), upload);
  TMemoryStream download;
  Client.Get(Server.Url("/big"), download);
  ASSERT_GE(events.size(), 8u);
  EXPECT_EQ(events[0], "write begin 70000");
  EXPECT_EQ(events[1], "32768");
  EXPECT_EQ(events[2], "65536");
  EXPECT_EQ(events[3], "70000");
  EXPECT_EQ(events[4], "write end");
  EXPECT_EQ(events[5], "read begin 50000");
  EXPECT_EQ(events[events.size() - 2], "50000");
  EXPECT_EQ(events.back(), "read end");
  EXPECT_EQ(Server.Requests()[0].Body.size(), 70000u);
}

// Calling Disconnect from OnWork during a 1 MiB body must abort the Get with some exception before
// the whole body arrives. Once the handler is cleared, the next reply is expected on a fresh
// connection, number 2.
TEST_F(HttpClientTest, DisconnectFromAWorkNotificationFailsTheRequest) {
  Server.Reply(Answer("200 OK", std::string(1 << 20, 'd')));
  Server.Reply(Answer("200 OK", "next"));
  Client.OnWork = [&](TObject*, TWorkMode, int64_t) { Client.Disconnect(); };
  TMemoryStream body;
  EXPECT_ANY_THROW(Client.Get(Server.Url("/big"), body));
  EXPECT_LT(body.Size(), 1 << 20);
  EXPECT_FALSE(Client.Connected());

  // Clears the handler so the next Get is not disconnected as well.
  Client.OnWork = nullptr;
  TMemoryStream next;
  Client.Get(Server.Url("/next"), next);
  EXPECT_EQ(next.DataString(), "next");
  EXPECT_EQ(Server.Requests().back().Connection, 2);
}

// The redirect goes to a second server on another port of the same host, which is another origin.
// The Authorization header is expected on the first request only.
TEST_F(HttpClientTest, CredentialsStayWithTheOriginTheCallerAddressed) {
  TFakeHttpServer other;
  other.Reply(Answer("200 OK", "elsewhere"));
  Client.HandleRedirects = true;
  Client.Request().BasicAuthentication = true;
  Client.Request().Username = "u1";
  Client.Request().Password = "secret";
  Server.Reply(Answer("302 Found", "", "Location: " + other.Url("/x") + "\r\n"));
  TMemoryStream body;
  Client.Get(Server.Url("/u1/"), body);
  EXPECT_EQ(body.DataString(), "elsewhere");
  EXPECT_EQ(Server.Requests()[0].HeaderCount("Authorization"), 1);
  EXPECT_EQ(other.Requests()[0].HeaderCount("Authorization"), 0);
}

// The wire form of requests, checked on a scripted connection.
TEST(HttpRequestWire, ListingRequestHeadersInOrder) {
  // The test reads the bytes sent from Sent and the connections opened from Opened; Connections
  // scripts the answers.
  TScriptTransport transport;
  const std::string multistatus = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"/>";
  // All three answers sit on one scripted connection, and one opened connection is expected. The
  // cookie from the first answer must appear only on the second and third requests.
  transport.Connections = {{Answer("207 Multi-Status", multistatus, "Set-Cookie: s=1\r\n"),
                            Answer("207 Multi-Status", multistatus), Answer("201 Created")}};
  TWebDAVClient client(transport);
  THTTPRequest& r = client.Request();
  r.BasicAuthentication = true;
  r.Username = "u1";
  r.Password = "pw";
  r.AcceptCharset = "utf-8";
  r.CacheControl = "no-cache";
  r.Connection = "Keep-Alive";
  r.ContentEncoding = "utf-8";
  r.UserAgent = "Kavro Transfer";
  TMemoryStream answer;
  // Depth "1" and the two numbers give the Range: Rows=1-1 header; no request body stream is
  // passed.
  client.DAVPropFind("https://srv:443/u1/", nullptr, &answer, "1", 1, 1);
  client.DAVPropFind("https://srv:443/u1/", nullptr, &answer, "1", 1, 1);
  client.DAVMakeCollection("https://srv:443/u1/neu/");

  const std::string auth = "Authorization: Basic " + Base64Encode("u1:pw") + "\r\n";
  const std::string listing =
      "PROPFIND /u1/ HTTP/1.1\r\n"
      "Content-Encoding: utf-8\r\n"
      "Cache-control: no-cache\r\n"
      "Range: Rows=1-1\r\n"
      "Depth: 1\r\n"
      "Host: srv\r\n"
      "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
      "Accept-Charset: utf-8\r\n"
      "User-Agent: Kavro Transfer\r\n" + auth;
  // The expected bytes fix the header order and put Authorization and then Cookie last. MKCOL
  // carries neither Range nor Depth, and the Connection value set above does not appear in any
  // expected request.
  EXPECT_EQ(transport.Sent, listing + "\r\n" + listing + "Cookie: s=1\r\n\r\n" +
                                "MKCOL /u1/neu/ HTTP/1.1\r\n"
                                "Content-Encoding: utf-8\r\n"
                                "Cache-control: no-cache\r\n"
                                "Host: srv\r\n"
                                "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                                "Accept-Charset: utf-8\r\n"
                                "User-Agent: Kavro Transfer\r\n" +
                                auth + "Cookie: s=1\r\n\r\n");
  EXPECT_EQ(transport.Opened.size(), 1u);
  EXPECT_TRUE(transport.Opened[0].Tls);
  EXPECT_EQ(transport.Opened[0].Port, 443);
  // Expects CustomHeaders to be empty after the calls, so per-call WebDAV headers don't carry over
  // into later requests.
  EXPECT_EQ(client.Request().CustomHeaders.Count(), 0);
}

TEST(HttpRequestWire, WebDAVHeadersAreRemovedOnEveryPath) {
  TScriptTransport transport;
  // The first answer announces 100 bytes but sends fewer, so the first PROPFIND throws; the
  // headers must be cleared on that error path too.
  transport.Connections = {{"HTTP/1.1 207 Multi-Status\r\nContent-Length: 100\r\n\r\n<d:multi"},
                           {Answer("204 No Content")},
                           {Answer("204 No Content")}};
  TWebDAVClient client(transport);
  TMemoryStream answer;
  EXPECT_THROW(client.DAVPropFind("https://srv/u1/", nullptr, &answer, "1", 1, 1), EHTTPFormatError);
  EXPECT_EQ(client.Request().CustomHeaders.Count(), 0);

  client.DAVPropFind("https://srv/u1/", nullptr, &answer, "0", 0, -1);
  client.DAVDelete("https://srv/u1/x.txt", "opaquelocktoken:1234");
  EXPECT_EQ(client.Request().CustomHeaders.Count(), 0);
  // A PROPFIND whose last number is -1 must send no Range after its Depth: 0 header.
  EXPECT_EQ(transport.Sent.find("Range:", transport.Sent.find("Depth: 0")), std::string::npos);
  // DAVDelete is expected to wrap the lock token in the If header as (<token>).
  EXPECT_NE(transport.Sent.find("If: (<opaquelocktoken:1234>)\r\n"), std::string::npos);
}

// Host keeps a non-default port and drops the default one. The request target keeps the query but
// not the fragment, and the scheme is matched case-insensitively. IPv6 brackets stay in Host, and
// a missing path becomes "/".
TEST(HttpRequestWire, UrlPreparation) {
  const struct {
    const char* Url;
    const char* Host;
    const char* Target;
    uint16_t Port;
    bool Tls;
  } cases[] = {
      {"https://srv:443/u1/", "srv", "/u1/", 443, true},
      {"https://srv:8443/u1/a%20b?x=1#top", "srv:8443", "/u1/a%20b?x=1", 8443, true},
      {"http://srv/", "srv", "/", 80, false},
      {"http://srv:80", "srv", "/", 80, false},
      {"https://[::1]:8443/", "[::1]:8443", "/", 8443, true},
      {"HTTPS://SRV/", "SRV", "/", 443, true},
  };
  for (const auto& c : cases) {
    TScriptTransport transport;
    transport.Connections = {{Answer("200 OK")}};
    THTTPClient client(transport);
    TMemoryStream body;
    client.Get(c.Url, body);
    EXPECT_EQ(client.Request().Host, c.Host) << c.Url;
    EXPECT_EQ(transport.Sent.substr(0, transport.Sent.find("\r\n")), std::string("GET ") + c.Target + " HTTP/1.1")
        << c.Url;
    EXPECT_EQ(transport.Opened[0].Port, c.Port) << c.Url;
    EXPECT_EQ(transport.Opened[0].Tls, c.Tls) << c.Url;
  }

  // Any scheme other than http or https must throw EHTTPUnknownProtocol, with the client's own
  // message text.
  TScriptTransport transport;
  THTTPClient client(transport);
  TMemoryStream body;
  try {
    client.Get("ftp://srv/x", body);
    ADD_FAILURE() << "no error";
  } catch (const EHTTPUnknownProtocol& e) {
    EXPECT_STREQ(e.what(), "Unbekanntes Protokoll");
  }
}

TEST(HttpRequestWire, ServerTextCannotSplitTheRequest) {
  TScriptTransport transport;
  // The Location carries a blank and non-ASCII bytes, and the Set-Cookie value carries a bare CR
  // followed by text that looks like another header.
  transport.Connections = {{"HTTP/1.1 302 Found\r\nLocation: /a b\xC3\xA4\r\nSet-Cookie: s=1\rX-Evil: 1\r\n"
                            "Content-Length: 0\r\n\r\n",
                            Answer("200 OK")}};
  THTTPClient client(transport);
  client.HandleRedirects = true;
  TMemoryStream body;
  client.Get("https://srv/x", body);
  // The second request starts right after the first request's blank line.
  const std::string second = transport.Sent.substr(transport.Sent.find("\r\n\r\n") + 4);
  EXPECT_EQ(second.substr(0, second.find("\r\n")), "GET /a%20b%C3%A4 HTTP/1.1");
  // The blank becomes %20 and each non-ASCII byte a %XX escape. The bare CR is sent back as a
  // blank inside the Cookie value, so no header line chosen by the server is added to the request.
  EXPECT_NE(second.find("\r\nCookie: s=1 X-Evil: 1\r\n"), std::string::npos);

  // A status line that is no HTTP status line at all is an error, not a crash.
  transport.Connections.push_back({"OK\r\n\r\n"});
  try {
    client.Get("https://srv/y", body);
    ADD_FAILURE() << "no error";
  } catch (const EHTTPProtocolError& e) {
    // A reply without an HTTP status line gives error code -1 and the received line as what().
    EXPECT_EQ(e.ErrorCode(), -1);
    EXPECT_STREQ(e.what(), "OK");
  }
}

TEST(HttpRequestWire, RedirectFromHttpsToPlainHttpIsRefused) {
  TScriptTransport transport;
  transport.Connections = {{Answer("302 Found", "", "Location: http://srv/u1/\r\n")}};
  THTTPClient client(transport);
  client.HandleRedirects = true;
  TMemoryStream body;
  EXPECT_THROW(client.Get("https://srv/u1/", body), EHTTPInsecureRedirect);
  // Only one connection is opened, so the plain-HTTP target is refused without being contacted.
  EXPECT_EQ(transport.Opened.size(), 1u);
}

}  // namespace
}  // namespace kavro
