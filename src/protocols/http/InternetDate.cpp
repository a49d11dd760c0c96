/*
 * Turns the date texts of HTTP and WebDAV answers into TDateTime values, trying ISO 8601 first and
 * then the RFC 1123, RFC 850 and asctime forms. Both readers collect year, month, day and time as
 * integers and hand them to TryEncodeDateTime, whose result decides success. Month names are
 * matched against a table after UpperUtf8Latin, so case does not matter. FieldReader splits the
 * RFC forms into words and holds a reference to the text it reads.
 */
#include "protocols/http/InternetDate.h"

#include <cstdint>

#include "protocols/http/HttpHeaders.h"

namespace kavro {

using namespace http;
namespace {

// Rows of month names; the first match wins. Row one is English, the
// others are alternative spellings in German, Spanish, Dutch, French and
// Slavic languages as servers have sent them.
struct MonthName {
  const char* Name;
  int Month;
};
// Duplicate rows such as "OKT" and "MAI" do no harm, since each maps to the same number. Rows with
// UTF-8 bytes match lower-case input too, because input is upper-cased first.
const MonthName kMonthNames[] = {
    {"JAN", 1}, {"FEB", 2}, {"MAR", 3}, {"APR", 4}, {"MAY", 5}, {"JUN", 6},
    {"JUL", 7}, {"AUG", 8}, {"SEP", 9}, {"OCT", 10}, {"NOV", 11}, {"DEC", 12},
    {"JUNE", 6}, {"JULY", 7}, {"SEPT", 9},
    {"MRZ", 3}, {"MAI", 5}, {"OKT", 10}, {"DEZ", 12},
    {"ENO", 1}, {"FBRO", 2}, {"MZO", 3}, {"AB", 4}, {"AGTO", 8}, {"SBRE", 9},
    {"OBRE", 10}, {"NBRE", 11}, {"DBRE", 12},
    {"MRT", 3}, {"MEI", 5}, {"OKT", 10},
    {"JANV", 1}, {"F\xC3\x89V", 2}, {"MARS", 3}, {"AVR", 4}, {"MAI", 5}, {"JUIN", 6},
    {"JUIL", 7}, {"AO\xC3\x9B", 8}, {"SEPT", 9}, {"D\xC3\x89" "C", 12},
    {"F\xC3\x89VR", 2}, {"JUI", 7}, {"AO\xC3\x9BT", 8},
    {"MAJ", 5}, {"AVG", 8},
};

const char* const kDayNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Upper case for ASCII and the Latin-1 letters in UTF-8 (C3 A0..C3 BE).
std::string UpperUtf8Latin(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const unsigned char d = static_cast<unsigned char>(out[i + 1]);
      // Subtracting 0x20 maps C3 A0..BE onto C3 80..9E; B7 is skipped because it is the division
      // sign, which has no upper case.
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
      // The second byte has been handled and must not be read as a byte of its own.
      ++i;
    }
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool AllDigits(const std::string& s) {
  // At most nine digits keeps every value below 2^31, so std::stoi cannot overflow.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

bool TwoDigits(const std::string& s, size_t p, int& value) {
  // Both digits must exist: p + 1 past the end fails instead of reading out of range.
  if (p + 1 >= s.size() || !IsDigit(s[p]) || !IsDigit(s[p + 1])) return false;
  value = (s[p] - '0') * 10 + (s[p + 1] - '0');
  return true;
}

// ISO 8601 as WebDAV's creationdate uses it: 1997-12-01T17:42:21-08:00.
// Each optional part must be complete; the time, when present, must be
// followed by something (a zone designator), which is then ignored.
bool TryIso8601(const std::string& s, TDateTime& result) {
  if (s.size() < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!IsDigit(s[i])) return false;
  const int year = std::stoi(s.substr(0, 4));
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
  size_t p = 4;
  // Trace "1997-12-01T17:42:21-08:00": month 12 at p 5, day 1 at p 8, then "T" at p 10 gives 17,
  // 42 and 21. p is then 19 at "-08:00", which is not read.
  if (p < s.size() && s[p] == '-') {
    if (!TwoDigits(s, p + 1, month)) return false;
    p += 3;
    if (p < s.size() && s[p] == '-') {
      if (!TwoDigits(s, p + 1, day)) return false;
      p += 3;
    }
  }
  if (p < s.size() && s[p] == 'T') {
    if (!TwoDigits(s, p + 1, hour) || p + 3 >= s.size() || s[p + 3] != ':' ||
        !TwoDigits(s, p + 4, minute))
      return false;
    p += 6;
    // A time that ends the text is rejected; something, normally a zone, must follow it.
    if (p >= s.size()) return false;
    if (s[p] == ':') {
      if (!TwoDigits(s, p + 1, second)) return false;
      p += 3;
      if (p >= s.size()) return false;
    }
    if (s[p] == '.') {
      size_t q = p + 1;
      int digits = 0;
      while (q < s.size() && IsDigit(s[q])) {
        // A fraction of a second: only milliseconds are kept.
        if (digits < 3) ms = ms * 10 + (s[q] - '0');
        ++digits;
        ++q;
      }
      // The fraction needs at least one digit and something after it.
      if (digits == 0 || q >= s.size()) return false;
      // Padding turns ".5" into 500 ms; ".1234" already kept only 123.
      for (; digits < 3; ++digits) ms *= 10;
    }
  }
  return TryEncodeDateTime(year, month, day, hour, minute, second, ms, result);
}

// Reads fields separated by `sep` (runs of blanks count as one); a field
// also ends at a blank.
class FieldReader {
public:
  FieldReader(const std::string& s, size_t pos, char sep) : FText(s), FPos(pos), FSep(sep) {}
  std::string Next() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == FSep)) ++FPos;
    const size_t start = FPos;
    while (FPos < FText.size() && FText[FPos] != ' ' && FText[FPos] != FSep) ++FPos;
    return FText.substr(start, FPos - start);
  }
  // Rest up to the next blank, ignoring the field separator (times, years).
  std::string NextWord() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == FSep)) ++FPos;
    const size_t start = FPos;
    while (FPos < FText.size() && FText[FPos] != ' ') ++FPos;
    return FText.substr(start, FPos - start);
  }
  std::string Rest() const { return FPos < FText.size() ? FText.substr(FPos) : std::string(); }

