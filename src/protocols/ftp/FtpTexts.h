/*
 * German message templates raised to the user; those with %s are filled through ftpstr::Format, as
 * CheckedPort and the passive parsers do.
 */
#pragma once
// German texts of the FTP client that reach the user (exception messages).

namespace kavro::ftptexts {

// Raised by ParseReplyLines with the rejected code.
inline constexpr const char* kInvalidReplyCode = "Antwortcode ist ungültig: %s";
inline constexpr const char* kNotConnected = "Nicht verbunden";
inline constexpr const char* kReadTimeout = "Zeitüberschreitung beim Lesen.";
inline constexpr const char* kTLSNegCmdFailed = "Befehl zum Starten der SSL-Aushandlung fehlgeschlagen.";
inline constexpr const char* kTLSNegFailed = "SSL-Aushandlung fehlgeschlagen.";
inline constexpr const char* kNoEncryptionOffered =
    "Der Server unterstützt keine verschlüsselte Verbindung. Unverschlüsselte Verbindungen müssen in den "
    "Einstellungen erlaubt werden.";
// Filled with the port text by CheckedPort.
inline constexpr const char* kInvalidPort = "Server hat ungültige Portnummer (%s) gesendet";
// Filled with the whole answer line by ParseEPSVReply and ParsePASVReply.
inline constexpr const char* kInvalidPassiveReply = "Ungültige Antwort auf den Passiv-Befehl: %s";
inline constexpr const char* kDestFileExists = "Die Zieldatei existiert bereits.";
inline constexpr const char* kEmptyDestFileName = "Der Zieldateiname darf nicht leer sein";
inline constexpr const char* kUnknownSystem = "Unbekannt";
inline constexpr const char* kOtpHashFailed = "Das Einmalpasswort konnte nicht berechnet werden.";
// Raised by AssembleReply once a reply reaches kMaxReplyLines lines.
inline constexpr const char* kReplyTooLong = "Die Antwort des Servers ist zu lang.";

}  // namespace kavro::ftptexts
