#include "platform/Format.h"

#include <cstdio>

namespace kavro {

std::string FormatV(const char* pattern, va_list args) {
  va_list probe;
  va_copy(probe, args);
  const int length = std::vsnprintf(nullptr, 0, pattern, probe);
  va_end(probe);
  if (length <= 0) return std::string();
  std::string result(static_cast<size_t>(length), '\0');
  // vsnprintf writes the terminating zero into the byte after the last
  // character, which std::string guarantees to exist.
  std::vsnprintf(result.data(), result.size() + 1, pattern, args);
  return result;
}

std::string Format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  std::string result = FormatV(pattern, args);
  va_end(args);
  return result;
}

}  // namespace kavro
