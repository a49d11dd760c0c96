#pragma once
// German user-visible texts of the HTTP/WebDAV client. Used exactly as
// written; "%s"/"%d" are printf placeholders. The connection texts it shares
// with the transport ("Nicht verbunden", line length, no data to read) are
// those of net/NetTexts.h.

namespace kavro::http_texts {

inline constexpr const char* kUnknownProtocol = "Unbekanntes Protokoll";
// Bounds of the header block (status line, headers, chunk trailers).
inline constexpr const char* kHeaderTooLarge = "Der Kopf der HTTP-Antwort ist zu groß.";
inline constexpr const char* kInvalidChunkSize = "Ungültige Blockgröße in der HTTP-Antwort: \"%s\"";
// The peer closed before the announced body was complete.
inline constexpr const char* kBodyTruncated =
    "Die Verbindung wurde vor dem Ende der Antwort geschlossen (%lld von %lld Bytes).";
inline constexpr const char* kChunkedBodyTruncated =
    "Die Verbindung wurde vor dem Ende der Antwort geschlossen.";
inline constexpr const char* kNoStatusLine = "Der Server hat keine HTTP-Antwort gesendet.";
// A redirect from HTTPS to an unencrypted URL is not followed.
inline constexpr const char* kInsecureRedirect =
    "Weiterleitung auf eine unverschlüsselte Adresse abgelehnt: %s";

}  // namespace kavro::http_texts
