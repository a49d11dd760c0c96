// MS-DOS style listings of Windows servers ("Windows NT"):
//   01-05-20  10:30AM       <DIR>          Neuer Ordner
//   01-05-20  12:15PM                 1,234 a b.txt
//   2020-01-05  10:30         <DIR>          docs
//
// What makes these ambiguous: the date order and year width vary, the time
// may carry AM/PM inside the word or as a word of its own, sizes may have
// thousands separators, and names may start or end with blanks, so the name
// is cut at the column the server pads to rather than at the next word. The
// check has to tell these lines from VM/BFS lines, which also start with a
// date. The unit tests' tables hold one row per layout.

#include "protocols/ftp/listing/ListingParsers.h"
#include "protocols/ftp/listing/ListingText.h"

namespace kavro::ftplist {
namespace {

// yyyy-mm-dd in columns 1-10 or mm-dd-yy in columns 1-8 (or with '/').
bool HasDateShape(std::string_view up) {
  const auto digitsAt = [up](size_t col, size_t len) { return IsDigits(Mid(up, col, len)) && Mid(up, col, len).size() == len; };
  for (const char sep : {'-', '/'}) {
    if (digitsAt(1, 4) && At(up, 5) == sep && digitsAt(6, 2) && At(up, 8) == sep && digitsAt(9, 2)) return true;
    if (digitsAt(1, 2) && At(up, 3) == sep && digitsAt(4, 2) && At(up, 6) == sep && digitsAt(7, 2)) return true;
  }
  return false;
}

// Reads up to four numbers separated by the first non-digit character of s.
int SplitNumbers(std::string_view s, int out[4]) {
  size_t sepPos = 0;
  while (sepPos < s.size() && IsDigit(s[sepPos])) ++sepPos;
  if (sepPos >= s.size()) {
    out[0] = LeadingNumber(s);
    return 1;
  }
  const std::vector<std::string_view> parts = SplitAt(s, s[sepPos]);
  int count = 0;
  for (size_t i = 0; i < parts.size() && i < 4; ++i) out[count++] = LeadingNumber(parts[i]);
  return count;
}

class TWindowsNtParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Windows NT"; }

  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    bool dirMark = false;
    bool recognised = false;
    for (const std::string& line : lines) {
      if (line.empty() || IsSubDirBanner(line)) continue;
      const std::string up = UpperAscii(line);
      for (size_t p = 21; p <= 25; ++p)
        if (up.compare(p < up.size() ? p : up.size(), 7, " <DIR> ") == 0) dirMark = true;

      std::string_view sizeText = Mid(up, 20, 19);
      if (sizeText.size() == 19 && IsDigit(sizeText[16]) && sizeText[17] == ' ') sizeText = sizeText.substr(0, 17);
      const std::string size = WithoutCommas(TrimLeftBlanks(sizeText));

      const bool qualifies = IsDateWithSep(Mid(up, 1, 8), '-') || IsDateWithSep(Mid(up, 1, 8), '/') ||
                             HasDateShape(up) || IsDateWithSep(up, '-');
      if (!qualifies) continue;
      if (!dirMark && !IsDigits(size)) continue;
      const TWords w = SplitWords(up);
      const bool vmBfs = w.size() >= 5 && (w[2].Text == "F" || w[2].Text == "D") &&
                         (IsDigits(w[4].Text) || w[4].Text == "-");
      recognised = !vmBfs;
    }
    return recognised;
  }

  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override {
    std::string path;
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      if (IsSubDirBanner(line)) {
        path = line.substr(0, line.size() - 1);
        continue;
      }
      AddParsedLine(*this, line, dir, path);
    }
    return true;
  }

  bool ParseLine(TFileListItem& item, const std::string& path, TFtpListDetails*) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    int year = -1, month = -1, day = -1;
    size_t timeIndex = w.size();
    if (line.size() >= 5 && IsDigits(line.substr(0, 4)) && !IsDigit(line[4])) {
      year = LeadingNumber(Mid(line, 1, 4));
      month = IsDigits(Mid(line, 6, 2)) ? LeadingNumber(Mid(line, 6, 2)) : -1;
      day = IsDigits(Mid(line, 9, 2)) ? LeadingNumber(Mid(line, 9, 2)) : -1;
      for (size_t k = 0; k < w.size(); ++k)
        if (w[k].Pos >= 11) {
          timeIndex = k;
          break;
        }
    } else if (!w.empty()) {
      int f[4] = {-1, -1, -1, -1};
      if (SplitNumbers(w[0].Text, f) >= 3) month = f[0], day = f[1], year = f[2];
      timeIndex = 1;
    }
    if (year >= 0 && year <= 99) year = ExpandYear(year);

    int hour = -1, minute = -1, second = 0, ms = 0;
    if (timeIndex < w.size()) {
      const std::string_view t = w[timeIndex].Text;
      int f[4] = {-1, 0, 0, 0};
      const int count = SplitNumbers(t, f);
      if (count >= 2) hour = f[0], minute = f[1];
      if (count >= 3) second = f[2];
      if (count >= 4) ms = f[3];
      const std::string tu = UpperAscii(t);
      if (tu.find('P') != std::string::npos) {
        if (hour >= 0 && hour < 12) hour += 12;
      } else if (tu.find('A') != std::string::npos) {
        if (hour == 12) hour = 0;
      }
    }
    if (!SetModified(item, year, month, day, hour, minute, second, ms)) item.ModifiedDate = 0;

    std::string_view name;
    for (size_t k = timeIndex + 1; k < w.size(); ++k) {
      const std::string word = WithoutCommas(w[k].Text);
      if (EqualsIC(word, "AM")) {
        // "12:05 AM" is five past midnight.
        if (hour == 12 && item.ModifiedAvail) {
          item.ModifiedDate -= 0.5;
          hour = 0;
        }
        continue;
      }
      if (EqualsIC(word, "PM")) {
        if (hour >= 0 && hour < 12 && item.ModifiedAvail) {
          item.ModifiedDate += 0.5;
          hour += 12;
        }
        continue;
      }
      std::string_view rest = line.substr(w[k].End());
      if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
      if (EqualsIC(word, "<DIR>")) {
        item.ItemType = ditDirectory;
        item.SizeAvail = false;
        // IIS pads the directory mark to a fixed column; blanks beyond the
        // padding belong to the name.
        if (rest.size() >= 17 && rest.substr(0, 17).find_first_not_of(' ') == std::string_view::npos)
          name = rest.substr(17);
        else if (rest.size() >= 9 && rest.substr(0, 9).find_first_not_of(' ') == std::string_view::npos)
          name = rest.substr(9);
        else
          name = rest;
      } else {
        item.ItemType = ditFile;
        item.Size = ToInt64(word, 0);
        name = rest;
      }
      break;
    }
    SetNameInFolder(item, name, path, '\\');
    return true;
  }
};

}  // namespace

const TIdFTPListBase& WindowsNtParser() {
  static const TWindowsNtParser parser;
  return parser;
}

}  // namespace kavro::ftplist
