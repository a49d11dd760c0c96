// "ls -l" style listings ("Unix") and their UniTree storage variant.
//
// What makes these ambiguous: ls has no fixed columns. The inode and block
// count columns are optional (ls -i, -s); owner and group may be missing
// (some servers drop both, a few drop only the group); a device shows
// "major, minor" where a file shows its size; UniTree puts a storage marker
// ("AR"/"DK") and a family name before the size; and the date comes in many
// locales and shapes ("Jan  5 12:34", "5 Jan 2019", "2020-01-05 10:30",
// "1月 10 12:34"). Recent files carry a time instead of a year, so the year
// is guessed against ListingNow(). The name is the rest of the line, inner and
// trailing blanks included. ParseDatePart (ListingText.cpp) holds the date
// shapes; the unit tests' tables hold one row per shape and quirk.

#include "platform/Exception.h"
#include "protocols/ftp/listing/ListingParsers.h"
#include "protocols/ftp/listing/ListingText.h"

namespace kavro::ftplist {
namespace {

// A word that starts a date: a month name or an ISO date.
bool StartsDate(std::string_view w) {
  if (IsMonthName(w)) return true;
  return w.size() >= 10 && IsDigits(w.substr(0, 4)) && w[4] == '-' && IsDigits(w.substr(5, 2)) &&
         w[7] == '-' && IsDigits(w.substr(8, 2));
}

class TUnixListParser final : public TIdFTPListBase {
public:
  explicit TUnixListParser(bool unitree) : FUnitree(unitree) {}

  std::string GetIdent() const override { return FUnitree ? "Unitree" : "Unix"; }

  // The first line that reads like an ls line decides; totals and sub-folder
  // banners before it are skipped, anything else means "not ours".
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    for (const std::string& line : lines) {
      if (IsBlankLine(line)) continue;
      if (IsUnixLine(line)) return IsUnitreeLine(line) == FUnitree;
      if (IsTotalLine(line) || IsSubDirBanner(line)) continue;
      return false;
    }
    return false;
  }

  // Lines without a permission word (error lines of ls in the middle of a
  // recursive listing) are dropped; the lines after them still count.
  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override {
    std::string path;
    for (const std::string& line : lines) {
      if (IsBlankLine(line) || IsTotalLine(line) || StartsWith(line, "/bin/ls:") || IsUnitreeBanner(line))
        continue;
      if (IsSubDirBanner(line) && !IsUnixLine(line)) {
        path = line.substr(0, line.size() - 1);
        continue;
      }
      AddParsedLine(*this, line, dir, path);
    }
    return true;
  }

