#pragma once
// German texts of the platform layer that can reach the user.

namespace kavro::texts {

// A path holds a character that paths may not contain (control character,
// double quote, <, > or |), or a server name would leave its target folder.
inline constexpr const char* kInvalidPathChars = "Ungültige Zeichen im Pfad";
// printf-style: folder name.
inline constexpr const char* kDirectoryNotFound = "Verzeichnis %s konnte nicht gefunden werden!";
// printf-style: folder name, system error text.
inline constexpr const char* kDirectoryNotReadable = "Verzeichnis %s kann nicht gelesen werden: %s";
// printf-style: folder name, system error text.
inline constexpr const char* kDirectoryNotCreated = "Verzeichnis %s kann nicht erstellt werden: %s";

}  // namespace kavro::texts
