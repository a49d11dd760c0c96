#pragma once
// Text encodings of the wire. Strings inside the program are UTF-8; on the
// wire a connection speaks ASCII (the default), 8-bit Latin-1 or UTF-8.

#include <string>

namespace kavro {

enum TTextEncoding {
  teASCII,   // characters above 0x7F go out as "?", bytes above 0x7F come in as "?"
  teLatin1,  // one byte per character U+0000..U+00FF; others go out as "?"
  teUTF8     // bytes unchanged in both directions
};

// UTF-8 text to wire bytes.
std::string EncodeText(const std::string& text, TTextEncoding encoding);
// Wire bytes to UTF-8 text.
std::string DecodeText(const std::string& bytes, TTextEncoding encoding);

}  // namespace kavro
