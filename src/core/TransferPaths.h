#pragma once
// Name handling shared by the base transfer and the backends.
//
// Server names and local paths meet here: a name may come from the user, from
// a local folder or from a server listing. Names that a server hands out are
// untrusted: they must never steer a local path outside its target folder.

#include <string>

#include "platform/Strings.h"  // SameTextAscii: server names compare this way

namespace kavro {

// The file-name part of a path: what follows the last "\", "/" or ":" (the
// whole text when there is none). The path is checked first: a control
// character (code below 32), the double quote, <, > or | raise
// EArgumentException "Ungültige Zeichen im Pfad".
std::string FileNamePart(const std::string& path);

// Whether Name is acceptable as one component of a local path joined from a
// server listing: not empty, not "." or "..", no "/" or "\", and none of the
// characters CheckPathChars rejects. Throws EArgumentException "Ungültige
// Zeichen im Pfad" otherwise.
void CheckServerEntryName(const std::string& name);

// Exactly "." or ".." (no path parts, no check). Listings may contain them;
// they are never content of a folder.
bool IsDotName(const std::string& name);

}  // namespace kavro
