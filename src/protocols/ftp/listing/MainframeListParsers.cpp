// IBM and other mainframe and midrange systems: OS/400, MVS (data sets,
// partitioned data sets, the JES spool), VM (CMS minidisks, the Byte File
// System, the virtual reader), VSE, HP MPE/iX, Tandem NonStop, Unisys
// ClearPath, Bull GCOS, MUSIC/SP, and IBM's Information Exchange mailboxes.
//
// Record-oriented systems rarely report byte sizes: where a line gives only
// records, tracks or blocks of unknown size, SizeAvail stays false rather
// than showing a made-up figure. Sizes are given where the line carries
// bytes or a record length times a record count of fixed-length records.

#include <algorithm>

#include "protocols/ftp/listing/ListingParsers.h"
#include "protocols/ftp/listing/ListingText.h"

namespace kavro::ftplist {
namespace {

// The words of line equal titles, in order (further words allowed when
// exact is false).
bool WordsAre(std::string_view line, std::initializer_list<std::string_view> titles, bool exact = true) {
  const TWords w = SplitWords(line);
  if (exact ? w.size() != titles.size() : w.size() < titles.size()) return false;
  size_t i = 0;
  for (std::string_view t : titles)
    if (w[i++].Text != t) return false;
  return true;
}

// titles occur as words of line in this order, other words between allowed.
bool WordsInOrder(std::string_view line, std::initializer_list<std::initializer_list<std::string_view>> titles) {
  const TWords w = SplitWords(line);
  size_t i = 0;
  for (const auto& alternatives : titles) {
    bool found = false;
    for (; i < w.size() && !found; ++i)
      for (std::string_view t : alternatives)
        if (w[i].Text == t) found = true;
    if (!found) return false;
  }
  return true;
}

// "-" counts as a blank in some column titles ("----SPACE----").
std::string DashesToBlanks(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c == '-') c = ' ';
  return r;
}

// Looks for a date word (with '/', '-' or '.') from word k on and an
// optional time after it; sets the modification time. Returns the index
// after what it used, or k when there was no date.
size_t FindDateTime(const TWords& w, size_t k, TFileListItem& item, TDateOrder order = TDateOrder::Auto) {
  for (size_t i = k; i < w.size(); ++i) {
    int y, m, d;
    if (!ParseDateWord(w[i].Text, order, y, m, d)) continue;
    int h = 0, mi = 0, s = 0, ms = 0;
    size_t next = i + 1;
    if (next < w.size() && ParseClock(w[next].Text, h, mi, s, ms)) ++next;
    else h = mi = s = ms = 0;
    SetModified(item, y, m, d, h, mi, s, ms);
    return next;
  }
  item.ModifiedAvail = false;
  return k;
}

std::string_view WordAt(const TWords& w, size_t i) { return i < w.size() ? w[i].Text : std::string_view(); }

// ---------------------------------------------------------------------------
// OS/400 (IFS and QSYS.LIB):
//   QSYS           18944 09/09/02 14:20:20 *DIR       QOpenSys/
//   USER1          77824 03/30/04 09:15:39 *FILE      FILE1
//                                          *MEM       FILE1.MBR

class TAs400Parser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "AS400"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    const TWords w = SplitWords(lines[0]);
    return w.size() >= 5 && (StartsWith(w[4].Text, "*") || w[4].Text == "DIR");
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    std::string_view type, name;
    if (w.size() >= 5 && (StartsWith(w[4].Text, "*") || w[4].Text == "DIR")) {
      if (details != nullptr) details->OwnerName = std::string(w[0].Text);
      item.Size = ToInt64(w[1].Text, 0);
      const TDateOrder order = w[2].Text.find('.') != std::string_view::npos ? TDateOrder::DMY : TDateOrder::Auto;
      int y, m, d, h = 0, mi = 0, s = 0, ms = 0;
      if (ParseDateWord(w[2].Text, order, y, m, d)) {
        if (!ParseClock(w[3].Text, h, mi, s, ms)) h = mi = s = 0;
        SetModified(item, y, m, d, h, mi, s, ms);
      } else {
        item.ModifiedAvail = false;
      }
      type = w[4].Text;
      name = RestFrom(line, w[4].End());
    } else if (w.size() >= 2 && StartsWith(w[0].Text, "*")) {
      // A member line: only the type and the name.
      type = w[0].Text;
      name = RestFrom(line, w[0].End());
      item.SizeAvail = false;
      item.ModifiedAvail = false;
    } else {
      return false;
    }
    if (details != nullptr) details->Attributes = std::string(type);
    // Libraries, folders and files (which hold members) can be entered.
    const bool container = type == "*DIR" || type == "*DDIR" || type == "*LIB" || type == "*FLR" ||
                           type == "*FILE" || type == "DIR";
    item.ItemType = container || EndsWith(name, "/") ? ditDirectory : ditFile;
    if (EndsWith(name, "/")) name.remove_suffix(1);
    item.SetFileName(std::string(name));
    return true;
  }
};

