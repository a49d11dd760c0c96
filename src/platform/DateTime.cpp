/*
 * Converts between calendar dates, times, Unix seconds and TDateTime day counts. A date becomes a
 * day count relative to 1970-01-01 through the era-based civil helpers, shifted by kUnixEpochDays.
 * A time of day becomes a fraction of kMsPerDay. Millisecond conversions keep the sign apart from
 * the fraction, so values before 1899-12-30 round-trip. Local-time conversions ask the C library
 * for the zone offset at a given moment.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"

namespace kavro {
namespace {

// Days from 0001-01-01 (proleptic Gregorian) to the given date, 1-based day.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, so a leap day falls at that year's
  // end. 1970-01-01 reaches 719468 days before the final subtraction, which makes it 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

// Turns a day count since 1970-01-01 into year, month and day. Years are counted from March, so
// January and February move to the next civil year at the end. Day 0 gives 1970-01-01.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
         second < 60 && millisecond >= 0 && millisecond < 1000;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute,
                       int second, int millisecond, TDateTime& result) {
  if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, second, millisecond))
    return false;
  // 2000-01-01 gives 10957 days since 1970, plus 25569, so 36526; a time of 12:00 then adds 0.5.
  const double days = static_cast<double>(DaysFromCivil(year, month, day)) + kUnixEpochDays;
  const double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMsPerDay;
  // Before 1899-12-30 the fraction counts away from zero, as in the classic
  // representation: -1.25 is 1899-12-29 06:00.
  result = days >= 0 ? days + time : days - time;
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute,
                         int second, int millisecond) {
  TDateTime result = 0;
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, millisecond, result))
    throw EArgumentException(texts::kInvalidDate);
  return result;
}

TDateTime EncodeDate(int year, int month, int day) {
  return EncodeDateTime(year, month, day, 0, 0, 0, 0);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (!IsValidTime(hour, minute, second, millisecond))
    throw EArgumentException(texts::kInvalidTime);
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMsPerDay;
}

int64_t DateTimeToMilliseconds(TDateTime value) {
  // Splits the value into a truncated day count and the absolute fraction, then reapplies the
  // sign: -1.25 gives -86400000 - 21600000 = -108000000.
  const double days = std::trunc(value);
  const double frac = std::fabs(value - days);
  return static_cast<int64_t>(days) * 86400000LL + static_cast<int64_t>(std::llround(frac * kMsPerDay)) *
                                                         (value < 0 ? -1 : 1);
}

TDateTime MillisecondsToDateTime(int64_t ms) {
  // Division toward zero gives the remainder the same sign as ms, so -108000000 becomes -1 day
  // with a fraction of 0.25, back to -1.25.
  const int64_t days = ms >= 0 ? ms / 86400000LL : -((-ms) / 86400000LL);
  const int64_t rest = ms - days * 86400000LL;
  const double frac = static_cast<double>(rest < 0 ? -rest : rest) / kMsPerDay;
  return static_cast<double>(days) + (ms < 0 ? -frac : frac);
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  const double daysPart = std::trunc(value);
  int64_t msOfDay = std::llround(std::fabs(value - daysPart) * kMsPerDay);
  int64_t days = static_cast<int64_t>(daysPart);
  // A fraction that rounds to a full 86400000 ms carries into the next day, away from zero for
  // negative values, so hour 24 never appears.
  if (msOfDay >= 86400000LL) {  // rounding reached the next day
    msOfDay -= 86400000LL;
    days += value < 0 ? -1 : 1;
  }
  CivilFromDays(days - static_cast<int64_t>(kUnixEpochDays), p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(msOfDay / 3600000);
  p.Minute = static_cast<int>(msOfDay / 60000 % 60);
  p.Second = static_cast<int>(msOfDay / 1000 % 60);
  p.Millisecond = static_cast<int>(msOfDay % 1000);
  return p;
}

TDateTime UnixToDateTime(int64_t unixSeconds) {
  return MillisecondsToDateTime(unixSeconds * 1000 + static_cast<int64_t>(kUnixEpochDays) * 86400000LL);
}

int64_t DateTimeToUnix(TDateTime value) {
  const int64_t ms = DateTimeToMilliseconds(value) - static_cast<int64_t>(kUnixEpochDays) * 86400000LL;
  // Rounds toward minus infinity, so a moment just before the epoch, such as -1 ms, gives -1
  // second and not 0.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

int UtcOffsetMinutes(TDateTime utc) {
  const time_t t = static_cast<time_t>(DateTimeToUnix(utc));
  struct tm local {};
  // tm_gmtoff holds the local zone's offset at that moment in seconds, with daylight saving
  // included.
  localtime_r(&t, &local);
  return static_cast<int>(local.tm_gmtoff / 60);
}

TDateTime UtcToLocal(TDateTime utc) {
  // 0 means "never set", so it is returned unchanged and gains no offset.
  if (utc == 0) return 0;
  return utc + UtcOffsetMinutes(utc) / 1440.0;
}

TDateTime LocalToUtc(TDateTime local) {
  // As in UtcToLocal, 0 passes through unchanged.
  if (local == 0) return 0;
  // The offset belongs to the UTC moment; one correction step settles it
  // except inside the hour a daylight-saving change skips or repeats.
  TDateTime guess = local - UtcOffsetMinutes(local) / 1440.0;
  return local - UtcOffsetMinutes(guess) / 1440.0;
}

TDateTime NowUtc() {
  using namespace std::chrono;
  // Takes the system clock's milliseconds since the Unix epoch and moves them onto the 1899-12-30
  // origin.
  const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return MillisecondsToDateTime(ms + static_cast<int64_t>(kUnixEpochDays) * 86400000LL);
}

TDateTime Now() { return UtcToLocal(NowUtc()); }

std::string FormatIsoDateTime(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  // Milliseconds are dropped from the text, not rounded into the seconds.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day,
                p.Hour, p.Minute, p.Second);
  return buf;
}

}  // namespace kavro
