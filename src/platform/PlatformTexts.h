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
// printf-style: system error text.
inline constexpr const char* kExecutableFolderUnknown = "Programmverzeichnis kann nicht ermittelt werden: %s";
inline constexpr const char* kCurrentFolderUnknown = "Arbeitsverzeichnis kann nicht ermittelt werden: %s";
// File streams; followed by the quoted file name and the system error text.
inline constexpr const char* kFileNotCreated = "Datei kann nicht erstellt werden";
inline constexpr const char* kFileNotOpened = "Datei kann nicht geöffnet werden";
inline constexpr const char* kFileReadError = "Lesefehler in Datei";
inline constexpr const char* kFileWriteError = "Schreibfehler in Datei";
// A date or time of day outside the calendar or the clock.
inline constexpr const char* kInvalidDate = "Ungültiges Datum";
inline constexpr const char* kInvalidTime = "Ungültige Uhrzeit";
// printf-style: the index asked for.
inline constexpr const char* kListIndexOutOfBounds = "Listenindex außerhalb des gültigen Bereichs (%d)";

}  // namespace kavro::texts
