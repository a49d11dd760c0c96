#pragma once
// Text helpers shared by the listing parsers (internal to this folder).
//
// Every helper is total: positions past the end of a line read as "nothing",
// numbers that overflow are "not a number". Listings come from arbitrary
// servers and the parsers must never read out of bounds on any input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileListItem.h"
#include "platform/DateTime.h"

namespace kavro::ftplist {

// A word of a line and where it starts, so the rest of a line (a name with
// inner or trailing blanks) can be taken from the original text.
struct TWord {
  size_t Pos = 0;
  std::string_view Text;
  size_t End() const { return Pos + Text.size(); }
};
using TWords = std::vector<TWord>;

// Words separated by runs of blanks (' '); with tabs also by tabs.
TWords SplitWords(std::string_view s, bool tabs = false);
// Splits at every occurrence of sep (empty fields kept).
std::vector<std::string_view> SplitAt(std::string_view s, char sep);

std::string_view TrimBlanks(std::string_view s);  // ' ' and '\t'
std::string_view TrimLeftBlanks(std::string_view s);
// s from pos on, leading blanks skipped; empty when pos is past the end.
std::string_view RestFrom(std::string_view s, size_t pos);
// 1-based columns, clamped to the line: Mid("abc", 2, 5) == "bc".
std::string_view Mid(std::string_view s, size_t col, size_t len);
// The character in 1-based column col, '\0' past the end.
char At(std::string_view s, size_t col);

char UpperAscii(char c);
std::string UpperAscii(std::string_view s);
bool EqualsIC(std::string_view a, std::string_view b);
bool StartsWithIC(std::string_view s, std::string_view prefix);
bool EndsWithIC(std::string_view s, std::string_view suffix);
size_t FindIC(std::string_view s, std::string_view what, size_t from = 0);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);

bool IsDigit(char c);
bool IsDigits(std::string_view s);      // non-empty, only 0-9
bool IsHexDigits(std::string_view s);   // non-empty, only 0-9a-fA-F
bool IsDigitsAndCommas(std::string_view s);  // has a digit, only digits and ','
// Non-negative decimal number; def when not a number or too big for int64.
int64_t ToInt64(std::string_view s, int64_t def = 0);
bool TryToInt64(std::string_view s, int64_t& value);
// Non-negative hexadecimal number; def when not one.
int64_t HexToInt64(std::string_view s, int64_t def = 0);
// Value of the leading digits (at most 9 are read); -1 when there are none.
int LeadingNumber(std::string_view s);
// a * b of two non-negative numbers; false when it does not fit in int64.
bool TryMultiply(int64_t a, int64_t b, int64_t& product);
// s without every ','.
std::string WithoutCommas(std::string_view s);

// Month 1..12 of a month name (English, German, French, Spanish, Dutch,
// Italian, Swedish abbreviations; case and accents ignored), 0 when none.
int MonthFromName(std::string_view word);
bool IsMonthName(std::string_view word);
// Two-digit years: 0..50 are 2000..2050, 51..99 are 1951..1999.
int ExpandYear(int year);

// A time "h:mm" or "h:mm:ss", hours 0-23, minutes and seconds 0-59.
bool IsTimeText(std::string_view s);
// A date of three fields separated by sep: month 1-12, day 1-32, numeric year.
bool IsDateWithSep(std::string_view s, char sep);

// Parses "h:mm[:ss[.fraction]]" with an optional "a"/"am"/"p"/"pm" suffix
// (any case). ms is -1 when no fraction was given.
bool ParseClock(std::string_view s, int& hour, int& minute, int& second, int& ms);

enum class TDateOrder { MDY, DMY, YMD, YDM, Auto };
// Splits a date word at its '-', '/' or '.' into three fields and reads them
// in the given order; a field may be a month name. Two-digit years expand with
// ExpandYear. Auto: a four-digit first field is the year (YMD), otherwise
// MDY, or DMY when the first field is above 12 or the middle one is a month
// name. Does not check the calendar (see SetModified).
bool ParseDateWord(std::string_view s, TDateOrder order, int& year, int& month, int& day);

// Sets item.ModifiedDate from the parts; an impossible date leaves it 0 and
// ModifiedAvail false. A negative ms becomes 0.
bool SetModified(TFileListItem& item, int year, int month, int day, int hour = 0, int minute = 0,
                 int second = 0, int ms = 0);

// The Unix family's line tests (also used by the checks of other formats).
bool IsPermissionWord(std::string_view s);  // tests the first ten characters
bool IsTotalLine(std::string_view line);
bool IsSubDirBanner(std::string_view line);
bool IsUnixLine(std::string_view line);
bool IsUnitreeLine(std::string_view line);
bool IsUnitreeBanner(std::string_view line);

// Lines made only of blanks and tabs (or nothing).
bool IsBlankLine(std::string_view line);
// Non-blank lines made only of blanks, hyphens, plus signs and dash characters.
bool IsSeparatorLine(std::string_view line);

// A Unix-style date part: month name and day, day and month name, numeric
// year-month-day, year.month.day or CJK dates, followed by a time or a year
// where the shape allows it. A missing year is the current one unless that
// puts the date more than seven days ahead of ListingNow(), then the previous
// one; 29 February of a common year becomes the 28th. Times without
// milliseconds get 999.
enum class TDatePartResult { None, Ok, Invalid };
struct TDatePart {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Ms = 999;
  TDateTime Value = 0;
};
// words[first] starts the date part; next receives the index of the first
// word after it. None: no known shape (next = first); Invalid: a known shape
// with an impossible date or time.
TDatePartResult ParseDatePart(const TWords& words, size_t first, size_t& next, TDatePart& date);

// item.SetFileName(name) and, when path is not empty, FileName becomes
// path + sep + name with prefix removed, while LocalFileName keeps name.
void SetNameInFolder(TFileListItem& item, std::string_view name, std::string_view path, char sep);

}  // namespace kavro::ftplist
