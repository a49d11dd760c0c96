#pragma once
// printf-style formatting of the German text constants into std::string.

#include <cstdarg>
#include <cstdio>
#include <string>

namespace kavro {

inline std::string FormatText(const char* AFormat, ...) {
  va_list args;
  va_start(args, AFormat);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, AFormat, copy);
  va_end(copy);
  std::string result(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(result.data(), result.size() + 1, AFormat, args);
  va_end(args);
  return result;
}

}  // namespace kavro
