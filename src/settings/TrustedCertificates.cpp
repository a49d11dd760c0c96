/*
 * Keeps a mutex-guarded ordered set of host, port and fingerprint triples for certificates the
 * user trusts. Every entry point first reduces the fingerprint to 64 lower-case hex digits through
 * NormaliseFingerprint, outside the lock, and lowers the host, so a lookup matches whatever
 * spelling was stored.
 */
#include "settings/TrustedCertificates.h"

#include "platform/Exception.h"
#include "platform/Strings.h"
#include "settings/SettingsTexts.h"

namespace kavro {
namespace {

// Only lower-case letters are accepted, since NormaliseFingerprint lowers the text before
// checking.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::optional<std::string> TTrustedCertificates::NormaliseFingerprint(const std::string& text) {
  const std::string lower = AsciiLower(text);
  std::string hex;
  hex.reserve(64);
  if (lower.find(':') == std::string::npos) {
    hex = lower;
  } else {
    // "ab:cd:...": 32 two-digit groups, one ":" between each.
    if (lower.size() != 32 * 3 - 1) return std::nullopt;
    for (size_t i = 0; i < lower.size(); ++i) {
      // Every third position (2, 5, 8, ...) must hold the separator; the two digits of each group
      // are collected, giving 64 characters for valid input.
      if (i % 3 == 2) {
        if (lower[i] != ':') return std::nullopt;
      } else {
        hex += lower[i];
      }
    }
  }
  // Also rejects text without separators that is not exactly 64 characters long.
  if (hex.size() != 64) return std::nullopt;
  for (char c : hex)
    if (!IsHex(c)) return std::nullopt;
  return hex;
}

bool TTrustedCertificates::Contains(const std::string& host, uint16_t port, const std::string& fingerprint) const {
  // Add refuses a fingerprint that does not normalise, so the set can never hold one and false is
  // the only possible answer.
  const std::optional<std::string> normalised = NormaliseFingerprint(fingerprint);
  if (!normalised) return false;
  std::lock_guard lock(FLock);
  return FEntries.contains({AsciiLower(host), port, *normalised});
}

void TTrustedCertificates::Add(const std::string& host, uint16_t port, const std::string& fingerprint) {
  const std::optional<std::string> normalised = NormaliseFingerprint(fingerprint);
  // The host check throws before the fingerprint check, so an empty host is reported even when the
  // fingerprint is also bad.
  if (host.empty()) throw EArgumentException(texts::kTrustedHostMissing);
  if (!normalised) {
    // Built by concatenation: std::string::replace here trips a false
    // -Wrestrict warning of GCC 12.
    const std::string pattern = texts::kInvalidFingerprint;
    const size_t at = pattern.find("%s");
    throw EArgumentException(pattern.substr(0, at) + fingerprint + pattern.substr(at + 2));
  }
  std::lock_guard lock(FLock);
  // The set ignores a triple already present, so duplicates collapse into one entry.
  FEntries.insert({AsciiLower(host), port, *normalised});
}

std::vector<TTrustedCertificate> TTrustedCertificates::Entries() const {
  std::lock_guard lock(FLock);
  // Copied under the lock, in the set's order.
  return {FEntries.begin(), FEntries.end()};
}

void TTrustedCertificates::Clear() {
  std::lock_guard lock(FLock);
  FEntries.clear();
}

}  // namespace kavro
