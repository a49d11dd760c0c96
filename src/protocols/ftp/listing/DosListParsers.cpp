// Servers of the DOS, Windows 3.x, OS/2 and small-system world. Their lines
// are short-name based ("NAME.EXT", one word), with "<DIR>" or a size, then a
// date and a time; several print a banner or a footer around the entries.

#include <array>

#include "protocols/ftp/listing/ListingParsers.h"
#include "protocols/ftp/listing/ListingText.h"

namespace kavro::ftplist {
namespace {

// Case-sensitive. An empty word is rejected, so "RA" passes for "RASH" while "" and "RX" do not.
bool OnlyLettersOf(std::string_view w, std::string_view letters) {
  if (w.empty()) return false;
  for (char c : w)
    if (letters.find(c) == std::string_view::npos) return false;
  return true;
}

// Sets date and time from two words; a time may carry "a"/"p"/"am"/"pm".
void SetDateTime(TFileListItem& item, std::string_view date, std::string_view time, TDateOrder order) {
  // These stay zero when no time is given, so a date alone yields midnight.
  int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // A bad date drops the whole timestamp, time included. A bad time only falls back to midnight
  // and keeps the date.
  if (!ParseDateWord(date, order, y, m, d)) {
    item.ModifiedAvail = false;
    return;
  }
  if (!time.empty() && !ParseClock(time, h, mi, s, ms)) h = mi = s = 0;
  SetModified(item, y, m, d, h, mi, s, ms);
}

// "<DIR>" matches in any case. Sizes may carry thousands commas.
bool IsSizeOrDir(std::string_view w) { return EqualsIC(w, "<DIR>") || IsDigitsAndCommas(w); }

void SetSizeOrDir(TFileListItem& item, std::string_view w) {
  if (EqualsIC(w, "<DIR>")) {
    item.ItemType = ditDirectory;
    item.SizeAvail = false;
  } else {
    item.ItemType = ditFile;
    // Commas are removed first, so "1,234" gives 1234. Text that does not convert gives 0.
    item.Size = ToInt64(WithoutCommas(w), 0);
  }
}

// A DOS "dir" line: NAME [EXT] <DIR>|size [date [time]] [long name].
// Returns false when the line has no size or directory mark after the name.
bool ParseDosDirLine(TFileListItem& item, TDateOrder order) {
  const std::string_view line = item.Data;
  const TWords w = SplitWords(line);
  // Needs at least a name and a size or mark, which also guarantees that w[1] exists below.
  if (w.size() < 2) return false;
  std::string name(w[0].Text);
  size_t k = 1;
  // "AUTOEXEC BAT 1234" passes this test: "BAT" is no size, has at most three characters, and is
  // followed by a size. The name becomes "AUTOEXEC.BAT", and the size is read from word 2.
  if (!IsSizeOrDir(w[1].Text) && w.size() >= 3 && w[1].Text.size() <= 3 && IsSizeOrDir(w[2].Text)) {
    name += "." + std::string(w[1].Text);  // "AUTOEXEC BAT" columns
    k = 2;
  }
  if (!IsSizeOrDir(w[k].Text)) return false;
  SetSizeOrDir(item, w[k].Text);
  ++k;
  if (k < w.size()) {
    int y, m, d;
    // The date is tested here only to decide whether it is there at all. SetDateTime parses it
    // again.
    if (ParseDateWord(w[k].Text, order, y, m, d)) {
      // A time is taken only when the next word contains ':'. Otherwise that word belongs to the
      // long name.
      const std::string_view time = k + 1 < w.size() && w[k + 1].Text.find(':') != std::string_view::npos
                                        ? w[k + 1].Text
                                        : std::string_view();
      SetDateTime(item, w[k].Text, time, order);
      k += time.empty() ? 1 : 2;
    } else {
      item.ModifiedAvail = false;
    }
  } else {
    item.ModifiedAvail = false;
  }
  // Windows-era servers add the long name after the short entry.
  const std::string_view longName = k < w.size() ? TrimBlanks(RestFrom(line, w[k].Pos)) : std::string_view();
  item.SetFileName(longName.empty() ? name : std::string(longName));
  return true;
}

// ---------------------------------------------------------------------------
// NetManage Chameleon / Newt:
//   DESIGN1.DOC          11264        May 11 1995 14:20   A
//   INSTALL         <DIR>             Nov 16 1994 17:17

bool IsChameleonLine(std::string_view line) {
  const TWords w = SplitWords(line);
  // Requires name, size or "<DIR>" (exact case), month name, day 1-31, year digits and a time with
  // ':'. Any further words must be attribute letters only.
  if (w.size() < 6) return false;
  if (!(w[1].Text == "<DIR>" || IsDigits(w[1].Text))) return false;
  if (!IsMonthName(w[2].Text) || !IsDigits(w[3].Text)) return false;
  const int64_t day = ToInt64(w[3].Text, 0);
  if (day < 1 || day > 31 || !IsDigits(w[4].Text)) return false;
  if (w[5].Text.find(':') == std::string_view::npos) return false;
  for (size_t i = 6; i < w.size(); ++i)
    if (!OnlyLettersOf(w[i].Text, "RASH")) return false;
  return true;
}

class TChameleonNewtParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "NetManage Chameleon/Newt"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    bool any = false;
    // Every non-blank line must look like an entry, and at least one must exist, so an empty or
    // blank listing is refused.
    for (const std::string& l : lines) {
      if (IsBlankLine(l)) continue;
      if (!IsChameleonLine(l)) return false;
      any = true;
    }
    return any;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 5) return false;
    item.SetFileName(std::string(w[0].Text));
    SetSizeOrDir(item, w[1].Text);
    int h = 0, mi = 0, s = 0, ms = 0;
    // The time is optional here. A missing or bad time gives midnight.
    if (w.size() > 5 && !ParseClock(w[5].Text, h, mi, s, ms)) h = mi = s = 0;
    // Word order is month, day, year. Values that do not convert are passed to SetModified as -1.
    SetModified(item, static_cast<int>(ToInt64(w[4].Text, -1)), MonthFromName(w[2].Text),
                static_cast<int>(ToInt64(w[3].Text, -1)), h, mi, s, ms);
    if (details != nullptr)
      for (size_t i = 6; i < w.size(); ++i) details->Attributes += std::string(w[i].Text);
    return true;
  }
};

