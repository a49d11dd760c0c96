#pragma once
// Server paths of the WebDAV backend: composing the absolute path of a
// resource from the alias and the folder stack, percent-encoding it for the
// URL (RFC 3986 3.3), and turning multi-status hrefs back into names.
//
// Names are names, never pre-encoded paths: every "%" is encoded as "%25",
// so a local file "%41.txt" arrives as "%41.txt", not as "A.txt".

#include <string>
#include <vector>

namespace kavro::webdav {

// "/" followed by each non-empty segment and "/": {"u1","a"} -> "/u1/a/",
// {} -> "/".
std::string BuildPath(const std::vector<std::string>& segments);

// Percent-encodes each "/"-separated piece of an absolute path: bytes below
// 0x21 or above 0x7E, and " # % / < > ? \ ^ ` { | }, become %XX (upper-case
// hex); the rest, including @ & + = ; !, stays literal. The result ends with
// "/" exactly when the input does; "" gives "/".
std::string EncodePath(const std::string& path);

// "%XX" becomes that byte, everything else (also "+") stays; the bytes are
// read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string DecodeHref(const std::string& href);

// The path of an href that may be a full URL ("https://srv/u1/x" ->
// "/u1/x"); query and fragment are dropped.
std::string HrefPath(const std::string& href);

// Path without trailing slashes ("/u1/docs/" -> "/u1/docs", "/" -> "").
std::string WithoutTrailingSlashes(const std::string& path);

// Last segment of a path, ignoring trailing slashes ("/u1/docs/" -> "docs").
std::string LastSegment(const std::string& path);

}  // namespace kavro::webdav
