// Novell NetWare and its relatives. NetWare shows trustee rights in brackets
// where Unix shows permission bits:
//   d [R----F--] supervisor            512       Jan 16 18:53    login
// Hellsoft's NetWare FTP server prints seven rights letters instead of eight;
// NetWare's print services for Unix answer in a DOS namespace (twelve-hour
// clock, year always given) or an NFS namespace (Unix permission bits,
// "Feb 10, 1999 12:34 PM").

#include "protocols/ftp/listing/ListingParsers.h"
#include "protocols/ftp/listing/ListingText.h"

namespace kavro::ftplist {
namespace {

// Recognises and parses four styles of listing. Each class pairs a CheckListing test on a deciding
// line with a ParseLine for one entry. The three bracket styles share FindRights, which finds a
// bracketed field made only of kRights letters, and ParseBracketLine, which reads rights, owner,
// size, date and name in that order. HasTwelveHourDate is what separates the plain eight-letter
// style from the DOS namespace. The NFS-namespace class reads Unix-style columns instead and
// shares only ApplyClock, which applies its AM/PM time. Each parser is a stateless constant handed
// out by an accessor at the end.
constexpr std::string_view kRights = "-RWCEAFMS";

// Position of a "[...]" field of count rights letters inside s, npos if none.
size_t FindRights(std::string_view s, size_t count) {
  // Tries every '[' in turn, so an earlier bracket does not hide the rights field. For "d
  // [R----F--] supervisor" with count 8, open is 2, s[11] is ']' and all eight letters are in
  // kRights, so 2 is returned; a ']' that would fall at or past the end is skipped, which also
  // keeps the letter reads inside s.
  for (size_t open = s.find('['); open != std::string_view::npos; open = s.find('[', open + 1)) {
    if (open + count + 1 >= s.size() || s[open + count + 1] != ']') continue;
    bool ok = true;
    for (size_t i = 1; i <= count && ok; ++i) ok = kRights.find(s[open + i]) != std::string_view::npos;
    if (ok) return open;
  }
  return std::string_view::npos;
}

// The first line, or the second when the first is a "total" line.
std::string_view DecidingLine(const TFtpListLines& lines) {
  if (lines.empty()) return {};
  // A listing holding only a total line yields an empty view, which both callers treat as no
  // match.
  if (IsTotalLine(lines[0])) return lines.size() > 1 ? std::string_view(lines[1]) : std::string_view();
  return lines[0];
}

// Words 7, 8 and 9 are a number, a time and AM/PM (the DOS namespace).
bool HasTwelveHourDate(std::string_view line) {
  const TWords w = SplitWords(line);
  // Counting from zero, in "d [RWCEAFMS] SUPERVISOR 512 Feb 10 1999 12:34 PM PUBLIC" words 6 to 8
  // are 1999, 12:34 and PM, so the result is true; in "d [R----F--] supervisor 512 Jan 16 18:53
  // login" word 6 is 18:53, which is not all digits, so it is false.
  return w.size() >= 9 && IsDigits(w[6].Text) && IsTimeText(w[7].Text) &&
         (w[8].Text == "AM" || w[8].Text == "PM");
}

// Applies "h:mm" and an AM/PM word following a date that had only a year.
size_t ApplyClock(const TWords& w, size_t k, TFileListItem& item, TDatePart& date) {
  int h = 0, mi = 0, s = 0, ms = 0;
  // When the word at k is no clock, nothing is set and k comes back unchanged, so the caller takes
  // the name from that word.
  if (k < w.size() && ParseClock(w[k].Text, h, mi, s, ms)) {
    ++k;
    if (k < w.size() && (EqualsIC(w[k].Text, "AM") || EqualsIC(w[k].Text, "PM"))) {
      // Worked values: 1:00 PM becomes 13, 12:34 PM stays 12 and 12:05 AM becomes 0. With no AM/PM
      // word the hour stays as parsed, and milliseconds are always passed as 0.
      if (EqualsIC(w[k].Text, "PM") && h < 12) h += 12;
      if (EqualsIC(w[k].Text, "AM") && h == 12) h = 0;
      ++k;
    }
    SetModified(item, date.Year, date.Month, date.Day, h, mi, s, 0);
  }
  return k;
}

// Rights, owner, size, date, name: the common body of the bracket formats.
bool ParseBracketLine(TFileListItem& item, size_t rightsCount, bool twelveHour, TFtpListDetails* details) {
  const std::string_view line = item.Data;
  const size_t open = FindRights(line, rightsCount);
  if (open == std::string_view::npos) return false;
  item.ItemType = (!line.empty() && (line[0] == 'd' || line[0] == 'D')) ? ditDirectory : ditFile;
  item.PermissionDisplay = std::string(line.substr(open, rightsCount + 2));
  if (details != nullptr) details->Attributes = item.PermissionDisplay;

  TWords w = SplitWords(line);
  size_t k = 0;
  // Words starting before the end of the bracket field, the type letter and the rights, are
  // skipped. In the sample line afterRights is 12, so k stops at 2, "supervisor", and k then moves
  // on even if that word is missing.
  const size_t afterRights = open + rightsCount + 2;
  while (k < w.size() && w[k].Pos < afterRights) ++k;
  if (k < w.size() && details != nullptr) details->OwnerName = std::string(w[k].Text);
  ++k;
  if (k < w.size()) item.Size = ToInt64(w[k].Text, 0);
  ++k;

  size_t next = k;
  TDatePart date;
  if (ParseDatePart(w, k, next, date) == TDatePartResult::Ok) {
    item.ModifiedDate = date.Value;
    // Only the DOS namespace passes twelveHour, taking the "12:34 PM" that follows its "Feb 10
    // 1999" date.
    if (twelveHour) next = ApplyClock(w, next, item, date);
  } else {
    item.ModifiedAvail = false;
  }
  // The name is everything from that word to the end of the line, so embedded blanks survive; when
  // no word is left the name is empty.
  item.SetFileName(next < w.size() ? std::string(RestFrom(line, w[next].Pos)) : std::string());
  return true;
}

class TNovellNetwareParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Novell Netware"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    const std::string_view l = DecidingLine(lines);
    // A leading blank is accepted here but not by the other bracket parsers, and the rights field
    // may sit anywhere in the line.
    if (l.empty() || std::string_view("dD- ").find(l[0]) == std::string_view::npos) return false;
    // Rejecting twelve-hour dates leaves those lines to the DOS-namespace parser, whose rights
    // field also has eight letters.
    return FindRights(l, 8) != std::string_view::npos && !HasTwelveHourDate(l);
  }
  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override {
    for (const std::string& l : lines)
      if (!IsBlankLine(l) && !IsTotalLine(l)) AddParsedLine(*this, l, dir);
    return true;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    return ParseBracketLine(item, 8, false, details);
  }
};

class THellsoftParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Hellsoft"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    const std::string_view l = DecidingLine(lines);
    if (l.empty() || std::string_view("dD-").find(l[0]) == std::string_view::npos) return false;
    // The seven-letter field must close within the first 12 characters. An eight-letter field has
    // a rights letter where ']' would need to be, so it does not match here.
    return FindRights(l.substr(0, 12), 7) != std::string_view::npos;
  }
  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override {
    for (const std::string& l : lines)
      if (!IsBlankLine(l) && !IsTotalLine(l)) AddParsedLine(*this, l, dir);
    return true;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    return ParseBracketLine(item, 7, false, details);
  }
};

// d [RWCEAFMS] SUPERVISOR          512 Feb 10 1999 12:34 PM PUBLIC
class TNovellPrintDosParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Novell Netware Print Services for Unix:  DOS Namespace"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    const std::string_view l = lines[0];
    if (l.empty() || std::string_view("dD-").find(l[0]) == std::string_view::npos) return false;
    // Only the first line is examined, with no skip for a total line. It needs eight rights
    // letters near the start and a twelve-hour date.
    return FindRights(l.substr(0, 12), 8) != std::string_view::npos && HasTwelveHourDate(l);
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    return ParseBracketLine(item, 8, true, details);
  }
};

// -rw-rw-rw- 1 owner group 1234 Feb 10, 1999 12:34 PM report.txt
std::string WithoutColumn10Blank(std::string_view l) {
  std::string s(l);
  // At counts columns from 1, so column 10 is index 9. A blank there, after a nine-letter
  // permission field, is erased and the rest of the line shifts left one place.
  if (At(s, 10) == ' ') s.erase(9, 1);
  return s;
}

class TNovellPrintNfsParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Novell Netware Print Services for Unix:  NFS Namespace"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    const std::string s = WithoutColumn10Blank(lines[0]);
    // Column 1 must be d or -, columns 2 to 9 must be letters from "tsrwx-", and column 10 may be
    // one of those letters or a blank.
    if (s.size() < 10 || (s[0] != 'd' && s[0] != '-')) return false;
    for (size_t i = 1; i <= 8; ++i)
      if (std::string_view("tsrwx-").find(s[i]) == std::string_view::npos) return false;
    if (std::string_view("tsrwx- ").find(s[9]) == std::string_view::npos) return false;
    const TWords w = SplitWords(s);
    // For "-rw-rw-rw- 1 owner group 1234 Feb 10, 1999 12:34 PM report.txt", words 5 to 9 are Feb,
    // "10,", 1999, 12:34 and PM. The comma is cut off the day, and the time needs a colon at index
    // 2, so a one-digit hour such as 9:05 fails.
    if (w.size() < 10 || !IsMonthName(w[5].Text)) return false;
    const std::string_view day = w[6].Text.substr(0, w[6].Text.find(','));
    return IsDigits(day) && IsDigits(w[7].Text) && w[8].Text.size() >= 3 && w[8].Text[2] == ':' &&
           (EqualsIC(w[9].Text, "AM") || EqualsIC(w[9].Text, "PM"));
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    if (w.size() < 6 || w[0].Text.empty()) return false;
    item.ItemType = w[0].Text[0] == 'd' ? ditDirectory : ditFile;
    item.PermissionDisplay = std::string(w[0].Text.substr(0, 10));
    if (details != nullptr) {
      details->LinkCount = ToInt64(w[1].Text, -1);
      details->OwnerName = std::string(w[2].Text);
      details->GroupName = std::string(w[3].Text);
    }
    item.Size = ToInt64(w[4].Text, 0);
    size_t next = 5;
    TDatePart date;
    if (ParseDatePart(w, 5, next, date) == TDatePartResult::Ok) {
      item.ModifiedDate = date.Value;
      next = ApplyClock(w, next, item, date);
    } else {
      item.ModifiedAvail = false;
    }
    item.SetFileName(next < w.size() ? std::string(RestFrom(line, w[next].Pos)) : std::string());
    return true;
  }
};

}  // namespace

// Each accessor builds its parser once, on the first call, as a function-local static, which C++11
// initialises thread-safely, and returns that same instance on every later call.
const TIdFTPListBase& NovellNetwareParser() {
  static const TNovellNetwareParser parser;
  return parser;
}
const TIdFTPListBase& HellsoftParser() {
  static const THellsoftParser parser;
  return parser;
}
const TIdFTPListBase& NovellPrintDosParser() {
  static const TNovellPrintDosParser parser;
  return parser;
}
const TIdFTPListBase& NovellPrintNfsParser() {
  static const TNovellPrintNfsParser parser;
  return parser;
}

}  // namespace kavro::ftplist