// ---------------------------------------------------------------------------
// Bull GCOS 7, fixed columns (type 1, organisation 3, owner from 25,
// date "Mmm dd, yyyy" in 42-53, name from 55):
//   -  s  ------------- SYSADMIN         JUL 12, 1999  ALPHA.DATA

bool IsGcos7Line(std::string_view l) {
  if (l.size() < 55) return false;
  const auto digitOrBlank = [l](size_t from, size_t to) {
    for (size_t c = from; c <= to; ++c)
      if (!IsDigit(At(l, c)) && At(l, c) != ' ') return false;
    return true;
  };
  return (At(l, 1) == '-' || At(l, 1) == 'd') && std::string_view("-dsm").find(At(l, 3)) != std::string_view::npos &&
         At(l, 2) == ' ' && At(l, 4) == ' ' && At(l, 24) == ' ' && At(l, 49) == ' ' && At(l, 54) == ' ' &&
         At(l, 25) != ' ' && At(l, 55) != ' ' && digitOrBlank(46, 47) && digitOrBlank(50, 53) &&
         (At(l, 48) == ',' || At(l, 48) == ' ');
}

class TBullGcos7Parser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Bull GCOS7"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return !lines.empty() && IsGcos7Line(lines[0]);
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view l = item.Data;
    if (!IsGcos7Line(l)) return false;
    item.ItemType = At(l, 1) == 'd' ? ditDirectory : ditFile;
    item.SizeAvail = false;
    if (details != nullptr) details->OwnerName = std::string(TrimBlanks(Mid(l, 25, 17)));
    const int month = MonthFromName(TrimBlanks(Mid(l, 42, 3)));
    SetModified(item, LeadingNumber(TrimBlanks(Mid(l, 50, 4))), month, LeadingNumber(TrimBlanks(Mid(l, 46, 2))));
    item.SetFileName(std::string(TrimBlanks(l.substr(54))));
    return true;
  }
};

// ---------------------------------------------------------------------------
// Bull GCOS 8: access triples in columns 1-13, a size ending in column 25,
// then the rest of the catalog line (owner, date, name).
//   - rwx r-- r--        4096 ALICE    01/22/99 12:34 PAYROLL

bool IsGcos8Line(std::string_view l) {
  if (l.size() < 60 || (At(l, 1) != 'd' && At(l, 1) != '-')) return false;
  for (size_t c : {3, 4, 5, 7, 8, 9, 11, 12, 13})
    if (std::string_view("tsrwx-").find(At(l, c)) == std::string_view::npos) return false;
  return At(l, 2) == ' ' && At(l, 6) == ' ' && At(l, 10) == ' ' && At(l, 14) == ' ' && IsDigit(At(l, 25)) &&
         At(l, 26) == ' ';
}

class TBullGcos8Parser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "Bull GCOS8"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return !lines.empty() && IsGcos8Line(lines[0]);
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const std::string_view l = item.Data;
    if (!IsGcos8Line(l)) return false;
    item.ItemType = At(l, 1) == 'd' ? ditDirectory : ditFile;
    item.PermissionDisplay = std::string(Mid(l, 1, 13));
    const TWords sizeWords = SplitWords(Mid(l, 15, 11));
    item.Size = sizeWords.empty() ? 0 : ToInt64(sizeWords.back().Text, 0);
    const std::string_view tail = l.substr(26);
    const TWords w = SplitWords(tail);
    const size_t after = FindDateTime(w, 0, item, TDateOrder::MDY);
    std::string_view name;
    if (after > 0 && after < w.size()) name = RestFrom(tail, w[after].Pos);
    else if (!w.empty()) name = w.back().Text;
    item.SetFileName(std::string(TrimBlanks(name)));
    return true;
  }
};

// ---------------------------------------------------------------------------
// HP MPE/iX LISTF ,2:
//   ACCOUNT=  SYS         GROUP=  PUB
//   FILENAME  CODE  ------------LOGICAL RECORD-----------  ----SPACE----
//                     SIZE  TYP        EOF      LIMIT R/B  SECTORS #X MX
//   ASSTRPT           130B  FA          32         32   1       16  1  1
// and with POSIX names (LISTFILE ,2 in a hierarchical directory):
//   PATH= /SYS/PUB/
//   CODE  ------------LOGICAL RECORD-----------  ----SPACE----  FILENAME
//           SIZE  TYP        EOF      LIMIT R/B  SECTORS #X MX
//            16W  FB          12       1023   1      112  1  8  ALTERNATE
// Sizes: record size in bytes (B) or 16-bit words (W) times the records.