// ---------------------------------------------------------------------------
// NCSA Telnet for DOS (CU/TCP):
//   AUTOEXEC.BAT            1024
//   TEMP               <DIR>
//           1234567 Bytes Available

bool IsBytesAvailable(std::string_view line) {
  std::string l(line);
  // Hyphens become blanks, so a hyphenated "Bytes-Available" footer splits into the same final two
  // words.
  for (char& c : l)
    if (c == '-') c = ' ';
  const TWords w = SplitWords(l);
  return w.size() >= 2 && w[w.size() - 2].Text == "Bytes" && w.back().Text == "Available";
}

class TNcsaDosParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "NCSA for MS-DOS (CU/TCP)"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    // Only the last non-blank line decides: the listing is accepted exactly when that line is the
    // free-space footer.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (!IsBlankLine(*it)) return IsBytesAvailable(*it);
    return false;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    return ParseDosDirLine(item, TDateOrder::MDY);
  }

protected:
  // Listings carry no header, so no leading line is skipped.
  bool IsHeader(std::string_view) const override { return false; }
  bool IsFooter(std::string_view line) const override { return IsBytesAvailable(line); }
};

// ---------------------------------------------------------------------------
// OS/2:
//            0           DIR   12-18-96  10:51  DESKTOP
//        13566      A          12-08-96  14:26  README.TXT

