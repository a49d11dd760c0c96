/*
 * Holds the fixed German texts for socket error messages as named string constants. A caller
 * formats one message by passing an error number and one of the condition texts to the
 * printf-style format sSocketErrorFormat. Each constant is an inline constexpr pointer to a string
 * literal, so every translation unit that includes the header shares one definition, and the text
 * it points to lives for the whole run of the program.
 */
#pragma once
// German texts of the socket layer: the condition texts of socket error
// messages. The message format is "Socket-Fehler # %d%s" followed by CR LF,
// the number and the text written without a separator.

namespace kavro::texts {

// Takes exactly two arguments in this order: an int for %d and a C string for %s. Passing other
// types to a printf-family call is undefined behaviour.
inline constexpr const char* sSocketErrorFormat = "Socket-Fehler # %d%s\r\n";

// The condition texts are plain narrow literals. Their umlauts are stored in the compiler's narrow
// execution encoding, so a text's byte length can exceed its letter count.
inline constexpr const char* sSockInterrupted = "Unterbrochener Systemaufruf.";
inline constexpr const char* sSockBadFile = "Falsche Dateinummer.";
inline constexpr const char* sSockAccessDenied = "Zugriff verweigert.";
inline constexpr const char* sSockBadAddress = "Pufferfehler.";
inline constexpr const char* sSockInvalidArgument = "Ungültiges Argument.";
inline constexpr const char* sSockTooManyFiles = "Zu viele geöffnete Dateien.";
inline constexpr const char* sSockWouldBlock = "Operation würde blockieren.";
inline constexpr const char* sSockInProgress = "Die Operation wird gerade durchgeführt.";
inline constexpr const char* sSockAlreadyInProgress = "Operation wird bereits verarbeitet.";
inline constexpr const char* sSockNotSocket = "Socket-Operation für Nicht-Socket.";
inline constexpr const char* sSockDestAddrRequired = "Zieladresse erforderlich.";
inline constexpr const char* sSockMessageTooLong = "Nachricht zu lang.";
inline constexpr const char* sSockWrongProtocolType = "Falscher Protokolltyp für Socket.";
inline constexpr const char* sSockBadProtocolOption = "Falsche Protokolloption.";
inline constexpr const char* sSockProtocolNotSupported = "Protokoll nicht unterstützt.";
inline constexpr const char* sSockTypeNotSupported = "Socket-Typ wird nicht unterstützt.";
inline constexpr const char* sSockOperationNotSupported = "Operation für Socket nicht unterstützt.";
inline constexpr const char* sSockProtocolFamilyNotSupported = "Protokollfamilie nicht unterstützt.";
// Split over two lines only for length; the pointer still refers to one literal.
inline constexpr const char* sSockAddressFamilyNotSupported =
    "Die Adressfamilie wird von der Protokollfamilie nicht unterstützt.";
inline constexpr const char* sSockAddressInUse = "Adresse wird bereits verwendet.";
inline constexpr const char* sSockAddressNotAvailable = "Angeforderte Adresse kann nicht zugewiesen werden.";
inline constexpr const char* sSockNetworkDown = "Netzwerk ist heruntergefahren.";
inline constexpr const char* sSockNetworkUnreachable = "Netzwerk ist nicht erreichbar.";
inline constexpr const char* sSockNetworkReset = "Netz hat die Verbindung verloren oder zurückgesetzt.";
inline constexpr const char* sSockConnectionAborted = "Software verursachte einen Verbindungsabbruch.";
inline constexpr const char* sSockConnectionReset = "Die Verbindung wurde von Peer zurückgesetzt.";
inline constexpr const char* sSockNoBufferSpace = "Kein Pufferplatz verfügbar.";
inline constexpr const char* sSockAlreadyConnected = "Socket ist bereits verbunden.";
inline constexpr const char* sSockNotConnected = "Socket ist nicht verbunden.";
inline constexpr const char* sSockShutDown =
    "Nach Schließen des Socket kann weder gesendet noch empfangen werden.";
inline constexpr const char* sSockTooManyReferences = "Zu viele Referenzen; keine Verbindungen möglich.";
inline constexpr const char* sSockTimedOut = "Zeitüberschreitung bei Verbindung.";
inline constexpr const char* sSockConnectionRefused = "Verbindung abgelehnt.";
inline constexpr const char* sSockTooManyLinks = "Zu viele Ebenen symbolischer Verknüpfungen.";
inline constexpr const char* sSockNameTooLong = "Dateiname zu lang.";
inline constexpr const char* sSockHostDown = "Host ist heruntergefahren.";
inline constexpr const char* sSockNoRoute = "Keine Route zum Host.";
inline constexpr const char* sSockDirectoryNotEmpty = "Verzeichnis ist nicht leer";
// Pointers to these literals may be kept anywhere, since string literals are never freed. The
// texts themselves must not be written through a cast.
inline constexpr const char* sSockHostNotFound = "Host nicht gefunden.";

}  // namespace kavro::texts
