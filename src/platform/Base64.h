#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding), without line breaks.

#include <optional>
#include <string>

namespace kavro {

std::string Base64Encode(const std::string& bytes);
// Ignores CR, LF, space and tab between characters; std::nullopt for any
// other character outside the alphabet or a malformed length/padding.
std::optional<std::string> Base64Decode(const std::string& text);

}  // namespace kavro
