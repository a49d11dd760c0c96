// The HTTP client against the real WebDAV servers over HTTPS (Apache mod_dav
// and nginx dav-ext, started by tests/servers/start): the WebDAV methods with
// the headers this client always sends, one kept-alive TLS connection for a
// whole session, refused credentials, and the same through the CONNECT proxy.

#include <gtest/gtest.h>

#include "net/HttpTunnel.h"
#include "protocols/http/ConnectionTransport.h"
#include "protocols/http/WebDAVClient.h"
#include "support/TestServers.h"

namespace kavro {
namespace {

// One parameter set per server. Every field but Name holds the name of an environment variable,
// which KAVRO_SERVER_ENV reads, rather than the value itself; Name only labels the instantiated
// tests.
struct DavServer {
  const char* Name;
  const char* PortVar;
  const char* PathVar;
  const char* RootVar;
};

class WebDAVServers : public ::testing::TestWithParam<DavServer> {
protected:
  // Sets the basic-authentication credentials and the fixed headers that every request of these
  // tests carries, and turns on redirect handling. Each test calls it once, before its first
  // request.
  void Configure(TWebDAVClient& client, const std::string& user, const std::string& password) {
    THTTPRequest& r = client.Request();
    r.BasicAuthentication = true;
    r.Username = user;
    r.Password = password;
    r.AcceptCharset = "utf-8";
    r.CacheControl = "no-cache";
    r.ContentEncoding = "utf-8";
    r.UserAgent = "Kavro Transfer";
    client.HandleRedirects = true;
  }
};

TEST_P(WebDAVServers, SessionOnOneConnection) {
  KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
  KAVRO_SERVER_ENV(port, GetParam().PortVar);
  KAVRO_SERVER_ENV(path, GetParam().PathVar);
  KAVRO_SERVER_ENV(root, GetParam().RootVar);
  KAVRO_SERVER_ENV(user, "KAVRO_TEST_USER");
  KAVRO_SERVER_ENV(password, "KAVRO_TEST_PASSWORD");
  KAVRO_USE_TEST_CA();
  // The folder gets a unique name under the server's document root and is removed with its
  // contents when the test ends, so each run works in a collection of its own.
  test::TServerFolder folder(root);
  const std::string base = "https://" + host + ":" + port + path + "/" + folder.Name() + "/";

  TTlsConnection connection;
  int opened = 0;
  // Counts the times the TLS connection is established; the check after the deletes expects
  // exactly one, so every request of the session reused the same connection.
  connection.OnStatus = [&](TObject*, TConnectionStatus status, const std::string&) {
    if (status == csConnected) ++opened;
  };
  TConnectionHttpTransport transport(connection);
  TWebDAVClient client(transport);
  Configure(client, user, password);

  client.DAVMakeCollection(base + "sub/");
  std::string content(300000, '\0');
  // A varied byte pattern that includes zero bytes (i = 0 gives 0), so a truncated, reordered or
  // text-mangled transfer can't compare equal.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  TMemoryStream upload(content);
  // The percent-encoded space has to survive the round trip: the PROPFIND listing is searched for
  // the encoded form.
  client.Put(base + "sub/a%20b.bin", upload);
  TMemoryStream listing;
  // Depth "1" lists the collection and its direct members; a WebDAV server answers with 207
  // Multi-Status.
  client.DAVPropFind(base + "sub/", nullptr, &listing, "1", 1, 1);
  EXPECT_EQ(client.Response().ResponseCode(), 207);
  EXPECT_NE(listing.DataString().find("a%20b.bin"), std::string::npos);
  TMemoryStream download;
  client.Get(base + "sub/a%20b.bin", download);
  EXPECT_TRUE(download.DataString() == content);
  client.DAVDelete(base + "sub/a%20b.bin");
  // The member goes first, then its now empty collection.
  client.DAVDelete(base + "sub/");
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(opened, 1);

  // Runs after the connection count is checked. MKCOL below a parent that doesn't exist is
  // answered 409 Conflict, which reaches the caller as EHTTPProtocolError.
  try {
    client.DAVMakeCollection(base + "missing/parent/");
    ADD_FAILURE() << "no error";
  } catch (const EHTTPProtocolError& e) {
    EXPECT_EQ(e.ErrorCode(), 409);
  }
}

TEST_P(WebDAVServers, WrongPasswordIsRefused) {
  KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
  KAVRO_SERVER_ENV(port, GetParam().PortVar);
  KAVRO_SERVER_ENV(path, GetParam().PathVar);
  KAVRO_SERVER_ENV(user, "KAVRO_TEST_USER");
  KAVRO_USE_TEST_CA();
  TTlsConnection connection;
  TConnectionHttpTransport transport(connection);
  TWebDAVClient client(transport);
  Configure(client, user, "wrong password");
  TMemoryStream listing;
  try {
    // With a wrong password the listing request is refused. No body of the refusal may end up in
    // the listing stream, which is checked after the catch.
    client.DAVPropFind("https://" + host + ":" + port + path + "/", nullptr, &listing, "1", 1, 1);
    ADD_FAILURE() << "no error";
  } catch (const EHTTPProtocolError& e) {
    EXPECT_EQ(e.ErrorCode(), 401);
    // The exception text begins with the response's status line.
    EXPECT_EQ(std::string(e.what()).substr(0, 12), "HTTP/1.1 401");
  }
  EXPECT_EQ(listing.Size(), 0);
}

TEST_P(WebDAVServers, ThroughTheConnectProxy) {
  KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
  KAVRO_SERVER_ENV(port, GetParam().PortVar);
  KAVRO_SERVER_ENV(path, GetParam().PathVar);
  KAVRO_SERVER_ENV(user, "KAVRO_TEST_USER");
  KAVRO_SERVER_ENV(password, "KAVRO_TEST_PASSWORD");
  KAVRO_SERVER_ENV(proxyPort, "KAVRO_PROXY_AUTH_PORT");
  KAVRO_SERVER_ENV(proxyUser, "KAVRO_PROXY_USER");
  KAVRO_SERVER_ENV(proxyPassword, "KAVRO_PROXY_PASSWORD");
  KAVRO_USE_TEST_CA();
  TTlsConnection connection;
  // The CONNECT proxy runs on the same host as the servers and asks for its own credentials, which
  // are separate from the WebDAV ones.
  connection.Tunnel().SetEnabled(true);
  connection.Tunnel().SetHost(host);
  connection.Tunnel().SetPort(std::stoi(proxyPort));
  connection.Tunnel().SetUsername(proxyUser);
  connection.Tunnel().SetPassword(proxyPassword);
  TConnectionHttpTransport transport(connection);
  TWebDAVClient client(transport);
  Configure(client, user, password);
  // Two rounds show that the tunnelled connection also serves a second request.
  for (int i = 0; i < 2; ++i) {
    TMemoryStream listing;
    client.DAVPropFind("https://" + host + ":" + port + path + "/", nullptr, &listing, "1", 1, 1);
    EXPECT_EQ(client.Response().ResponseCode(), 207);
  }
}

// Each server instantiates the suite once, and the generator names each instance after
// DavServer::Name.
INSTANTIATE_TEST_SUITE_P(Servers, WebDAVServers,
                         ::testing::Values(DavServer{"Apache", "KAVRO_APACHE_PORT", "KAVRO_APACHE_DAV_PATH",
                                                     "KAVRO_APACHE_DAV_ROOT"},
                                           DavServer{"nginx", "KAVRO_NGINX_PORT", "KAVRO_NGINX_DAV_PATH",
                                                     "KAVRO_NGINX_DAV_ROOT"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kavro
