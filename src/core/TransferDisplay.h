#pragma once
// The texts a running copy is shown with: size and speed, percentage and
// remaining time. The window's queue and the command-line client's progress
// lines both use these, so the two always agree.

#include <cstdint>
#include <string>

#include "core/TimeSpan.h"

namespace kavro {

// A byte count with the largest unit from "Bytes" to "YB" (steps of 1024)
// whose value lies strictly below the count: at most two decimals without
// trailing zeros, a decimal comma, no thousands separator. An exact power of
// 1024 stays in the unit below (1024 gives "1024 Bytes"); zero and negative
// counts stay in Bytes. 1536 gives "1,5 KB".
std::string FormatByteSize(int64_t bytes);

// workCount of size as a whole percentage, rounded to the nearest integer
// with halves to the even neighbour and kept within 0..100; 0 while the size
// is 0 or unknown (negative).
int TransferPercent(int64_t workCount, int64_t size);

// "HH:MM:SS", with the prefix "N Tage " from one whole day on ("1 Tage
// 02:00:00" for 26 hours).
std::string FormatRemainingTime(TTimeSpan remaining);

}  // namespace kavro
