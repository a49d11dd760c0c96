/*
 * Computes RFC 2289 one-time passwords. FindOtpChallenge pulls the algorithm, sequence number and
 * seed out of a server text. OtpKey hashes the seed and pass phrase through HashFold and then
 * rehashes the result, and OtpSixWords turns the 64-bit key into dictionary words. HashFold gets
 * MD5 and SHA-1 from OpenSSL through Digest and MD4 from the local Md4, which pads the message and
 * runs Md4Block on each 64-byte block. Apart from constant tables, no state outlives a call.
 */
#include "protocols/ftp/Otp.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpTexts.h"

namespace kavro::otp {

namespace {

// Callers pass shifts from 3 to 19 only, so both shift counts stay between 1 and 31.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Md4Block(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // MD4 reads its sixteen words little-endian: the bytes 01 02 03 04 give 0x04030201.
    x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
           uint32_t(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  static const int kRound1Shift[4] = {3, 7, 11, 19};
  static const int kRound2Shift[4] = {3, 5, 9, 13};
  static const int kRound3Shift[4] = {3, 9, 11, 15};
  static const int kRound3Order[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  // Entry i%4 is the register written in step i, and entries (i+3)%4, (i+2)%4 and (i+1)%4 feed the
  // round function. So step 0 updates a from f(b,c,d), and step 1 updates d from f(a,b,c).
  uint32_t* regs[4] = {&a, &d, &c, &b};  // rotating roles: a, d, c, b as in RFC 1320
  for (int i = 0; i < 16; ++i) {
    uint32_t& r = *regs[i % 4];
    uint32_t& r1 = *regs[(i + 3) % 4];
    uint32_t& r2 = *regs[(i + 2) % 4];
    uint32_t& r3 = *regs[(i + 1) % 4];
    r = RotateLeft(r + f(r1, r2, r3) + x[i], kRound1Shift[i % 4]);
  }
  for (int i = 0; i < 16; ++i) {
    uint32_t& r = *regs[i % 4];
    uint32_t& r1 = *regs[(i + 3) % 4];
    uint32_t& r2 = *regs[(i + 2) % 4];
    uint32_t& r3 = *regs[(i + 1) % 4];
    // Round 2 reads the message words down the columns of a 4x4 grid: i = 0, 1, 2, 3, 4 gives k =
    // 0, 4, 8, 12, 1.
    int k = (i % 4) * 4 + i / 4;
    r = RotateLeft(r + g(r1, r2, r3) + x[k] + 0x5A827999u, kRound2Shift[i % 4]);
  }
  for (int i = 0; i < 16; ++i) {
    uint32_t& r = *regs[i % 4];
    uint32_t& r1 = *regs[(i + 3) % 4];
    uint32_t& r2 = *regs[(i + 2) % 4];
    uint32_t& r3 = *regs[(i + 1) % 4];
    r = RotateLeft(r + h(r1, r2, r3) + x[kRound3Order[i]] + 0x6ED9EBA1u, kRound3Shift[i % 4]);
  }
  // Adding the block's result onto the incoming state chains the blocks, because Md4 passes the
  // same state array to every block in order.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

std::string Digest(const EVP_MD* md, const std::string& data) {
  // The deleter frees the context on every exit, including the throw below.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) {
    // A crypto library without MD5 (FIPS mode) ends up here.
    throw EIdFTPException(ftptexts::kOtpHashFailed);
  }
  // len is the size OpenSSL reports: 16 bytes for MD5 and 20 for SHA-1, which HashFold relies on
  // when it indexes the result.
  return std::string(reinterpret_cast<char*>(out), len);
}

// Hash and fold to 64 bits (RFC 2289 section 6.0 and appendix A).
std::array<uint8_t, 8> HashFold(TOtpHash hash, const std::string& data) {
  std::array<uint8_t, 8> r{};
  if (hash == TOtpHash::Sha1) {
    std::string d = Digest(EVP_sha1(), data);
    uint8_t f[8];
    // Folds the 20-byte SHA-1 digest. Bytes 0-7 are XORed with bytes 8-15, and bytes 0-3 are then
    // also XORed with bytes 16-19.
    for (int i = 0; i < 8; ++i) f[i] = uint8_t(d[i]) ^ uint8_t(d[i + 8]);
    for (int i = 0; i < 4; ++i) f[i] ^= uint8_t(d[i + 16]);
    // The reference code of appendix A folds the digest as 32-bit words and
    // copies them out in little-endian order; its test vectors depend on it.
    for (int w = 0; w < 2; ++w)
      for (int i = 0; i < 4; ++i) r[w * 4 + i] = f[w * 4 + 3 - i];
    // For example, f = 01 02 03 04 05 06 07 08 becomes r = 04 03 02 01 08 07 06 05.
    return r;
  }
  std::string d;
  if (hash == TOtpHash::Md5) {
    d = Digest(EVP_md5(), data);
  } else {
    auto m = Md4(data);
    d.assign(reinterpret_cast<const char*>(m.data()), m.size());
  }
  // MD4 and MD5 give 16 bytes, and folding XORs the first half with the second.
  for (int i = 0; i < 8; ++i) r[i] = uint8_t(d[i]) ^ uint8_t(d[i + 8]);
  return r;
}

}  // namespace

std::array<uint8_t, 16> Md4(const std::string& data) {
  uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  std::string msg = data;
  uint64_t bits = uint64_t(data.size()) * 8;
  // Padding is one 0x80 byte, then zeros up to 56 mod 64, then the length. A 3-byte message fills
  // one block, and a 56-byte message needs two.
  msg.push_back(char(0x80));
  while (msg.size() % 64 != 56) msg.push_back('\0');
  // The bit count is stored little-endian, so 3 bytes give 24 as 18 00 00 00 00 00 00 00.
  for (int i = 0; i < 8; ++i) msg.push_back(char((bits >> (8 * i)) & 0xFF));
  for (size_t off = 0; off < msg.size(); off += 64) {
    Md4Block(state, reinterpret_cast<const uint8_t*>(msg.data() + off));
  }
  std::array<uint8_t, 16> out{};
  // The digest is each state word written little-endian, starting with state[0].
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i * 4 + j] = uint8_t(state[i] >> (8 * j));
  return out;
}

std::optional<TOtpChallenge> FindOtpChallenge(const std::string& text) {
  static const struct {
    const char* name;
    TOtpHash hash;
  } kNames[] = {{"otp-md4", TOtpHash::Md4}, {"otp-md5", TOtpHash::Md5}, {"otp-sha1", TOtpHash::Sha1}};
  // Lowering each character keeps the length, so positions found in lower also index text, which
  // keeps the seed's original case.
  std::string lower = text;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Every "otp-" is tried in turn, so a malformed early one does not hide a valid challenge later
  // in the text.
  for (size_t pos = lower.find("otp-"); pos != std::string::npos; pos = lower.find("otp-", pos + 1)) {
    for (const auto& n : kNames) {
      size_t len = std::strlen(n.name);
      if (lower.compare(pos, len, n.name) != 0) continue;
      size_t p = pos + len;
      if (p >= text.size() || text[p] != ' ') continue;
      ++p;
      size_t digits = p;
      while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
      // The nine-digit limit keeps std::stoi within int range. The number must be followed by a
      // space.
      if (p == digits || p - digits > 9 || p >= text.size() || text[p] != ' ') continue;
      int seq = std::stoi(text.substr(digits, p - digits));
      ++p;
      size_t seedStart = p;
      while (p < text.size() && !std::isspace(static_cast<unsigned char>(text[p]))) ++p;
      if (p == seedStart) continue;
      return TOtpChallenge{n.hash, seq, text.substr(seedStart, p - seedStart)};
    }
  }
  return std::nullopt;
}

std::array<uint8_t, 8> OtpKey(TOtpHash hash, int sequence, const std::string& seed, const std::string& passPhrase) {
  std::string lowerSeed = seed;
  for (char& c : lowerSeed) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto key = HashFold(hash, lowerSeed + passPhrase);
  // Sequence 0 yields one hash of seed plus pass phrase. A negative sequence behaves the same,
  // since the loop does not run.
  for (int i = 0; i < sequence; ++i) {
    key = HashFold(hash, std::string(reinterpret_cast<const char*>(key.data()), key.size()));
  }
  return key;
}

std::string OtpSixWords(const std::array<uint8_t, 8>& key) {
  uint64_t value = 0;
  // key[0] becomes the most significant byte of value.
  for (uint8_t b : key) value = (value << 8) | b;
  unsigned checksum = 0;
  // Adds up the 32 two-bit groups of the key; only the low two bits of the sum are used below.
  for (int i = 0; i < 64; i += 2) checksum += unsigned((value >> i) & 3);
  // 66 bits: the key followed by the low two bits of the checksum.
  std::string words;
  for (int w = 0; w < 6; ++w) {
    int start = w * 11;  // bit offset from the most significant end
    unsigned index = 0;
    for (int b = start; b < start + 11; ++b) {
      // Bits 0-63 come from value, most significant first, and bits 64 and 65 are checksum bits 1
      // and 0. Word 5 covers bits 55-65: the last nine key bits plus the two checksum bits.
      unsigned bit = b < 64 ? unsigned((value >> (63 - b)) & 1) : unsigned((checksum >> (65 - b)) & 1);
      index = (index << 1) | bit;
    }
    if (!words.empty()) words += ' ';
    // An 11-bit index lies in 0..2047, inside the 2048-entry dictionary.
    words += kDictionary[index];
  }
  return words;
}

std::string OtpResponse(const TOtpChallenge& challenge, const std::string& passPhrase) {
  return OtpSixWords(OtpKey(challenge.Hash, challenge.Sequence, challenge.Seed, passPhrase));
}

}  // namespace kavro::otp
