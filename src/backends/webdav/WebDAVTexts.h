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

}  // namespace kavro::webdav_texts
