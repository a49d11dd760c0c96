/*
 * Implements the name helpers; both checking functions run CheckPathChars before cutting or
 * comparing.
 */
#include "core/TransferPaths.h"

#include "core/CoreTexts.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"

namespace kavro {

std::string FileNamePart(const std::string& path) {
  CheckPathChars(path);
  // ":" also splits, so "C:x" gives "x".
  const size_t pos = path.find_last_of("\\/:");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

void CheckServerEntryName(const std::string& name) {
  CheckPathChars(name);
  if (name.empty() || IsDotName(name) || name.find_first_of("\\/") != std::string::npos)
    throw EArgumentException(texts::kInvalidPathChars);
}

}  // namespace kavro