private:
  // Only a reference: the text must outlive the reader.
  const std::string& FText;
  size_t FPos;
  char FSep;
};

// RFC 1123 "Sun, 06 Nov 1994 08:49:37 GMT", RFC 850
// "Sunday, 06-Nov-94 08:49:37 GMT" and asctime "Sun Nov  6 08:49:37 1994".
bool TryRfcDate(const std::string& s, TDateTime& result) {
  size_t p = 0;
  // Any letters after a known day name are skipped, so both "Sun," and "Sunday," leave p at the
  // day or month that follows.
  if (s.size() >= 3) {
    const std::string head = UpperUtf8Latin(s.substr(0, 3));
    for (const char* name : kDayNames) {
      if (head == name) {
        while (p < s.size() && IsLetter(s[p])) ++p;
        if (p < s.size() && s[p] == ',') ++p;
        while (p < s.size() && s[p] == ' ') ++p;
        break;
      }
    }
  }
  const size_t firstBlank = s.find(' ', p);
  const size_t dash = s.find('-', p + 1);
  // A dash before the first blank marks RFC 850: "06-Nov-94 08:49:37" reads as "06", "Nov", "94",
  // then the time.
  const char sep = (dash != std::string::npos && (firstBlank == std::string::npos || dash < firstBlank)) ? '-' : ' ';

  FieldReader reader(s, p, sep);
  const std::string first = reader.Next();
  const std::string second = reader.Next();
  int day = 0, month = 0;
  if (AllDigits(first)) {
    day = std::stoi(first);
    month = InternetMonthNumber(second);
  } else {
    month = InternetMonthNumber(first);
    if (!AllDigits(second)) return false;
    day = std::stoi(second);
  }
  if (month == 0) return false;

  std::string yearText = reader.NextWord();
  std::string timeText;
  // For "Nov  6 08:49:37 1994" the word after the day holds ":", so it is the time and the next
  // word is the year.
  if (yearText.find(':') != std::string::npos) {  // asctime: the time comes before the year
    timeText = yearText;
    yearText = reader.NextWord();
  } else {
    timeText = reader.NextWord();
  }
  if (!AllDigits(yearText)) return false;
  int year = std::stoi(yearText);
  // "49" becomes 2049 and "50" becomes 1950; "117" becomes 2017.
  if (yearText.size() == 2) year += year < 50 ? 2000 : 1900;
  else if (yearText.size() == 3) year += 1900;
  else if (yearText.size() != 4) return false;

  // "AM"/"PM" may be glued to the time or follow it as a word.
  std::string marker;
  size_t timeEnd = timeText.size();
  while (timeEnd > 0 && IsLetter(timeText[timeEnd - 1])) --timeEnd;
  if (timeEnd < timeText.size()) {
    marker = UpperUtf8Latin(timeText.substr(timeEnd));
    timeText.resize(timeEnd);
  }
  // Without a glued marker, later words are scanned and the last "AM" or "PM" wins; others, such
  // as "GMT", are ignored.
  if (marker.empty()) {
    const std::string rest = UpperUtf8Latin(reader.Rest());
    FieldReader restReader(rest, 0, ' ');
    for (std::string word = restReader.NextWord(); !word.empty(); word = restReader.NextWord())
      if (word == "AM" || word == "PM") marker = word;
  }

  int hour = 0, minute = 0, second2 = 0;
  if (!timeText.empty()) {
    // Dots separate the parts only when the time has no colon, as in "08.49".
    const char timeSep = timeText.find(':') == std::string::npos && timeText.find('.') != std::string::npos ? '.' : ':';
    int values[3] = {0, 0, 0};
    int count = 0;
    size_t q = 0;
    while (q <= timeText.size() && count < 3) {
      const size_t next = timeText.find(timeSep, q);
      const std::string part = timeText.substr(q, next == std::string::npos ? std::string::npos : next - q);
      // Empty parts, as in "8::30", fail because AllDigits rejects empty text.
      if (!AllDigits(part)) return false;
      values[count++] = std::stoi(part);
      if (next == std::string::npos) break;
      q = next + 1;
    }
    // Hours without minutes are rejected; "8:49" gives second 0.
    if (count < 2) return false;
    hour = values[0];
    minute = values[1];
    second2 = values[2];
  }
  // "12:05 AM" becomes 0:05 and "1:00 PM" becomes 13:00; "12:00 PM" stays 12.
  if (marker == "AM" && hour == 12) hour = 0;
  if (marker == "PM" && hour < 12) hour += 12;
  return TryEncodeDateTime(year, month, day, hour, minute, second2, 0, result);
}

}  // namespace

int InternetMonthNumber(const std::string& name) {
  const std::string upper = UpperUtf8Latin(name);
  for (const MonthName& m : kMonthNames)
    if (upper == m.Name) return m.Month;
  return 0;
}

TDateTime ParseInternetDateUtc(const std::string& text) {
  const std::string s = Trim(text);
  if (s.empty()) return 0;
  TDateTime result = 0;
  // Text not starting with four digits fails TryIso8601 at once and falls through to the RFC
  // forms.
  if (TryIso8601(s, result)) return result;
  if (TryRfcDate(s, result)) return result;
  return 0;
}

TDateTime ParseInternetDateLocal(const std::string& text) {
  return UtcToLocal(ParseInternetDateUtc(text));
}

}  // namespace kavro
