#pragma once
// printf-style formatting into a std::string. The German texts of the program
// are printf patterns ("%s ist kein gültiger Verzeichnisname!"), so one helper
// serves every layer. GCC 12 has no std::format.

#include <cstdarg>
#include <string>

namespace kavro {

// Formats like vsnprintf; the result may be of any length.
std::string FormatV(const char* pattern, va_list args);
std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kavro