  bool ParseLine(TFileListItem& item, const std::string& path, TFtpListDetails* details) const override {
    TFtpListDetails scratch;
    TFtpListDetails& d = details != nullptr ? *details : scratch;
    const std::string& line = item.Data;
    TWords w = SplitWords(line);
    const size_t n = w.size();
    size_t i = 0;

    // Optional inode number and block count.
    if (i < n && !IsPermissionWord(w[i].Text)) {
      d.Inode = ToInt64(w[i].Text, -1);
      ++i;
      if (i < n && !IsPermissionWord(w[i].Text)) {
        d.BlockCount = ToInt64(w[i].Text, -1);
        ++i;
      }
    }
    if (i >= n || !IsPermissionWord(w[i].Text)) return false;

    const std::string_view perm = w[i].Text;
    item.PermissionDisplay = std::string(perm.substr(0, 10));
    switch (UpperAscii(perm[0])) {
      case 'B': item.ItemType = ditBlockDev; break;
      case 'C': item.ItemType = ditCharDev; break;
      case 'D': item.ItemType = ditDirectory; break;
      case 'L': item.ItemType = ditSymbolicLink; break;
      case 'P': item.ItemType = ditFIFO; break;
      case 'S': item.ItemType = ditSocket; break;
      default: item.ItemType = ditFile; break;
    }
    ++i;

    // Without owner and group columns the line reads perm, links, size,
    // month, day, time-or-year (after any inode and block count).
    size_t lead = 0;
    while (lead < 2 && lead < n && IsDigits(w[lead].Text)) ++lead;
    bool noOwnerGroup = lead + 5 < n && IsMonthName(w[lead + 3].Text) && IsDigits(w[lead + 4].Text) &&
                        (IsDigits(w[lead + 5].Text) || w[lead + 5].Text.find(':') != std::string_view::npos);

    // Link count. Mac servers print "folder" there and no owner or group.
    // "0user" style words (count glued to the owner) give a count of 0 and
    // the rest of the word is the owner.
    if (i < n) {
      if (EqualsIC(w[i].Text, "folder")) {
        noOwnerGroup = true;
        d.LinkCount = 0;
        ++i;
      } else if (w[i].Text.size() >= 4 && w[i].Text[0] == '0') {
        d.LinkCount = 0;
        w[i] = TWord{w[i].Pos + 1, w[i].Text.substr(1)};
      } else {
        d.LinkCount = ToInt64(w[i].Text, -1);
        ++i;
      }
    }

    if (!noOwnerGroup) {
      if (i < n) d.OwnerName = std::string(w[i++].Text);
      // Some servers leave out the group: the owner is then followed
      // directly by the size and the date.
      const bool groupMissing = i + 1 < n && IsDigits(w[i].Text) && StartsDate(w[i + 1].Text);
      if (!groupMissing && i < n) d.GroupName = std::string(w[i++].Text);
    }

    // Size, a device's "major, minor", or a UniTree storage marker.
    if (i < n) {
      const std::string_view s = w[i].Text;
      if (s.find(',') != std::string_view::npos) {
        item.Size = 0;
        ++i;
        if (s.back() == ',' && i < n) ++i;  // "4, 1": the minor is its own word
      } else if (EqualsIC(s, "AR") || EqualsIC(s, "DK")) {
        d.Attributes = std::string(s);
        ++i;
        if (FUnitree && i < n) d.FamilyName = std::string(w[i++].Text);
        if (i < n) item.Size = ToInt64(w[i++].Text, 0);
      } else {
        item.Size = ToInt64(s, 0);
        ++i;
      }
    }

    size_t next = i;
    TDatePart date;
    switch (ParseDatePart(w, i, next, date)) {
      case TDatePartResult::Ok:
        item.ModifiedDate = date.Value;
        i = next;
        break;
      case TDatePartResult::Invalid:
        // An impossible date fails the whole listing with the date error.
        EncodeDateTime(date.Year, date.Month, date.Day, date.Hour, date.Minute, date.Second, date.Ms);
        throw EArgumentException("Ungültiges Datum");
      case TDatePartResult::None:
        item.ModifiedAvail = false;
        break;
    }

    std::string_view name = i < n ? RestFrom(line, w[i].Pos) : std::string_view();
    if (item.ItemType == ditSymbolicLink) {
      const size_t arrow = name.find(" -> ");
      if (arrow != std::string_view::npos) {
        std::string_view target = name.substr(arrow + 4);
        name = name.substr(0, arrow);
        if (EndsWith(target, "/")) {
          item.ItemType = ditSymbolicLinkDir;
          target.remove_suffix(1);
        }
        d.LinkTarget = std::string(target);
      }
    }
    // ls -F type markers.
    if (!name.empty() && (name.back() == '/' || name.back() == '*')) name.remove_suffix(1);
    SetNameInFolder(item, name, path, '/');
    return true;
  }

private:
  bool FUnitree;
};

}  // namespace

const TIdFTPListBase& UnixParser() {
  static const TUnixListParser parser(false);
  return parser;
}

const TIdFTPListBase& UnitreeParser() {
  static const TUnixListParser parser(true);
  return parser;
}

}  // namespace kavro::ftplist