class TOs2Parser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "OS/2"; }

  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    size_t k = 0;
    const TWords w = SplitWords(lines[0]);
    // Only the first line is checked. The time must start exactly two characters after the date
    // ends, as in "12-18-96  10:51".
    return ReadPrefix(w, k) && k < w.size() && IsDateWithSep(w[k].Text, '-') && k + 1 < w.size() &&
           w[k + 1].Pos == w[k].End() + 2 && IsTimeText(w[k + 1].Text);
  }

  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    size_t k = 0;
    // k + 2 < w.size() requires a date, a time and at least one name word after the prefix.
    if (!ReadPrefix(w, k) || k + 2 >= w.size()) return false;
    item.Size = ToInt64(w[0].Text, 0);
    item.ItemType = ditFile;
    // Words between the size and the date are either the "DIR" mark or attribute letters.
    for (size_t i = 1; i < k; ++i) {
      if (w[i].Text == "DIR") {
        item.ItemType = ditDirectory;
      } else if (details != nullptr) {
        details->Attributes += std::string(w[i].Text);
      }
    }
    SetDateTime(item, w[k].Text, w[k + 1].Text, TDateOrder::MDY);
    // HPFS names may hold blanks: the name is the rest of the line.
    item.SetFileName(std::string(RestFrom(line, w[k + 1].End())));
    return true;
  }

private:
  // Size, optional DIR, attribute words; k ends on the date word.
  static bool ReadPrefix(const TWords& w, size_t& k) {
    if (w.empty() || !IsDigits(w[0].Text)) return false;
    k = 1;
    if (k < w.size() && w[k].Text == "DIR") ++k;
    while (k < w.size() && OnlyLettersOf(w[k].Text, "RASH")) ++k;
    return true;
  }
};

// ---------------------------------------------------------------------------
// PC-NFSD (Sun PC-NFS daemon):
//   SHARE        <dir>  11-22-96  11:04a
//   AUTOEXEC.BAT  1024  06-01-95   9:15p

bool IsPcNfsdLine(std::string_view line) {
  const TWords w = SplitWords(line);
  // Exactly four words: name, size or lower-case "<dir>", date, and a time ending in "a" or "p",
  // such as "9:15p".
  if (w.size() != 4) return false;
  if (!(IsDigits(w[1].Text) || w[1].Text == "<dir>")) return false;
  if (!IsDateWithSep(w[2].Text, '-')) return false;
  const std::string_view t = w[3].Text;
  return t.size() > 1 && (t.back() == 'a' || t.back() == 'p') && IsTimeText(t.substr(0, t.size() - 1));
}

class TPcNfsdParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "PC-NFSD"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    // A single matching line is enough to choose this format.
    for (const std::string& l : lines)
      if (IsPcNfsdLine(l)) return true;
    return false;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    if (!IsPcNfsdLine(item.Data)) return false;  // volume banners, totals
    const TWords w = SplitWords(item.Data);
    item.SetFileName(std::string(w[0].Text));
    // The lower-case mark is passed on as "<DIR>" so it is read as a directory.
    SetSizeOrDir(item, w[1].Text == "<dir>" ? std::string_view("<DIR>") : w[1].Text);
    SetDateTime(item, w[2].Text, w[3].Text, TDateOrder::MDY);
    return true;
  }
};

// ---------------------------------------------------------------------------
// PC/TCP ftpsrv.exe, fixed columns:
//         1234 README.TXT         Mon    Jan 10 12:34:56 2000
// size 1-10, name 11-29, weekday 31-37, month 38-40, day 42-43, time 45-52,
// year 54-57.

bool IsWeekday(std::string_view w) {
  // Compared without regard to case. Abbreviations and full names are both listed.
  static constexpr std::array<const char*, 14> kDays = {
      "MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN", "MONDAY", "TUESDAY", "FRIDAY", "SUNDAY",
      "THUR", "TUES", "SATURDAY"};
  // Only names in this table are accepted, so any other weekday spelling fails CheckListing.
  for (const char* d : kDays)
    if (EqualsIC(w, d)) return true;
  return false;
}

class TPcTcpParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "PC/TCP ftpsrv.exe"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    // Only the first line is tested, against the fixed columns named above. Mid(l, 42, 2) is the
    // day field, which must be a positive number.
    const std::string_view l = lines[0];
    const std::string_view day = TrimBlanks(Mid(l, 42, 2));
    return IsDigits(TrimBlanks(Mid(l, 1, 10))) && !TrimBlanks(Mid(l, 11, 19)).empty() &&
           IsWeekday(TrimBlanks(Mid(l, 31, 7))) && IsMonthName(Mid(l, 38, 3)) && IsDigits(day) &&
           ToInt64(day, 0) > 0 && IsTimeText(TrimBlanks(Mid(l, 45, 8))) && IsDigits(TrimBlanks(Mid(l, 54, 4)));
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const std::string_view l = item.Data;
    std::string name(TrimBlanks(Mid(l, 11, 19)));
    if (name.empty()) return false;
    item.ItemType = ditFile;
    // A trailing "/" or "\" marks a directory and is removed, so "docs/" gives the directory
    // "docs".
    if (EndsWith(name, "/") || EndsWith(name, "\\")) {
      item.ItemType = ditDirectory;
      name.pop_back();
    }
    item.SetFileName(name);
    item.Size = ToInt64(TrimBlanks(Mid(l, 1, 10)), 0);
    int h = 0, mi = 0, s = 0, ms = 0;
    if (!ParseClock(TrimBlanks(Mid(l, 45, 8)), h, mi, s, ms)) h = mi = s = 0;
    // The fields that do not convert are passed as -1, and a bad time gives midnight.
    SetModified(item, static_cast<int>(ToInt64(TrimBlanks(Mid(l, 54, 4)), -1)), MonthFromName(Mid(l, 38, 3)),
                static_cast<int>(ToInt64(TrimBlanks(Mid(l, 42, 2)), -1)), h, mi, s, ms);
    return true;
  }
};

// ---------------------------------------------------------------------------
// SuperTCP: short name, <DIR> or size, date, time, optional long name.
//   MYDOCU~1     <DIR>      01-05-99  09:30  My Documents
//   ARCHIVE.ZIP  12345       1/5/99   12:00

bool IsShortNamePart(std::string_view s, size_t max) {
  // Besides letters and digits, a short-name part may hold only these punctuation marks.
  static constexpr std::string_view kPunct = "!#$%&'()-@^_`{}~";
  if (s.empty() || s.size() > max) return false;
  for (char c : s) {
    const bool alnum = IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum && kPunct.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Accepts up to eight characters, optionally followed by a dot and up to three more. "A.B.C"
// fails, because its extension "B.C" holds a dot.
bool IsShortName(std::string_view s) {
  const size_t dot = s.find('.');
  if (dot == std::string_view::npos) return IsShortNamePart(s, 8);
  return IsShortNamePart(s.substr(0, dot), 8) && IsShortNamePart(s.substr(dot + 1), 3);
}

bool IsSuperTcpLine(std::string_view line) {
  const TWords w = SplitWords(line);
  if (w.size() < 4 || !IsShortName(w[0].Text)) return false;
  if (!(w[1].Text == "<DIR>" || IsDigits(w[1].Text))) return false;
  if (!IsDateWithSep(w[2].Text, '/') && !IsDateWithSep(w[2].Text, '-')) return false;
  if (!IsTimeText(w[3].Text)) return false;
  // An optional long name must avoid characters invalid in Windows names and must not end in a
  // blank or a dot.
  const std::string_view longName = RestFrom(line, w[3].End());
  if (longName.find_first_of("*/:<>?\\|\"") != std::string_view::npos) return false;
  return longName.empty() || (longName.back() != ' ' && longName.back() != '.');
}

class TSuperTcpParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "SuperTCP"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    bool any = false;
    // Every non-empty line must match, and at least one must. A line of blanks is not skipped and
    // so rejects the listing.
    for (const std::string& l : lines) {
      if (l.empty()) continue;
      if (!IsSuperTcpLine(l)) return false;
      any = true;
    }
    return any;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    if (w.size() < 4) return false;
    SetSizeOrDir(item, w[1].Text);
    SetDateTime(item, w[2].Text, w[3].Text, TDateOrder::MDY);
    const std::string_view longName = RestFrom(line, w[3].End());
    // The long name, when present, replaces the short name.
    item.SetFileName(std::string(longName.empty() ? w[0].Text : longName));
    return true;
  }
};

