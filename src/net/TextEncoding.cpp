/*
 * Converts between UTF-8 text and wire bytes. Encoding decodes each UTF-8 sequence and writes one
 * byte per character, or '?' above the encoding's limit. Decoding maps each Latin-1 byte to a
 * UTF-8 sequence; UTF-8 passes unchanged.
 */
#include "net/TextEncoding.h"

#include <cstdint>

namespace kavro {

namespace {

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances
// i. A malformed byte counts as one character U+FFFD.
uint32_t NextCodePoint(const std::string& text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // The lead byte gives the count of continuation bytes. Stray continuations 80..BF, C0, C1 and
  // F5..FF are refused as lead bytes.
  int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  if (extra < 0 || i + extra >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  // 0x3F >> extra keeps the lead's payload bits: for E2 (extra 2) the mask is 0x0F, giving 2.
  uint32_t cp = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

}  // namespace

std::string EncodeText(const std::string& text, TTextEncoding encoding) {
  if (encoding == teUTF8) return text;
  uint32_t limit = encoding == teASCII ? 0x7F : 0xFF;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = NextCodePoint(text, i);
    out.push_back(cp <= limit ? static_cast<char>(cp) : '?');
  }
  return out;
}

std::string DecodeText(const std::string& bytes, TTextEncoding encoding) {
  if (encoding == teUTF8) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (encoding == teASCII) {
      out.push_back('?');
    } else {
      // Example: byte E9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace kavro
