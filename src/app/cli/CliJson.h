#pragma once
// JSON lines of the command-line client: listing entries as `ls` and
// `parse-listing` print them.

#include <string>

#include "core/FileListItem.h"

namespace kavro {

// text as a JSON string literal, quotes included. Bytes that are not UTF-8
// (a server that sends names in another encoding) become U+FFFD, so every
// line stays valid JSON.
std::string JsonString(const std::string& text);

// "dir", "file", "symlink", "symlinkdir", "blockdev", "chardev", "fifo", "socket".
const char* JsonItemType(TIdDirItemType type);

// {"name": ..., "type": ..., "size": N (-1 unknown), "modified":
// "YYYY-MM-DDTHH:MM:SS" (local time) or null, "permissions": ...}
std::string ListingEntryJson(const TFileListItem& item);

}  // namespace kavro
