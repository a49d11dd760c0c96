#pragma once
// Helpers for tests against the real servers that tests/servers/start runs on
// loopback. The servers' addresses, ports, accounts and folders come from the
// environment (RUNDIR/env, see tests/servers/README.md). A test that needs a
// variable which is missing is skipped, or fails when KAVRO_REQUIRE_SERVERS=1
// (as in ./scripts/test), so a broken server setup never passes silently.
//
//   TEST(FtpLogon, Vsftpd) {
//     KAVRO_SERVER_ENV(host, "KAVRO_TEST_HOST");
//     KAVRO_SERVER_ENV(port, "KAVRO_VSFTPD_PORT");
//     KAVRO_SERVER_ENV(root, "KAVRO_FTP_ROOT_VSFTPD");
//     KAVRO_USE_TEST_CA();
//     kavro::test::TServerFolder folder(root);   // "/" + folder.Name() on the server
//     ...
//   }
//
// A local scratch folder: kavro::test::TTempDir from "platform/TempDir.h".

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kavro::test {

// The variable's value; nullopt when it is unset or empty.
std::optional<std::string> ServerEnv(const char* name);

// True when KAVRO_REQUIRE_SERVERS=1.
bool ServersRequired();

// Makes OpenSSL's default trust store hold exactly the test CA for the rest
// of the process: SSL_CERT_FILE becomes KAVRO_TEST_CA (the machine may preset
// it to the system bundle) and SSL_CERT_DIR the CA's folder, which has no
// hashed certificate names, so the system's certificate folder drops out.
// Returns false when KAVRO_TEST_CA is missing. Call it before any thread
// that creates TLS contexts starts.
bool UseTestCa();

// Test file content: every byte value, in an order that shifts every 4093
// bytes, so a block that is lost, repeated or misplaced changes the result.
// seed varies the content between files.
std::string PatternContent(size_t size, unsigned seed = 0);

// A name no other test of this or a parallel run uses:
// "<prefix>-<suite>-<test>-<pid>-<counter>", only [A-Za-z0-9_-].
std::string UniqueName(const std::string& prefix = "kavro");

// A uniquely named folder directly below a server's local root folder (e.g.
// KAVRO_FTP_ROOT_PROFTPD or KAVRO_NGINX_DAV_ROOT), owned by the root folder's
// owner so that the server, running as the test account, may write into it.
// On the server it is "/" + Name() below the FTP root or the WebDAV path.
// Removed with all its contents when the object goes. Not copyable.
class TServerFolder {
public:
  explicit TServerFolder(const std::filesystem::path& localRoot, const std::string& prefix = "kavro");
  ~TServerFolder();
  TServerFolder(const TServerFolder&) = delete;
  TServerFolder& operator=(const TServerFolder&) = delete;

  const std::string& Name() const { return FName; }
  const std::filesystem::path& LocalPath() const { return FLocalPath; }

  // Hands a file or folder the test created below LocalPath() (as another
  // user, e.g. root) to the server's account, recursively.
  void Adopt(const std::filesystem::path& path) const;

private:
  std::string FName;
  std::filesystem::path FLocalPath;
  unsigned FOwner = 0;
  unsigned FGroup = 0;
};

}  // namespace kavro::test

// Declares `const std::string var` with the value of the environment variable
// `name`. When it is missing the test is skipped (GTEST_SKIP), or fails when
// KAVRO_REQUIRE_SERVERS=1; either way the calling function returns, so use it
// in a TEST body, a fixture's SetUp() or another function returning void.
#define KAVRO_SERVER_ENV(var, name)                                                    \
  const std::optional<std::string> var##KavroEnv_ = ::kavro::test::ServerEnv(name);    \
  if (!var##KavroEnv_) {                                                               \
    if (::kavro::test::ServersRequired()) {                                            \
      FAIL() << "test server variable " << (name)                                      \
             << " is missing although KAVRO_REQUIRE_SERVERS=1";                        \
    } else {                                                                           \
      GTEST_SKIP() << "no test servers: " << (name)                                    \
                   << " is not set (run tests/servers/start, source RUNDIR/env)";      \
    }                                                                                  \
  }                                                                                    \
  const std::string var = *var##KavroEnv_

// Trusts the test CA (see UseTestCa); skips or fails like KAVRO_SERVER_ENV when
// KAVRO_TEST_CA is missing.
#define KAVRO_USE_TEST_CA()                                                            \
  do {                                                                                 \
    KAVRO_SERVER_ENV(kavroTestCa_, "KAVRO_TEST_CA");                                   \
    ASSERT_TRUE(::kavro::test::UseTestCa());                                           \
  } while (false)