bool IsMpeSecondHeader(std::string_view line) {
  const TWords w = SplitWords(line);
  if (w.size() != 4 && w.size() != 8) return false;
  if (w[0].Text != "SIZE" || w[1].Text != "TYP" || w[2].Text != "EOF" || w[3].Text != "LIMIT") return false;
  return w.size() == 4 || (w[4].Text == "R/B" && w[5].Text == "SECTORS" && w[6].Text == "#X" && w[7].Text == "MX");
}

bool IsMpeNotFound(std::string_view line) {
  const TWords w = SplitWords(line);
  return w.size() == 3 && w[0].Text.find('@') != std::string_view::npos && w[1].Text == "not" &&
         w[2].Text == "found";
}

bool IsMpeRecordSize(std::string_view w) {
  if (w.size() < 2 || (w.back() != 'B' && w.back() != 'W')) return false;
  std::string_view digits = w.substr(0, w.size() - 1);
  if (StartsWith(digits, "-")) digits.remove_prefix(1);
  return IsDigits(digits);
}

// Sets the size from the record size word at k and the EOF two words later.
void SetMpeSize(const TWords& w, size_t k, TFileListItem& item) {
  const std::string_view rec = w[k].Text;
  std::string_view digits = rec.substr(0, rec.size() - 1);
  if (StartsWith(digits, "-")) digits.remove_prefix(1);
  const int64_t unit = rec.back() == 'W' ? 2 : 1;
  int64_t records = 0, recordBytes = 0;
  item.SizeAvail = k + 2 < w.size() && TryToInt64(w[k + 2].Text, records) &&
                   TryMultiply(ToInt64(digits, 0), unit, recordBytes) &&
                   TryMultiply(recordBytes, records, item.Size);
  if (!item.SizeAvail) item.Size = 0;
}

class TMpeListfParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "MPE/iX:  LISTF"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 4) return false;
    size_t k = 1;
    if (!IsMpeRecordSize(w[k].Text)) {
      if (details != nullptr) details->Attributes = std::string(w[k].Text);  // file code
      ++k;
    }
    if (k >= w.size() || !IsMpeRecordSize(w[k].Text)) return false;
    item.ItemType = ditFile;
    item.ModifiedAvail = false;
    SetMpeSize(w, k, item);
    item.SetFileName(std::string(w[0].Text));
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    const size_t account = std::min(line.find("ACCOUNT="), line.find("ACCOUNT ="));
    if (account != std::string_view::npos &&
        std::min(line.find("GROUP=", account), line.find("GROUP =", account)) != std::string_view::npos)
      return true;
    const std::string titles = DashesToBlanks(line);  // the words point into it
    const TWords w = SplitWords(titles);
    if (w.size() >= 4 && w[0].Text == "FILENAME" && w[1].Text == "CODE" && w[2].Text == "LOGICAL" &&
        w[3].Text == "RECORD" && (w.size() < 5 || w[4].Text == "SPACE"))
      return true;
    return IsMpeSecondHeader(line) || IsMpeNotFound(line);
  }
};

class TMpePosixParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "MPE/iX:  With POSIX"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 2) return false;
    std::string name(w.back().Text);
    item.ItemType = ditFile;
    if (EndsWith(name, "/")) {
      item.ItemType = ditDirectory;
      name.pop_back();
    }
    item.ModifiedAvail = false;
    item.SizeAvail = false;
    for (size_t k = 0; k + 1 < w.size(); ++k)
      if (IsMpeRecordSize(w[k].Text)) {
        item.SizeAvail = true;
        SetMpeSize(w, k, item);
        break;
      }
    if (item.ItemType == ditDirectory) item.SizeAvail = false;
    item.SetFileName(name);
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    if (line.find("PATH=") != std::string_view::npos) return true;
    if (WordsAre(DashesToBlanks(line), {"CODE", "LOGICAL", "RECORD", "SPACE", "FILENAME"})) return true;
    return IsMpeSecondHeader(line) || IsMpeNotFound(line);
  }
};

// ---------------------------------------------------------------------------
// MUSIC/SP:
//   File name           RlenRf Size  Read     Write    By       Attrbs  #Recs
//   PROFILE              80 FC    1K 05/12/03 05/12/03 USER1    PRIV       12
// Size in K units; the write date is the modification time.

class TMusicSpParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "MUSIC/SP"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 2) return false;
    item.ItemType = ditFile;
    item.SetFileName(std::string(w[0].Text));
    size_t k = 1;
    // Record length and format: "80 FC" or "80FC".
    if (k + 1 < w.size() && IsDigits(w[k].Text) && !IsDigits(w[k + 1].Text) && w[k + 1].Text.size() <= 2) k += 2;
    else if (k < w.size() && LeadingNumber(w[k].Text) >= 0 && !IsDigits(w[k].Text) && !EndsWith(w[k].Text, "K")) ++k;
    item.SizeAvail = false;
    if (k < w.size()) {
      std::string_view s = w[k].Text;
      int64_t unit = 1;
      if (EndsWith(s, "K")) unit = 1024, s.remove_suffix(1);
      else if (EndsWith(s, "M")) unit = 1024 * 1024, s.remove_suffix(1);
      int64_t v = 0;
      if (TryToInt64(s, v) && v < (int64_t{1} << 40)) {
        item.Size = v * unit;
        item.SizeAvail = true;
        ++k;
      }
    }
    // Read date, then write date.
    size_t dates = 0, last = w.size();
    for (size_t i = k; i < w.size(); ++i) {
      int y, m, d;
      if (ParseDateWord(w[i].Text, TDateOrder::MDY, y, m, d)) {
        ++dates;
        last = i;
        if (dates == 2) break;
      }
    }
    if (last < w.size()) FindDateTime(w, last, item, TDateOrder::MDY);
    else item.ModifiedAvail = false;
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    const TWords w = SplitWords(line);
    if (w.size() < 8) return false;
    static constexpr std::string_view kTitles[] = {"File", "name", "RlenRf", "Size", "Read", "Write", "By"};
    for (size_t i = 0; i < 7; ++i)
      if (w[i].Text != kTitles[i]) return false;
    return (w.size() == 9 && w[7].Text == "Attrbs" && w[8].Text == "#Recs") ||
           (w.size() == 8 && w[7].Text == "Attrbs#Recs");
  }
};

// ---------------------------------------------------------------------------
// MVS data sets:
//   Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname
//   WYNK1  3380K   2003/05/12  1   15  FB      80  6160  PO  ALIAS.CLIST
//   Migrated                                                 OAC.BACKUP
//   Pseudo Directory                                         ALIAS.ISPF
// Partitioned data sets (PO) can be entered like folders. Sizes are in
// tracks and are not given.

class TMvsParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "MVS"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const TWords w = SplitWords(item.Data);
    if (w.empty()) return false;
    item.SetFileName(std::string(w.back().Text));
    item.SizeAvail = false;
    item.ItemType = ditFile;
    if (w.size() >= 3 && w[0].Text == "Pseudo" && w[1].Text == "Directory") {
      item.ItemType = ditDirectory;
      item.ModifiedAvail = false;
      return true;
    }
    if (w.size() >= 3) {
      const std::string_view dsorg = w[w.size() - 2].Text;
      if (dsorg == "PO" || dsorg == "PO-E") item.ItemType = ditDirectory;
    }
    item.ModifiedAvail = false;
    for (size_t i = 0; i + 1 < w.size(); ++i) {
      int y, m, d;
      if (ParseDateWord(w[i].Text, TDateOrder::YMD, y, m, d)) {
        SetModified(item, y, m, d);
        break;
      }
    }
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    return WordsInOrder(line, {{"Volume"}, {"Unit"}, {"Referred", "Date"}, {"Ext"}, {"Used"}, {"Lrecl"},
                               {"BlkSz"}, {"Dsorg"}, {"Dsname"}});
  }
};

// MVS partitioned data set members:
//    Name     VV.MM   Created       Changed      Size  Init   Mod   Id
//   MEMBER1   01.01 2002/09/12 2002/10/11 09:34    13    13     0 USER1
// and load libraries:
//    Name      Size     TTR   Alias-of AC --------- Attributes ---------
//   IEFBR14   000008   00000F          00 FO             RN RU
// Member sizes of source libraries are line counts and are not given; load
// module sizes are bytes in hexadecimal.
class TMvsPdsParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "MVS:  Partitioned Data Set"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.empty()) return false;
    item.ItemType = ditFile;
    item.SetFileName(std::string(w[0].Text));
    item.SizeAvail = false;
    item.ModifiedAvail = false;
    size_t dates = 0;
    for (size_t i = 1; i < w.size(); ++i) {
      int y, m, d;
      if (!ParseDateWord(w[i].Text, TDateOrder::YMD, y, m, d)) continue;
      if (++dates == 1 && details != nullptr) {
        TFileListItem created;
        SetModified(created, y, m, d);
        details->CreationDate = created.ModifiedDate;
      }
      FindDateTime(w, i, item, TDateOrder::YMD);  // the last date is "Changed"
    }
    if (dates == 0 && w.size() >= 2 && w[1].Text.size() >= 6 && IsHexDigits(w[1].Text)) {
      item.Size = HexToInt64(w[1].Text, 0);
      item.SizeAvail = true;
    }
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override { return WordsInOrder(line, {{"Name"}, {"Size"}}); }
};