// ---------------------------------------------------------------------------
// WfFTP (Windows for Workgroups):
//    Volume - drive C: is WIN
//    Directory of C:\FTP
//   AUTOEXEC BAT       1234  01-05-95  12:00
//   WINDOWS      <DIR>       01-05-95  12:00
//         2 file(s)       1234 bytes

class TWfFtpParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "WfFTP"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    return ParseDosDirLine(item, TDateOrder::MDY);
  }

protected:
  bool IsHeader(std::string_view line) const override {
    // Both headers begin with a blank and are compared without regard to case.
    return StartsWithIC(line, " Volume - drive ") || StartsWithIC(line, " Directory of ");
  }
  bool IsFooter(std::string_view line) const override {
    // Matches both the file-count footer and a free-space footer.
    return FindIC(line, "file(s)") != std::string_view::npos || FindIC(line, "bytes free") != std::string_view::npos;
  }
};

// ---------------------------------------------------------------------------
// WinQVT/NET, date in columns 36-45 and time in 47-51:
//   README.TXT                    1234 01-05-1995 12:00
//   SUBDIR             <DIR>           01-05-1995 12:00

bool IsWinQvtLine(std::string_view l) {
  // The date occupies columns 36-45 and the time 47-51. For "01-05-1995 12:00", the dashes fall at
  // 38 and 41, a blank at 46 and the colon at 49.
  return At(l, 38) == '-' && At(l, 41) == '-' && IsDateWithSep(Mid(l, 36, 10), '-') && At(l, 46) == ' ' &&
         At(l, 49) == ':' && IsTimeText(Mid(l, 47, 5));
}

class TWinQvtParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "WinQVT/NET"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return !lines.empty() && IsWinQvtLine(lines[0]);
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const std::string_view l = item.Data;
    if (!IsWinQvtLine(l)) return false;
    // Columns 1-35 hold the name and, as their last word, the size or "<DIR>".
    const std::string_view prefix = Mid(l, 1, 35);
    const TWords w = SplitWords(prefix);
    std::string_view name = TrimBlanks(prefix);
    if (!w.empty() && IsSizeOrDir(w.back().Text)) {
      SetSizeOrDir(item, w.back().Text);
      // The name is the prefix text before the size word, so names with blanks survive.
      name = TrimBlanks(prefix.substr(0, w.back().Pos));
    } else {
      item.SizeAvail = false;
    }
    // With nothing before the size, the name is taken from the text after the time columns.
    if (name.empty()) name = TrimBlanks(l.substr(l.size() > 51 ? 51 : l.size()));
    SetDateTime(item, Mid(l, 36, 10), Mid(l, 47, 5), TDateOrder::MDY);
    item.SetFileName(std::string(name));
    return true;
  }
};

// ---------------------------------------------------------------------------
// KA9Q / NOS, one or two entries per line, directories marked with "/":
//   agents/           12:05  3/09/95  finger.txt  1,234 15:34  5/11/95
//   3 files. 1,234,567 bytes free.

bool IsKa9qTime(std::string_view w) { return IsTimeText(w) && SplitAt(w, ':').size() == 2; }

