#include "core/TimeSpan.h"

#include <cmath>

namespace kavro {

TTimeSpan TTimeSpan::Create(int days, int hours, int minutes, int seconds, int milliseconds) {
  return TTimeSpan(days * TicksPerDay + hours * TicksPerHour + minutes * TicksPerMinute +
                   seconds * TicksPerSecond + milliseconds * TicksPerMillisecond);
}

TTimeSpan TTimeSpan::FromMilliseconds(double milliseconds) {
  if (std::isnan(milliseconds)) return Zero();
  const double ticks = std::round(milliseconds) * static_cast<double>(TicksPerMillisecond);
  // A remaining time of a huge file at a crawling speed must not overflow
  // while the queue repaints.
  if (ticks >= 9.2233720368547758e18) return MaxValue();
  if (ticks <= -9.2233720368547758e18) return MinValue();
  return TTimeSpan(static_cast<int64_t>(ticks));
}

TTimeSpan TTimeSpan::FromSeconds(double seconds) { return FromMilliseconds(seconds * 1000.0); }

}  // namespace kavro