// MVS JES spool, interface level 1:
//   IBMUSERA  JOB05740  OUTPUT    3 Spool Files
// Jobs are retrieved by their job id.
class TMvsJes1Parser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "MVS:  JES Queue Interface 1"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    if (lines[0] == "No jobs found on JES queue") return true;
    const TWords w = SplitWords(lines[0]);
    if (w.size() < 3) return false;
    const std::string_view status = w[2].Text;
    if (status != "INPUT" && status != "HELD" && status != "ACTIVE" && status != "OUTPUT") return false;
    return w.size() < 4 || IsDigits(w[3].Text) || StartsWith(w[3].Text, "-");
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 3 || item.Data == "No jobs found on JES queue") return false;
    item.SetFileName(std::string(w[1].Text));
    item.ItemType = ditFile;
    item.SizeAvail = false;
    item.ModifiedAvail = false;
    if (details != nullptr) details->Attributes = std::string(w[2].Text);
    return true;
  }
};

// MVS JES spool, interface level 2; a job's own listing adds its spool files:
//   JOBNAME  JOBID    OWNER    STATUS CLASS
//   IBMUSERA JOB00001 IBMUSER  OUTPUT A        RC=0000 3 spool files
//   --------
//            ID  STEPNAME PROCSTEP C DDNAME   BYTE-COUNT
//            001 JES2              A JESMSGLG       1103
//   3 spool files
// A spool file is retrieved as "JOBID.n".
class TMvsJes2Parser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "MVS:  JES Queue Interface 2"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return !lines.empty() && TrimBlanks(lines[0]) == "JOBNAME  JOBID    OWNER    STATUS CLASS";
  }
  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override {
    std::string job;
    for (size_t i = 1; i < lines.size(); ++i) {
      const TWords w = SplitWords(lines[i]);
      if (w.empty() || IsSeparatorLine(lines[i]) || w[0].Text == "ID") continue;
      if (w.size() >= 4 && IsDigits(w[0].Text) && IsDigits(w.back().Text) && !job.empty()) {
        TFileListItem& item = MakeNewItem(dir);
        item.Data = lines[i];
        item.SetFileName(job + "." + std::to_string(ToInt64(w[0].Text.substr(0, 9), 0)));
        item.Size = ToInt64(w.back().Text, 0);
        item.ModifiedAvail = false;
        continue;
      }
      TFileListItem* item = AddParsedLine(*this, lines[i], dir);
      if (item != nullptr) job = item->FileName();
    }
    return true;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    // Job lines: name, an id of letters and digits, owner, status.
    if (w.size() < 4 || w[1].Text.size() < 4 || !IsDigits(w[1].Text.substr(w[1].Text.size() - 3))) return false;
    item.SetFileName(std::string(w[1].Text));
    item.ItemType = ditFile;
    item.SizeAvail = false;
    item.ModifiedAvail = false;
    if (details != nullptr) {
      details->OwnerName = std::string(w[2].Text);
      details->Attributes = std::string(w[3].Text);
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// Tandem NonStop Guardian:
//   File         Code             EOF  Last Modification    Owner  RWEP
//   ALTLOG         101          4096  18-Nov-98 10:09:53   0,0     NNNN

class TTandemParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "Tandem NonStop Guardian"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 5) return false;
    item.ItemType = ditFile;
    item.SetFileName(std::string(w[0].Text));
    int64_t size = 0;
    if (TryToInt64(w[2].Text, size)) item.Size = size;
    else item.SizeAvail = false;
    FindDateTime(w, 3, item, TDateOrder::DMY);
    if (details != nullptr && w.size() >= 7) {
      details->OwnerName = std::string(w[5].Text);
      details->Attributes = std::string(w.back().Text);
    }
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    return WordsAre(line, {"File", "Code", "EOF", "Last", "Modification", "Owner", "RWEP"});
  }
};

// ---------------------------------------------------------------------------
// Unisys ClearPath MCP:
//   Report for: (UC)ALPHA ON DISK
//   DATA          SEQDATA       1234   07/20/2001  12:34
// The line layout follows the report; the file name leads, a date and time
// follow where the report has them.

class TUnisysParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "Unisys Clearpath"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.empty()) return false;
    item.ItemType = ditFile;
    item.SizeAvail = false;
    item.SetFileName(std::string(w[0].Text));
    if (details != nullptr && w.size() > 1) details->Attributes = std::string(w[1].Text);
    FindDateTime(w, 1, item, TDateOrder::MDY);
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    const TWords w = SplitWords(line);
    return w.size() >= 2 && w[0].Text == "Report" && w[1].Text == "for:";
  }
};

// ---------------------------------------------------------------------------
// VM virtual reader (spool files, retrieved by spool id):
//   0123 MAINT    00000012 PUN A 01/05/99 12:34:56 PROFILE  EXEC

class TVmReaderParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "VM Virtual Reader"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    const TWords w = SplitWords(lines[0]);
    return w.size() >= 3 && w[0].Text.size() == 4 && IsDigits(w[0].Text) && w[2].Text.size() == 8 &&
           IsDigits(w[2].Text);
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 3 || !IsDigits(w[0].Text)) return false;
    item.SetFileName(std::string(w[0].Text));
    item.ItemType = ditFile;
    item.SizeAvail = false;
    if (details != nullptr) details->OwnerName = std::string(w[1].Text);
    FindDateTime(w, 3, item, TDateOrder::MDY);
    return true;
  }
};

// VM Byte File System (names quoted):
//   12/01/1999 12:34:56 F 1 1234 'report 1999.txt'
//   05/27/2000 10:02:38 D 1 - 'subdir'
class TVmBfsParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "VM/BFS"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty() || !EndsWith(lines[0], "'")) return false;
    const TWords w = SplitWords(lines[0]);
    return w.size() >= 5 && w[0].Text.find('/') != std::string_view::npos && IsDateWithSep(w[0].Text, '/') &&
           (StartsWith(w[2].Text, "F") || StartsWith(w[2].Text, "D")) &&
           (IsDigits(w[4].Text) || w[4].Text == "-");
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    if (w.size() < 5) return false;
    FindDateTime(w, 0, item, TDateOrder::MDY);
    item.ItemType = StartsWith(w[2].Text, "D") ? ditDirectory : ditFile;
    int64_t size = 0;
    if (TryToInt64(w[4].Text, size)) item.Size = size;
    else item.SizeAvail = false;
    const size_t open = line.find('\'', w[4].End());
    const size_t close = line.rfind('\'');
    if (open != std::string_view::npos && close > open) item.SetFileName(std::string(line.substr(open + 1, close - open - 1)));
    else item.SetFileName(std::string(RestFrom(line, w[4].End())));
    return true;
  }
};

// VM/CMS minidisks and SFS directories:
//   PROFILE  EXEC     A1 V         17         10          1 1999-04-12 11:25:10
//   README   TXT      A1 F         80        120          3  4/12/99 11:25:10
//   SUBDIR   DIR      -  DIR        -          -          - 1999-01-01 12:00:00
// Names are "FILENAME.FILETYPE". Fixed-length files have the size record
// length times records; variable-length ones give no byte size.
class TVmCmsParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "VM/CMS"; }
  bool CheckListing(const TFtpListLines& lines, const std::string& sys, bool detailed) const override {
    if (THeaderStyleListBase::CheckListing(lines, sys, detailed)) return true;
    if (lines.empty()) return false;
    const std::string_view l = lines[0];
    const std::string_view mode = TrimBlanks(Mid(l, 19, 3));
    const std::string_view format = TrimBlanks(Mid(l, 22, 3));
    if (IsFileMode(mode) && IsFormat(format) && IsDateWithSep(TrimBlanks(Mid(l, 52, 10)), '/')) return true;
    return IsFormat(mode) && ((At(l, 56) == '/' && At(l, 59) == '/') || (At(l, 58) == '-' && At(l, 61) == '-') ||
                              (At(l, 48) == '-' && At(l, 51) == '-'));
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 3) return false;
    size_t k = 2;
    if (IsFileMode(w[k].Text) || w[k].Text == "-") {
      if (details != nullptr) details->Attributes = std::string(w[k].Text);
      ++k;
    }
    const std::string_view format = WordAt(w, k);
    const bool isDir = format == "DIR" || w[1].Text == "DIR";
    item.ItemType = isDir ? ditDirectory : ditFile;
    item.SetFileName(isDir ? std::string(w[0].Text) : std::string(w[0].Text) + "." + std::string(w[1].Text));
    int64_t lrecl = 0, records = 0;
    if (format == "F" && TryToInt64(WordAt(w, k + 1), lrecl) && TryToInt64(WordAt(w, k + 2), records) &&
        lrecl < (int64_t{1} << 20) && records < (int64_t{1} << 40))
      item.Size = lrecl * records;
    else
      item.SizeAvail = false;
    FindDateTime(w, k + 1, item, TDateOrder::Auto);
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    return TrimBlanks(line) == "Filename FileType  Fm Format Lrecl  Records Blocks Date      Time";
  }

private:
  static bool IsFileMode(std::string_view s) {
    return s.size() == 2 && std::string_view("ABCDEFGHIJKLMNOPQRSTUV").find(s[0]) != std::string_view::npos &&
           std::string_view("0123456").find(s[1]) != std::string_view::npos;
  }
  static bool IsFormat(std::string_view s) { return s == "F" || s == "V" || s == "DIR"; }
};

