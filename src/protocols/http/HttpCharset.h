#pragma once
// Character sets at the edges of HTTP: credentials are encoded into the
// charset a challenge names (RFC 7617 2.1), returned text bodies are decoded
// from the charset of their Content-Type or their own XML/HTML declaration.
// Program strings are UTF-8.

#include <string>

namespace kavro::http {

// UTF-8 text to bytes of the charset. An empty charset or ISO-8859-1/Latin-1
// gives one byte per character with "?" for characters above U+00FF; an
// unknown charset is treated the same way. Characters the charset cannot
// hold become "?".
std::string EncodeCharset(const std::string& utf8, const std::string& charset);

// Bytes of the charset to UTF-8. An empty or unknown charset reads the bytes
// one by one as U+0000..U+00FF. Invalid sequences become U+FFFD.
std::string DecodeCharset(const std::string& bytes, const std::string& charset);

// Invalid UTF-8 sequences replaced by U+FFFD, valid ones unchanged.
std::string SanitizeUtf8(const std::string& bytes);

// The encoding named by an XML declaration (<?xml ... encoding="..."?>) or an
// HTML meta charset at the start of the body; empty when there is none.
std::string CharsetFromDocument(const std::string& body);

}  // namespace kavro::http
