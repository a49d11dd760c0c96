/*
 * Text helpers shared by the listing parsers: splitting lines into words with their offsets,
 * 1-based column access, ASCII case-insensitive comparison, overflow-checked number parsing and
 * tests that tell line kinds apart. Month names match after folding case and a few accented
 * letters given as ASCII, UTF-8 or single 8-bit characters. ParseDatePart reads a date starting at
 * a given word in one of several layouts, guesses a missing year from ListingNow and reports the
 * word after the date. SetModified and SetNameInFolder write results into a TFileListItem.
 */
#include "protocols/ftp/listing/ListingText.h"

#include <cmath>
#include <limits>

#include "protocols/ftp/listing/ListingClock.h"

namespace kavro::ftplist {

// Each word comes with its start offset in s, so callers can take the rest of the line from a
// word's position. Runs of separators count as one: "  a  b" gives a at 2 and b at 5. Tabs
// separate only when tabs is true.
TWords SplitWords(std::string_view s, bool tabs) {
  TWords words;
  const auto isSep = [tabs](char c) { return c == ' ' || (tabs && c == '\t'); };
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSep(s[i])) ++i;
    if (i >= s.size()) break;
    const size_t start = i;
    while (i < s.size() && !isSep(s[i])) ++i;
    words.push_back({start, s.substr(start, i - start)});
  }
  return words;
}

