#include "core/TransferPaths.h"

#include "core/CoreTexts.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"

namespace kavro {

std::string FileNamePart(const std::string& path) {
  CheckPathChars(path);
  const size_t pos = path.find_last_of("\\/:");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

void CheckServerEntryName(const std::string& name) {
  CheckPathChars(name);
  if (name.empty() || IsDotName(name) || name.find_first_of("\\/") != std::string::npos)
    throw EArgumentException(texts::kInvalidPathChars);
}

bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace kavro