// ---------------------------------------------------------------------------
// VSE: the root, libraries, sublibraries, the POWER queues, the VTOC and
// VSAM catalogs.
//   IJSYSRS     <Library>              (root)
//   PRD2        <Sub Library>          (library)
//   PAYROLL  PROC    12  11/05/99  14:12:40  F   (sublibrary member)
//   PAYJOB.12345.0   120   0   1   2   A         (POWER queue entry)
//   SYS.WORK.FILE  01/05/99  12/31/99  1234  S   (VTOC)
//   MY.CLUSTER     01/05/99  12/31/99  1234  K   (VSAM catalog)

std::string_view RestAfterFirstWord(std::string_view line) {
  const TWords w = SplitWords(line);
  return w.empty() ? std::string_view() : TrimBlanks(line.substr(w[0].End()));
}

class TVseLibraryParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "VSE:  Library"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return !lines.empty() && StartsWith(RestAfterFirstWord(lines[0]), "<Sub Library>");
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    const TWords w = SplitWords(item.Data);
    if (w.empty()) return false;
    item.SetFileName(std::string(w[0].Text));
    item.ItemType = ditDirectory;
    item.SizeAvail = false;
    FindDateTime(w, 1, item, TDateOrder::MDY);
    return true;
  }
};

class TVsePowerQueueParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "VSE:  PowerQueue"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    const TWords w = SplitWords(lines[0]);
    if (w.size() != 6 && w.size() != 7) return false;
    if (std::count(w[0].Text.begin(), w[0].Text.end(), '.') != 2) return false;
    for (size_t i = 1; i <= 4; ++i)
      if (!IsDigits(w[i].Text)) return false;
    return std::string_view("ADHKLXY*INT").find(w[5].Text[0]) != std::string_view::npos;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.empty()) return false;
    item.SetFileName(std::string(w[0].Text));
    item.ItemType = ditFile;
    item.SizeAvail = false;
    item.ModifiedAvail = false;
    if (details != nullptr && w.size() >= 6) details->Attributes = std::string(w[5].Text);
    return true;
  }
};

class TVseRootParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "VSE:  Root Directory"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    const std::string_view rest = RestAfterFirstWord(lines[0]);
    return rest == "<Directory>" || rest == "<VSE VTOC>" || rest == "<Library>" || rest == "<Power Queues>" ||
           rest == "<VSAM Catalog>" || rest == "Entry Seq VSAM";
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.empty()) return false;
    const std::string_view rest = RestAfterFirstWord(item.Data);
    item.SetFileName(std::string(w[0].Text));
    item.ItemType = StartsWith(rest, "<") ? ditDirectory : ditFile;
    item.SizeAvail = false;
    item.ModifiedAvail = false;
    if (details != nullptr) details->Attributes = std::string(rest);
    return true;
  }
};

class TVseSublibraryParser final : public TIdFTPListBase {
public:
  std::string GetIdent() const override { return "VSE:  Sublibrary"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    const std::string_view l = lines[0];
    if (!EndsWith(l, " F") && !EndsWith(l, " S")) return false;
    const TWords w = SplitWords(l);
    return w.size() >= 5 && w[3].Text.find('/') != std::string_view::npos &&
           w[4].Text.find(':') != std::string_view::npos &&
           (StartsWith(w.back().Text, "F") || StartsWith(w.back().Text, "S"));
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 2) return false;
    item.SetFileName(std::string(w[0].Text) + "." + std::string(w[1].Text));
    item.ItemType = ditFile;
    item.SizeAvail = false;
    FindDateTime(w, 2, item, TDateOrder::MDY);
    if (details != nullptr) details->Attributes = std::string(w.back().Text);
    return true;
  }
};

// VTOC and VSAM catalog: five words, the last a data set type letter.
class TVseCatalogParser final : public TIdFTPListBase {
public:
  TVseCatalogParser(const char* ident, std::string_view types) : FIdent(ident), FTypes(types) {}
  std::string GetIdent() const override { return FIdent; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    if (lines.empty()) return false;
    const TWords w = SplitWords(lines[0]);
    return w.size() == 5 && IsDigits(w[3].Text) && FTypes.find(w[4].Text) != std::string_view::npos;
  }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.empty()) return false;
    item.SetFileName(std::string(w[0].Text));
    item.ItemType = ditFile;
    item.SizeAvail = false;
    FindDateTime(w, 1, item, TDateOrder::Auto);
    if (details != nullptr) details->Attributes = std::string(w.back().Text);
    return true;
  }

private:
  const char* FIdent;
  std::string_view FTypes;
};

// ---------------------------------------------------------------------------
// IBM Information Exchange mailboxes, long and library styles:
//   Filename          (MSGKEY)            Sender    Class    Size   Date     Time
//   REPORT._IE        (1234567890AB)      ACCOUNT1  CLASS1   1234   05/12/03 12:34
//
//   Access  Owner     Account   Size   Last updated       Name
//   R-      USER1     ACCT1     1234   05/12/03 12:34:56  LIBFILE1

class TIeLongParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "IE-FTPListStyleLong"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const TWords w = SplitWords(item.Data);
    if (w.size() < 4) return false;
    item.SetFileName(std::string(w[0].Text));
    item.ItemType = ditFile;
    const size_t n = w.size();
    int64_t size = 0;
    if (TryToInt64(w[n - 3].Text, size)) item.Size = size;
    else item.SizeAvail = false;
    FindDateTime(w, n - 2, item, TDateOrder::MDY);
    if (details != nullptr && n >= 7) {
      details->UniqueID = std::string(w[1].Text);
      details->OwnerName = std::string(w[2].Text);
    }
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    return WordsAre(line, {"Filename", "(MSGKEY)", "Sender", "Class", "Size", "Date", "Time"});
  }
};

class TIeLibraryParser final : public THeaderStyleListBase {
public:
  std::string GetIdent() const override { return "IE-FTPListStyleLibrary"; }
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails* details) const override {
    const std::string_view line = item.Data;
    const TWords w = SplitWords(line);
    if (w.size() < 6) return false;
    item.ItemType = ditFile;
    int64_t size = 0;
    if (TryToInt64(w[3].Text, size)) item.Size = size;
    else item.SizeAvail = false;
    const size_t after = FindDateTime(w, 4, item, TDateOrder::MDY);
    const size_t nameAt = after > 4 ? after : 5;
    if (nameAt >= w.size()) return false;
    item.SetFileName(std::string(RestFrom(line, w[nameAt].Pos)));
    if (details != nullptr) {
      details->Attributes = std::string(w[0].Text);
      details->OwnerName = std::string(w[1].Text);
    }
    return true;
  }

protected:
  bool IsHeader(std::string_view line) const override {
    return WordsAre(line, {"Access", "Owner", "Account", "Size", "Last", "updated", "Name"});
  }
};

}  // namespace

const TIdFTPListBase& As400Parser() {
  static const TAs400Parser parser;
  return parser;
}
const TIdFTPListBase& BullGcos7Parser() {
  static const TBullGcos7Parser parser;
  return parser;
}
const TIdFTPListBase& BullGcos8Parser() {
  static const TBullGcos8Parser parser;
  return parser;
}
const TIdFTPListBase& MpeListfParser() {
  static const TMpeListfParser parser;
  return parser;
}
const TIdFTPListBase& MpePosixParser() {
  static const TMpePosixParser parser;
  return parser;
}
const TIdFTPListBase& MusicSpParser() {
  static const TMusicSpParser parser;
  return parser;
}
const TIdFTPListBase& MvsParser() {
  static const TMvsParser parser;
  return parser;
}
const TIdFTPListBase& MvsPdsParser() {
  static const TMvsPdsParser parser;
  return parser;
}
const TIdFTPListBase& MvsJes1Parser() {
  static const TMvsJes1Parser parser;
  return parser;
}
const TIdFTPListBase& MvsJes2Parser() {
  static const TMvsJes2Parser parser;
  return parser;
}
const TIdFTPListBase& TandemParser() {
  static const TTandemParser parser;
  return parser;
}
const TIdFTPListBase& UnisysParser() {
  static const TUnisysParser parser;
  return parser;
}
const TIdFTPListBase& VmReaderParser() {
  static const TVmReaderParser parser;
  return parser;
}
const TIdFTPListBase& VmBfsParser() {
  static const TVmBfsParser parser;
  return parser;
}
const TIdFTPListBase& VmCmsParser() {
  static const TVmCmsParser parser;
  return parser;
}
const TIdFTPListBase& VseLibraryParser() {
  static const TVseLibraryParser parser;
  return parser;
}
const TIdFTPListBase& VsePowerQueueParser() {
  static const TVsePowerQueueParser parser;
  return parser;
}
const TIdFTPListBase& VseRootParser() {
  static const TVseRootParser parser;
  return parser;
}
const TIdFTPListBase& VseSublibraryParser() {
  static const TVseSublibraryParser parser;
  return parser;
}
const TIdFTPListBase& VseVsamParser() {
  static const TVseCatalogParser parser("VSE:  VSAM Catalog", "EKR");
  return parser;
}
const TIdFTPListBase& VseVtocParser() {
  static const TVseCatalogParser parser("VSE:  VTOC", "SDVIU");
  return parser;
}
const TIdFTPListBase& IeLongParser() {
  static const TIeLongParser parser;
  return parser;
}
const TIdFTPListBase& IeLibraryParser() {
  static const TIeLibraryParser parser;
  return parser;
}

}  // namespace kavro::ftplist
