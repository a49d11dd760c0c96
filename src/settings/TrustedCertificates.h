#pragma once
// Server certificates the user chose to trust although they failed
// verification ("accept always"): SHA-256 fingerprints per host and port.
//
// The TLS layer asks Contains() when verification fails; the configuration
// file stores Entries() and refills the set with Add(). Fingerprints are
// kept as 64 lower-case hex digits without separators; input may use either
// letter case and may separate bytes with ":" (as certificate viewers show
// them). Host names compare without regard to ASCII letter case.
//
// Threads: any; all members lock internally.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kavro {

struct TTrustedCertificate {
  std::string Host;         // lower case
  uint16_t Port = 0;
  std::string Fingerprint;  // normalised

  auto operator<=>(const TTrustedCertificate&) const = default;
};

class TTrustedCertificates {
public:
  // The normalised form, or std::nullopt when text is not a SHA-256
  // fingerprint (64 hex digits, optionally with ":" between the bytes).
  static std::optional<std::string> NormaliseFingerprint(const std::string& text);

  // False for a fingerprint that does not normalise.
  bool Contains(const std::string& host, uint16_t port, const std::string& fingerprint) const;
  // Throws EArgumentException for a fingerprint that does not normalise or
  // an empty host. Adding an entry twice keeps one.
  void Add(const std::string& host, uint16_t port, const std::string& fingerprint);
  // Sorted by host, port, fingerprint.
  std::vector<TTrustedCertificate> Entries() const;
  void Clear();

private:
  mutable std::mutex FLock;
  std::set<TTrustedCertificate> FEntries;
};

}  // namespace kavro
