/*
 * Byte-level text helpers of the FTP client; only CharOffset knows UTF-8, stepping through a
 * string one sequence at a time via SequenceLength.
 */
#include "protocols/ftp/FtpStrings.h"

#include <cctype>

namespace kavro::ftpstr {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string TrimLeft(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return s.substr(b);
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

bool StartsWithText(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool SameText(const std::string& a, const std::string& b) { return a.size() == b.size() && UpperCase(a) == UpperCase(b); }

std::vector<std::string> Split(const std::string& s, char delimiter) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(delimiter, start);
    // Always yields at least one part: empty input gives one empty string, and "a,,b" gives "a",
    // "", "b".
    parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return parts;
}

namespace {
size_t SequenceLength(const std::string& s, size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  // Lead bytes 0xF0-0xF4 announce 4 bytes, 0xE0-0xEF 3 and 0xC2-0xDF 2; all others count as one
  // byte.
  const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
  // Bytes above 0xF4, which the chain above maps to 3, and sequences cut off by the string end
  // count as one byte.
  if (length == 1 || lead > 0xF4 || pos + length > s.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    // A follow byte not of the form 10xxxxxx also makes the lead count as a single byte.
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}
}  // namespace

size_t CharOffset(const std::string& s, size_t n) {
  size_t pos = 0;
  // Example: for "é1" (bytes C3 A9 31), n = 1 gives offset 2.
  for (size_t i = 0; i < n && pos < s.size(); ++i) pos += SequenceLength(s, pos);
  return pos;
}

}  // namespace kavro::ftpstr
