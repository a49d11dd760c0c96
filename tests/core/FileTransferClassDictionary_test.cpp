/*
 * Tests the registry that maps exact backend names to classes able to create transfer objects.
 * Keys puts FTP and WebDAV ahead of the other keys, and lookups miss on any difference in case or
 * spacing. A duplicate Add throws and keeps the first entry, and an empty class reports itself
 * unassigned and refuses Create.
 */
#include "core/FileTransferClassDictionary.h"

#include <gtest/gtest.h>

#include "core/CoreTexts.h"
#include "core/MemoryFileTransfer.h"

namespace kavro::test {
namespace {

// Each call makes a class bound to its own TMemoryServer, which all the objects it creates share.
TFileTransferClass MemoryClass() {
  auto server = std::make_shared<TMemoryServer>();
  return TFileTransferClass([server] { return std::make_unique<TMemoryFileTransfer>(server); });
}

TEST(FileTransferClassDictionary, KeysAreExactAndListedFtpWebDavFirst) {
  TFileTransferClassDictionary registry;
  registry.Add("Other", MemoryClass());
  registry.Add("WebDAV", MemoryClass());
  registry.Add("FTP", MemoryClass());
  registry.Add("Zeta", MemoryClass());

  EXPECT_EQ(registry.Keys(), (std::vector<std::string>{"FTP", "WebDAV", "Other", "Zeta"}));
  EXPECT_TRUE(registry.ContainsKey("FTP"));
  // Lowercase, uppercase, empty and trailing-space variants of registered keys all miss, and Items
  // throws kEntryNotFound for each of them.
  for (const char* missing : {"ftp", "WEBDAV", "", "FTP "}) {
    EXPECT_FALSE(registry.ContainsKey(missing)) << missing;
    try {
      registry.Items(missing);
      ADD_FAILURE() << missing;
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), texts::kEntryNotFound);
    }
  }
}

TEST(FileTransferClassDictionary, DuplicateKeepsTheFirstRegistration) {
  TFileTransferClassDictionary registry;
  registry.Add("FTP", MemoryClass());
  try {
    registry.Add("FTP", TFileTransferClass());
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), texts::kDuplicatesNotAllowed);
  }
  registry.Add("ftp", MemoryClass());  // another key: case counts
  EXPECT_EQ(registry.Keys(), (std::vector<std::string>{"FTP", "ftp"}));

  // The stored class still creates fresh, unconnected objects of its backend.
  std::unique_ptr<TFileTransfer> first = registry.Items("FTP").Create();
  std::unique_ptr<TFileTransfer> second = registry.Items("FTP").Create();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_STREQ(first->ClassName(), "TMemoryFileTransfer");
  EXPECT_FALSE(first->Connected());
}

TEST(FileTransferClassDictionary, ProcessWideInstanceAndEmptyClass) {
  // FileTransferClasses returns the same object on every call.
  EXPECT_EQ(&FileTransferClasses(), &FileTransferClasses());
  TFileTransferClass empty;
  EXPECT_FALSE(empty.Assigned());
  EXPECT_THROW(empty.Create(), EArgumentException);
  EXPECT_TRUE(MemoryClass().Assigned());
}

}  // namespace
}  // namespace kavro::test
