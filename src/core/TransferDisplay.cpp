/*
 * Builds the display texts with printf-style Format calls; nothing is shared between calls.
 */
#include "core/TransferDisplay.h"

#include <cmath>

#include "platform/Format.h"

namespace kavro {

std::string FormatByteSize(int64_t bytes) {
  static const char* const units[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
  int e = 0;
  // Compared in floating point: 1024^7 and beyond do not fit 64 bits.
  while (e + 1 < 9 && static_cast<double>(bytes) > std::pow(1024.0, e + 1)) ++e;
  const double value = static_cast<double>(bytes) / std::pow(1024.0, e);
  std::string text = Format("%.2f", value);
  // "###0.##": no trailing zeros, no separator without decimals.
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (const size_t dot = text.find('.'); dot != std::string::npos) text[dot] = ',';
  return text + " " + units[e];
}

int TransferPercent(int64_t workCount, int64_t size) {
  if (size <= 0) return 0;
  // nearbyint follows the current rounding mode, by default to nearest even: 1 of 8 gives 12.5,
  // then 12.
  const double percent = std::nearbyint(static_cast<double>(workCount) / static_cast<double>(size) * 100.0);
  if (percent < 0) return 0;
  if (percent > 100) return 100;
  return static_cast<int>(percent);
}

std::string FormatRemainingTime(TTimeSpan remaining) {
  // Days truncates, so 23:59:59 gets no prefix.
  const std::string prefix = remaining.Days() >= 1 ? Format("%d Tage ", remaining.Days()) : std::string();
  return Format("%s%.2d:%.2d:%.2d", prefix.c_str(), remaining.Hours(), remaining.Minutes(), remaining.Seconds());
}

}  // namespace kavro