// A directory entry is three words (name ending in "/", time, date). A file entry is four words
// (name, size, time, date). Times have exactly one ':', as in "12:05".
bool IsKa9qEntryStart(const TWords& w, size_t k) {
  if (k + 2 < w.size() && EndsWith(w[k].Text, "/") && IsKa9qTime(w[k + 1].Text) && IsDateWithSep(w[k + 2].Text, '/'))
    return true;
  return k + 3 < w.size() && IsDigitsAndCommas(w[k + 1].Text) && IsKa9qTime(w[k + 2].Text) &&
         IsDateWithSep(w[k + 3].Text, '/');
}

class TKa9qParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "KA9Q"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return !lines.empty() && IsKa9qEntryStart(SplitWords(lines[0]), 0);
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const TWords w = SplitWords(item.Data);
    // Only the first entry of a line is read here. ParseEntryLine reads all of them.
    return IsKa9qEntryStart(w, 0) && ReadEntry(w, 0, item) > 0;
  }

protected:
  bool IsHeader(std::string_view) const override { return false; }
  void ParseEntryLine(const std::string& line, TFileListItems& dir) const override {
    const TWords w = SplitWords(line);
    size_t k = 0;
    // Reads entries until none starts at k. The example line yields "agents/" (3 words) and then
    // "finger.txt" (4 words).
    while (IsKa9qEntryStart(w, k)) {
      TFileListItem probe;
      k += ReadEntry(w, k, probe);
      // k has already advanced, so skipping an empty name, such as a bare "/", cannot loop
      // forever.
      if (probe.FileName().empty()) continue;
      TFileListItem& item = MakeNewItem(dir);
      item = probe;
      // Every item from one line keeps the whole line as its Data.
      item.Data = line;
    }
  }

private:
  // Reads the entry at word k; returns the words it used.
  static size_t ReadEntry(const TWords& w, size_t k, TFileListItem& item) {
    std::string name(w[k].Text);
    size_t used;
    std::string_view time, date;
    // A name ending in "/" is read as a file when size, time and date follow it, so only the
    // three-word form is treated as a directory.
    if (EndsWith(name, "/") && !(k + 3 < w.size() && IsDigitsAndCommas(w[k + 1].Text) && IsKa9qTime(w[k + 2].Text))) {
      name.pop_back();
      item.ItemType = ditDirectory;
      item.SizeAvail = false;
      time = w[k + 1].Text, date = w[k + 2].Text;
      used = 3;
    } else {
      item.ItemType = ditFile;
      item.Size = ToInt64(WithoutCommas(w[k + 1].Text), 0);
      time = w[k + 2].Text, date = w[k + 3].Text;
      used = 4;
    }
    item.SetFileName(name);
    SetDateTime(item, date, time, TDateOrder::MDY);
    return used;
  }
};

// ---------------------------------------------------------------------------
// TSX+ (RT-11 style directory, several entries per line, sizes in blocks):
//    12-Jan-99
//   AUTOEX.BAT    1  12-Jan-99     CONFIG.SYS    2  12-Jan-99
//   FOO   .TXT   12  01-Feb-98
//    3 Files, 15 Blocks
//    Directory [DU0:] / 3 Files, 15 Blocks

bool IsTsxFooter(std::string_view line) {
  const std::string_view t = TrimLeftBlanks(line);
  // The footer must carry a non-empty "[...]" part, then "/", then a tail naming both Files and
  // Blocks, as in "Directory [DU0:] / 3 Files, 15 Blocks".
  if (!StartsWith(t, "Directory")) return false;
  const size_t open = t.find('[');
  const size_t close = t.find(']', open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || close == std::string_view::npos || close == open + 1) return false;
  const size_t slash = t.find('/', close);
  if (slash == std::string_view::npos) return false;
  const std::string_view tail = t.substr(slash);
  return tail.find("Files") != std::string_view::npos && tail.find("Block") != std::string_view::npos;
}

class TTsxParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "TSX+"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    // The listing is accepted when any line is the directory footer.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (IsTsxFooter(*it)) return true;
    return false;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const TWords w = SplitWords(item.Data);
    return ReadEntry(w, 0, item) > 0;
  }

