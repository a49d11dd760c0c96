/*
 * Tests the helpers that the server tests rely on. KAVRO_SERVER_ENV fails fatally on a missing
 * variable when KAVRO_REQUIRE_SERVERS is set, and otherwise yields the variable's value.
 * UniqueName builds names from the current test's name and keeps only letters, digits, '-' and
 * '_'. TServerFolder creates a uniquely named folder under a root, deletes it with everything
 * inside when it goes out of scope, and hands it and anything passed to Adopt to the root's owner.
 */
#include "support/TestServers.h"

#include "platform/TempDir.h"

#include <gtest/gtest-spi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace kavro::test {
namespace {

namespace fs = std::filesystem;

// lstat reports the link itself, so a symlink's owner is read rather than that of its target.
struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A function of its own, because EXPECT_FATAL_FAILURE needs a statement that a fatal failure can
// return from; the ADD_FAILURE line shows whether the macro let execution go on.
void ReadMissingVariable() {
  KAVRO_SERVER_ENV(value, "KAVRO_TEST_SUPPORT_UNSET_VARIABLE");
  ADD_FAILURE() << "went on with " << value;
}

TEST(TestServers, MissingVariableFailsWhenServersAreRequired) {
  ::unsetenv("KAVRO_TEST_SUPPORT_UNSET_VARIABLE");
  // Saved and restored, so tests that run later in the same process see KAVRO_REQUIRE_SERVERS as
  // it was.
  const auto saved = ServerEnv("KAVRO_REQUIRE_SERVERS");
  ::setenv("KAVRO_REQUIRE_SERVERS", "1", 1);
  EXPECT_FATAL_FAILURE(ReadMissingVariable(), "KAVRO_TEST_SUPPORT_UNSET_VARIABLE is missing");
  if (saved) ::setenv("KAVRO_REQUIRE_SERVERS", saved->c_str(), 1);
  else ::unsetenv("KAVRO_REQUIRE_SERVERS");

  ::setenv("KAVRO_TEST_SUPPORT_SET_VARIABLE", "21022", 1);
  KAVRO_SERVER_ENV(port, "KAVRO_TEST_SUPPORT_SET_VARIABLE");
  EXPECT_EQ(port, "21022");
}

TEST(TestServers, UniqueNamesAreSafeAndDistinct) {
  const std::string first = UniqueName();
  const std::string second = UniqueName("x y/z");
  EXPECT_NE(first, second);
  EXPECT_NE(first.find("TestServers-UniqueNamesAreSafeAndDistinct"), std::string::npos) << first;
  EXPECT_EQ(second.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
            std::string::npos)
      << second;
}

TEST(TestServers, ServerFolderIsRemovedWithItsContents) {
  TTempDir temp;
  fs::path serverPath;
  {
    TServerFolder folder(temp.Path());
    serverPath = folder.LocalPath();
    EXPECT_EQ(serverPath, fs::path(temp.Path()) / folder.Name());
    // A second folder on the same root, even one that exists only briefly, gets a different name.
    EXPECT_NE(TServerFolder(temp.Path()).Name(), folder.Name());
    fs::create_directories(serverPath / "sub" / "deeper");
    std::ofstream(serverPath / "sub" / "g.txt") << "y";
  }
  EXPECT_FALSE(fs::exists(serverPath));
  EXPECT_TRUE(fs::is_empty(temp.Path()));
}

TEST(TestServers, ServerFolderBelongsToTheRootsOwner) {
  // Giving a file to another user needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  TTempDir temp;
  const fs::path root = fs::path(temp.Path()) / "root";
  fs::create_directory(root);
  ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);

  TServerFolder folder(root);
  EXPECT_EQ(StatOf(folder.LocalPath()).st_uid, 65534u);
  fs::create_directories(folder.LocalPath() / "made" / "by");
  std::ofstream(folder.LocalPath() / "made" / "by" / "root.txt") << "z";
  fs::create_symlink("/etc/passwd", folder.LocalPath() / "made" / "link");
  // Adopt gives the whole subtree to the root's owner, including a file created by root and a
  // symlink, whose own owner changes while the file it points to keeps its owner.
  folder.Adopt(folder.LocalPath() / "made");
  EXPECT_EQ(StatOf(folder.LocalPath() / "made" / "by" / "root.txt").st_uid, 65534u);
  EXPECT_EQ(StatOf(folder.LocalPath() / "made" / "link").st_uid, 65534u);
  EXPECT_EQ(StatOf("/etc/passwd").st_uid, 0u);  // the link, not its target
}

}  // namespace
}  // namespace kavro::test
