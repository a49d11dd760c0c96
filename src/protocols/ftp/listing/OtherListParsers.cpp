// Formats of minicomputer and special-purpose servers: EPLF, OS-9, Stratus
// VOS, TOPS-20, OpenVMS, and Sterling's Connect:Express and
// CONNECT:Enterprise mailbox servers.

#include <algorithm>
#include <iterator>

#include "protocols/ftp/listing/ListingParsers.h"
#include "protocols/ftp/listing/ListingText.h"

namespace kavro::ftplist {
namespace {

// Recognises and parses the listing styles of several minicomputer and mailbox servers, one class
// per style. Each class offers a CheckListing test and a ParseLine for one entry, and overrides
// ParseListing where entries span sections or lines. VOS carries its current section from one
// heading to the next, and OpenVMS joins a long name with the details line that follows it. OS-9
// supplies an IsHeader test for its banner and column-title lines. Shared helpers turn date and
// clock words into a modification time or test a line's shape, and each parser is a stateless
// constant returned by an accessor at the end.
bool OnlyLetters(std::string_view w) {
  if (w.empty()) return false;
  for (char c : w)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// An unreadable date word marks the time unavailable. An unreadable clock keeps the date at
// 00:00:00.000, and the reset to zero clears any partial values.
void SetDateAndClock(TFileListItem& item, std::string_view date, std::string_view time, TDateOrder order) {
  int y, m, d, h = 0, mi = 0, s = 0, ms = 0;
  if (!ParseDateWord(date, order, y, m, d)) {
    item.ModifiedAvail = false;
    return;
  }
  if (!ParseClock(time, h, mi, s, ms)) h = mi = s = ms = 0;
  SetModified(item, y, m, d, h, mi, s, ms);
}

// ---------------------------------------------------------------------------
// EPLF (Easily Parsed LIST Format): "+facts,\tname", facts separated by ",":
// "/" folder, "r" file, "s" size, "m" modification as Unix time (UTC),
// "i" unique id, "up" Unix permission bits in octal.
//   +i8388621.48594,m825718503,r,s280,\tdjb.html

class TEplfParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "EPLF"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return !lines.empty() && lines[0].size() >= 3 && lines[0][0] == '+' && lines[0].find('\t') != std::string::npos;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    const size_t tab = line.find('\t');
    if (line.empty() || line[0] != '+' || tab == std::string_view::npos) return false;
    bool dir = false, haveSize = false, haveTime = false;
    // The facts are the text between '+' and the tab, split at commas. Each fact's first character
    // picks its kind and the rest is its value.
    for (std::string_view fact : SplitAt(line.substr(1, tab - 1), ',')) {
      if (fact.empty()) continue;
      const std::string_view value = fact.substr(1);
      switch (fact[0]) {
        case '/': dir = true; break;
        case 's': {
          int64_t size = 0;
          if (TryToInt64(value, size)) item.Size = size, haveSize = true;
          break;
        }
        case 'm': {
          int64_t t = 0;
          // Up to the year 9999.
          if (TryToInt64(value, t) && t < 253402300800LL) {
            // The seconds are taken as UTC and the local time is derived from them, so both fields
            // describe the same instant.
            item.ModifiedDateGMT = UnixToDateTime(t);
            item.ModifiedDate = UtcToLocal(item.ModifiedDateGMT);
            haveTime = true;
          }
          break;
        }
        case 'i':
          if (details != nullptr) details->UniqueID = std::string(value);
          break;
        case 'u':
          // Only the "up" fact is used; its octal bits, without the 'p', become the permission
          // text.
          if (StartsWith(value, "p")) item.PermissionDisplay = std::string(value.substr(1));
          break;
        default: break;
      }
    }
    // Any fact other than '/' leaves the entry a plain file. In the sample, r, s280 and the tab
    // give a file of 280 bytes named djb.html, and the name keeps any blanks after the tab.
    item.ItemType = dir ? ditDirectory : ditFile;
    item.SizeAvail = haveSize;
    item.ModifiedAvail = haveTime;
    item.SetFileName(std::string(line.substr(tab + 1)));
    return true;
  }
};

// ---------------------------------------------------------------------------
// Microware OS-9 ("dir -e"):
//                               Directory of . 12:26:48
//   Owner    Last modified  Attributes Sector Bytecount Name
//   -------  -------------  ---------- ------ --------- ----
//      0.0   91/07/17 1536  d-ewrewr      C6        96 CMDS
//      0.0   91/07/17 1538  ------wr    1A2       420 startup

class TOs9Parser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "MicroWare OS-9"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    // Words by index: 0 owner, 1 yy/mm/dd date, 2 hhmm time, 3 attributes, 4 sector, 5 byte count,
    // and 6 onward the name. The ruled line under the titles has only six words and is rejected
    // here.
    if (w.size() < 7) return false;
    if (details != nullptr) {
      details->OwnerName = std::string(w[0].Text);
      details->Attributes = std::string(w[3].Text);
    }
    int y, m, d;
    const std::string_view t = w[2].Text;
    // The time is four digits, hours then minutes, so 1536 gives 15:36. Anything else leaves the
    // entry with no modification time.
    if (ParseDateWord(w[1].Text, TDateOrder::YMD, y, m, d) && t.size() == 4 && IsDigits(t))
      SetModified(item, y, m, d, LeadingNumber(t.substr(0, 2)), LeadingNumber(t.substr(2)));
    else
      item.ModifiedAvail = false;
    item.ItemType = StartsWith(w[3].Text, "d") ? ditDirectory : ditFile;
    int64_t size = 0;
    // The byte count is read as decimal. A value that does not parse makes the size unavailable
    // rather than zero.
    if (TryToInt64(w[5].Text, size)) item.Size = size;
    else item.SizeAvail = false;
    item.SetFileName(std::string(RestFrom(line, w[6].Pos)));
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    const TWords w = SplitWords(line);
    // Matches the "Directory of . 12:26:48" banner by its first two words and a last word with
    // exactly two colons.
    if (w.size() >= 3 && w[0].Text == "Directory" && w[1].Text == "of" &&
        std::count(w.back().Text.begin(), w.back().Text.end(), ':') == 2)
      return true;
    static constexpr std::string_view kTitles[] = {"Owner", "Last", "modified", "Attributes",
                                                   "Sector", "Bytecount", "Name"};
    // Otherwise only the exact seven column titles, in the listed order and case, count as a
    // header.
    if (w.size() != 7) return false;
    for (size_t i = 0; i < 7; ++i)
      if (w[i].Text != kTitles[i]) return false;
    return true;
  }
};

