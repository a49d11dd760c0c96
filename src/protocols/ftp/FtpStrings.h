#pragma once
// Small text helpers of the FTP client (trimming, case-insensitive tests,
// printf-style formatting of the German message templates).

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace kavro::ftpstr {

// Removes characters <= ' ' at both ends (the reply rules of RFC 959 treat
// every control character as white space).
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string UpperCase(const std::string& s);
bool StartsWithText(const std::string& s, const std::string& prefix);  // ASCII case-insensitive
bool SameText(const std::string& a, const std::string& b);               // ASCII case-insensitive
std::vector<std::string> Split(const std::string& s, char delimiter);
// Byte offset of the character with index N (0-based) of the UTF-8 text S, or
// S.size() when S has fewer characters. A byte that does not start a valid
// sequence counts as one character, so any byte string can be walked.
size_t CharOffset(const std::string& s, size_t n);

namespace detail {
inline const char* Arg(const std::string& s) { return s.c_str(); }
template <typename T>
T Arg(T v) {
  static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T>);
  return v;
}
}  // namespace detail

// printf-style formatting with std::string arguments allowed for %s.
template <typename... Args>
std::string Format(const char* fmt, const Args&... args) {
  int n = std::snprintf(nullptr, 0, fmt, detail::Arg(args)...);
  if (n < 0) return fmt;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt, detail::Arg(args)...);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace kavro::ftpstr
