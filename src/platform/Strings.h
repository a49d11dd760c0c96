#pragma once
// Small text helpers shared by every layer: ASCII letter case (server names,
// configuration element names and protocol keys compare without regard to
// ASCII case only), blank trimming, strict decimal integers and UTF-8 code
// points. Pure functions; any thread.

#include <cstdint>
#include <string>

namespace kavro {

// A..Z lowered; every other byte (UTF-8 included) unchanged.
std::string AsciiLower(std::string s);
// Equal but for the letter case of A..Z / a..z.
bool SameTextAscii(const std::string& a, const std::string& b);
// Without leading and trailing space, tab, CR, LF, vertical tab and form feed.
std::string Trim(const std::string& s);
// A decimal 32-bit integer with an optional sign, blanks around it allowed.
// false (value untouched) for anything else, the empty text included.
bool TryStrToInt(const std::string& text, int32_t& value);

// The code point of the UTF-8 sequence at text[i]; i moves past it. A
// malformed sequence (truncated, overlong, an encoded surrogate, above
// U+10FFFF) gives -1 and i moves on by one byte. Requires i < text.size().
int32_t NextUtf8CodePoint(const std::string& text, size_t& i);
// Appends the UTF-8 form of a code point up to U+10FFFF.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace kavro
