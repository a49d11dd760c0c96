/*
 * Tests a single listing entry and the list that owns such entries: the defaults of a new entry,
 * how LocalFileName follows FileName until it is set apart, assignment through SetItems, which
 * copies every field but CreationDateTime, lookup by address, enumeration that includes entries
 * added during the loop, and out-of-range indexes that raise EListError.
 */
#include "core/FileListItem.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace kavro {
namespace {

TEST(FileListItem, FreshEntryHasDefaults) {
  TFileListItems list;
  TFileListItem& item = list.Add();
  EXPECT_EQ(item.ItemType, ditFile);
  EXPECT_EQ(item.Size, 0);
  EXPECT_TRUE(item.SizeAvail);
  EXPECT_TRUE(item.ModifiedAvail);
  EXPECT_EQ(item.ModifiedDate, 0);
  EXPECT_EQ(item.ModifiedDateGMT, 0);
  EXPECT_EQ(item.CreationDateTime, 0);
}

// As the cases show, a name without lowercase ASCII letters gets A..Z lowered for LocalFileName,
// while a mixed-case name is kept as it is.
TEST(FileListItem, FileNameSetterKeepsLocalNameInStep) {
  struct Case {
    const char* name;
    const char* expectedLocal;
  } cases[] = {
      {"README.TXT", "readme.txt"},
      {"Readme.txt", "Readme.txt"},
      {"ÄÖ.TXT", "ÄÖ.txt"},  // only A..Z count and are lowered
  };
  for (const Case& c : cases) {
    TFileListItem item;
    item.SetFileName(c.name);
    EXPECT_EQ(item.LocalFileName, c.expectedLocal) << c.name;
    EXPECT_EQ(item.FileName(), c.name);
  }
}

// Once LocalFileName has been assigned a value of its own, later SetFileName calls leave it
// unchanged.
TEST(FileListItem, LocalNameSetApartIsLeftAlone) {
  TFileListItem item;
  item.SetFileName("A.TXT");
  item.SetFileName("B.TXT");  // still following: recomputed
  EXPECT_EQ(item.LocalFileName, "b.txt");
  item.LocalFileName = "other";
  item.SetFileName("C.TXT");
  EXPECT_EQ(item.LocalFileName, "other");
}

// Both entries come from Add on the same list, and the source reference stays valid after the
// second Add.
TEST(FileListItem, AssignmentSkipsCreationDateTime) {
  TFileListItems list;
  TFileListItem& source = list.Add();
  source.SetFileName("X");
  source.LocalFileName = "y";
  source.Size = 42;
  source.Data = "raw";
  source.ItemType = ditDirectory;
  source.ModifiedDate = 3.5;
  source.ModifiedDateGMT = 3.25;
  source.SizeAvail = false;
  source.ModifiedAvail = false;
  source.PermissionDisplay = "rwx";
  source.CreationDateTime = 7;
  TFileListItem& target = list.Add();
  target.CreationDateTime = 9;
  // SetItems(1, source) assigns in place into the existing entry at index 1, so target sees the
  // copy; its CreationDateTime keeps 9 rather than taking 7.
  list.SetItems(1, source);
  EXPECT_EQ(target.FileName(), "X");
  EXPECT_EQ(target.LocalFileName, "y");
  EXPECT_EQ(target.Size, 42);
  EXPECT_EQ(target.Data, "raw");
  EXPECT_EQ(target.ItemType, ditDirectory);
  EXPECT_EQ(target.ModifiedDate, 3.5);
  EXPECT_EQ(target.ModifiedDateGMT, 3.25);
  EXPECT_FALSE(target.SizeAvail);
  EXPECT_FALSE(target.ModifiedAvail);
  EXPECT_EQ(target.PermissionDisplay, "rwx");
  EXPECT_EQ(target.CreationDateTime, 9);
}

// IndexOf compares addresses, so an entry of another list and nullptr both give -1.
TEST(FileListItems, IndexOfIsIdentity) {
  TFileListItems list, other;
  TFileListItem& first = list.Add();
  list.Add();
  TFileListItem& foreign = other.Add();
  EXPECT_EQ(list.IndexOf(&first), 0);
  EXPECT_EQ(list.IndexOf(&foreign), -1);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(FileListItems, EnumeratesInInsertionOrder) {
  TFileListItems list;
  for (auto* entry : {"a", "b", "c"}) list.Add().SetFileName(entry);
  std::string seen;
  for (TFileListItem& item : list) seen += item.FileName();
  EXPECT_EQ(seen, "abc");

  // A loop over an empty list runs its body zero times.
  TFileListItems empty;
  int count = 0;
  for ([[maybe_unused]] TFileListItem& item : empty) ++count;
  EXPECT_EQ(count, 0);

  // The enumerator starts before the first entry; once the third entry has been passed, MoveNext
  // returns false and keeps doing so.
  auto e = list.GetEnumerator();
  EXPECT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current().FileName(), "a");
  EXPECT_TRUE(e.MoveNext());
  EXPECT_TRUE(e.MoveNext());
  EXPECT_FALSE(e.MoveNext());
  EXPECT_FALSE(e.MoveNext());
}

TEST(FileListItems, LoopSeesEntriesAddedDuringIt) {
  TFileListItems list;
  list.Add().SetFileName("a");
  int visited = 0;
  // The loop sees entries added while it runs: b is appended during the visit to a, which makes
  // two visits.
  for (TFileListItem& item : list) {
    ++visited;
    if (item.FileName() == "a") list.Add().SetFileName("b");
  }
  EXPECT_EQ(visited, 2);
}

TEST(FileListItems, DeleteClearAndBounds) {
  TFileListItems list;
  for (auto* entry : {"a", "b", "c"}) list.Add().SetFileName(entry);
  // Delete(1) shifts c down to index 1.
  list.Delete(1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1].FileName(), "c");
  EXPECT_THROW(list.Items(2), EListError);
  EXPECT_THROW(list.Items(-1), EListError);
  // The message of an out-of-range Delete carries the bad index.
  try {
    list.Delete(5);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Listenindex außerhalb des gültigen Bereichs (5)");
    EXPECT_STREQ(e.ClassName(), "EListError");
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace kavro