// Unlike SplitWords, empty fields are kept: "a::b" gives "a", "", "b", and "" gives one empty
// field, so the result always has at least one element.
std::vector<std::string_view> SplitAt(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// Only space and tab count as blanks.
std::string_view TrimLeftBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view TrimBlanks(std::string_view s) {
  s = TrimLeftBlanks(s);
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

// Strips leading spaces but not tabs; a pos at or past the end gives an empty view.
std::string_view RestFrom(std::string_view s, size_t pos) {
  if (pos >= s.size()) return {};
  size_t i = pos;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Columns are 1-based as in fixed-column layouts: Mid("abcdef", 2, 3) is "bcd". Column 0 or past
// the end gives empty; a len that runs past the end is cut short by substr.
std::string_view Mid(std::string_view s, size_t col, size_t len) {
  if (col == 0 || col > s.size()) return {};
  return s.substr(col - 1, len);
}

// Also 1-based; out of range gives '\0', so callers can compare a column's character without
// checking the length first.
char At(std::string_view s, size_t col) {
  return col >= 1 && col <= s.size() ? s[col - 1] : '\0';
}

// Folds only a-z; bytes of multi-byte UTF-8 characters pass unchanged.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperAscii(c);
  return r;
}

bool EqualsIC(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

bool StartsWithIC(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIC(s.substr(0, prefix.size()), prefix);
}

bool EndsWithIC(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsIC(s.substr(s.size() - suffix.size()), suffix);
}

// An empty needle matches at from when from is within s, including at s.size(). A from past the
// end gives npos because the loop never runs.
size_t FindIC(std::string_view s, std::string_view what, size_t from) {
  if (what.empty()) return from <= s.size() ? from : std::string_view::npos;
  for (size_t i = from; i + what.size() <= s.size(); ++i)
    if (EqualsIC(s.substr(i, what.size()), what)) return i;
  return std::string_view::npos;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

bool IsHexDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// At least one digit is required, so "" and "," are rejected while "1,234,567" is accepted.
bool IsDigitsAndCommas(std::string_view s) {
  bool digit = false;
  for (char c : s) {
    if (IsDigit(c))
      digit = true;
    else if (c != ',')
      return false;
  }
  return digit;
}

// Signs and empty text are rejected. Before each step v is compared with (max - d) / 10, so v * 10
// + d never exceeds INT64_MAX: "9223372036854775807" parses, one more digit fails. On failure
// value is left unchanged.
bool TryToInt64(std::string_view s, int64_t& value) {
  if (!IsDigits(s)) return false;
  int64_t v = 0;
  for (char c : s) {
    const int d = c - '0';
    if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  value = v;
  return true;
}

// def is returned for non-digits and for overflow alike.
int64_t ToInt64(std::string_view s, int64_t def) {
  int64_t v = 0;
  return TryToInt64(s, v) ? v : def;
}

// Both letter cases are accepted and there is no "0x" prefix: "1F" gives 31; overflow gives def.
int64_t HexToInt64(std::string_view s, int64_t def) {
  if (!IsHexDigits(s)) return def;
  int64_t v = 0;
  for (char c : s) {
    const int d = IsDigit(c) ? c - '0' : (UpperAscii(c) - 'A' + 10);
    if (v > (std::numeric_limits<int64_t>::max() - d) / 16) return def;
    v = v * 16 + d;
  }
  return v;
}

// At most nine leading digits are read, which keeps the int from overflowing: "1234567890x" gives
// 123456789. Returns -1 when s does not start with a digit.
int LeadingNumber(std::string_view s) {
  int v = 0;
  size_t i = 0;
  while (i < s.size() && i < 9 && IsDigit(s[i])) v = v * 10 + (s[i++] - '0');
  return i == 0 ? -1 : v;
}

// Uses the GCC/Clang builtin, which reports whether a * b overflowed int64_t; true means product
// holds the exact result.
bool TryMultiply(int64_t a, int64_t b, int64_t& product) {
  return !__builtin_mul_overflow(a, b, &product);
}

// Removes every comma: "1,234" becomes "1234".
std::string WithoutCommas(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != ',') r += c;
  return r;
}

namespace {

// Month names compared after folding case and the accents that occur in
// them (É, Û, Ä in UTF-8 or as single 8-bit characters) to plain letters.
// "AVG" (Slavic "avgust") is August.
struct TMonthName {
  const char* Name;
  int Month;
};
// The folded word must equal a row exactly, so short and long spellings each need their own row;
// "JANUARY" matches nothing.
constexpr TMonthName kMonthNames[] = {
    {"JAN", 1},  {"ENO", 1},  {"JANV", 1}, {"FEB", 2},  {"FBRO", 2}, {"FEV", 2},  {"FEVR", 2},
    {"MAR", 3},  {"MRZ", 3},  {"MZO", 3},  {"MRT", 3},  {"MARS", 3}, {"APR", 4},  {"AB", 4},
    {"AVR", 4},  {"MAY", 5},  {"MAI", 5},  {"MEI", 5},  {"MAJ", 5},  {"JUN", 6},  {"JUNE", 6},
    {"JUIN", 6}, {"JUL", 7},  {"JULY", 7}, {"JUIL", 7}, {"JUI", 7},  {"AUG", 8},  {"AGTO", 8},
    {"AOU", 8},  {"AOUT", 8}, {"AVG", 8},  {"SEP", 9},  {"SEPT", 9}, {"SBRE", 9}, {"OCT", 10},
    {"OKT", 10}, {"OBRE", 10}, {"NOV", 11}, {"NBRE", 11}, {"DEC", 12}, {"DEZ", 12}, {"DBRE", 12},
};

// Folds a month word into buf; false when it cannot be a month name.
bool FoldMonthWord(std::string_view w, char* buf, size_t cap, size_t& len) {
  // Each accepted byte, or each accepted two-byte UTF-8 sequence, becomes one ASCII letter; any
  // other non-ASCII byte rejects the word.
  len = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(w[i]);
    char out;
    if (c < 0x80) {
      out = UpperAscii(static_cast<char>(c));
    } else if (c == 0xC3 && i + 1 < w.size()) {
      const unsigned char d = static_cast<unsigned char>(w[++i]);
      if (d == 0x89 || d == 0xA9) out = 'E';        // É é
      else if (d == 0x9B || d == 0xBB) out = 'U';   // Û û
      else if (d == 0x84 || d == 0xA4) out = 'A';   // Ä ä
      else return false;
    } else if (c == 0xC9 || c == 0xE9) {
      out = 'E';
    } else if (c == 0xDB || c == 0xFB) {
      out = 'U';
    } else if (c == 0xC4 || c == 0xE4) {
      out = 'A';
    } else {
      return false;
    }
    // A word longer than cap is rejected, so MonthFromName's 8-byte buffer cannot overflow and
    // long words are never months.
    if (len >= cap) return false;
    buf[len++] = out;
  }
  return len > 0;
}

}  // namespace

int MonthFromName(std::string_view word) {
  char buf[8];
  size_t len = 0;
  // 0 stands for "no month"; IsMonthName relies on that.
  if (!FoldMonthWord(word, buf, sizeof buf, len)) return 0;
  const std::string_view folded(buf, len);
  for (const TMonthName& m : kMonthNames)
    if (folded == m.Name) return m.Month;
  return 0;
}

bool IsMonthName(std::string_view word) { return MonthFromName(word) != 0; }

// Two-digit years pivot at 50: 0..50 become 2000..2050, 51..99 become 1951..1999; negatives and
// years from 100 up pass through unchanged.
int ExpandYear(int year) {
  if (year >= 0 && year <= 50) return year + 2000;
  if (year >= 51 && year <= 99) return year + 1900;
  return year;
}

// Hours may have one digit but minutes need two, so "9:05" passes and "9:5" fails; hour at most
// 23, minutes and seconds at most 59.
bool IsTimeText(std::string_view s) {
  const std::vector<std::string_view> f = SplitAt(s, ':');
  if (f.size() != 2 && f.size() != 3) return false;
  for (std::string_view x : f)
    if (!IsDigits(x) || x.size() > 2) return false;
  if (f[1].size() != 2) return false;
  if (ToInt64(f[0]) > 23 || ToInt64(f[1]) > 59) return false;
  return f.size() == 2 || ToInt64(f[2]) <= 59;
}

// Month comes first: "12/31/99" passes while "31/12/99" fails the month check.
bool IsDateWithSep(std::string_view s, char sep) {
  const std::vector<std::string_view> f = SplitAt(s, sep);
  if (f.size() != 3) return false;
  for (std::string_view x : f)
    if (!IsDigits(x) || x.size() > 4) return false;
  const int64_t month = ToInt64(f[0]), day = ToInt64(f[1]);
  return month >= 1 && month <= 12 && day >= 1 && day <= 32;
}

// Unlike IsTimeText, hour and minute ranges are not checked here; the caller's date encoding
// decides whether the time exists.
bool ParseClock(std::string_view s, int& hour, int& minute, int& second, int& ms) {
  // Optional am/pm suffix, e.g. "9:15p", "10:30AM".
  int ampm = 0;
  if (!s.empty()) {
    std::string_view t = s;
    // An "M" is stripped, then an "A" or "P": "10:30AM" leaves "10:30" with ampm 1, "9:15p" leaves
    // "9:15" with ampm 2. Without a preceding A or P, s is left as it was, so a lone trailing "M"
    // makes the digit check below fail.
    if (EndsWithIC(t, "M")) t.remove_suffix(1);
    if (!t.empty() && (UpperAscii(t.back()) == 'A' || UpperAscii(t.back()) == 'P')) {
      ampm = UpperAscii(t.back()) == 'P' ? 2 : 1;
      t.remove_suffix(1);
      s = t;
    }
  }
  std::string_view frac;
  // The fraction is cut off before splitting at ':', so "12:34:56.789" splits into three plain
  // number fields.
  const size_t dot = s.find('.');
  if (dot != std::string_view::npos) {
    frac = s.substr(dot + 1);
    s = s.substr(0, dot);
    if (!IsDigits(frac)) return false;
  }
  const std::vector<std::string_view> f = SplitAt(s, ':');
  if (f.size() != 2 && f.size() != 3) return false;
  for (std::string_view x : f)
    if (!IsDigits(x) || x.size() > 2) return false;
  hour = static_cast<int>(ToInt64(f[0]));
  minute = static_cast<int>(ToInt64(f[1]));
  second = f.size() == 3 ? static_cast<int>(ToInt64(f[2])) : 0;
  // -1 means no fraction was given; ParseDatePart later turns it into 999.
  ms = -1;
  if (!frac.empty()) {
    // A decimal fraction of a second: ".5" is 500 ms.
    int v = 0;
    // Padded or cut to three digits: ".5" gives 500, ".12345" gives 123.
    for (size_t i = 0; i < 3; ++i) v = v * 10 + (i < frac.size() ? frac[i] - '0' : 0);
    ms = v;
  }
  // 12-hour conversion: 9:15 p becomes 21:15, 12:00 a becomes 0:00, 12:30 p stays 12:30.
  if (ampm == 2 && hour < 12) hour += 12;
  if (ampm == 1 && hour == 12) hour = 0;
  return true;
}

// The separator is the first '-', '/' or '.' found, and all three fields must use it: "2020-01/05"
// splits into two fields and fails.
bool ParseDateWord(std::string_view s, TDateOrder order, int& year, int& month, int& day) {
  char sep = 0;
  for (char c : s)
    if (c == '-' || c == '/' || c == '.') {
      sep = c;
      break;
    }
  if (sep == 0) return false;
  std::vector<std::string_view> f = SplitAt(s, sep);
  if (f.size() != 3) return false;
  // Numbers of up to four digits are taken as they are; only the month field may also be a month
  // name.
  const auto value = [](std::string_view x, bool monthField) -> int {
    if (IsDigits(x) && x.size() <= 4) return static_cast<int>(ToInt64(x));
    if (monthField) {
      const int m = MonthFromName(x);
      if (m != 0) return m;
    }
    return -1;
  };
  // Auto guesses the order: a four-digit first field means year first ("2020-01-05"); a month name
  // second or a first number above 12 means day first ("05-Jan-20", "25/12/20"); otherwise month
  // first ("01/05/20").
  if (order == TDateOrder::Auto) {
    if (IsDigits(f[0]) && f[0].size() == 4)
      order = TDateOrder::YMD;
    else if (IsMonthName(f[1]) || (IsDigits(f[0]) && ToInt64(f[0]) > 12))
      order = TDateOrder::DMY;
    else
      order = TDateOrder::MDY;
  }
  int y = -1, m = -1, d = -1;
  switch (order) {
    case TDateOrder::MDY: m = value(f[0], true), d = value(f[1], false), y = value(f[2], false); break;
    case TDateOrder::DMY: d = value(f[0], false), m = value(f[1], true), y = value(f[2], false); break;
    case TDateOrder::YMD: y = value(f[0], false), m = value(f[1], true), d = value(f[2], false); break;
    case TDateOrder::YDM: y = value(f[0], false), d = value(f[1], false), m = value(f[2], true); break;
    case TDateOrder::Auto: break;
  }
  if (y < 0 || m < 0 || d < 0) return false;
  // Only a year written with one or two digits is expanded: "20" becomes 2020, while "0020" stays
  // 20.
  const std::string_view yearText = order == TDateOrder::MDY || order == TDateOrder::DMY ? f[2] : f[0];
  year = yearText.size() <= 2 ? ExpandYear(y) : y;
  month = m;
  day = d;
  return true;
}

// On failure the item is marked as having no date rather than keeping an older one. A negative ms
// (none given) encodes as 0.
bool SetModified(TFileListItem& item, int year, int month, int day, int hour, int minute,
                 int second, int ms) {
  TDateTime value = 0;
  if (TryEncodeDateTime(year, month, day, hour, minute, second, ms < 0 ? 0 : ms, value)) {
    item.ModifiedDate = value;
    item.ModifiedAvail = true;
    return true;
  }
  item.ModifiedDate = 0;
  item.ModifiedAvail = false;
  return false;
}

// Each of the first ten characters, upper-cased, must be in the set for its position; anything
// after the tenth character is not looked at, and shorter text is rejected.
bool IsPermissionWord(std::string_view s) {
  if (s.size() < 10) return false;
  static constexpr const char* kSets[10] = {
      "LD-BCPS+IMW", "TSRWX-", "TSRWX-A", "TSRWX-L", "TSRWX-H",
      "TSRWX-",      "TSRWX-YL", "TSRWX-A", "TSRWX-", "TSRWX-"};
  for (size_t i = 0; i < 10; ++i) {
    const char c = UpperAscii(s[i]);
    if (c == '\0' || std::string_view(kSets[i]).find(c) == std::string_view::npos) return false;
  }
  return true;
}

// A line ending in ':' counts as a sub-folder banner, not a total, even when it starts with one of
// these words.
bool IsTotalLine(std::string_view line) {
  if (EndsWith(line, ":")) return false;
  // Localised "total" of ls: German, Korean, Chinese (old and new), Japanese.
  return StartsWithIC(line, "TOTAL") || StartsWithIC(line, "GESAMT") ||
         StartsWithIC(line, "INSGESAMT") || StartsWith(line, "\xEC\xB4\x9D") /* 총 */ ||
         StartsWith(line, "\xED\x95\xA9\xEA\xB3\x84") /* 합계 */ ||
         StartsWith(line, "\xE6\x80\xBB\xE6\x95\xB0") /* 总数 */ ||
         StartsWith(line, "\xE6\x80\xBB\xE7\x94\xA8\xE9\x87\x8F") /* 总用量 */ ||
         StartsWith(line, "\xE5\x90\x88\xE8\xA8\x88") /* 合計 */;
}

// A line starting with a permission word is not a banner even if it ends in ':', so an entry whose
// name ends in a colon stays an entry.
bool IsSubDirBanner(std::string_view line) {
  return EndsWith(line, ":") && !IsPermissionWord(line);
}

// Two shapes qualify: a line that starts with a permission word, or one whose first word is a
// number followed by a permission word, possibly after a second number.
bool IsUnixLine(std::string_view line) {
  if (IsPermissionWord(line)) {
    const char first = UpperAscii(line[0]);
    // A line starting with 'b' or 'c' is accepted at once. With ten or more words, an AM/PM tenth
    // word rejects, a colon in the ninth word accepts, and otherwise the line passes only when the
    // seventh word is not a month name.
    if (first == 'B' || first == 'C') return true;
    const TWords w = SplitWords(line);
    if (w.size() < 10) return true;
    if (EqualsIC(w[9].Text, "AM") || EqualsIC(w[9].Text, "PM")) return false;
    if (w[8].Text.find(':') != std::string_view::npos) return true;
    return !IsMonthName(w[6].Text);
  }
  const TWords w = SplitWords(line);
  // Needs more than three words and a first word made of digits.
  if (w.size() <= 3 || !IsDigits(w[0].Text)) return false;
  if (IsPermissionWord(w[1].Text)) return true;
  return IsDigits(w[1].Text) && IsPermissionWord(w[2].Text);
}

bool IsUnitreeBanner(std::string_view line) {
  return StartsWith(line, "/") && EndsWith(line, ").") && line.find('(') != std::string_view::npos;
}

bool IsUnitreeLine(std::string_view line) {
  const TWords w = SplitWords(line);
  // A fifth word "AR" or "DK" in any case marks an entry line; banner lines also count.
  if (w.size() >= 5 && (EqualsIC(w[4].Text, "AR") || EqualsIC(w[4].Text, "DK"))) return true;
  return IsUnitreeBanner(line);
}

bool IsBlankLine(std::string_view line) { return TrimBlanks(line).empty(); }

// True only when the line holds at least one dash-like mark and nothing but marks and blanks: "---
// + ---" passes, while "", "   " and "-a-" do not.
bool IsSeparatorLine(std::string_view line) {
  bool mark = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == ' ' || c == '\t') continue;
    if (c == '-' || c == '+') {
      mark = true;
      continue;
    }
    // Dashes: U+2010..U+2015, U+2212 minus, U+2500 box drawing; 8-bit en and
    // em dash (0x96, 0x97) as they arrive through the one-byte decoding.
    if (c == 0xE2 && i + 2 < line.size()) {
      const unsigned char d = static_cast<unsigned char>(line[i + 1]);
      const unsigned char e = static_cast<unsigned char>(line[i + 2]);
      // A recognised three-byte sequence counts as one mark and is skipped whole; an unlisted 0xE2
      // sequence, or one cut short at the end, reaches the return false below.
      if ((d == 0x80 && e >= 0x90 && e <= 0x95) || (d == 0x88 && e == 0x92) ||
          (d == 0x94 && e == 0x80)) {
        mark = true;
        i += 2;
        continue;
      }
    }
    if (c == 0xC2 && i + 1 < line.size()) {
      const unsigned char d = static_cast<unsigned char>(line[i + 1]);
      if (d == 0x96 || d == 0x97) {
        mark = true;
        ++i;
        continue;
      }
    }
    return false;
  }
  return mark;
}

namespace {

// One token of a date part: a word, or a piece of the first word split at
// '-' and '/'; Src is the index of the word it came from.
struct TDateToken {
  std::string_view Text;
  size_t Src;
};

// Strips one trailing '.' or ',' ("Jan.", "5,").
std::string_view StripDot(std::string_view s) {
  if (!s.empty() && (s.back() == '.' || s.back() == ',')) s.remove_suffix(1);
  return s;
}

// One or two digits, optionally followed by '.' or ',': "5." and "05," are days, "123" is not.
bool IsDayNumber(std::string_view s) {
  s = StripDot(s);
  return IsDigits(s) && s.size() <= 2;
}

// CJK date characters: year 年/년, month 月/월, day 日/일.
enum TCjkUnit { cjkNone, cjkYear, cjkMonth, cjkDay };
// Near the end of s the substr is shorter than three bytes and simply fails to match.
TCjkUnit CjkUnitAt(std::string_view s, size_t i, size_t& len) {
  static constexpr struct {
    const char* Bytes;
    TCjkUnit Unit;
  } kUnits[] = {{"\xE5\xB9\xB4", cjkYear},  {"\xEB\x85\x84", cjkYear},  {"\xE6\x9C\x88", cjkMonth},
                {"\xEC\x9B\x94", cjkMonth}, {"\xE6\x97\xA5", cjkDay},   {"\xEC\x9D\xBC", cjkDay}};
  for (const auto& u : kUnits)
    if (s.substr(i, 3) == u.Bytes) {
      len = 3;
      return u.Unit;
    }
  return cjkNone;
}

bool HasCjkUnit(std::string_view s) {
  size_t len = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (CjkUnitAt(s, i, len) != cjkNone) return true;
  return false;
}

// Reads number+unit pairs of one word ("2019年1月10日", "1月", "10日").
// False when the word is not made of such pairs.
bool ReadCjkWord(std::string_view s, int& year, int& month, int& day) {
  // Each run of up to five digits must be followed directly by a unit; a repeated unit overwrites
  // the earlier value. Fields the word does not name keep their previous values.
  size_t i = 0;
  bool any = false;
  while (i < s.size()) {
    int v = 0;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]) && digits < 5) v = v * 10 + (s[i++] - '0'), ++digits;
    if (digits == 0) return false;
    size_t len = 0;
    const TCjkUnit unit = CjkUnitAt(s, i, len);
    if (unit == cjkNone) return false;
    i += len;
    if (unit == cjkYear) year = v;
    if (unit == cjkMonth) month = v;
    if (unit == cjkDay) day = v;
    any = true;
  }
  return any;
}

}  // namespace

