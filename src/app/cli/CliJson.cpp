/*
 * Turns listing entries into single-line JSON objects. JsonString escapes text into a quoted
 * literal and JsonItemType maps item kinds to type words. ListingEntryJson joins these with the
 * size, the ISO modification time and the permissions.
 */
#include "app/cli/CliJson.h"

#include "platform/Format.h"
#include "platform/Strings.h"

namespace kavro {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // ASCII bytes are escaped or copied one by one, and any other byte starts a UTF-8 sequence.
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) out += Format("\\u%04x", c);
          else out += static_cast<char>(c);
      }
      continue;
    }
    const size_t start = i;
    // A negative result marks an invalid sequence. A valid one is copied as its original bytes
    // from start to the new i.
    const int32_t codePoint = NextUtf8CodePoint(text, i);
    if (codePoint < 0) AppendUtf8(out, 0xFFFD);
    else out.append(text, start, i - start);
  }
  return out + "\"";
}

const char* JsonItemType(TIdDirItemType type) {
  switch (type) {
    case ditDirectory: return "dir";
    case ditFile: return "file";
    case ditSymbolicLink: return "symlink";
    case ditSymbolicLinkDir: return "symlinkdir";
    case ditBlockDev: return "blockdev";
    case ditCharDev: return "chardev";
    case ditFIFO: return "fifo";
    case ditSocket: return "socket";
  }
  // A value outside the listed enumerators falls back to "file".
  return "file";
}

std::string ListingEntryJson(const TFileListItem& item) {
  const std::string modified = item.ModifiedAvail ? JsonString(FormatIsoDateTime(item.ModifiedDate)) : "null";
  return "{\"name\": " + JsonString(item.FileName()) + ", \"type\": \"" + JsonItemType(item.ItemType) +
         "\", \"size\": " + std::to_string(item.SizeAvail ? item.Size : -1) + ", \"modified\": " + modified +
         ", \"permissions\": " + JsonString(item.PermissionDisplay) + "}";
}

}  // namespace kavro
