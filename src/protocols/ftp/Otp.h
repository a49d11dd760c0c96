#pragma once
// One-time passwords of RFC 2289 ("S/KEY" successors), as some FTP servers ask
// for them in the text of their 331 reply ("otp-md5 99 seed ext").

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kavro::otp {

enum class TOtpHash { Md4, Md5, Sha1 };

// A challenge found in a server text: algorithm, sequence number and seed.
struct TOtpChallenge {
  TOtpHash Hash = TOtpHash::Md5;
  int Sequence = 0;
  std::string Seed;
};

// Finds "otp-md4", "otp-md5" or "otp-sha1", a blank, a decimal sequence number,
// a blank and a seed anywhere in Text (the algorithm name compared without
// regard to case). Returns nothing when there is no such challenge.
std::optional<TOtpChallenge> FindOtpChallenge(const std::string& Text);

// The 64-bit one-time password: the seed (lower-cased, RFC 2289 section 6.0)
// followed by the pass phrase is hashed and folded to 64 bits, then hashed and
// folded Sequence more times. Bytes in transmission order.
std::array<uint8_t, 8> OtpKey(TOtpHash Hash, int Sequence, const std::string& Seed,
                              const std::string& PassPhrase);

// The six words of the standard dictionary for a 64-bit key: the key and a
// two-bit checksum (sum of its bit pairs) split into six 11-bit indices,
// joined by single blanks.
std::string OtpSixWords(const std::array<uint8_t, 8>& Key);

// Largest sequence number answered.
inline constexpr int kMaxOtpSequence = 100000;

// OtpSixWords(OtpKey(...)) for a challenge; a sequence number above
// kMaxOtpSequence raises EIdFTPException.
std::string OtpResponse(const TOtpChallenge& Challenge, const std::string& PassPhrase);

// RFC 1320 MD4 of Data (OpenSSL 3 keeps MD4 only in its legacy provider, which
// may be absent, so the few lines live here).
std::array<uint8_t, 16> Md4(const std::string& Data);

extern const char* const kDictionary[2048];

}  // namespace kavro::otp