TDatePartResult ParseDatePart(const TWords& words, size_t first, size_t& next, TDatePart& date) {
  // Set before anything else so that callers see no progress when None is returned.
  next = first;
  if (first >= words.size()) return TDatePartResult::None;

  // Tokens are the first word split at '-' and '/' ("2020-01-05" gives three tokens from one word)
  // plus up to four following words kept whole. Src maps the last token used back to its word.
  std::vector<TDateToken> t;
  {
    const std::string_view w = words[first].Text;
    size_t start = 0;
    for (size_t i = 0; i <= w.size(); ++i) {
      if (i == w.size() || w[i] == '-' || w[i] == '/') {
        if (i > start) t.push_back({w.substr(start, i - start), first});
        start = i + 1;
      }
    }
    for (size_t k = first + 1; k < words.size() && k <= first + 4; ++k) t.push_back({words[k].Text, k});
  }
  if (t.empty()) return TDatePartResult::None;
  // Indexes past the token list read as empty text, so the layout tests below need no size checks.
  const auto tok = [&t](size_t i) -> std::string_view { return i < t.size() ? t[i].Text : std::string_view(); };

  int year = 0, month = 0, day = 0;
  bool haveTime = false, wallClockNow = false;
  int hour = 0, minute = 0, second = 0, ms = -1;
  size_t last = 0;  // index in t of the last token used

  // The time-or-year slot at t[i]: "h:mm", "h:mm:ss" (then an optional year
  // word), or a year.
  const auto timeOrYear = [&](size_t i) -> bool {
    const std::string_view s = tok(i);
    if (s.find(':') != std::string_view::npos) {
      if (!ParseClock(s, hour, minute, second, ms)) {
        hour = -1;  // an impossible time: fails the encoding below
        ms = -1;
      }
      // A bad time still counts as used, so the layout ends as Invalid rather than None.
      haveTime = true;
      last = i;
      // Only an h:mm:ss time may be followed by a year word: "Jan 5 12:34:56 2019" takes 2019 as
      // the year, "Jan 5 12:34 2019" does not.
      if (SplitAt(s, ':').size() == 3 && IsDigits(tok(i + 1)) && tok(i + 1).size() <= 4) {
        year = static_cast<int>(ToInt64(tok(i + 1)));
        last = i + 1;
      }
      return true;
    }
    // Up to five digits count as a year: "Jan 5 2019" sets the year 2019 and no time.
    if (IsDigits(s) && s.size() <= 5) {
      year = static_cast<int>(ToInt64(s));
      last = i;
      return true;
    }
    return false;
  };

  // Layouts are tried in a fixed order and the first match decides; a trailing '.' or ',' on month
  // and day tokens is ignored.
  const std::string_view t0 = StripDot(tok(0));
  if (IsMonthName(t0) && IsDayNumber(tok(1))) {
    // Jan 5 12:34 / Jan 5 2019
    month = MonthFromName(t0);
    day = static_cast<int>(ToInt64(StripDot(tok(1))));
    // When the third slot is neither a time nor a year, the result is None, not Invalid.
    if (!timeOrYear(2)) return TDatePartResult::None;
  } else if (IsDayNumber(tok(0)) && IsMonthName(StripDot(tok(1)))) {
    // 5 Jan 12:34 / 5. Jan 2019
    day = static_cast<int>(ToInt64(StripDot(tok(0))));
    month = MonthFromName(StripDot(tok(1)));
    if (!timeOrYear(2)) return TDatePartResult::None;
  } else if (IsDigits(tok(0)) && tok(0).size() > 3 && tok(0).size() <= 5 &&
             IsDayNumber(tok(1)) && IsDayNumber(tok(2))) {
    // 2020-01-05 10:30 (a first number above 12 is the day: 2020-25-01)
    year = static_cast<int>(ToInt64(tok(0)));
    const int a = static_cast<int>(ToInt64(StripDot(tok(1))));
    const int b = static_cast<int>(ToInt64(StripDot(tok(2))));
    // "2020-13-02" gives a = 13, so month 2 and day 13; "2020-02-13" gives the same date.
    month = a > 12 ? b : a;
    day = a > 12 ? a : b;
    last = 2;
    const std::string_view s = tok(3);
    if (s.find(':') != std::string_view::npos) {
      if (!ParseClock(s, hour, minute, second, ms)) hour = -1;
      haveTime = true;
      last = 3;
      // ls --full-time appends the zone offset: "+0100".
      const std::string_view z = tok(4);
      // The offset is consumed but not applied to the time.
      if (z.size() == 5 && (z[0] == '+' || z[0] == '-') && IsDigits(z.substr(1))) last = 4;
    }
  } else if (t[0].Src == first && SplitAt(tok(0), '.').size() == 3 && IsDigits(SplitAt(tok(0), '.')[0]) &&
             SplitAt(tok(0), '.')[0].size() > 3) {
    // 2020.01.05 without a time: the time of day is now's.
    const std::vector<std::string_view> f = SplitAt(tok(0), '.');
    if (!IsDigits(f[1]) || f[1].size() > 2 || !IsDigits(f[2]) || f[2].size() > 2) return TDatePartResult::None;
    year = static_cast<int>(ToInt64(f[0]));
    month = static_cast<int>(ToInt64(f[1]));
    day = static_cast<int>(ToInt64(f[2]));
    // haveTime stays false, so no year is guessed for this layout.
    wallClockNow = true;
    last = 0;
  } else if (HasCjkUnit(tok(0))) {
    // 1月 10 12:34 / 2019年1月10日 12:34 / 1월 10 2019
    size_t i = 0;
    // At most three tokens are read, stopping once both month and day are known: a month word
    // followed by a day number leaves i at the token after the day.
    for (; i < t.size() && i < 3; ++i) {
      if (HasCjkUnit(tok(i))) {
        if (!ReadCjkWord(tok(i), year, month, day)) return TDatePartResult::None;
      } else if (month != 0 && day == 0 && IsDayNumber(tok(i))) {
        day = static_cast<int>(ToInt64(StripDot(tok(i))));
      } else {
        break;
      }
      last = i;
      if (month != 0 && day != 0) {
        ++i;
        break;
      }
    }
    if (month == 0 || day == 0) return TDatePartResult::None;
    // A bare number is read as a year only when no CJK word gave one, and an earlier year is
    // restored if the slot left year at 0.
    if (tok(i).find(':') != std::string_view::npos || (year == 0 && IsDigits(tok(i)))) {
      const int keptYear = year;
      timeOrYear(i);
      if (keptYear != 0 && year == 0) year = keptYear;
    }
  } else if (t.size() >= 3 && t[0].Src == first && t[1].Src == first && t[2].Src == first &&
             IsDayNumber(tok(0)) && IsDayNumber(tok(1)) && IsDigits(tok(2)) && tok(2).size() == 4) {
    // 01-05-2020 10:30 (month first; a first number above 12 is the day)
    const int a = static_cast<int>(ToInt64(tok(0))), b = static_cast<int>(ToInt64(tok(1)));
    month = a > 12 ? b : a;
    day = a > 12 ? a : b;
    year = static_cast<int>(ToInt64(tok(2)));
    last = 2;
    if (tok(3).find(':') != std::string_view::npos) {
      if (!ParseClock(tok(3), hour, minute, second, ms)) hour = -1;
      haveTime = true;
      last = 3;
    }
  } else {
    return TDatePartResult::None;
  }
  // next is the word after the word of the last token used; a date held entirely in the first word
  // advances by exactly one word.
  next = t[last].Src + 1;

  const TDateTime now = ListingNow();
  if (wallClockNow) {
    const TDateTimeParts p = DecodeDateTime(now);
    hour = p.Hour, minute = p.Minute, second = p.Second, ms = p.Millisecond;
  }
  // So a time without a fraction, and a date with no time at all, end with ms 999; a wallClockNow
  // date takes now's milliseconds instead.
  if (ms < 0) ms = 999;

  const auto encode = [&](int y, TDateTime& out) {
    int d = day;
    // 29 February in a year that is not a leap year moves to the 28th instead of failing, so "Feb
    // 29 12:00" still gives a date when the guessed year has no such day.
    if (month == 2 && d == 29 && y >= 1 && !IsLeapYear(y)) d = 28;
    date.Year = y, date.Month = month, date.Day = d;
    return TryEncodeDateTime(y, month, d, hour, minute, second, ms, out);
  };
  // The time parts are stored before encoding, so they are filled in even when Invalid is
  // returned; Year, Month and Day are stored inside encode.
  date.Hour = hour, date.Minute = minute, date.Second = second, date.Ms = ms;
  TDateTime value = 0;
  // Year guessing for layouts without a year: the current year is used, and if that lands more
  // than seven days after now the previous year is used. With now 2024-01-03, "Dec 30 10:00" first
  // gives 2024-12-30, past the limit, so 2023-12-30.
  if (year == 0 && haveTime) {
    const int thisYear = DecodeDateTime(now).Year;
    if (!encode(thisYear, value)) return TDatePartResult::Invalid;
    if (value > now + 7.0 && !encode(thisYear - 1, value)) return TDatePartResult::Invalid;
  } else if (!encode(year, value)) {
    return TDatePartResult::Invalid;
  }
  date.Value = value;
  return TDatePartResult::Ok;
}

// With no path the bare name is used. Otherwise path and name are joined with sep, a leading "."
// plus sep and, for '/', a leading "/" are dropped: path "./sub", name "a.txt" gives "sub/a.txt".
// LocalFileName is saved after the first SetFileName and put back after the second, so it keeps
// the value set for the bare name.
void SetNameInFolder(TFileListItem& item, std::string_view name, std::string_view path, char sep) {
  item.SetFileName(std::string(name));
  if (path.empty()) return;
  const std::string local = item.LocalFileName;
  std::string full = std::string(path) + sep + std::string(name);
  const char dotSep[3] = {'.', sep, '\0'};
  if (StartsWith(full, dotSep)) full.erase(0, 2);
  if (sep == '/' && StartsWith(full, "/")) full.erase(0, 1);
  item.SetFileName(full);
  item.LocalFileName = local;
}

}  // namespace kavro::ftplist