protected:
  bool IsHeader(std::string_view) const override { return false; }
  bool IsFooter(std::string_view line) const override { return IsTsxFooter(line); }
  void ParseEntryLine(const std::string& line, TFileListItems& dir) const override {
    const TWords w = SplitWords(line);
    size_t k = 0;
    // Stops at the first word that does not begin an entry. The date-only banner " 12-Jan-99" and
    // the line "3 Files, 15 Blocks" therefore add no items.
    for (;;) {
      TFileListItem probe;
      const size_t used = ReadEntry(w, k, probe);
      if (used == 0) break;
      k += used;
      if (probe.FileName().empty()) continue;
      TFileListItem& item = MakeNewItem(dir);
      item = probe;
      item.Data = line;
    }
  }

private:
  static size_t ReadEntry(const TWords& w, size_t k, TFileListItem& item) {
    if (k >= w.size()) return 0;
    std::string name(w[k].Text);
    size_t i = k + 1;
    // A separate extension word of up to four characters starting with "." is joined on, so "FOO
    // .TXT" gives "FOO.TXT".
    if (i < w.size() && StartsWith(w[i].Text, ".") && w[i].Text.size() <= 4) name += std::string(w[i++].Text);
    // Without a block count there is no entry, and the item is left untouched.
    if (i >= w.size() || !IsDigits(w[i].Text)) return 0;
    item.ItemType = ditFile;
    int64_t bytes = 0;  // RT-11 blocks of 512 bytes
    // Sizes are in 512-byte blocks: 12 blocks give 6144 bytes. If the product overflows, the size
    // is unavailable and set to 0.
    item.SizeAvail = TryMultiply(ToInt64(w[i++].Text, 0), 512, bytes);
    item.Size = item.SizeAvail ? bytes : 0;
    item.SetFileName(name);
    int y, m, d;
    // The date is optional and read day first, as in "12-Jan-99".
    if (i < w.size() && ParseDateWord(w[i].Text, TDateOrder::DMY, y, m, d)) {
      SetModified(item, y, m, d);
      ++i;
    } else {
      item.ModifiedAvail = false;
    }
    // Returns the number of words consumed, two to four, so the caller can continue with the next
    // entry on the line.
    return i - k;
  }
};

// ---------------------------------------------------------------------------
// Distinct TCP/IP:
//   -r-w-    1234 Jan 15  1999 FILE.TXT
//   d---w       0 Oct 24 17:00 subdir

bool IsDistinctAttributes(std::string_view w) {
  // Five characters, the first '-' or 'd', each taken from the fixed letter set.
  return w.size() == 5 && (w[0] == '-' || w[0] == 'd') && OnlyLettersOf(w, "wash-d");
}

class TDistinctParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Distinct TCP/IP"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    const TWords w = SplitWords(lines[0]);
    // Only the first line is tested: attributes, a decimal size and a month name.
    return w.size() >= 3 && IsDistinctAttributes(w[0].Text) && IsDigits(w[1].Text) && IsMonthName(w[2].Text);
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    if (w.size() < 3 || !IsDistinctAttributes(w[0].Text)) return false;
    item.ItemType = w[0].Text[0] == 'd' ? ditDirectory : ditFile;
    item.PermissionDisplay = std::string(w[0].Text);
    // Unlike other parsers here, this replaces Attributes rather than appending to them.
    if (details != nullptr) details->Attributes = std::string(w[0].Text);
    item.Size = ToInt64(w[1].Text, 0);
    size_t next = 2;
    TDatePart date;
    // ParseDatePart reads from word 2 and sets next to the first word of the name.
    if (ParseDatePart(w, 2, next, date) == TDatePartResult::Ok)
      item.ModifiedDate = date.Value;
    else
      item.ModifiedAvail = false;
    item.SetFileName(next < w.size() ? std::string(RestFrom(line, w[next].Pos)) : std::string());
    return true;
  }
};