// ---------------------------------------------------------------------------
// Stratus VOS: sections for files, directories and links.
//   Files: 3  Blocks: 609
//
//   w        4  seq        91-10-08 10:48:27  test.pm
//   w      442  fix        91-10-08 10:40:57  test.dat
//
//   Dirs: 1
//
//   m        3  91-11-15 11:17:48  my_dir
//
//   Links: 1
//
//            91-10-07 13:21:27  my_link -> %sys#d01>sys>foo
// Blocks are 4096 bytes.

enum class TVosSection { None, Files, Dirs, Links };

// Changes section only on a heading line and reports whether the line was one. A Files heading
// must also hold "Blocks: " after its first seven characters.
bool VosHeading(std::string_view line, TVosSection& section) {
  const std::string_view t = TrimLeftBlanks(line);
  if (StartsWithIC(t, "Files: ") && FindIC(t, "Blocks: ", 7) != std::string_view::npos) section = TVosSection::Files;
  else if (StartsWithIC(t, "Dirs: ")) section = TVosSection::Dirs;
  else if (StartsWithIC(t, "Links: ")) section = TVosSection::Links;
  else return false;
  return true;
}

bool IsVosDate(std::string_view w) {
  // A date such as 91-10-08: three dash-separated digit fields, with a year of two or four digits.
  const std::vector<std::string_view> f = SplitAt(w, '-');
  return f.size() == 3 && IsDigits(f[0]) && (f[0].size() == 2 || f[0].size() == 4) && IsDigits(f[1]) &&
         IsDigits(f[2]);
}

