/*
 * Fixed German texts of the connection and TLS layer: status lines, exception messages and
 * certificate problems. Texts with placeholders are filled printf-style through FormatText, with
 * the arguments passed in the order the %s and %d appear, so an edited text must keep the count,
 * order and types of its placeholders.
 */
#pragma once
// German texts of the transport and TLS layer: status notifications and
// failure messages.

namespace kavro::texts {

// Status notifications of a connection (%s: host name, peer address).
inline constexpr const char* sStatusResolving = "Host-Name %s wird aufgelöst.";
inline constexpr const char* sStatusConnecting = "Verbinden mit %s.";
inline constexpr const char* sStatusConnected = "Verbunden.";
inline constexpr const char* sStatusDisconnecting = "Verbindung wird getrennt.";
inline constexpr const char* sStatusDisconnected = "Verbindung getrennt.";
// Tunnel status (proxy host, proxy port, target host, target port).
inline constexpr const char* sStatusTunnel = "Tunnel über HTTP-Proxy %s:%d zu %s:%d wird aufgebaut.";

// Connection failures.
inline constexpr const char* sAlreadyConnected = "Verbindung besteht bereits.";
inline constexpr const char* sNotConnected = "Nicht verbunden";
inline constexpr const char* sConnectionClosedGracefully = "Die Verbindung wurde erfolgreich geschlossen.";
// Also the reason for a TLS handshake whose socket wait ran out; it then stands on the line below
// sTlsConnectFailed.
inline constexpr const char* sReadTimeout = "Zeitüberschreitung beim Lesen.";
inline constexpr const char* sConnectTimeout = "Zeitüberschreitung der Verbindung.";
inline constexpr const char* sMaxLineLengthExceeded = "Max. Zeilenlänge überschritten.";
inline constexpr const char* sNoDataToRead = "Keine Daten für den Lesezugriff.";

// TLS library and context.
inline constexpr const char* sTlsLibraryNotLoaded = "SSL.-Bibliothek konnte nicht geladen werden.";
// Raised for SSLv2, which the context never offers, and also when pinning both minimum and maximum
// to one fixed version is refused.
inline constexpr const char* sTlsMethodFailed = "Fehler beim Abrufen einer SSL-Methode.";
// Raised when the options' Mode is still unassigned, before any OpenSSL context is created.
inline constexpr const char* sTlsModeNotSet = "Der Modus wurde nicht gesetzt.";
inline constexpr const char* sTlsContextFailed = "Fehler beim Anlegen eines SSL-Kontexts.";
// Like the other context and session failures, it is followed by CRLF and the first queued OpenSSL
// error when the library queued one.
inline constexpr const char* sTlsRootCertFailed = "Stammzertifikat konnte nicht geladen werden.";
inline constexpr const char* sTlsCertFailed = "Zertifikat konnte nicht geladen werden.";
// The key file may be encrypted; its password comes through the connection's password callback, so
// a wrong or missing answer also ends here.
inline constexpr const char* sTlsKeyFailed = "Der Schlüssel konnte nicht geladen werden; überprüfen Sie das Passwort.";
inline constexpr const char* sTlsDHParamsFailed = "DH-Parameter konnten nicht geladen werden.";
inline constexpr const char* sTlsSetCipherFailed = "SetCipher fehlgeschlagen.";
// TLS session set-up and handshake.
inline constexpr const char* sTlsSessionFailed = "Fehler beim Anlegen einer SSL-Sitzung.";
inline constexpr const char* sTlsBindDataFailed = "Fehler beim Binden der Daten an den SSL-Socket.";
inline constexpr const char* sTlsSetFdFailed = "Fehler beim Setzen des Dateideskriptors für SSL";
// The prefix of every handshake failure, with the reason on the next line. It is also the whole
// message of a TLS read or write failure whose reason is unknown.
inline constexpr const char* sTlsConnectFailed = "Fehler beim Verbinden mit SSL.";
// The reason given when a system-call failure carries no errno and no library error, or when
// OpenSSL reports an end of file while reading.
inline constexpr const char* sTlsUnexpectedEof = "EOF festgestellt, das gegen das Protokoll verstößt";
// Status information lines.
inline constexpr const char* sTlsStatusInfo = "SSL-Status: \"%s\"";

// Certificate verification (%1: host, %2: port, %3: problem, %4: fingerprint).
inline constexpr const char* sCertificateRefused =
    "Das Zertifikat des Servers %s:%d wurde abgelehnt: %s\r\nSHA-256-Fingerabdruck: %s";
// Chosen for a missing or unverifiable issuer and for an untrusted certificate; each problem text
// fills the third placeholder of the refusal message.
inline constexpr const char* sCertUntrusted = "Der Aussteller des Zertifikats ist nicht vertrauenswürdig.";
// Covers both a self-signed leaf and a self-signed certificate inside the chain.
inline constexpr const char* sCertSelfSigned = "Das Zertifikat ist selbst signiert.";
inline constexpr const char* sCertExpired = "Das Zertifikat ist abgelaufen.";
inline constexpr const char* sCertNotYetValid = "Das Zertifikat ist noch nicht gültig.";
// Used for both DNS-name and IP-address mismatches, filled with the server name that was checked.
inline constexpr const char* sCertHostMismatch = "Das Zertifikat gilt nicht für den Host %s.";
// Such a certificate has no fingerprint, so neither the trusted list nor the verification listener
// can accept it.
inline constexpr const char* sCertNone = "Der Server hat kein Zertifikat gesendet.";
// Other verification failures (%s: the library's reason).
inline constexpr const char* sCertOther = "Die Prüfung des Zertifikats ist fehlgeschlagen (%s).";

}  // namespace kavro::texts
