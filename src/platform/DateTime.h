#pragma once
// TDateTime: a local calendar date-time held as a double, whole days since
// 30 December 1899 00:00 with the time of day as the fraction. 0 means "never
// set". Helpers to build, split and convert such values; the UTC/local
// conversions use the machine's time zone (with its daylight-saving rules).

#include <cstdint>
#include <string>

namespace kavro {

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Days between 1899-12-30 and 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kMsPerDay = 86400000.0;

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);
// Throws EArgumentException ("Ungültiges Datum") for an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute,
                         int second, int millisecond = 0);
// Non-throwing variant: false for an invalid date or time.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute,
                       int second, int millisecond, TDateTime& result);
TDateTimeParts DecodeDateTime(TDateTime value);
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// Milliseconds since 1899-12-30 (exact for the range the program uses).
int64_t DateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(int64_t ms);

// Seconds since the Unix epoch, taken as UTC, to a UTC TDateTime and back.
TDateTime UnixToDateTime(int64_t unixSeconds);
int64_t DateTimeToUnix(TDateTime value);

// Conversions between UTC and the local time zone of this machine.
TDateTime UtcToLocal(TDateTime utc);
TDateTime LocalToUtc(TDateTime local);
// Offset of local time from UTC at the given UTC moment, in minutes (east positive).
int UtcOffsetMinutes(TDateTime utc);

// Current local / UTC time with millisecond resolution.
TDateTime Now();
TDateTime NowUtc();

// "YYYY-MM-DDTHH:MM:SS" (no fraction, no zone).
std::string FormatIsoDateTime(TDateTime value);

}  // namespace kavro
