#pragma once
// German texts of the settings subsystem.

#include "core/CoreTexts.h"  // kDuplicatesNotAllowed: a system proxy list naming a kind twice

namespace kavro::texts {

// %d: number of the proxy kind (0 none, 1 HTTP, 2 HTTPS, 3 FTP).
inline constexpr const char* kProxyNotFound = "Keinen gültigen Proxy für ProxyType %d gefunden";
// %s: the fingerprint text as given.
inline constexpr const char* kInvalidFingerprint = "Ungültiger SHA-256-Fingerabdruck: \"%s\"";
inline constexpr const char* kTrustedHostMissing = "Zertifikat ohne Servernamen kann nicht gespeichert werden";

// Configuration file.
// Format argument: the file name, then libxml2's description of the fault.
inline constexpr const char* kConfigFileMalformed = "Die Konfigurationsdatei \"%s\" ist fehlerhaft: %s";
// Format argument: the file name, then the system's error text.
inline constexpr const char* kConfigFileUnreadable = "Die Konfigurationsdatei \"%s\" kann nicht gelesen werden: %s";
// Format argument: the file name, then the limit in MiB.
inline constexpr const char* kConfigFileTooLarge = "Die Konfigurationsdatei \"%s\" ist größer als %zu MiB";
// Parser failures without a message of their own, and the line of a fault.
inline constexpr const char* kOutOfMemory = "nicht genügend Speicher";
inline constexpr const char* kConfigNoRootElement = "kein Wurzelelement";
inline constexpr const char* kConfigErrorLine = " (Zeile %d)";
// Format argument: the path name that cannot become an element name.
inline constexpr const char* kConfigInvalidName = "Ungültiger Name \"%s\" in der Konfiguration";
// A file whose root element is not "zoveziru". Argument: the root found.
inline constexpr const char* kConfigWrongRoot =
    "Die Konfigurationsdatei hat das unerwartete Wurzelelement \"%s\"";
// Conversion errors of the old layout. Argument: the text found.
inline constexpr const char* kConvertInvalidInteger = "'%s' ist kein gültiger Integerwert";
inline constexpr const char* kConvertInvalidBoolean = "'%s' ist kein gültiger Boolescher Wert";

}  // namespace kavro::texts
