/*
 * Checks how transfer paths are split and validated: which part counts as the file name, which
 * characters make a path invalid, and which names from a server may be joined onto a local folder.
 */
#include "core/TransferPaths.h"

#include <gtest/gtest.h>

#include "core/CoreTexts.h"
#include "platform/Exception.h"

namespace kavro {
namespace {

TEST(TransferPaths, FileNamePartFollowsTheLastSeparator) {
  struct Case {
    const char* path;
    const char* part;
  } cases[] = {
      {"plain.txt", "plain.txt"}, {"/srv/a/b.txt", "b.txt"}, {"C:\\x\\y.doc", "y.doc"},
      {"d:file", "file"},         {"a/b\\c:d", "d"},         {"folder/", ""},
      {"", ""},                   {"Ä/Übung.txt", "Übung.txt"},
  };
  // Slash, backslash and colon all count as separators, and the last one wins, so "a/b\\c:d" gives
  // "d"; a trailing separator leaves an empty name.
  for (const Case& c : cases) EXPECT_EQ(FileNamePart(c.path), c.part) << c.path;
}

TEST(TransferPaths, CharactersPathsMayNotHold) {
  for (const std::string& bad : std::vector<std::string>{"a\"b", "a<b", "a>b", "dir/a|b", std::string("a\0b", 3), "tab\there", "\x1f"}) {
    try {
      FileNamePart(bad);
      ADD_FAILURE() << bad;
    } catch (const EArgumentException& e) {
      // Each rejected path throws EArgumentException carrying the shared invalid-path text.
      EXPECT_STREQ(e.what(), texts::kInvalidPathChars);
    }
  }
  // Characters only file names may not hold are fine in a path.
  EXPECT_EQ(FileNamePart("a*?.txt"), "a*?.txt");
}

TEST(TransferPaths, ServerEntryNamesForLocalJoins) {
  for (const char* good : {"a", "Neuer Ordner", "x:y", "...", ".profile", "Ä"})
    EXPECT_NO_THROW(CheckServerEntryName(good)) << good;
  // Empty names, "." and "..", any separator and control or pipe characters are rejected, so a
  // listed name cannot leave the target folder; "..." and a colon are allowed.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs", "../up", "a|b", "a\nb"})
    EXPECT_THROW(CheckServerEntryName(bad), EArgumentException) << bad;
}

}  // namespace
}  // namespace kavro