// ---------------------------------------------------------------------------
// Xercom Micro RTOS:
//     Start      End     length  File name
//   00000000 00000FFF      4096  BOOT.BIN

class TXercomParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "Xercom Micro RTOS"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    // Start and end addresses must be hexadecimal. The length is read as decimal when it is all
    // digits, and as hexadecimal otherwise.
    if (w.size() < 4 || !IsHexDigits(w[0].Text) || !IsHexDigits(w[1].Text)) return false;
    item.ItemType = ditFile;
    item.Size = IsDigits(w[2].Text) ? ToInt64(w[2].Text, 0) : HexToInt64(w[2].Text, 0);
    // These listings carry no dates.
    item.ModifiedAvail = false;
    item.SetFileName(std::string(RestFrom(line, w[3].Pos)));
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    const TWords w = SplitWords(line);
    return w.size() == 5 && w[0].Text == "Start" && w[1].Text == "End" && w[2].Text == "length" &&
           w[3].Text == "File" && w[4].Text == "name";
  }
};

// ---------------------------------------------------------------------------
// Wind River VxWorks:
//     size          date       time       name
//   --------       ------     ------    --------
//        512    JAN-01-1999  00:00:00   docs           <DIR>
//      12345    JUN-05-2000  12:34:56   vxWorks

class TVxWorksParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "Wind River VxWorks"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    // A leading decimal size also rejects the dashed rule line under the header.
    if (w.size() < 4 || !IsDigits(w[0].Text)) return false;
    item.Size = ToInt64(w[0].Text, 0);
    SetDateTime(item, w[1].Text, w[2].Text, TDateOrder::MDY);
    std::string_view name = TrimBlanks(RestFrom(line, w[3].Pos));
    item.ItemType = ditFile;
    // A trailing "<DIR>" marks a directory and is cut off with the blanks before it, so "docs
    // <DIR>" gives "docs".
    if (EndsWith(name, "<DIR>")) {
      item.ItemType = ditDirectory;
      name = TrimBlanks(name.substr(0, name.size() - 5));
    }
    item.SetFileName(std::string(name));
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    const TWords w = SplitWords(line);
    return w.size() == 4 && w[0].Text == "size" && w[1].Text == "date" && w[2].Text == "time" &&
           w[3].Text == "name";
  }
};

}  // namespace

// Each getter below returns one shared const parser. It is built on the first call, and C++ makes
// that first construction thread-safe.
const TIdFTPListBase& ChameleonNewtParser() {
  static const TChameleonNewtParser parser;
  return parser;
}
const TIdFTPListBase& NcsaDosParser() {
  static const TNcsaDosParser parser;
  return parser;
}
const TIdFTPListBase& Os2Parser() {
  static const TOs2Parser parser;
  return parser;
}
const TIdFTPListBase& PcNfsdParser() {
  static const TPcNfsdParser parser;
  return parser;
}
const TIdFTPListBase& PcTcpParser() {
  static const TPcTcpParser parser;
  return parser;
}
const TIdFTPListBase& SuperTcpParser() {
  static const TSuperTcpParser parser;
  return parser;
}
const TIdFTPListBase& WfFtpParser() {
  static const TWfFtpParser parser;
  return parser;
}
const TIdFTPListBase& WinQvtParser() {
  static const TWinQvtParser parser;
  return parser;
}
const TIdFTPListBase& Ka9qParser() {
  static const TKa9qParser parser;
  return parser;
}
const TIdFTPListBase& TsxParser() {
  static const TTsxParser parser;
  return parser;
}
const TIdFTPListBase& DistinctParser() {
  static const TDistinctParser parser;
  return parser;
}
const TIdFTPListBase& XercomParser() {
  static const TXercomParser parser;
  return parser;
}
const TIdFTPListBase& VxWorksParser() {
  static const TVxWorksParser parser;
  return parser;
}

}  // namespace kavro::ftplist
