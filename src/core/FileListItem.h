#pragma once
// The listing model: every folder listing in the program, local or remote, is
// a TFileListItems collection of TFileListItem entries.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace kavro {

// Kind of a listing entry. Only ditDirectory and ditFile are acted upon;
// folder copies, folder removal and the panes skip every other kind.
enum TIdDirItemType {
  ditDirectory,
  ditFile,
  ditSymbolicLink,
  ditSymbolicLinkDir,
  ditBlockDev,
  ditCharDev,
  ditFIFO,
  ditSocket
};

class TFileListItem {
public:
  TFileListItem() = default;
  // Copies every field but CreationDateTime; FileName is copied without the
  // setter rule.
  TFileListItem& operator=(const TFileListItem& other);
  TFileListItem(const TFileListItem&) = delete;

  int64_t Size = 0;            // -1: no size (e.g. the ".." entry of the panes)
  std::string Data;            // raw listing line (FTP only)
  std::string LocalFileName;   // kept in step with FileName by SetFileName
  bool SizeAvail = true;
  bool ModifiedAvail = true;
  TDateTime ModifiedDate = 0;     // local time
  TDateTime ModifiedDateGMT = 0;  // UTC, where the listing gives it
  TIdDirItemType ItemType = ditFile;
  std::string PermissionDisplay;
  TDateTime CreationDateTime = 0;  // WebDAV listings only

  const std::string& FileName() const { return FFileName; }
  // Also recomputes LocalFileName while it is empty or still follows the old
  // name (ASCII case-insensitive): a name without any of a..z is lower-cased.
  void SetFileName(const std::string& value);

private:
  std::string FFileName;
};

// An ordered, owning collection. Entries keep their insertion order and their
// addresses (they are held by pointer), so pointers to entries stay valid
// until the entry is deleted or the collection cleared.
class TFileListItems {
public:
  TFileListItems() = default;
  TFileListItems(const TFileListItems&) = delete;
  TFileListItems& operator=(const TFileListItems&) = delete;

  // Appends an entry with the defaults and returns it (owned by the collection).
  TFileListItem& Add();
  // Throws EListError "Listenindex außerhalb des gültigen Bereichs (%d)".
  TFileListItem& Items(int index) const;
  // Copies item onto the entry at index (assignment rules of TFileListItem).
  void SetItems(int index, const TFileListItem& item);
  TFileListItem& operator[](int index) const { return Items(index); }
  // Identity, not equal contents; -1 when item is not in this collection.
  int IndexOf(const TFileListItem* item) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int index);
  void Clear();

  // Forward enumerator for range loops. It reads the live collection: entries
  // added or deleted during a loop change what the loop sees.
  class TFileListEnumerator {
  public:
    TFileListEnumerator(const TFileListItems* collection, int index)
        : FCollection(collection), FIndex(index) {}
    bool MoveNext();
    TFileListItem& Current() const { return FCollection->Items(FIndex); }

    // Range-for adapter: begin() is an enumerator that has moved once.
    TFileListItem& operator*() const { return Current(); }
    TFileListEnumerator& operator++() {
      MoveNext();
      return *this;
    }
    bool operator!=(const TFileListEnumerator&) const { return FIndex < FCollection->Count(); }

  private:
    const TFileListItems* FCollection;
    int FIndex;
  };

  TFileListEnumerator GetEnumerator() const { return TFileListEnumerator(this, -1); }
  TFileListEnumerator begin() const {
    TFileListEnumerator e = GetEnumerator();
    e.MoveNext();
    return e;
  }
  TFileListEnumerator end() const { return TFileListEnumerator(this, Count()); }

private:
  std::vector<std::unique_ptr<TFileListItem>> FItems;
};

}  // namespace kavro
