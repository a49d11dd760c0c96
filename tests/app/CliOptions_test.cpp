#include "app/cli/CliOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/cli/CliJson.h"
#include "app/cli/CommandLineClient.h"
#include "platform/TempDir.h"
#include "settings/XMLFileStorage.h"

namespace kavro {
namespace {

TEST(CliOptions, ParsesOptionsAnywhereAndTheCommandWithItsArguments) {
  const TCliOptions o = ParseCliOptions(
      {"--protocol", "webdav", "--server=dav.example.org", "--port", "8443", "--user", "kunde", "--password-env",
       "PW", "--http-proxy", "proxy:3128", "--trust-fingerprint",
       "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89",
       "get", "-r", "Ordner", "--parallel", "5", "--", "-ziel"});
  EXPECT_EQ(o.Protocol, "WebDAV");
  EXPECT_EQ(o.Server, "dav.example.org");
  EXPECT_EQ(o.Port, 8443);
  EXPECT_EQ(o.PasswordEnv, "PW");
  ASSERT_TRUE(o.HttpProxy);
  EXPECT_EQ(o.HttpProxy->Host, "proxy");
  EXPECT_EQ(o.HttpProxy->Port, 3128);
  EXPECT_EQ(o.TrustFingerprints,
            std::vector<std::string>{"abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"});
  EXPECT_EQ(o.Command, TCliCommand::Get);
  EXPECT_TRUE(o.Recursive);
  EXPECT_EQ(o.Parallel, 5u);
  // After "--" a name that looks like an option is an argument.
  EXPECT_EQ(o.Arguments, (std::vector<std::string>{"Ordner", "-ziel"}));
}

TEST(CliOptions, ParseListingOptions) {
  const TCliOptions o =
      ParseCliOptions({"parse-listing", "--system", "UNIX Type: L8", "--mlsd", "--now", "2026-03-01T12:30:00", "f"});
  EXPECT_EQ(o.Command, TCliCommand::ParseListing);
  EXPECT_EQ(o.ListingSystem, "UNIX Type: L8");
  EXPECT_TRUE(o.ListingMlsd);
  ASSERT_TRUE(o.ListingNow);
  EXPECT_EQ(FormatIsoDateTime(*o.ListingNow), "2026-03-01T12:30:00");
}

TEST(CliOptions, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},                                         // no command
      {"ls", "extra"},                            // ls takes nothing
      {"get"},                                    // nothing to get
      {"mkdir", "a", "b"},                        // one folder at a time
      {"copy", "a"},                              // unknown command
      {"--port", "0", "ls"},                      // port out of range
      {"--port", "21x", "ls"},
      {"--port"},                                 // value missing
      {"--protocol", "SFTP", "ls"},
      {"--proxy", "auto", "ls"},
      {"--http-proxy", "proxy", "ls"},            // no port
      {"--http-proxy", "::1:8080", "ls"},         // no IPv6 literal without brackets
      {"--trust-fingerprint", "AB:CD", "ls"},     // too short
      {"--parallel", "0", "ls"},
      {"--password", "geheim", "ls"},             // passwords never as arguments
      {"-x", "ls"},
      {"ls", "-r"},                               // -r only for get and put
      {"parse-listing", "--now", "2026-02-30T00:00:00", "f"},
      {"--mlsd", "ls"},                           // parse-listing options elsewhere
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_THROW(ParseCliOptions(args), ECliUsageError) << line;
  }
  EXPECT_THROW(ParseCliOptions({"ls", "--help"}), ECliHelpRequested);
}

// Checks that need the settings or local folders, made before anything
// connects (port 1 refuses, should a case get that far).
int RunOffline(std::vector<std::string> args) {
  args.insert(args.begin(), {"--server", "127.0.0.1", "--port", "1"});
  std::ostringstream out, err;
  return RunCommandLineClient(args, out, err, false);
}

TEST(CliClient, DotNamesOfServerEntriesAreUsageErrors) {
  // The transfer skips "." and ".." silently: a copy of them would end in
  // success with nothing copied.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"get", "-r", "."}, {"get", "-r", "Ordner/.."}, {"get", ".."}, {"get", "/"}})
    EXPECT_EQ(RunOffline(args), 2) << args.back();
}

TEST(CliClient, ConfigurationFileIsNeverWritten) {
  test::TTempDir dir;
  // The older layout (converted and renamed to .bak by the window) and the
  // current one with the password form from before Base64 (rewritten by
  // the window).
  const std::vector<std::vector<std::pair<std::string, std::string>>> files = {
      {{"FTP\\Host", "127.0.0.1"}, {"FTP\\Password", "geheim"}, {"FTP\\NonSecure", "FALSE"}},
      {{"MainFTPForm\\Protocol", "FTP"}, {"FTP\\Server", "127.0.0.1"}, {"FTP\\PasswordEnc", "abc"}}};
  for (const auto& values : files) {
    const std::string file = dir / (values.front().first.substr(0, 3) + ".cfg");
    {
      TXMLFileStorage store(file);
      store.SetWriteOnDestroy(false);
      for (const auto& [path, value] : values) store.WriteString(path, value);
      ASSERT_TRUE(store.Flush());
    }
    const std::string before = test::TTempDir::Read(file);
    // Fails on its arguments after the settings are read.
    std::ostringstream out, err;
    EXPECT_EQ(RunCommandLineClient({"--config", file, "get", "a", "b", dir / "fehlt"}, out, err, false), 2)
        << err.str();
    EXPECT_EQ(test::TTempDir::Read(file), before) << values.front().first;
    EXPECT_FALSE(std::filesystem::exists(file + ".bak")) << values.front().first;
  }
}

TEST(CliJson, StringsStayValidJson) {
  EXPECT_EQ(JsonString("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(JsonString("tab\tcr\rnl\nbell\x07"), R"("tab\tcr\rnl\nbell\u0007")");
  EXPECT_EQ(JsonString("Größe €"), "\"Größe €\"");
  // A Latin-1 name from an old server: the stray byte becomes U+FFFD.
  EXPECT_EQ(JsonString("Gr\xF6\xDF" "e"), "\"Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e\"");
}

TEST(CliJson, ListingEntry) {
  TFileListItem item;
  item.SetFileName("Bericht.pdf");
  item.Size = 42;
  item.ModifiedDate = EncodeDateTime(2026, 11, 30, 8, 15, 0, 0);
  item.PermissionDisplay = "-rw-r--r--";
  EXPECT_EQ(ListingEntryJson(item), R"({"name": "Bericht.pdf", "type": "file", "size": 42, )"
                                    R"("modified": "2026-11-30T08:15:00", "permissions": "-rw-r--r--"})");
  item.ItemType = ditSymbolicLinkDir;
  item.SizeAvail = false;
  item.ModifiedAvail = false;
  EXPECT_EQ(ListingEntryJson(item), R"({"name": "Bericht.pdf", "type": "symlinkdir", "size": -1, )"
                                    R"("modified": null, "permissions": "-rw-r--r--"})");
}

}  // namespace
}  // namespace kavro