// Index of the date word of a line of the section, or npos when the line
// does not have the section's layout.
size_t VosDateIndex(const TWords& w, TVosSection section) {
  size_t k;
  switch (section) {
    case TVosSection::Files:
      // File lines need a letters word, a block count and a letters word before the date, and at
      // least six words. Directory lines drop the record type, so their date is third; link lines
      // start with the date. With no heading seen yet the section is None, so nothing matches.
      if (w.size() < 6 || !OnlyLetters(w[0].Text) || !IsDigits(w[1].Text) || !OnlyLetters(w[2].Text))
        return std::string_view::npos;
      k = 3;
      break;
    case TVosSection::Dirs:
      if (w.size() < 5 || !OnlyLetters(w[0].Text) || !IsDigits(w[1].Text)) return std::string_view::npos;
      k = 2;
      break;
    case TVosSection::Links:
      k = 0;
      if (w.size() < 3) return std::string_view::npos;
      break;
    default: return std::string_view::npos;
  }
  // After the date, the next word must be a time and one more word, the name, must follow. For "w
  // 4 seq 91-10-08 10:48:27 test.pm" this returns 3.
  return IsVosDate(w[k].Text) && IsTimeText(w[k + 1].Text) && k + 2 < w.size() ? k : std::string_view::npos;
}

class TStratusVosParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Stratus VOS"; }
  // Accepts only when every non-blank line is a heading or fits the layout of the section last
  // named, and at least one non-blank line exists.
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    TVosSection section = TVosSection::None;
    bool any = false;
    for (const std::string& line : lines) {
      if (IsBlankLine(line)) continue;
      any = true;
      if (VosHeading(line, section)) continue;
      if (VosDateIndex(SplitWords(line), section) == std::string_view::npos) return false;
    }
    return any;
  }
  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override {
    TVosSection section = TVosSection::None;
    for (const std::string& line : lines) {
      // Headings are tested line by line in order, so section always reflects the most recent
      // heading when an entry is read.
      if (IsBlankLine(line) || VosHeading(line, section)) continue;
      const TWords w = SplitWords(line);
      const size_t k = VosDateIndex(w, section);
      // Lines that do not fit the current section are skipped rather than failing the listing.
      if (k == std::string_view::npos) continue;
      TFileListItem& item = MakeNewItem(dir);
      item.Data = line;
      SetDateAndClock(item, w[k].Text, w[k + 1].Text, TDateOrder::YMD);
      std::string_view name = RestFrom(line, w[k + 2].Pos);
      if (section == TVosSection::Links) {
        item.ItemType = ditSymbolicLink;
        item.SizeAvail = false;
        const size_t arrow = name.find(" -> ");
        // The target after " -> " is dropped, leaving only the link's own name.
        if (arrow != std::string_view::npos) name = name.substr(0, arrow);
      } else {
        item.ItemType = section == TVosSection::Dirs ? ditDirectory : ditFile;
        const int64_t blocks = ToInt64(w[1].Text, 0);
        // The size is the block count times 4096, so 442 blocks give 1810432 bytes. Counts of 2^40
        // and up give 0, which keeps the product well inside int64.
        item.Size = blocks < (int64_t{1} << 40) ? blocks * 4096 : 0;
      }
      item.SetFileName(std::string(name));
      // The item was added to dir before its name was known, so an item whose name comes out empty
      // is removed again as the last entry.
      if (item.FileName().empty()) dir.Delete(dir.Count() - 1);
    }
    return true;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    // A lone line: take it as a file line when it has that layout.
    const TWords w = SplitWords(item.Data);
    // With no heading to go by, only the file-line layout is tried. Directory and link lines fail
    // it because their third or first word is a date, not letters.
    const size_t k = VosDateIndex(w, TVosSection::Files);
    if (k == std::string_view::npos) return false;
    SetDateAndClock(item, w[k].Text, w[k + 1].Text, TDateOrder::YMD);
    item.Size = ToInt64(w[1].Text, 0) < (int64_t{1} << 40) ? ToInt64(w[1].Text, 0) * 4096 : 0;
    item.SetFileName(std::string(RestFrom(item.Data, w[k + 2].Pos)));
    return true;
  }
};

// ---------------------------------------------------------------------------
// TOPS-20:
//   PS:<ANONYMOUS>
//   README.TXT.3
//   SUBDIR.DIRECTORY.1
// or one comma-separated record per file:
//   PS:<ANONYMOUS>README.TXT.3;P777752;A12,1,2304,14-Feb-2001 12:34:56
// Names drop the generation number; "x.DIRECTORY" is the folder x.

