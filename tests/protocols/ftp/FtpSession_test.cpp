// Connect, login and the control connection against the scripted server.

#include <thread>

#include "FtpClientFixture.h"
#include "net/NetExceptions.h"
#include "protocols/ftp/FtpExceptions.h"

namespace kavro::test {
namespace {

// Commands the default fixture login sends, in order. Tests compare whole logs against it and use
// its size to skip past the login. It has no CLNT, which only goes out when FEAT lists it.
const Commands kLogin = {"HOST [127.0.0.1]", "AUTH TLS", "USER u", "PASS secret", "FEAT", "TYPE I", "EPSV ALL",
                         "SYST", "TYPE I"};

// The CLNT feature is added on top of the default features. The flags checked next all follow from
// what FEAT and SYST answered and from the TLS upgrade, and Disconnect must end the log with QUIT.
TEST_F(FtpClientTest, TypicalExplicitTlsSession) {
  server.Features.push_back("CLNT");
  ftp.Connect();
  EXPECT_TRUE(ftp.TLSActive());
  EXPECT_TRUE(ftp.UsingExtDataPort());
  EXPECT_TRUE(ftp.CanUseMLS());
  EXPECT_TRUE(ftp.UsingUTF8());
  EXPECT_EQ(ftp.SystemDesc(), "UNIX Type: L8");
  EXPECT_EQ(ftp.ServerDesc(), "Fake FTP server ready");
  // CLNT, carrying the client's own info string, goes out right after FEAT and before the first
  // TYPE I.
  EXPECT_EQ(server.Commands(), (Commands{"HOST [127.0.0.1]", "AUTH TLS", "USER u", "PASS secret", "FEAT",
                                         std::string("CLNT ") + TIdFTP::kClientInfo, "TYPE I", "EPSV ALL", "SYST",
                                         "TYPE I"}));
  ftp.Disconnect();
  EXPECT_FALSE(ftp.Connected());
  EXPECT_EQ(server.Commands().back(), "QUIT");
}

// A host name goes out as it stands, while the IP address in kLogin is wrapped in brackets.
TEST_F(FtpClientTest, HostByNameIsSentWithoutBrackets) {
  ftp.Host = "localhost";
  ftp.Connect();
  EXPECT_EQ(server.Commands().front(), "HOST localhost");
}

// A 500 refusal of HOST does not stop the login: the same session goes on with AUTH TLS, so there
// is still only one session.
TEST_F(FtpClientTest, HostRefusedWithConnectionKeptGoesOn) {
  server.Script("HOST", {"500 Unknown command."});
  ftp.Connect();
  EXPECT_EQ(server.Commands(), kLogin);
  EXPECT_EQ(server.SessionCount(), 1);
}

// When the server closes in answer to HOST, the client reconnects exactly once and leaves HOST out
// of the second session. The first session's log therefore holds HOST alone.
TEST_F(FtpClientTest, HostAnsweredByClosingReconnectsOnceWithoutHost) {
  server.Script("HOST", {FakeFtpServer::kClose});
  ftp.Connect();
  EXPECT_EQ(server.SessionCount(), 2);
  EXPECT_EQ(server.Commands(0), (Commands{"HOST [127.0.0.1]"}));
  // kLogin minus its leading HOST, which is what the second session should carry.
  Commands second(kLogin.begin() + 1, kLogin.end());
  EXPECT_EQ(server.Commands(1), second);
  // Later connects use HOST again.
  ftp.Disconnect();
  // Skipping HOST applies to that one connect only; a fresh connect after Disconnect starts with
  // HOST again.
  ftp.Connect();
  EXPECT_EQ(server.Commands(2).front(), "HOST [127.0.0.1]");
}

// One AUTH scenario. The replies answer successive AUTH commands in order. The expected log is
// compared only as a prefix. The error is the exact message Connect must throw. The tls flag is
// what TLSActive must report on success.
struct AuthCase {
  const char* name;
  std::vector<std::string> replies;
  TIdUseTLS useTls;
  Commands expected;  // up to and including USER or QUIT
  const char* error;  // nullptr: connects
  bool tls;
};

class AuthNegotiation : public FtpClientTest, public testing::WithParamInterface<AuthCase> {};

// Either Connect succeeds and TLSActive matches, or it throws the listed message and leaves the
// client disconnected. Both paths then check the commands the server received.
TEST_P(AuthNegotiation, TriesVariantsInOrder) {
  const AuthCase& c = GetParam();
  server.Script("AUTH", c.replies);
  ftp.UseTLS = c.useTls;
  try {
    ftp.Connect();
    EXPECT_EQ(c.error, nullptr);
    EXPECT_EQ(ftp.TLSActive(), c.tls);
  } catch (const Exception& e) {
    ASSERT_NE(c.error, nullptr) << e.Message();
    EXPECT_EQ(e.Message(), c.error);
    EXPECT_FALSE(ftp.Connected());
  }
  auto commands = server.Commands();
  // Truncating the server log to the expected length compares only the prefix up to USER or QUIT.
  // A log shorter than expected stays shorter and fails the comparison.
  commands.resize(std::min(commands.size(), c.expected.size()));
  EXPECT_EQ(commands, c.expected);
}

// The client tries AUTH TLS, AUTH SSL, AUTH TLS-C and AUTH TLS-P in that order, moving on after
// each 500 or 502. When all four are refused, utUseExplicitTLS goes on in clear text, while
// utUseRequireTLS sends QUIT before any USER. The 431 reply stops the negotiation at once with an
// error and QUIT.
INSTANTIATE_TEST_SUITE_P(
    Auth, AuthNegotiation,
    testing::Values(
        AuthCase{"TlsRefusedSslAccepted",
                 {"500 AUTH TLS not understood", "234 AUTH SSL ok"},
                 utUseExplicitTLS,
                 {"HOST [127.0.0.1]", "AUTH TLS", "AUTH SSL", "USER u"},
                 nullptr,
                 true},
        AuthCase{"AllRefusedClearTextAllowed",
                 {"502 no", "502 no", "502 no", "502 no"},
                 utUseExplicitTLS,
                 {"HOST [127.0.0.1]", "AUTH TLS", "AUTH SSL", "AUTH TLS-C", "AUTH TLS-P", "USER u", "PASS secret"},
                 nullptr,
                 false},
        AuthCase{"AllRefusedClearTextNotAllowedSendsNoCredentials",
                 {"502 no", "502 no", "502 no", "502 no"},
                 utUseRequireTLS,
                 {"HOST [127.0.0.1]", "AUTH TLS", "AUTH SSL", "AUTH TLS-C", "AUTH TLS-P", "QUIT"},
                 "Der Server unterstützt keine verschlüsselte Verbindung. Unverschlüsselte Verbindungen müssen in "
                 "den Einstellungen erlaubt werden.",
                 false},
        AuthCase{"UnexpectedCodeEndsNegotiation",
                 {"431 Unable to accept security mechanism"},
                 utUseExplicitTLS,
                 {"HOST [127.0.0.1]", "AUTH TLS", "QUIT"},
                 "Befehl zum Starten der SSL-Aushandlung fehlgeschlagen.",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A 120 greeting followed by 220 connects. A 421 greeting raises EIdFTPServiceNotAvailable, and
// 530 raises EIdReplyRFCError. After a failed greeting the server log must be empty, so not even
// QUIT went out.
TEST_F(FtpClientTest, GreetingRules) {
  struct {
    std::string greeting;
    const char* errorClass;  // nullptr: connects
  } cases[] = {
      {"120 Ready in 1 minute\r\n220 Ready now", nullptr},
      {"421 Too many connections", "EIdFTPServiceNotAvailable"},
      {"530 Not welcome", "EIdReplyRFCError"},
  };
  for (const auto& c : cases) {
    // Each case gets its own server, and the client's port is pointed at it.
    FakeFtpServer s;
    s.Greeting = c.greeting;
    ftp.Port = s.Port();
    try {
      ftp.Connect();
      EXPECT_EQ(c.errorClass, nullptr) << c.greeting;
    } catch (const Exception& e) {
      ASSERT_NE(c.errorClass, nullptr) << e.Message();
      EXPECT_STREQ(e.ClassName(), c.errorClass);
      EXPECT_FALSE(ftp.Connected());
      // Closed without QUIT: nothing was sent at all.
      EXPECT_TRUE(s.Commands().empty()) << c.greeting;
    }
    // Called in every case, including after a failed connect, so each iteration starts from a
    // closed client.
    ftp.Disconnect();
  }
}

// A 230 to USER skips PASS and goes on with FEAT. A 530 or 332 to PASS, or a 504 to TYPE, throws
// the reply text with its CRLF and sends QUIT. A 331 carrying an otp-md5 challenge makes the
// client send six words computed from the password instead of the password itself.
TEST_F(FtpClientTest, LoginReplies) {
  struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> script;
    Commands expected;
    const char* error;
  } cases[] = {
      {"UserAcceptedAlone", {{"USER", "230 Logged in."}}, {"HOST [127.0.0.1]", "AUTH TLS", "USER u", "FEAT"}, nullptr},
      {"PasswordRefused",
       {{"PASS", "530 Login incorrect."}},
       {"HOST [127.0.0.1]", "AUTH TLS", "USER u", "PASS This is a test.", "QUIT"},
       "Login incorrect.\r\n"},
      {"AccountNeeded",
       {{"PASS", "332 Need account for login."}},
       {"HOST [127.0.0.1]", "AUTH TLS", "USER u", "PASS This is a test.", "QUIT"},
       "Need account for login.\r\n"},
      {"OneTimePassword",
       {{"USER", "331 Response to otp-md5 99 TeSt required for skey."}, {"PASS", "230 ok"}},
       {"HOST [127.0.0.1]", "AUTH TLS", "USER u", "PASS BAIL TUFT BITS GANG CHEF THY", "FEAT"},
       nullptr},
      {"TypeRefused",
       {{"TYPE", "504 Not implemented"}},
       {"HOST [127.0.0.1]", "AUTH TLS", "USER u", "PASS This is a test.", "FEAT", "TYPE I", "QUIT"},
       "Not implemented\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer s;
    // Server and client share this pass phrase, so a plain PASS is accepted and the
    // one-time-password words are derived from the same phrase.
    s.Password = "This is a test.";
    // Each listed verb gets exactly one scripted reply.
    for (const auto& [verb, reply] : c.script) s.Script(verb, {reply});
    ftp.Port = s.Port();
    ftp.Password = "This is a test.";
    try {
      ftp.Connect();
      EXPECT_EQ(c.error, nullptr);
    } catch (const EIdReplyRFCError& e) {
      ASSERT_NE(c.error, nullptr) << e.Message();
      EXPECT_EQ(e.Message(), c.error);
      EXPECT_FALSE(ftp.Connected());
    }
    auto commands = s.Commands();
    commands.resize(std::min(commands.size(), c.expected.size()));
    EXPECT_EQ(commands, c.expected);
    ftp.Disconnect();
  }
}

// With FEAT refused, the capability list is empty and every feature flag is off. Comparing with
// kLogin shows that EPSV ALL is also left out of the login.
TEST_F(FtpClientTest, FeatRefusedSwitchesEverythingOff) {
  server.FeatRefused = true;
  ftp.Connect();
  EXPECT_TRUE(ftp.Capabilities().empty());
  EXPECT_FALSE(ftp.UsingExtDataPort());
  EXPECT_FALSE(ftp.CanUseMLS());
  EXPECT_FALSE(ftp.UsingUTF8());
  EXPECT_EQ(server.Commands(), (Commands{"HOST [127.0.0.1]", "AUTH TLS", "USER u", "PASS secret", "FEAT", "TYPE I",
                                         "SYST", "TYPE I"}));
}

// Without EPRT the extended data port is off. EPSV alone is still enough for EPSV ALL, which
// UsingNATFastTrack reports.
TEST_F(FtpClientTest, FeatWithoutEprtSwitchesExtendedPortOff) {
  server.Features = {"EPSV", "MDTM"};
  ftp.Connect();
  EXPECT_FALSE(ftp.UsingExtDataPort());
  EXPECT_TRUE(ftp.UsingNATFastTrack());  // EPSV ALL still goes out
}

// The feature line lists ZONE among the SITE subcommands, so SITE ZONE is sent during login. The
// 210 reply's "UTC-300" becomes an offset of -300 minutes.
TEST_F(FtpClientTest, SiteZoneAskedWhenAnnounced) {
  server.Features.push_back("SITE PSWD;ZONE");
  server.Script("SITE", {"210 UTC-300"});
  ftp.Connect();
  // Index kLogin.size() - 1 is where SITE ZONE appears in the log, just before the last login
  // command.
  EXPECT_EQ(server.Commands()[kLogin.size() - 1], "SITE ZONE");
  EXPECT_TRUE(ftp.TZInfoAvailable());
  EXPECT_EQ(ftp.TimeZoneOffsetMinutes(), -300);
}

// In user@site proxy mode the client logs in to the proxy with USER user@host. A port other than
// 21 is appended as ":990". When a proxy user is set, that user first logs in to the proxy with
// its own USER and PASS.
TEST_F(FtpClientTest, UserAtSiteProxyLogin) {
  struct {
    uint16_t serverPort;
    std::string proxyUser;
    Commands expected;
  } cases[] = {
      {21, "", {"HOST ftp.example.com", "AUTH TLS", "USER u@ftp.example.com", "PASS secret"}},
      {990,
       "pu",
       {"HOST ftp.example.com", "AUTH TLS", "USER pu", "PASS pp", "USER u@ftp.example.com:990", "PASS secret"}},
  };
  for (const auto& c : cases) {
    FakeFtpServer proxy;
    ftp.Host = "ftp.example.com";  // never contacted: the proxy answers
    ftp.Port = c.serverPort;
    // Proxy mode, proxy address, proxy port, proxy user and proxy password.
    ftp.ProxySettings = {fpcmUserSite, "127.0.0.1", proxy.Port(), c.proxyUser, "pp"};
    proxy.Password = "secret";
    // The single scripted 230 answers the first PASS, the proxy login. The second PASS is then
    // checked against proxy.Password.
    if (!c.proxyUser.empty()) proxy.Script("PASS", {"230 Proxy login ok"});
    ftp.Connect();
    auto commands = proxy.Commands();
    // There is no std::min here: a log shorter than expected is padded with empty strings and
    // fails the comparison.
    commands.resize(c.expected.size());
    EXPECT_EQ(commands, c.expected);
    // Through a proxy EPSV names the protocol (RFC 2428 section 3).
    TMemoryStream listing;
    ftp.List();
    auto all = proxy.Commands();
    // EPSV 1 asks for an IPv4 data port, as the proxy case requires. Without a proxy, plain EPSV
    // is sent.
    EXPECT_NE(std::find(all.begin(), all.end(), "EPSV 1"), all.end());
    ftp.Disconnect();
  }
}

// The first round drops UTF8 from the features, so the PWD reply's single 8-bit octet must still
// reach the caller as the two-octet UTF-8 string, and MKD must go out as the single octet. In the
// second round UTF-8 passes through both ways unchanged.
TEST_F(FtpClientTest, ControlEncodingFollowsUtf8Announcement) {
  for (bool utf8 : {false, true}) {
    FakeFtpServer s;
    // Replacing the feature list with only EPRT and EPSV removes the UTF8 announcement.
    if (!utf8) s.Features = {"EPRT", "EPSV"};
    s.On("PWD", [utf8](FakeFtpSession& session, const std::string&) {
      session.Reply(std::string("257 \"/b") + (utf8 ? "\xC3\xA4" : "\xE4") + "r\" is current");
    });
    ftp.Port = s.Port();
    ftp.Connect();
    EXPECT_EQ(ftp.RetrieveCurrentDir(), "/b\xC3\xA4r") << utf8;
    ftp.MakeDir("\xC3\xA4");  // "ä"
    EXPECT_EQ(s.Commands().back(), utf8 ? "MKD \xC3\xA4" : "MKD \xE4");
    ftp.Disconnect();
  }
}

// The reply arrives in three pieces with pauses between them. Its first line ends in a bare LF,
// and a line of spaces sits in the middle. The assembled text is "first" and "items", with the
// blank line dropped and "ite" joined to "ms" across reads.
TEST_F(FtpClientTest, RepliesSplitDelayedAndOddlyTerminated) {
  ftp.Connect();
  server.On("NOOP", [](FakeFtpSession& s, const std::string&) {
    s.Send("200-first\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.Send("   \r\n200 ite");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.Send("ms\r\n200 last\r\n");
  });
  // The bytes after the end of this reply stay buffered, not discarded.
  EXPECT_EQ(ftp.SendCmd("NOOP", {200}), 200);
  EXPECT_EQ(ftp.LastCmdResult().Text, (std::vector<std::string>{"first", "items"}));
  // "200 last" was the start of the next reply.
  EXPECT_EQ(ftp.GetResponse({200}), 200);
  EXPECT_EQ(ftp.LastCmdResult().Text, (std::vector<std::string>{"last"}));
}

// A code that is not numeric raises EIdFTPException with the invalid-code message. A 550 outside
// the allowed set raises EIdReplyRFCError but keeps the connection. A 421 closes it.
TEST_F(FtpClientTest, ReplyErrors) {
  ftp.Connect();
  server.Script("NOOP", {"2xx Hi", "550 No such file", "421 Shutting down"});
  try {
    // No allowed codes are given, so any valid code is accepted, which is why only the malformed
    // "2xx" fails here.
    ftp.SendCmd("NOOP");
    ADD_FAILURE();
  } catch (const EIdFTPException& e) {
    EXPECT_EQ(e.Message(), "Antwortcode ist ungültig: 2xx");
  }
  try {
    ftp.SendCmd("NOOP", {200});
    ADD_FAILURE();
  } catch (const EIdReplyRFCError& e) {
    EXPECT_EQ(e.ErrorCode(), 550);
    EXPECT_EQ(e.Message(), "No such file\r\n");
  }
  EXPECT_TRUE(ftp.Connected());
  // 421 closes even for a command that accepts any reply.
  EXPECT_THROW(ftp.SendCmd("NOOP"), EIdFTPServiceNotAvailable);
  EXPECT_FALSE(ftp.Connected());
}

// Each round puts the 421 at a different stage, from HOST during connect to RETR during Get.
// AddFile makes sure the download gets as far as RETR.
TEST_F(FtpClientTest, ServiceNotAvailableAtAnyMomentClosesWithoutQuit) {
  // RFC 959 section 4.2: 421 may answer any command; the client closes at
  // once, whatever the command would have accepted.
  for (const char* verb : {"HOST", "AUTH", "PASS", "FEAT", "SYST", "EPSV", "RETR"}) {
    SCOPED_TRACE(verb);
    FakeFtpServer s;
    s.Script(verb, {"421 Service not available, closing control connection."});
    s.AddFile("/f", "x");
    ftp.Port = s.Port();
    try {
      ftp.Connect();
      TMemoryStream out;
      ftp.Get("f", out);
      ADD_FAILURE();
    } catch (const EIdFTPServiceNotAvailable& e) {
      EXPECT_EQ(e.ErrorCode(), 421);
      EXPECT_EQ(e.Message(), "Service not available, closing control connection.\r\n");
    }
    EXPECT_FALSE(ftp.Connected());
    const auto commands = s.Commands();
    ASSERT_FALSE(commands.empty());
    // The last command logged must be the one answered with 421, so nothing, QUIT included,
    // followed it. Every verb is four letters, hence substr(0, 4).
    EXPECT_EQ(commands.back().substr(0, 4), verb);
  }
}

// A 421 that the caller lists as allowed is returned like any other code, and the connection stays
// open.
TEST_F(FtpClientTest, Allowed421IsAnOrdinaryReply) {
  ftp.Connect();
  server.Script("NOOP", {"421 Busy"});
  EXPECT_EQ(ftp.SendCmd("NOOP", {421}), 421);
  EXPECT_TRUE(ftp.Connected());
}

// A handler that never replies triggers the read timeout. The STAT reply is one unterminated line
// of more than 16 KiB and fails with the line-length error instead.
TEST_F(FtpClientTest, SilentServerTimesOutAndOverlongLineFails) {
  ftp.Connect();
  ftp.SetReadTimeout(300);
  server.On("NOOP", [](FakeFtpSession&, const std::string&) {});
  try {
    ftp.SendCmd("NOOP");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Zeitüberschreitung beim Lesen.");
  }
  server.On("STAT", [](FakeFtpSession& s, const std::string&) { s.Send("211 " + std::string(16385, 'x')); });
  try {
    ftp.SendCmd("STAT");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Max. Zeilenlänge überschritten.");
  }
}

// Names are sent verbatim, spaces included, so MKD carries two spaces. A refused RMD or DELE
// throws but keeps the connection. A 257 reply without a quoted path gives an empty directory.
TEST_F(FtpClientTest, FolderCommands) {
  server.AddDir("/pub");
  ftp.Connect();
  ftp.ChangeDir("pub");
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "/pub");
  ftp.MakeDir(" spaced ");
  EXPECT_TRUE(server.HasDir("/pub/ spaced "));
  ftp.RemoveDir(" spaced ");
  EXPECT_THROW(ftp.RemoveDir("missing"), EIdReplyRFCError);
  EXPECT_THROW(ftp.Delete("missing"), EIdReplyRFCError);
  EXPECT_TRUE(ftp.Connected());
  server.Script("PWD", {"257 no quotes here"});
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "");
  EXPECT_EQ(CommandsSince(kLogin.size()), (Commands{"CWD pub", "PWD", "MKD  spaced ", "RMD  spaced ",
                                                    "RMD missing", "DELE missing", "PWD"}));
}

// A client that never connected throws its not-connected exception from SendCmd instead of writing
// anything.
TEST_F(FtpClientTest, NoHandlerMeansNotConnected) {
  TIdFTP bare;
  try {
    bare.SendCmd("NOOP");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Nicht verbunden");
  }
}

}  // namespace
}  // namespace kavro::test
