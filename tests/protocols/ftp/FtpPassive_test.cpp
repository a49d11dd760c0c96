/*
 * Unit tests for the passive-mode and FEAT helpers: reading host and port from PASV and EPSV reply
 * texts, rejecting malformed or out-of-range answers with an EIdFTPException, sorting IPv4
 * addresses into private and routable, and querying the capability list built from a FEAT reply.
 */
#include <gtest/gtest.h>

#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpFeatures.h"
#include "protocols/ftp/FtpPassive.h"
#include "protocols/ftp/FtpReply.h"

using namespace kavro;

namespace {

// The port is the fifth field times 256 plus the sixth, e.g. 19*256+137 = 5001 and 200*256+10 =
// 51210; brackets and a trailing dot are optional.
TEST(PassiveReply, Pasv) {
  struct {
    const char* text;
    const char* host;
    int port;
  } cases[] = {
      {"Entering Passive Mode (10,0,0,5,19,137)", "10.0.0.5", 5001},
      {"Entering Passive Mode (127,0,0,1,4,1).", "127.0.0.1", 1025},
      {"Entering Passive Mode 192,0,2,7,0,21", "192.0.2.7", 21},
      {"Entering Passive Mode 127,0,0,1,1,300", "127.0.0.1", 256 + 44},  // sixth field taken mod 256
      {"(192,0,2,7,200,10", "192.0.2.7", 51210},
  };
  for (const auto& c : cases) {
    auto t = ParsePASVReply(c.text);
    EXPECT_EQ(t.Host, c.host) << c.text;
    EXPECT_EQ(t.Port, c.port) << c.text;
  }
}

// An empty host field gives an empty Host, and a '!' delimiter with blanks around the port is
// accepted as well.
TEST(PassiveReply, Epsv) {
  auto t = ParseEPSVReply("Entering Extended Passive Mode (|||6446|)");
  EXPECT_EQ(t.Host, "");
  EXPECT_EQ(t.Port, 6446);
  auto h = ParseEPSVReply("ok (!1!192.0.2.9! 21 !)");
  EXPECT_EQ(h.Host, "192.0.2.9");
  EXPECT_EQ(h.Port, 21);
}

TEST(PassiveReply, MalformedAnswersFail) {
  struct {
    bool epsv;
    const char* text;
    const char* message;
  } cases[] = {
      {true, "Entering Extended Passive Mode (|||70000|)", "Server hat ungültige Portnummer (70000) gesendet"},
      {true, "Entering Extended Passive Mode (|||0|)", "Server hat ungültige Portnummer (0) gesendet"},
      {true, "Entering Extended Passive Mode (|||x|)", "Server hat ungültige Portnummer (x) gesendet"},
      {true, "Entering Extended Passive Mode", nullptr},
      {true, "(||)", nullptr},
      {true, "Entering Extended Passive Mode (|1|a\rb|21|)", nullptr},  // would reach a proxy's request line
      {true, "Entering Extended Passive Mode (|1|a b|21|)", nullptr},
      {false, "Entering Passive Mode (10,0,0,5,19)", nullptr},
      {false, "Entering Passive Mode (10,0,0,a,19,1)", nullptr},
      {false, "Entering Passive Mode (10,0,0,5,0,0)", "Server hat ungültige Portnummer (0) gesendet"},
  };
  // Beyond the exception type, the message is compared only where a case gives one, and it repeats
  // the rejected port text as received, even the non-numeric x.
  for (const auto& c : cases) {
    try {
      c.epsv ? ParseEPSVReply(c.text) : ParsePASVReply(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EIdFTPException& e) {
      if (c.message) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
  }
}

// 172.15 and 172.32 sit just outside the private block of 172.16 to 172.31, so they count as
// routable.
TEST(PassiveReply, RoutableAddresses) {
  for (const char* a : {"127.0.0.1", "10.1.2.3", "169.254.1.1", "192.168.0.1", "172.16.0.1", "172.31.255.1"}) {
    EXPECT_FALSE(IsRoutableAddress(a)) << a;
  }
  for (const char* a : {"192.0.2.7", "172.15.0.1", "172.32.0.1", "8.8.8.8", "11.0.0.1"}) {
    EXPECT_TRUE(IsRoutableAddress(a)) << a;
  }
}

TEST(Features, ListAndTests) {
  TIdReplyFTP feat = ParseReplyLines({"211-Features:", " EPRT", " epsv", " MLST type*;size*;", " SITE PSWD; ;ZONE",
                                      "211 End"});
  // Only four of the six lines become capabilities, because the '211-Features:' and '211 End'
  // lines are not entries.
  auto caps = CapabilitiesFromFeatReply(feat);
  EXPECT_EQ(caps.size(), 4u);
  // The lower-case 'epsv' still matches, but MLSD is not found through MLST, so the lookup ignores
  // case but not prefixes.
  EXPECT_TRUE(IsCapabilityOffered(caps, "EPSV"));
  EXPECT_TRUE(IsCapabilityOffered(caps, "MLST"));
  EXPECT_FALSE(IsCapabilityOffered(caps, "MLSD"));
  EXPECT_FALSE(IsCapabilityOffered(caps, "End"));
  // Facts are split at ';', and the blank piece between them is dropped.
  EXPECT_EQ(CapabilityFacts(caps, "SITE"), (std::vector<std::string>{"PSWD", "ZONE"}));
  EXPECT_TRUE(CapabilitiesFromFeatReply(ParseReplyLines({"500 FEAT not understood"})).empty());
}

}  // namespace