bool IsTopsRecord(std::string_view line) {
  const std::vector<std::string_view> f = SplitAt(line, ',');
  // A record needs at least four comma fields and exactly two ';' in the first field. Its fourth
  // field must open with a D-Mon-YYYY date and a time, such as "14-Feb-2001 12:34:56" in the
  // sample.
  if (f.size() < 4 || std::count(f[0].begin(), f[0].end(), ';') != 2) return false;
  const TWords w = SplitWords(f[3]);
  if (w.size() < 2) return false;
  const std::vector<std::string_view> d = SplitAt(w[0].Text, '-');
  return d.size() == 3 && IsDigits(d[0]) && IsMonthName(d[1]) && IsDigits(d[2]) && IsTimeText(w[1].Text);
}

class TTops20Parser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "TOPS20"; }
  bool CheckListing(const TFtpListLines& lines, const std::string& sys, bool) const override {
    const TWords s = SplitWords(sys);
    if (!s.empty() && s[0].Text == "TOPS20") return true;
    if (lines.empty()) return false;
    const size_t open = lines[0].find(":<");
    // A first line holding ":<" and a later '>' is a directory header, as in PS:<ANONYMOUS>. The
    // name lines below it are then checked, and any blank in one rules this style out.
    if (open != std::string::npos && lines[0].find('>', open) != std::string::npos) {
      bool generation = false;
      for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        if (lines[i].find(' ') != std::string::npos) return false;
        const std::vector<std::string_view> parts = SplitAt(lines[i], '.');
        // Only three-part names carry a generation, and it must be digits. At least one such name,
        // like README.TXT.3, is needed to accept.
        if (parts.size() == 3) {
          if (!IsDigits(parts[2])) return false;
          generation = true;
        }
      }
      return generation;
    }
    return IsTopsRecord(lines[0]);
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    std::string_view line = item.Data;
    std::string_view date;
    if (IsTopsRecord(line)) {
      const std::vector<std::string_view> f = SplitAt(line, ',');
      date = f[3];
      // For a record, the name is the first field up to its first ';', and the fourth field holds
      // the date and time.
      line = f[0].substr(0, f[0].find(';'));
    } else if (line.find(' ') != std::string_view::npos) {
      return false;
    }
    const size_t close = line.rfind('>');
    if (close != std::string_view::npos) line = line.substr(close + 1);  // "PS:<DIR>" prefix
    if (line.empty()) return false;  // the directory header itself
    const size_t lastDot = line.rfind('.');
    // Drops a numeric generation: SUBDIR.DIRECTORY.1 becomes SUBDIR.DIRECTORY, and the check below
    // then yields the directory SUBDIR.
    if (lastDot != std::string_view::npos && IsDigits(line.substr(lastDot + 1))) line = line.substr(0, lastDot);
    item.ItemType = ditFile;
    if (EndsWithIC(line, ".DIRECTORY")) {
      item.ItemType = ditDirectory;
      line.remove_suffix(10);
    }
    item.SizeAvail = false;
    if (!date.empty()) {
      const TWords w = SplitWords(date);
      SetDateAndClock(item, w[0].Text, w[1].Text, TDateOrder::DMY);
    } else {
      item.ModifiedAvail = false;
    }
    item.SetFileName(std::string(line));
    return true;
  }
};

// ---------------------------------------------------------------------------
// OpenVMS:
//   Directory DISK$USER:[ANONYMOUS]
//
//   00README.TXT;1          2/4          5-JAN-1999 12:34:56  [SYSTEM]  (RWED,RWED,RE,RE)
//   SUBDIR.DIR;1            1/3         10-FEB-2000 09:00:00  [USER1,SYSTEM]  (RWE,RWE,RE,E)
//   A_VERY_LONG_FILE_NAME.TXT;2
//                          12/15       20-MAR-2001 10:00:00.12  [SYSTEM]  (RWED,RWED,,)
//
//   Total of 3 files, 15/21 blocks.
// A long name sits on a line of its own with the details on the next. Names
// drop the version; "x.DIR" is the folder x. Blocks are 512 bytes.

bool IsVmsFileWord(std::string_view w) {
  const size_t semi = w.find(';');
  // A versioned name word has a ';' after at least one character, followed only by digits, as in
  // 00README.TXT;1.
  return semi != std::string_view::npos && semi > 0 && IsDigits(w.substr(semi + 1));
}

class TVmsParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "VMS"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    // Only the first non-empty line decides. It must be a "Directory DISK$USER:[ANONYMOUS]" banner
    // or a line whose first word is a versioned name.
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      if (EndsWith(line, "]") && line.find(":[") != std::string::npos) return true;
      const TWords w = SplitWords(line);
      return !w.empty() && IsVmsFileWord(w[0].Text);
    }
    return false;
  }
  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override {
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const TWords w = SplitWords(line);
      if (w.empty() || !IsVmsFileWord(w[0].Text)) continue;  // banners, totals, blank lines
      std::string joined = line;
      // The details of a long name follow on the next line.
      if (w.size() == 1 && i + 1 < lines.size()) {
        const TWords nextWords = SplitWords(lines[i + 1]);
        // A lone name word takes the next line as its details when that line starts with a blank
        // and its first word is not itself a name. The leading blank keeps the joined words apart,
        // and the consumed line is not read again as an entry.
        if (!nextWords.empty() && !IsVmsFileWord(nextWords[0].Text) && StartsWith(lines[i + 1], " ")) {
          joined += lines[i + 1];
          ++i;
        }
      }
      AddParsedLine(*this, joined, dir);
    }
    return true;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.empty() || !IsVmsFileWord(w[0].Text)) return false;
    // The version after ';' is dropped, and any [dir] prefix before the name is cut at the last
    // ']'.
    std::string_view name = w[0].Text.substr(0, w[0].Text.find(';'));
    const size_t bracket = name.rfind(']');
    if (bracket != std::string_view::npos) name = name.substr(bracket + 1);
    item.ItemType = ditFile;
    if (EndsWithIC(name, ".DIR")) {
      item.ItemType = ditDirectory;
      name.remove_suffix(4);
    }
    item.SetFileName(std::string(name));
    item.SizeAvail = false;
    item.ModifiedAvail = false;
    for (size_t k = 1; k < w.size(); ++k) {
      const std::string_view t = w[k].Text;
      int y, m, d;
      // Only the second word is taken as a block count, using the part before '/': 2/4 gives 1024
      // bytes and 12/15 gives 6144. A folder's size is cleared again after the loop.
      if (k == 1 && LeadingNumber(t) >= 0) {
        const std::string_view used = t.substr(0, t.find('/'));
        int64_t blocks = 0;
        if (TryToInt64(used, blocks) && blocks < (int64_t{1} << 40)) {
          item.Size = blocks * 512;
          item.SizeAvail = true;
        }
      } else if (!item.ModifiedAvail && ParseDateWord(t, TDateOrder::DMY, y, m, d)) {
        // A date word sets the time only while ModifiedAvail is still false, as it was cleared
        // above. A clock such as 10:00:00.12 right after the date is consumed with it; without one
        // the time is midnight.
        int h = 0, mi = 0, s = 0, ms = 0;
        if (k + 1 < w.size() && ParseClock(w[k + 1].Text, h, mi, s, ms)) ++k;
        else h = mi = s = ms = 0;
        SetModified(item, y, m, d, h, mi, s, ms);
      } else if (StartsWith(t, "[") && details != nullptr) {
        // A bracketed word such as [USER1,SYSTEM] becomes the owner, and a parenthesised word
        // becomes the protection text.
        details->OwnerName = std::string(t);
      } else if (StartsWith(t, "(")) {
        item.PermissionDisplay = std::string(t);
      }
    }
    if (item.ItemType == ditDirectory) item.SizeAvail = false;
    return true;
  }
};

// ---------------------------------------------------------------------------
// Connect:Express (OS/390): a type letter in column 2 ("D" directory, "F"
// file) or a status digit in column 4, then the file's attributes, an
// ls-style date and the name.
//   -F 0  SYSOUT    PARTNER1    1234 Jan 10 12:00 PAYROLL.DATA

class TConnectExpressParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Connect:Express for OS/390"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty() || IsTotalLine(lines[0])) return false;
    const std::string_view l = lines[0];
    // At counts from 1. The line needs D or F in column 2 with column 3 blank, or a status digit 0
    // to 2 in column 4 with column 5 blank; "-F 0 ..." meets both.
    return ((At(l, 2) == 'D' || At(l, 2) == 'F') && At(l, 3) == ' ') ||
           ((At(l, 4) == '0' || At(l, 4) == '1' || At(l, 4) == '2') && At(l, 5) == ' ');
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    if (w.empty() || IsTotalLine(line)) return false;
    item.ItemType = At(line, 2) == 'D' ? ditDirectory : ditFile;
    for (size_t k = 1; k < w.size(); ++k) {
      size_t next = k;
      TDatePart date;
      // Scans for the first month word that starts a full date. The word before it is the size and
      // the name starts after the date; in the sample the date starts at word 5, Jan, so the size
      // is 1234. With no date, only the last word becomes the name.
      if (!IsMonthName(w[k].Text) || ParseDatePart(w, k, next, date) != TDatePartResult::Ok) continue;
      item.ModifiedDate = date.Value;
      int64_t size = 0;
      if (TryToInt64(w[k - 1].Text, size)) item.Size = size;
      else item.SizeAvail = false;
      item.SetFileName(next < w.size() ? std::string(RestFrom(line, w[next].Pos)) : std::string());
      return true;
    }
    item.SizeAvail = false;
    item.ModifiedAvail = false;
    item.SetFileName(std::string(w.back().Text));
    return true;
  }
};

// ---------------------------------------------------------------------------
// CONNECT:Enterprise for UNIX mailboxes. Batch lines:
//   -C--E-----FTP B QUA1I1      18128       41 Aug 12 13:56 QUADTEST
// flags (10) + protocol (3), batch status, mailbox id, batch number, bytes,
// date, batch name. The "$$" form lists batches with "> time date flags",
// the root form lists the mailboxes; both end with a footer like
// "Total Number of Batches Listed: 2".

constexpr std::string_view kCeFlags = "ACDEGIMNPRTUXS";

bool IsCeBatchFooter(std::string_view line) {
  return FindIC(line, "TOTAL NUMBER OF ") != std::string_view::npos && FindIC(line, " BATCH") != std::string_view::npos &&
         FindIC(line, "LISTED:") != std::string_view::npos;
}

bool IsCeFlagsWord(std::string_view w) {
  // Ten flag columns, each '-' or a letter of kCeFlags, followed by three protocol characters that
  // are not checked, as in -C--E-----FTP.
  if (w.size() != 13) return false;
  for (size_t i = 0; i < 10; ++i)
    if (w[i] != '-' && w[i] != ' ' && kCeFlags.find(w[i]) == std::string_view::npos) return false;
  return true;
}

bool IsCeLine(std::string_view line) {
  const TWords w = SplitWords(line);
  // Needs at least nine words: flags, a one-character status, the mailbox id, a numeric batch
  // number, a numeric byte count and a month. The sample batch line has exactly nine.
  return w.size() >= 9 && IsCeFlagsWord(w[0].Text) && w[1].Text.size() == 1 && IsDigits(w[3].Text) &&
         IsDigits(w[4].Text) && IsMonthName(w[5].Text);
}

class TConnectEntParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "CONNECT:Enterprise for UNIX"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return !lines.empty() && IsCeLine(lines[0]);
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    if (!IsCeLine(line)) return false;  // footers
    const TWords w = SplitWords(line);
    item.ItemType = ditFile;
    item.PermissionDisplay = std::string(w[0].Text);
    // In the sample, QUA1I1 becomes the owner, 18128 the unique id and 41 the size.
    if (details != nullptr) {
      details->OwnerName = std::string(w[2].Text);
      details->UniqueID = std::string(w[3].Text);
    }
    item.Size = ToInt64(w[4].Text, 0);
    size_t next = 5;
    TDatePart date;
    if (ParseDatePart(w, 5, next, date) == TDatePartResult::Ok) item.ModifiedDate = date.Value;
    else item.ModifiedAvail = false;
    item.SetFileName(next < w.size() ? std::string(RestFrom(line, w[next].Pos)) : std::string());
    return true;
  }
};

// "$$" batch listing:
//   MAILBOX1  PAYROLL.BATCH   > 13:56 08/12/03 -C--E-----
//   Total Number of Batches Listed: 1
bool CeBatchFields(std::string_view line, size_t& gt) {
  gt = line.find('>');
  if (gt == std::string_view::npos) return false;
  const TWords w = SplitWords(line.substr(gt + 1));
  // After the first '>' there must be a time, a date with '/' separators and a word made only of
  // '-' and flag letters. gt is set even when the test fails.
  if (w.size() < 3 || !IsTimeText(w[0].Text) || !IsDateWithSep(w[1].Text, '/')) return false;
  for (char c : w[2].Text)
    if (c != '-' && kCeFlags.find(c) == std::string_view::npos) return false;
  return true;
}

class TConnectEntBatchParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "CONNECT:Enterprise for UNIX$$"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    size_t gt = 0;
    return !lines.empty() && (IsCeBatchFooter(lines[0]) || CeBatchFields(lines[0], gt));
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    size_t gt = 0;
    if (!CeBatchFields(line, gt)) return false;
    const TWords before = SplitWords(line.substr(0, gt));
    if (before.empty()) return false;
    const TWords after = SplitWords(line.substr(gt + 1));
    item.ItemType = ditFile;
    item.SizeAvail = false;
    // The clock comes first and the date is read month/day/year, as with 13:56 and 08/12/03 in the
    // sample.
    SetDateAndClock(item, after[1].Text, after[0].Text, TDateOrder::MDY);
    item.PermissionDisplay = std::string(after[2].Text);
    // The first word before '>' is taken as the mailbox only when at least two words precede '>'.
    // The last of those words is always the name.
    if (details != nullptr && before.size() > 1) details->OwnerName = std::string(before[0].Text);
    item.SetFileName(std::string(before.back().Text));
    return true;
  }
};

// Root listing: one mailbox per line, fixed columns 1-25, the name after
// column 26.
//   drwxrwxrwx-MBX-0001-CE--- MAILBOX1
bool IsCeRootLine(std::string_view l) {
  // Needs at least 26 characters, 'd' in column 1 and a blank in column 26 before the name.
  if (l.size() < 26 || At(l, 1) != 'd' || At(l, 26) != ' ') return false;
  static constexpr size_t kMarks[] = {1, 5, 9, 13, 16, 19, 22, 25};
  // Each mark column from 5 on must hold a character. In drwxrwxrwx-MBX-0001-CE--- columns 5, 9,
  // 13, 16, 19, 22 and 25 hold r, w, B, 0, 1, E and -, and no gap between marks is blank.
  for (size_t i = 1; i < std::size(kMarks); ++i) {
    if (At(l, kMarks[i]) == ' ') return false;
    // A group of blanks filling the columns between two marks would mean
    // the marks are separate words of some other layout.
    const size_t from = kMarks[i - 1] + 1, to = kMarks[i] - 1;
    bool allBlank = from <= to;
    for (size_t c = from; c <= to; ++c) allBlank = allBlank && At(l, c) == ' ';
    if (allBlank) return false;
  }
  return true;
}

class TConnectEntRootParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "CONNECT:Enterprise for UNIX ROOT"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return !lines.empty() && (IsCeBatchFooter(lines[0]) || IsCeRootLine(lines[0]));
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    if (!IsCeRootLine(line)) return false;
    // The name is the last word after column 26, and the first 25 columns serve as the permission
    // text.
    const TWords w = SplitWords(line.substr(26));
    if (w.empty()) return false;
    item.ItemType = ditDirectory;
    item.SizeAvail = false;
    item.ModifiedAvail = false;
    item.PermissionDisplay = std::string(line.substr(0, 25));
    if (details != nullptr) details->Attributes = item.PermissionDisplay;
    item.SetFileName(std::string(w.back().Text));
    return true;
  }
};

}  // namespace

// Each accessor creates its parser once, as a function-local static initialised on the first call,
// and returns that one instance on every call.
const TIdFTPListBase& EplfParser() {
  static const TEplfParser parser;
  return parser;
}
const TIdFTPListBase& Os9Parser() {
  static const TOs9Parser parser;
  return parser;
}
const TIdFTPListBase& StratusVosParser() {
  static const TStratusVosParser parser;
  return parser;
}
const TIdFTPListBase& Tops20Parser() {
  static const TTops20Parser parser;
  return parser;
}
const TIdFTPListBase& VmsParser() {
  static const TVmsParser parser;
  return parser;
}
const TIdFTPListBase& ConnectExpressParser() {
  static const TConnectExpressParser parser;
  return parser;
}
const TIdFTPListBase& ConnectEntParser() {
  static const TConnectEntParser parser;
  return parser;
}
const TIdFTPListBase& ConnectEntBatchParser() {
  static const TConnectEntBatchParser parser;
  return parser;
}
const TIdFTPListBase& ConnectEntRootParser() {
  static const TConnectEntRootParser parser;
  return parser;
}

}  // namespace kavro::ftplist
