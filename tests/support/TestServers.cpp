/*
 * Implements the helpers for tests against real servers. They read environment variables, point
 * OpenSSL's default trust store at the test CA, produce deterministic file content and
 * collision-free names, and manage a scratch folder under a server root. TServerFolder takes its
 * name from UniqueName and records the root folder's owner and group when it is constructed. Adopt
 * then uses those IDs to chown what a test creates, and only when running as root. The destructor
 * removes the whole folder tree and ignores errors.
 */
#include "support/TestServers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace kavro::test {

namespace fs = std::filesystem;

std::optional<std::string> ServerEnv(const char* name) {
  const char* value = std::getenv(name);
  // An exported but blank variable counts as missing, so it skips or fails a test like an unset
  // one.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool ServersRequired() {
  const auto value = ServerEnv("KAVRO_REQUIRE_SERVERS");
  return value && *value == "1";
}

bool UseTestCa() {
  const auto ca = ServerEnv("KAVRO_TEST_CA");
  if (!ca) return false;
  const std::string folder = fs::path(*ca).parent_path().string();
  // The overwrite flag 1 replaces any preset value, and both variables must be set for a true
  // result.
  return ::setenv("SSL_CERT_FILE", ca->c_str(), 1) == 0 && ::setenv("SSL_CERT_DIR", folder.c_str(), 1) == 0;
}

namespace {

std::string Sanitized(const std::string& text) {
  std::string result;
  for (const char c : text) {
    // ASCII only: every other byte, including '/' and each byte of a multi-byte character, becomes
    // '_'.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    result += plain ? c : '_';
  }
  return result;
}

}  // namespace

std::string PatternContent(size_t size, unsigned seed) {
  std::string s(size, '\0');
  // Byte i is (i·131 + seed + i/4093) mod 256. For seed 0, i = 0, 1, 2 give 0, 131, 6, and the
  // i/4093 term shifts the whole sequence by one every 4093 bytes.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed + i / 4093) & 0xFF);
  return s;
}

std::string UniqueName(const std::string& prefix) {
  // A static atomic counter makes two calls within one test, from any thread, differ.
  static std::atomic<unsigned> counter{0};
  std::string name = prefix;
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    // Parameterised tests carry "/" in their names; long names only get cut.
    name += "-" + std::string(info->test_suite_name()).substr(0, 40) + "-" +
            std::string(info->name()).substr(0, 40);
  }
  // The process ID separates parallel runs of the same test binary.
  name += "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  return Sanitized(name);
}

TServerFolder::TServerFolder(const fs::path& localRoot, const std::string& prefix)
    : FName(UniqueName(prefix)), FLocalPath(localRoot / FName) {
  struct stat rootInfo {};
  // stat follows symbolic links, so the owner is that of the folder the root path resolves to.
  if (::stat(localRoot.c_str(), &rootInfo) != 0) {
    throw std::runtime_error("server root " + localRoot.string() + ": " + std::strerror(errno));
  }
  FOwner = rootInfo.st_uid;
  FGroup = rootInfo.st_gid;
  fs::create_directory(FLocalPath);
  Adopt(FLocalPath);
}

TServerFolder::~TServerFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(FLocalPath, ignored);
}

void TServerFolder::Adopt(const fs::path& path) const {
  // Only root may give files away; as the owner itself there is nothing to do.
  if (::geteuid() != 0) return;
  auto own = [this](const fs::path& p) {
    // lchown changes a symbolic link itself, never the file it points to.
    if (::lchown(p.c_str(), FOwner, FGroup) != 0) {
      throw std::runtime_error("chown " + p.string() + ": " + std::strerror(errno));
    }
  };
  own(path);
  // symlink_status keeps a link to a directory from being entered; only a real directory is walked
  // recursively.
  if (fs::is_directory(fs::symlink_status(path))) {
    for (const auto& entry : fs::recursive_directory_iterator(path)) own(entry.path());
  }
}

}  // namespace kavro::test
