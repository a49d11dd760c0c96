// kavro-transfer-cli end to end, as a script runs it: every command against
// vsftpd and Apache mod_dav, exit statuses, the JSON lines of ls, settings
// from a configuration file, and certificates that only pass by fingerprint.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <regex>
#include <set>

#include "app/CliRun.h"
#include "app/cli/CommandLineClient.h"
#include "platform/TempDir.h"
#include "settings/Configuration.h"
#include "support/TestServers.h"

namespace kavro {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TCliRun;

// One server under test. Name labels the instantiation and Protocol goes to --protocol.
// TransferClass is the class name expected in brackets at the start of error output. PortVar and
// RootVar name the environment variables that SetUp reads.
struct TCliServer {
  const char* Name;
  const char* Protocol;
  const char* TransferClass;
  const char* PortVar;
  const char* RootVar;
};

// Out and Err are appended as they are, so their own line ends separate the parts of the message.
std::string Describe(const TCliRun& run) {
  return "status " + std::to_string(run.Status) + "\nstdout:\n" + run.Out + "stderr:\n" + run.Err;
}

// name -> the rest of its ls line, checked against the documented shape.
std::map<std::string, std::smatch::string_type> LsEntries(const std::string& out) {
  // regex_match needs the whole line to fit: a name without quotes, one of the listed types, a
  // size of -1 or digits, and a quoted ISO time or null.
  static const std::regex line(
      R"re(\{"name": "([^"]*)", "type": "(dir|file|symlink|symlinkdir|blockdev|chardev|fifo|socket)", )re"
      R"re("size": (-1|\d+), "modified": ("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d"|null), "permissions": "[^"]*"\})re");
  std::map<std::string, std::string> entries;
  std::istringstream lines(out);
  std::string text;
  while (std::getline(lines, text)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    // A line that does not match leaves m empty and is skipped after the failed expectation. Each
    // entry maps a name to "type size", for example "gross.bin" to "file 300000".
    if (!m.empty()) entries[m[1]] = std::string(m[2]) + " " + std::string(m[3]);
  }
  return entries;
}

class CliServers : public ::testing::TestWithParam<TCliServer> {
protected:
  // Host, port, root, user and password come from the environment. Folder is made from root, and
  // its Name and LocalPath give each file both as a server path and as a path on this disk.
  void SetUp() override {
    KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
    KAVRO_SERVER_ENV(port, GetParam().PortVar);
    KAVRO_SERVER_ENV(root, GetParam().RootVar);
    KAVRO_SERVER_ENV(user, "KAVRO_TEST_USER");
    KAVRO_SERVER_ENV(password, "KAVRO_TEST_PASSWORD");
    KAVRO_USE_TEST_CA();  // the child inherits SSL_CERT_FILE
    Host = host;
    Port = port;
    User = user;
    Password = password;
    Folder = std::make_unique<test::TServerFolder>(root);
  }

  // The connection options, in the server folder of this test (plus sub).
  std::vector<std::string> Cli(std::vector<std::string> command, const std::string& sub = "") const {
    // The password travels only as the name of a variable that the child inherits, never as an
    // argument. --cd puts every command into this test's folder plus sub.
    std::vector<std::string> args = {"--protocol", GetParam().Protocol, "--server", Host, "--port", Port,
                                     "--user",     User,                "--password-env", "KAVRO_TEST_PASSWORD",
                                     "--cd",       Folder->Name() + sub};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }
  // The server's files are on the local disk, so results are checked by reading them there
  // directly.
  fs::path Remote(const std::string& relative) const { return Folder->LocalPath() / relative; }

  std::string Host, Port, User, Password;
  std::unique_ptr<test::TServerFolder> Folder;
  test::TTempDir Local;
};

// The steps build on each other in order. Ablage is made first, later puts and gets work inside
// it, and rm and rmdir at the end remove what the earlier puts created.
TEST_P(CliServers, EveryCommandEndToEnd) {
  const std::string big = test::PatternContent(300000, 1);
  const std::string upload = Local.Write("up/gross.bin", big);
  for (int i = 1; i <= 3; ++i) Local.Write("up/klein" + std::to_string(i) + ".txt", "Inhalt " + std::to_string(i));
  Local.Write("baum/oben.txt", "oben");
  Local.Write("baum/unter/tief.txt", "tief");
  Local.Write("baum/.versteckt", "bleibt lokal");

  TCliRun run = RunCli(Cli({"mkdir", "Ablage"}));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  // Success is silent on standard error when it is no terminal (no progress).
  EXPECT_EQ(run.Err, "");

  run = RunCli(Cli({"put", upload}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  // EXPECT_TRUE on == keeps a failure from printing 300000 bytes twice.
  EXPECT_TRUE(test::TTempDir::Read(Remote("Ablage/gross.bin")) == big);

  // Several files at once, into the current server folder.
  run = RunCli(Cli({"--parallel", "2", "put", Local / "up/klein1.txt", Local / "up/klein2.txt",
                    Local / "up/klein3.txt", "."}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_EQ(test::TTempDir::Read(Remote("Ablage/klein3.txt")), "Inhalt 3");

  run = RunCli(Cli({"put", "-r", Local / "baum"}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_EQ(test::TTempDir::Read(Remote("Ablage/baum/unter/tief.txt")), "tief");
  // Files whose names start with a dot stay behind on put -r.
  EXPECT_FALSE(fs::exists(Remote("Ablage/baum/.versteckt")));

  run = RunCli(Cli({"ls"}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  const auto entries = LsEntries(run.Out);
  // Five entries: gross.bin, klein1.txt to klein3.txt, and the folder baum.
  EXPECT_EQ(entries.size(), 5u) << run.Out;
  EXPECT_EQ(entries.count("gross.bin") ? entries.at("gross.bin") : "", "file 300000");
  EXPECT_EQ(entries.count("baum") ? entries.at("baum").substr(0, 3) : "", "dir");

  run = RunCli(Cli({"get", "gross.bin", Local / "zurueck.bin"}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_TRUE(test::TTempDir::Read(Local / "zurueck.bin") == big);

  fs::create_directories(Local / "viele");
  // With several server files, the last argument is the local folder that receives them; it is
  // created beforehand.
  run = RunCli(Cli({"get", "klein1.txt", "klein2.txt", "gross.bin", Local / "viele"}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_EQ(test::TTempDir::Read(Local / "viele/klein2.txt"), "Inhalt 2");
  EXPECT_TRUE(test::TTempDir::Read(Local / "viele/gross.bin") == big);

  // get -r puts the folder itself inside the target, so its files land under runter/baum.
  run = RunCli(Cli({"get", "-r", "baum", Local / "runter"}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_EQ(test::TTempDir::Read(Local / "runter/baum/unter/tief.txt"), "tief");
  EXPECT_EQ(test::TTempDir::Read(Local / "runter/baum/oben.txt"), "oben");

  // A server folder with a trailing "/"; a local one named by ".".
  run = RunCli(Cli({"get", "-r", "baum/", Local / "runter2"}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_EQ(test::TTempDir::Read(Local / "runter2/baum/oben.txt"), "oben");
  Local.Write("punkt/p.txt", "p");
  // "punkt/." uploads the folder under its own name punkt.
  run = RunCli(Cli({"put", "-r", Local / "punkt/."}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_EQ(test::TTempDir::Read(Remote("Ablage/punkt/p.txt")), "p");

  run = RunCli(Cli({"rm", "klein1.txt", "klein2.txt"}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_FALSE(fs::exists(Remote("Ablage/klein1.txt")));
  EXPECT_FALSE(fs::exists(Remote("Ablage/klein2.txt")));
  EXPECT_TRUE(fs::exists(Remote("Ablage/klein3.txt")));

  // rmdir removes baum although it still holds oben.txt and the folder unter.
  run = RunCli(Cli({"rmdir", "baum"}, "/Ablage"));
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_FALSE(fs::exists(Remote("Ablage/baum")));
}

TEST_P(CliServers, FailuresAndUsageErrorsHaveTheirExitStatus) {
  // Transfer errors begin with the transfer class in brackets, for example "[TFTPFileTransfer] ".
  const std::string prefix = std::string("[") + GetParam().TransferClass + "] ";

  // A missing server file: status 1, the status log's line, and the local
  // file it was to replace keeps its content.
  const std::string old = Local.Write("alt.txt", "alter Inhalt");
  TCliRun run = RunCli(Cli({"get", "fehlt.bin", old}));
  EXPECT_EQ(run.Status, 1) << Describe(run);
  EXPECT_EQ(run.Err.rfind(prefix, 0), 0u) << run.Err;
  EXPECT_EQ(run.Out, "");
  // The failed download left the existing target file as it was.
  EXPECT_EQ(test::TTempDir::Read(old), "alter Inhalt");

  // A folder that does not exist ends the run before the command.
  run = RunCli(Cli({"ls"}, "/gibt-es-nicht"));
  EXPECT_EQ(run.Status, 1) << Describe(run);
  EXPECT_EQ(run.Err.rfind(prefix, 0), 0u) << run.Err;
  EXPECT_EQ(run.Out, "");

  // Refused credentials.
  run = RunCli(Cli({"ls"}), {{"KAVRO_TEST_PASSWORD", "falsch"}});
  // Refused credentials are only checked for the bracketed class form, not for a particular class
  // name.
  EXPECT_EQ(run.Status, 1) << Describe(run);
  EXPECT_NE(run.Err.find("] "), std::string::npos) << run.Err;

  // Usage errors never connect.
  for (const std::vector<std::string>& args :
       {Cli({"ls", "zuviel"}), Cli({"frobnicate"}),
        // the password variable is not set
        std::vector<std::string>{"--server", Host, "--password-env", "KAVRO_GIBT_ES_NICHT", "ls"}}) {
    // Status 2 marks usage errors, and standard error then carries the usage text that names the
    // program.
    run = RunCli(args);
    EXPECT_EQ(run.Status, 2) << Describe(run);
    EXPECT_NE(run.Err.find("Aufruf: kavro-transfer-cli"), std::string::npos) << run.Err;
  }
}

// Server, port, user, password and a proxy-free setup come only from the file written here. The
// command line adds only --cd and the command.
TEST_P(CliServers, SettingsComeFromTheConfigurationFile) {
  const std::string file = Local / "zoveziru.cfg";
  {
    TConfiguration configuration(file);
    // Turned off so that only SaveConfiguration writes the file, and nothing is written when
    // configuration is destroyed.
    configuration.XMLFileStorage().SetWriteOnDestroy(false);
    TFileTransferSettings settings;
    settings.SetServer(Host);
    settings.SetPort(static_cast<uint16_t>(std::stoi(Port)));
    settings.SetUser(User);
    settings.SetPassword(Password);
    settings.SetSavePassword(true);
    TProxySettings proxy([] { return TSystemProxyInfo{}; });
    proxy.SetProxyConfig(pcNone);
    ASSERT_TRUE(configuration.SaveConfiguration(GetParam().Protocol, settings, proxy));
  }
  // The modification time taken here shows whether the client wrote to the file.
  const auto before = fs::last_write_time(file);
  Local.Write("nur-hier.txt", "x");
  TCliRun run = RunCli({"--config", file, "--cd", Folder->Name(), "put", Local / "nur-hier.txt"});
  ASSERT_EQ(run.Status, 0) << Describe(run);
  EXPECT_EQ(test::TTempDir::Read(Remote("nur-hier.txt")), "x");
  // The client reads the file; it never writes it.
  EXPECT_EQ(fs::last_write_time(file), before);

  // A configuration file that does not exist ends with status 1, not the usage status 2.
  run = RunCli({"--config", Local / "fehlt.cfg", "ls"});
  EXPECT_EQ(run.Status, 1) << Describe(run);
}

TEST_P(CliServers, UntrustedCertificatePassesOnlyWithItsFingerprint) {
  // A trust store without the test CA: the server's certificate is as
  // unknown as a self-signed one.
  const std::string emptyStore = Local.Write("leer.pem", "");
  // Pointing both variables at empty places takes away the test CA that the child would otherwise
  // inherit.
  const std::vector<std::pair<std::string, std::string>> untrusted = {{"SSL_CERT_FILE", emptyStore},
                                                                       {"SSL_CERT_DIR", Local / "leer"}};
  TCliRun run = RunCli(Cli({"ls"}), untrusted);
  ASSERT_EQ(run.Status, 1) << Describe(run);
  std::smatch m;
  // The refusal shows the certificate's SHA-256 fingerprint as 32 uppercase hex pairs joined by
  // colons. The test takes the value from there instead of computing it.
  ASSERT_TRUE(std::regex_search(run.Err, m, std::regex("SHA-256-Fingerabdruck: ((?:[0-9A-F]{2}:){31}[0-9A-F]{2})")))
      << run.Err;
  const std::string fingerprint = m[1];

  std::string other = fingerprint;
  // Changing the first digit gives a fingerprint of the right form that matches nothing.
  other[0] = other[0] == '0' ? '1' : '0';
  run = RunCli(Cli({"--trust-fingerprint", other, "ls"}), untrusted);
  EXPECT_EQ(run.Status, 1) << Describe(run);

  // Either spelling of the fingerprint (the one given first is wrong).
  std::string plain;
  // plain is the same fingerprint without colons and in lowercase: "AB:CD:…" becomes "abcd…".
  for (char c : fingerprint)
    if (c != ':') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int folder = 0;
  // Each spelling makes its own folder, angenommen1 and then angenommen2, so the second mkdir
  // never meets a folder that already exists.
  for (const std::string& spelling : {fingerprint, plain}) {
    run = RunCli(Cli({"--trust-fingerprint", other, "--trust-fingerprint", spelling, "mkdir",
                      "angenommen" + std::to_string(++folder)}),
                 untrusted);
    EXPECT_EQ(run.Status, 0) << Describe(run);
  }
  EXPECT_TRUE(fs::is_directory(Remote("angenommen2")));
}

// The client runs in this process with its terminal flag set, so standard error receives the
// progress rows that a child writing to a file never shows.
TEST_P(CliServers, ProgressRowsOnATerminal) {
  const std::string upload = Local.Write("fortschritt.bin", test::PatternContent(2000000, 7));
  std::ostringstream out, err;
  ASSERT_EQ(RunCommandLineClient(Cli({"put", upload}), out, err, true, 60), 0) << err.str();
  // A row per running copy, as the queue shows it, redrawn in place and
  // taken away at the end.
  EXPECT_TRUE(std::regex_search(err.str(), std::regex(R"(Hochladen fortschritt\.bin +\d+ %  [0-9,]+ [KMG]?B(ytes)?/s  \d\d:\d\d:\d\d)")))
      << err.str();
  // This sequence moves the cursor up one line, back to the line start, and clears to the end of
  // the screen; it is how a row is redrawn or removed.
  EXPECT_NE(err.str().find("\x1b[1A\r\x1b[J"), std::string::npos);
  EXPECT_EQ(out.str(), "");
}

// The suite runs once against vsftpd over FTP and once against Apache over WebDAV; each
// instantiation is named by Name.
INSTANTIATE_TEST_SUITE_P(
    Servers, CliServers,
    ::testing::Values(TCliServer{"Vsftpd", "FTP", "TFTPFileTransfer", "KAVRO_VSFTPD_PORT", "KAVRO_FTP_ROOT_VSFTPD"},
                      TCliServer{"Apache", "WebDAV", "TWebDAVFileTransfer", "KAVRO_APACHE_PORT",
                                 "KAVRO_APACHE_DAV_ROOT"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kavro
