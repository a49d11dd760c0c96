/*
 * Converts bytes to Base64 text and back. Encoding packs each three bytes into four 6-bit alphabet
 * characters. Decoding collects 6 bits per character and emits a byte whenever 8 are ready.
 */
#include "platform/Base64.h"

namespace kavro {
namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64Encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A tail of one byte gives two characters plus "==", and a tail of two bytes gives three
  // characters plus "=": "M" becomes "TQ==".
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(const std::string& text) {
  std::string out;
  unsigned acc = 0;
  int bits = 0, padding = 0, symbols = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      ++symbols;
      continue;
    }
    const int d = DecodeChar(c);
    if (d < 0 || padding > 0) return std::nullopt;  // data after padding
    ++symbols;
    acc = (acc << 6) | static_cast<unsigned>(d);
    bits += 6;
    // For "TQ==", T (19) and then Q (16) give 12 bits; the top 8 leave as byte 77 ("M") and the
    // last 4 stay unused.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Because "=" counts as a symbol, "TQ==" has a valid count of 4. Empty input has zero symbols
  // and decodes to an empty string.
  if (symbols % 4 != 0 || padding > 2) return std::nullopt;
  return out;
}

}  // namespace kavro
