// MLSD lines (RFC 3659 section 7): "fact=value;fact=value; name". The parser
// named "MLST" is never chosen by a check; the client picks it by name for
// every listing that came from MLSD.

#include <iconv.h>

#include <cerrno>

#include "platform/Exception.h"
#include "protocols/ftp/listing/ListingParsers.h"
#include "protocols/ftp/listing/ListingText.h"

namespace kavro::ftplist {
namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when invalid; cp receives the
// code point. Rejects overlong forms, surrogates and values above U+10FFFF.
size_t Utf8SequenceAt(std::string_view s, size_t i, uint32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t n;
  uint32_t min;
  // The lead byte fixes the sequence length, its payload bits and the smallest code point that
  // length may hold. For example, C3 A9 gives n=2 and cp=0x03, then (0x03<<6)|0x29 = 0xE9, which
  // is at least 0x80, so the length is 2.
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the string is rejected before any byte past the end is read.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // The min check rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// An empty string counts as valid.
bool IsValidUtf8(std::string_view s) {
  uint32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8SequenceAt(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The one-byte-per-character form of 8-bit text (every character U+0000 to
// U+00FF, held as UTF-8) back to its bytes; false when text is not that form.
bool EightBitTextToBytes(std::string_view text, std::string& bytes) {
  // On failure, bytes may hold a partial result. DecodeName replaces it in that case.
  bytes.clear();
  uint32_t cp = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceAt(text, i, cp);
    if (n == 0 || cp > 0xFF) return false;
    bytes += static_cast<char>(cp);
    i += n;
  }
  return true;
}

// Bytes below 0x80 are copied as they are, and every other byte becomes two bytes. For example,
// 0xE9 becomes C3 A9, hence the doubled reservation.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      r += ch;
    } else {
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

// A single iconv call must take all of the input. The output buffer allows four bytes per input
// byte plus 16, and the result must still be valid UTF-8.
bool ConvertWithIconv(std::string_view bytes, const std::string& charset, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  // An unknown charset name fails here, so DecodeName falls back to its default name.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // The copy exists because iconv takes a non-const input pointer.
  std::string in(bytes);
  out.assign(in.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return false;
  out.resize(out.size() - outLeft);
  return IsValidUtf8(out);
}

// The name decoded with the line's charset fact (UTF-8 without one). The
// listing arrives as 8-bit text; when the bytes do not decode, that text
// stays the name.
std::string DecodeName(std::string_view text, std::string_view charset) {
  std::string bytes;
  // If the listing sends the UTF-8 bytes C3 A9, the 8-bit text holds them as U+00C3 U+00A9. This
  // step recovers C3 A9, which then passes as UTF-8 and becomes U+00E9. Text holding any code
  // point above U+00FF is taken byte for byte instead.
  const bool eightBitForm = EightBitTextToBytes(text, bytes);
  if (!eightBitForm) bytes.assign(text);
  // An empty charset fact and both spellings of UTF-8, in any case, take the UTF-8 check instead
  // of iconv.
  if (charset.empty() || EqualsIC(charset, "UTF-8") || EqualsIC(charset, "UTF8")) {
    if (IsValidUtf8(bytes)) return bytes;
  } else {
    std::string out;
    if (ConvertWithIconv(bytes, std::string(charset), out)) return out;
  }
  // When decoding fails, text that was not in the 8-bit form is reread as Latin-1, so the name is
  // still valid UTF-8.
  return eightBitForm ? std::string(text) : Latin1ToUtf8(text);
}

// RFC 3659 section 2.3: YYYYMMDDHHMMSS[.sss], UTC. The fraction is a decimal
// fraction of a second. Throws the platform's date error for an impossible
// value.
TDateTime ParseMlsdTime(std::string_view v) {
  // A field that starts past the end of the value takes its missing default. A field that is
  // present but short or not all digits gives -1, and EncodeDateTime receives that as it is. A
  // value of only eight digits therefore gets hour, minute and second 0, while a missing date part
  // gives -1.
  const auto field = [v](size_t pos, size_t len, int missing) -> int {
    if (pos >= v.size()) return missing;
    const std::string_view f = v.substr(pos, len);
    return f.size() == len && IsDigits(f) ? static_cast<int>(ToInt64(f)) : -1;
  };
  const int year = field(0, 4, -1), month = field(4, 2, -1), day = field(6, 2, -1);
  const int hour = field(8, 2, 0), minute = field(10, 2, 0), second = field(12, 2, 0);
  int ms = 0;
  // Digits are read only after a '.' at index 14, and at most three are used, padded with zeros.
  // For example, ".5" gives 500 ms, ".1234" gives 123 ms, and ".x" gives 0 ms.
  if (v.size() > 15 && v[14] == '.') {
    std::string_view frac = v.substr(15);
    size_t n = 0;
    while (n < frac.size() && IsDigit(frac[n])) ++n;
    for (size_t i = 0; i < 3; ++i) ms = ms * 10 + (i < n ? frac[i] - '0' : 0);
  }
  return EncodeDateTime(year, month, day, hour, minute, second, ms);
}

// The local time of an MLSD time: UTC plus the offset in force now, the way
// the listing has always been shown.
TDateTime MlsdToLocal(TDateTime utc, int offsetMinutes) { return utc + offsetMinutes / 1440.0; }

// This gives the leading letter of the permission word built from UNIX.mode. Both link kinds map
// to 'l', and ditFile maps to '-'.
char KindLetter(TIdDirItemType kind) {
  switch (kind) {
    case ditDirectory: return 'd';
    case ditSymbolicLink:
    case ditSymbolicLinkDir: return 'l';
    case ditBlockDev: return 'b';
    case ditCharDev: return 'c';
    case ditFIFO: return 'p';
    case ditSocket: return 's';
    case ditFile: break;
  }
  return '-';
}

class TMlstParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "MLST"; }

  // The line argument is ignored, and item.Data is parsed instead. The UTC offset is read anew on
  // each call.
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    return ParseWithOffset(item, details, UtcOffsetMinutes(NowUtc()));
  }

  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override {
    // The offset is read once, so every item of one listing shares it.
    const int offset = UtcOffsetMinutes(NowUtc());
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      TFileListItem& item = MakeNewItem(dir);
      item.Data = line;
      // MakeNewItem's item is the last one in dir, so a line without a name, such as one with no
      // blank, is dropped again. ParseWithOffset itself returns true here, and a date error thrown
      // from it is not caught.
      if (!ParseWithOffset(item, nullptr, offset) || item.FileName().empty()) dir.Delete(dir.Count() - 1);
    }
    return true;
  }

private:
  bool ParseWithOffset(TFileListItem& item, TFtpListDetails* details, int offset) const {
    TFtpListDetails scratch;
    // When no details are passed, facts such as unique, owner and win32.ea go into a local object
    // and are lost.
    TFtpListDetails& d = details != nullptr ? *details : scratch;
    const std::string_view line = item.Data;
    // The split is at the first blank, so the name keeps any blanks it contains.
    const size_t blank = line.find(' ');
    const std::string_view facts = line.substr(0, blank);
    const std::string_view name = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);

    std::string_view type, modify, create, access, size, sizd, perm, mode, charset;
    // The flags mark presence apart from value, so "modify=;" still counts as a modify fact and is
    // parsed.
    bool haveModify = false, haveSize = false, haveSizd = false, havePerm = false;
    for (std::string_view fact : SplitAt(facts, ';')) {
      const size_t eq = fact.find('=');
      // Segments without '=' are skipped, such as the empty one after a final ';'. Keys match in
      // any case, and a repeated fact keeps its last value.
      if (eq == std::string_view::npos) continue;
      const std::string_view key = fact.substr(0, eq), value = fact.substr(eq + 1);
      if (EqualsIC(key, "type")) type = value;
      else if (EqualsIC(key, "modify")) modify = value, haveModify = true;
      else if (EqualsIC(key, "create")) create = value;
      else if (EqualsIC(key, "windows.lastaccesstime")) access = value;
      else if (EqualsIC(key, "size")) size = value, haveSize = true;
      else if (EqualsIC(key, "sizd")) sizd = value, haveSizd = true;
      else if (EqualsIC(key, "perm")) perm = value, havePerm = true;
      else if (EqualsIC(key, "UNIX.mode")) mode = value;
      else if (EqualsIC(key, "charset")) charset = value;
      else if (EqualsIC(key, "unique")) d.UniqueID = value;
      else if (EqualsIC(key, "UNIX.owner") || EqualsIC(key, "UNIX.ownername")) d.OwnerName = value;
      else if (EqualsIC(key, "UNIX.group") || EqualsIC(key, "UNIX.groupname")) d.GroupName = value;
      else if (EqualsIC(key, "win32.ea")) {
        // Up to eight hex digits after the first x or X are read. For example, "0x20" gives 0x20.
        const size_t x = value.find_first_of("xX");
        if (x != std::string_view::npos)
          d.Win32Attributes = static_cast<uint32_t>(HexToInt64(value.substr(x + 1).substr(0, 8), 0));
      }
    }

    item.SetFileName(DecodeName(name, charset));

    // Type values are compared exactly: "Type=DIR" is no directory.
    if (type == "cdir" || type == "pdir" || type == "dir") item.ItemType = ditDirectory;
    else if (type == "OS.unix=slink") item.ItemType = ditSymbolicLink;
    else if (type == "OS.unix=socket") item.ItemType = ditSocket;
    else if (type == "OS.unix=blk") item.ItemType = ditBlockDev;
    else if (type == "OS.unix=chr") item.ItemType = ditCharDev;
    else if (type == "OS.unix=fifo") item.ItemType = ditFIFO;
    else if (StartsWithIC(type, "OS.unix=slink:")) {
      // The link target is everything after the first colon. For example, "OS.unix=slink:/t" gives
      // "/t". The blk and chr prefix checks below accept any suffix in any case.
      item.ItemType = ditSymbolicLink;
      d.LinkTarget = type.substr(type.find(':') + 1);
    } else if (StartsWithIC(type, "OS.unix=blk")) item.ItemType = ditBlockDev;
    else if (StartsWithIC(type, "OS.unix=chr")) item.ItemType = ditCharDev;
    else item.ItemType = ditFile;

    if (haveModify) {
      // The GMT value is the fact itself, and the local value adds the offset read for this
      // listing.
      item.ModifiedDateGMT = ParseMlsdTime(modify);
      item.ModifiedDate = MlsdToLocal(item.ModifiedDateGMT, offset);
      item.ModifiedAvail = true;
    } else {
      item.ModifiedAvail = false;
    }
    // Unlike modify, create and access are used only when their values are non-empty.
    if (!create.empty()) d.CreationDate = MlsdToLocal(ParseMlsdTime(create), offset);
    if (!access.empty()) d.LastAccessDate = MlsdToLocal(ParseMlsdTime(access), offset);

    // The size fact wins, and sizd is used only for directories.
    if (haveSize) {
      item.Size = ToInt64(size, 0);
      item.SizeAvail = true;
    } else if (item.ItemType == ditDirectory && haveSizd) {
      item.Size = ToInt64(sizd, 0);
      item.SizeAvail = true;
    } else {
      item.SizeAvail = false;
    }

    // A perm fact is shown exactly as sent. UNIX.mode is used only when there is no perm fact and
    // the mode is all octal digits. With neither, PermissionDisplay keeps its earlier value.
    if (havePerm) {
      item.PermissionDisplay = std::string(perm);
    } else if (!mode.empty() && mode.find_first_not_of("01234567") == std::string_view::npos) {
      unsigned bits = 0;
      // The mask keeps the last three octal digits. For example, "4755" gives 0755.
      for (char c : mode) bits = ((bits << 3) | static_cast<unsigned>(c - '0')) & 0777u;
      static constexpr char kRwx[] = "rwx";
      std::string word(1, KindLetter(item.ItemType));
      for (int shift = 6; shift >= 0; shift -= 3) {
        const unsigned triple = (bits >> shift) & 7u;
        // The mask 4>>b tests r, w and x in turn, so 0755 on a directory gives "drwxr-xr-x".
        for (int b = 0; b < 3; ++b) word += (triple & (4u >> b)) != 0 ? kRwx[b] : '-';
      }
      item.PermissionDisplay = word;
    }
    return true;
  }
};

}  // namespace

// One parser object is created on first use and shared by every caller.
const TIdFTPListBase& MlstParser() {
  static const TMlstParser parser;
  return parser;
}

}  // namespace kavro::ftplist
