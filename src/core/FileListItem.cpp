/*
 * Implements the listing entry's copy and file-name rule and the owning entry collection, whose
 * index access is bounds-checked and whose enumerator walks the live vector.
 */
#include "core/FileListItem.h"

#include "core/TransferPaths.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/PlatformTexts.h"
#include "platform/Strings.h"

namespace kavro {

TFileListItem& TFileListItem::operator=(const TFileListItem& other) {
  if (this == &other) return *this;
  Data = other.Data;
  ItemType = other.ItemType;
  Size = other.Size;
  ModifiedDate = other.ModifiedDate;
  ModifiedDateGMT = other.ModifiedDateGMT;
  FFileName = other.FFileName;
  LocalFileName = other.LocalFileName;
  SizeAvail = other.SizeAvail;
  ModifiedAvail = other.ModifiedAvail;
  PermissionDisplay = other.PermissionDisplay;
  return *this;
}

void TFileListItem::SetFileName(const std::string& value) {
  // Example: with LocalFileName empty, "README.TXT" has no a..z and becomes "readme.txt", while
  // "Readme.txt" is kept as it is.
  if (LocalFileName.empty() || SameTextAscii(LocalFileName, FFileName)) {
    bool hasLower = false;
    for (char c : value) hasLower = hasLower || (c >= 'a' && c <= 'z');
    LocalFileName = hasLower ? value : AsciiLower(value);
  }
  FFileName = value;
}

TFileListItem& TFileListItems::Add() {
  FItems.push_back(std::make_unique<TFileListItem>());
  return *FItems.back();
}

TFileListItem& TFileListItems::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError(Format(texts::kListIndexOutOfBounds, index));
  return *FItems[static_cast<size_t>(index)];
}

void TFileListItems::SetItems(int index, const TFileListItem& item) { Items(index) = item; }

int TFileListItems::IndexOf(const TFileListItem* item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return static_cast<int>(i);
  return -1;
}

void TFileListItems::Delete(int index) {
  // Items throws for a bad index before erase runs, so erase only ever sees a valid position.
  Items(index);  // bounds check
  FItems.erase(FItems.begin() + index);
}

void TFileListItems::Clear() { FItems.clear(); }

// The index stops at Count once reached, so further calls stay at the end; on an empty collection
// begin() moves from -1 to 0 and equals end().
bool TFileListItems::TFileListEnumerator::MoveNext() {
  if (FIndex >= FCollection->Count()) return false;
  ++FIndex;
  return FIndex < FCollection->Count();
}

}  // namespace kavro
