// Protocol log intercept: silent while off; when on, blocks with visible line
// ends and the opening and closing of the connection.

#include <gtest/gtest.h>

#include "net/ProtocolLog.h"
#include "net/testkit/TestServer.h"

namespace kavro {
namespace {

// Runs the same exchange twice against one server, first with the log off and then on, so the
// collected lines differ only by the log's state.
TEST(ProtocolLogTest, ReportsTrafficOnlyWhenActive) {
  test::TTestServer server([](test::TPeer& peer) {
    peer.Send("220 hi\r\n");
    peer.ReadAll();
  });
  for (bool active : {false, true}) {
    TProtocolLog log;
    log.SetActive(active);
    // Without time stamps the status and data lines are fixed strings, which the exact comparison
    // below can match.
    log.SetLogTime(false);
    std::vector<std::string> lines;
    log.OnSent = [&](TObject* s, const std::string& t, const std::string& d) {
      // The test expects the sender's class name to be TProtocolLog, so the object passed to
      // OnSent is the log itself.
      lines.push_back(std::string(s->ClassName()) + " <- " + t + ": " + d);
    };
    log.OnReceived = [&](TObject*, const std::string& t, const std::string& d) { lines.push_back("-> " + t + ": " + d); };
    log.OnStatus = [&](TObject*, const std::string& t) { lines.push_back(t); };
    TConnection connection;
    connection.SetIntercept(&log);
    connection.SetHost("127.0.0.1");
    connection.SetPort(server.Port());
    connection.Open();
    connection.ReadLn();
    connection.WriteLn("QUIT");
    connection.Close();
    if (!active) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // Carriage return and line feed show as visible markers in data lines. The connect and
    // disconnect status lines frame the two data lines.
    EXPECT_EQ(lines, (std::vector<std::string>{"Verbinden mit 127.0.0.1. Verbunden.", "-> : 220 hi<CR><LF>",
                                                "TProtocolLog <- : QUIT<CR><LF>", "Verbindung getrennt."}));
  }
}

}  // namespace
}  // namespace kavro
