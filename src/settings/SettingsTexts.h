#pragma once
// German texts of the settings subsystem.

namespace kavro::texts {

// %d: number of the proxy kind (0 none, 1 HTTP, 2 HTTPS, 3 FTP).
inline constexpr const char* kProxyNotFound = "Keinen gültigen Proxy für ProxyType %d gefunden";
inline constexpr const char* kDuplicatesNotAllowed = "Duplikate nicht zulässig";
// %s: the fingerprint text as given.
inline constexpr const char* kInvalidFingerprint = "Ungültiger SHA-256-Fingerabdruck: \"%s\"";
inline constexpr const char* kTrustedHostMissing = "Zertifikat ohne Servernamen kann nicht gespeichert werden";

}  // namespace kavro::texts
