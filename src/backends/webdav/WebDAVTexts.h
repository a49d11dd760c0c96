#pragma once
// German user-visible texts of the WebDAV backend.

namespace kavro::webdav_texts {

inline constexpr const char* kNoSingleTextNode = "Element \"%s\" enthält keinen einzelnen Textknoten";
inline constexpr const char* kInterfaceNotSupported = "Interface nicht unterstützt";
inline constexpr const char* kListIndexOutOfBounds = "Listenindex außerhalb des gültigen Bereichs (%d)";
// The answer is not well-formed XML: line number and the parser's message.
inline constexpr const char* kXmlParseError = "Ungültiges XML-Dokument (Zeile %d): %s";
inline constexpr const char* kXmlEmptyDocument = "Das XML-Dokument ist leer.";
inline constexpr const char* kStackEmpty = "Stack- oder Warteschlangenoperation nicht abgeschlossen";
inline constexpr const char* kInvalidPathCharacters = "Ungültige Zeichen im Pfad";

inline constexpr const char* kNoSettings = "Für die WebDAV-Verbindung sind keine Verbindungseinstellungen gesetzt.";
// A listing answer beyond any sensible size (%lld: the limit in bytes).
inline constexpr const char* kListingTooLarge = "Die Verzeichnisliste des Servers ist zu groß (mehr als %lld Bytes).";
// Renaming the finished download over the local file failed.
inline constexpr const char* kCannotReplaceFile = "Die Datei %s konnte nicht ersetzt werden: %s";

}  // namespace kavro::webdav_texts
