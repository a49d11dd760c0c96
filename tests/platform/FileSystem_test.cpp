/*
 * Tests the file-system helpers against real files in a TTempDir: directory listing with kinds,
 * sizes, attributes and times, folder creation, rename versus move, delete with errno, program and
 * working folders, and the path text helpers with JoinPath's character check. Error messages are
 * compared as the German texts the helpers produce.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/PlatformTexts.h"
#include "platform/TempDir.h"

namespace kavro::test {
namespace {

TEST(FileSystem, ListDirectoryReportsKindsAndAttributes) {
  TTempDir dir;
  dir.Write("file.txt", "12345");
  dir.Write(".hidden", "h");
  dir.Write("folder/inner.txt", "i");
  // One listing covers a dot file, a FIFO, links to a file and to a folder, and a dangling link.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("file.txt", (dir / "tofile").c_str()), 0);
  ASSERT_EQ(::symlink("folder", (dir / "tofolder").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  // 2021-03-04 05:06:07.250 UTC
  const struct timespec times[2] = {{1614834367, 250000000}, {1614834367, 250000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "file.txt").c_str(), times, 0), 0);

  std::map<std::string, TFileSystemEntry> byName;
  for (const TFileSystemEntry& e : ListDirectory(dir.Path())) byName[e.Name] = e;

  // Links report their target's directory flag and size; a FIFO and a dangling link count as
  // system entries, and a dangling link has size -1 and modified date 0.
  struct Expect {
    const char* name;
    bool isDirectory, isSymLink, hidden, system;
    int64_t size;
  } expected[] = {
      {".hidden", false, false, true, false, 1},     {"dangling", false, true, false, true, -1},
      {"fifo", false, false, false, true, 0},        {"file.txt", false, false, false, false, 5},
      {"folder", true, false, false, false, -2},     {"tofile", false, true, false, false, 5},
      {"tofolder", true, true, false, false, -2},
  };
  ASSERT_EQ(byName.size(), std::size(expected));
  for (const Expect& x : expected) {
    const TFileSystemEntry& e = byName[x.name];
    EXPECT_EQ(e.IsDirectory, x.isDirectory) << x.name;
    EXPECT_EQ(e.IsSymLink, x.isSymLink) << x.name;
    EXPECT_EQ(e.Hidden, x.hidden) << x.name;
    EXPECT_EQ(e.System, x.system) << x.name;
    if (x.size != -2) {  // -2: whatever the folder reports
      EXPECT_EQ(e.Size, x.size) << x.name;
    }
  }
  // The listing reports local time, so the UTC stamp set above is converted with UtcToLocal; 1e-9
  // days is under a tenth of a millisecond.
  const TDateTime expectedTime = UtcToLocal(EncodeDateTime(2021, 3, 4, 5, 6, 7, 250));
  EXPECT_NEAR(byName["file.txt"].ModifiedDate, expectedTime, 1e-9);
  EXPECT_EQ(byName["dangling"].ModifiedDate, 0);
}

TEST(FileSystem, ListDirectoryOfAMissingFolder) {
  TTempDir dir;
  dir.Write("plain.txt", "x");
  // A missing path and a path naming a regular file both raise EDirectoryNotFoundException with
  // the same message.
  for (const std::string& missing : {dir / "nothing", dir / "plain.txt"}) {
    try {
      ListDirectory(missing);
      ADD_FAILURE() << missing;
    } catch (const EDirectoryNotFoundException& e) {
      EXPECT_EQ(e.Message(), "Verzeichnis " + missing + " konnte nicht gefunden werden!");
    }
  }
}

TEST(FileSystem, ForceDirectoriesCreatesParentsAndReportsFailures) {
  TTempDir dir;
  // A trailing slash is accepted and the missing parents a and a/b are created along the way.
  ForceDirectories(dir / "a/b/c/");
  EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
  ForceDirectories(dir / "a/b/c");  // exists: nothing happens
  dir.Write("file", "x");
  try {
    ForceDirectories(dir / "file/sub");
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    // The message names the part that is in the way.
    EXPECT_EQ(e.Message().rfind("Verzeichnis " + dir / "file" + " kann nicht erstellt werden: ", 0), 0u)
        << e.Message();
  }
  EXPECT_FALSE(DirectoryExists(dir / "file"));
  EXPECT_TRUE(FileExists(dir / "file"));
  EXPECT_FALSE(FileExists(dir / "a"));
}

TEST(FileSystem, RenameReplacesMoveDoesNot) {
  TTempDir dir;
  dir.Write("new", "new");
  dir.Write("old", "old");
  dir.Write("other", "other");
  // MoveFile refuses an existing target and leaves it unchanged, while RenameFile replaces it.
  EXPECT_FALSE(MoveFile(dir / "new", dir / "old"));
  EXPECT_EQ(TTempDir::Read(dir / "old"), "old");
  EXPECT_TRUE(RenameFile(dir / "new", dir / "old"));
  EXPECT_EQ(TTempDir::Read(dir / "old"), "new");
  EXPECT_FALSE(FileExists(dir / "new"));
  EXPECT_TRUE(MoveFile(dir / "other", dir / "moved"));
  EXPECT_EQ(TTempDir::Read(dir / "moved"), "other");
  EXPECT_TRUE(DeleteFile(dir / "moved"));
  // A second delete returns false and leaves errno at ENOENT.
  EXPECT_FALSE(DeleteFile(dir / "moved"));
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileSystem, ProgramAndWorkingFolders) {
  const std::string exeFolder = GetExecutableFolder();
  EXPECT_TRUE(FileExists(exeFolder + "/test_platform")) << exeFolder;
  EXPECT_EQ(GetCurrentFolder(), std::filesystem::current_path().string());
}

// Colon and backslash are ordinary name characters here, so "a:b\\c.txt" is a bare file name; a
// trailing slash gives an empty name, and "/" is its own folder.
TEST(FileSystem, PathTextHelpers) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  } cases[] = {
      {"/home/u/a.txt", "a.txt", "/home/u"}, {"/a.txt", "a.txt", "/"}, {"a.txt", "a.txt", ""},
      {"/home/u/", "", "/home/u"},           {"rel/x", "x", "rel"},    {"/", "", "/"},
      {"a:b\\c.txt", "a:b\\c.txt", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
  }
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");

  EXPECT_EQ(JoinPath("/home/u", "x"), "/home/u/x");
  EXPECT_EQ(JoinPath("/home/u/", "x"), "/home/u/x");
  EXPECT_EQ(JoinPath("", "x"), "x");
  EXPECT_EQ(JoinPath("/home", "/abs"), "/abs");
  // Pipe, angle brackets, double quote and tab are refused in either JoinPath argument, while
  // CheckPathChars accepts non-ASCII letters, wildcards, colon and backslash.
  for (const char* bad : {"a|b", "a<b", "a>b", "a\"b", "a\tb"}) {
    try {
      JoinPath("/home", bad);
      ADD_FAILURE() << bad;
    } catch (const EArgumentException& e) {
      EXPECT_STREQ(e.what(), texts::kInvalidPathChars);
    }
    EXPECT_THROW(JoinPath(bad, "x"), EArgumentException) << bad;
  }
  EXPECT_NO_THROW(CheckPathChars("/home/ü/a*?:b\\c"));
}

}  // namespace
}  // namespace kavro::test
