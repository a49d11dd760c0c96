#pragma once
// TTimeSpan: a signed duration counted in 100-nanosecond ticks. The transfer
// queue shows a remaining time through its Days/Hours/Minutes/Seconds parts.
// A plain value type; safe to copy between threads.

#include <compare>
#include <cstdint>

namespace kavro {

class TTimeSpan {
public:
  static constexpr int64_t TicksPerMillisecond = 10000;
  static constexpr int64_t TicksPerSecond = 1000 * TicksPerMillisecond;
  static constexpr int64_t TicksPerMinute = 60 * TicksPerSecond;
  static constexpr int64_t TicksPerHour = 60 * TicksPerMinute;
  static constexpr int64_t TicksPerDay = 24 * TicksPerHour;

  constexpr TTimeSpan() = default;
  constexpr explicit TTimeSpan(int64_t ticks) : FTicks(ticks) {}
  // Days, hours, minutes, seconds and milliseconds added up.
  static TTimeSpan Create(int days, int hours, int minutes, int seconds, int milliseconds = 0);

  // Rounded to the nearest millisecond (halves away from zero). A value
  // beyond the tick range saturates at MinValue/MaxValue; NaN gives Zero.
  static TTimeSpan FromSeconds(double seconds);
  static TTimeSpan FromMilliseconds(double milliseconds);

  static constexpr TTimeSpan Zero() { return TTimeSpan(0); }
  static constexpr TTimeSpan MaxValue() { return TTimeSpan(INT64_MAX); }
  static constexpr TTimeSpan MinValue() { return TTimeSpan(INT64_MIN); }

  constexpr int64_t Ticks() const { return FTicks; }
  // Whole days (truncated towards zero), then the parts of the remainder:
  // Hours 0..23, Minutes and Seconds 0..59, Milliseconds 0..999 (all negative
  // for a negative span).
  constexpr int Days() const { return static_cast<int>(FTicks / TicksPerDay); }
  constexpr int Hours() const { return static_cast<int>(FTicks / TicksPerHour % 24); }
  constexpr int Minutes() const { return static_cast<int>(FTicks / TicksPerMinute % 60); }
  constexpr int Seconds() const { return static_cast<int>(FTicks / TicksPerSecond % 60); }
  constexpr int Milliseconds() const { return static_cast<int>(FTicks / TicksPerMillisecond % 1000); }
  double TotalSeconds() const { return static_cast<double>(FTicks) / TicksPerSecond; }
  double TotalMilliseconds() const { return static_cast<double>(FTicks) / TicksPerMillisecond; }

  constexpr auto operator<=>(const TTimeSpan&) const = default;

private:
  int64_t FTicks = 0;
};

}  // namespace kavro
