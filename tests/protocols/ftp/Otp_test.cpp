/*
 * Tests for the one-time-password code. Keys and their six-word forms are checked for all three
 * hashes against RFC 2289 test vectors, and the MD4 digest against known values. Further tests
 * cover finding a challenge in reply text and refusing sequence counts above kMaxOtpSequence.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "protocols/ftp/Otp.h"
#include "protocols/ftp/FtpExceptions.h"

using namespace kavro::otp;

namespace {

// Formats the 8-byte key as 16 upper-case hex digits. Each snprintf writes two digits and a NUL
// that the next call overwrites, and the last NUL ends the string inside the 17 bytes.
std::string Hex(const std::array<uint8_t, 8>& key) {
  char buf[17];
  for (int i = 0; i < 8; ++i) std::snprintf(buf + i * 2, 3, "%02X", key[i]);
  return buf;
}

// One vector: hash, pass phrase, seed, sequence count, the expected key in hex and its six words.
struct Vector {
  TOtpHash hash;
  const char* pass;
  const char* seed;
  int seq;
  const char* hex;
  const char* words;
};

// RFC 2289 appendix C.
const Vector kVectors[] = {
    {TOtpHash::Md4, "This is a test.", "TeSt", 0, "D1854218EBBB0B51", "ROME MUG FRED SCAN LIVE LACE"},
    {TOtpHash::Md4, "This is a test.", "TeSt", 1, "63473EF01CD0B444", "CARD SAD MINI RYE COL KIN"},
    {TOtpHash::Md4, "This is a test.", "TeSt", 99, "C5E612776E6C237A", "NOTE OUT IBIS SINK NAVE MODE"},
    {TOtpHash::Md4, "AbCdEfGhIjK", "alpha1", 0, "50076F47EB1ADE4E", "AWAY SEN ROOK SALT LICE MAP"},
    {TOtpHash::Md4, "OTP's are good", "correct", 99, "3F3BF4B4145FD74B", "TAG SLOW NOV MIN WOOL KENO"},
    {TOtpHash::Md5, "This is a test.", "TeSt", 0, "9E876134D90499DD", "INCH SEA ANNE LONG AHEM TOUR"},
    {TOtpHash::Md5, "This is a test.", "TeSt", 1, "7965E05436F5029F", "EASE OIL FUM CURE AWRY AVIS"},
    {TOtpHash::Md5, "AbCdEfGhIjK", "alpha1", 99, "5AA37A81F212146C", "BODE HOP JAKE STOW JUT RAP"},
    {TOtpHash::Md5, "OTP's are good", "correct", 1, "DDCDAC956F234937", "SKIM CULT LOB SLAM POE HOWL"},
    {TOtpHash::Sha1, "This is a test.", "TeSt", 0, "BB9E6AE1979D8FF4", "MILT VARY MAST OK SEES WENT"},
    {TOtpHash::Sha1, "This is a test.", "TeSt", 99, "87FEC7768B73CCF9", "GAFF WAIT SKID GIG SKY EYED"},
    {TOtpHash::Sha1, "AbCdEfGhIjK", "alpha1", 1, "D07CE229B5CF119B", "RITE TAKE GELD COST TUNE RECK"},
    {TOtpHash::Sha1, "OTP's are good", "correct", 0, "D51F3E99BF8E6F0B", "RUST WELT KICK FELL TAIL FRAU"},
};

TEST(Otp, Rfc2289Vectors) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(std::string(v.pass) + " " + v.seed + " " + std::to_string(v.seq));
    // The argument order is hash, sequence, seed, pass phrase.
    auto key = OtpKey(v.hash, v.seq, v.seed, v.pass);
    EXPECT_EQ(Hex(key), v.hex);
    EXPECT_EQ(OtpSixWords(key), v.words);
  }
}

TEST(Otp, Md4Rfc1320Vectors) {
  auto hex = [](const std::array<uint8_t, 16>& d) {
    std::string s;
    char b[3];
    for (auto c : d) {
      std::snprintf(b, 3, "%02x", c);
      s += b;
    }
    return s;
  };
  EXPECT_EQ(hex(Md4("")), "31d6cfe0d16ae931b73c59d7e0c089c0");
  EXPECT_EQ(hex(Md4("abc")), "a448017aaf21d8525fc10ae87aa6729d");
  EXPECT_EQ(hex(Md4("12345678901234567890123456789012345678901234567890123456789012345678901234567890")),
            "e33b4ddc9c38f2199c3e7b164fcc0536");
}

// Hash names match in any case, and text after the seed is ignored. There is no match without a
// challenge, with a sequence that is not numeric, without a seed, or with an unsupported hash
// name.
TEST(Otp, ChallengeInReplyText) {
  auto c = FindOtpChallenge("Response to OTP-MD5 499 ke1234 ext required for user.");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Hash, TOtpHash::Md5);
  EXPECT_EQ(c->Sequence, 499);
  EXPECT_EQ(c->Seed, "ke1234");
  auto s = FindOtpChallenge("otp-sha1 7 abc");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Hash, TOtpHash::Sha1);
  for (const char* none : {"Password required for u.", "otp-md5 x seed", "otp-md5 12", "otp-sha256 5 s"}) {
    EXPECT_FALSE(FindOtpChallenge(none)) << none;
  }
}

// FindOtpChallenge accepts 999999999, but OtpResponse refuses it. Exactly kMaxOtpSequence still
// produces a response, so the limit is inclusive.
TEST(Otp, HugeSequenceFromTheServerIsRefusedInsteadOfHashedForMinutes) {
  auto c = FindOtpChallenge("otp-md5 999999999 seed");
  ASSERT_TRUE(c);
  EXPECT_THROW(OtpResponse(*c, "secret"), kavro::EIdFTPException);
  c->Sequence = kMaxOtpSequence;
  EXPECT_EQ(OtpResponse(*c, "secret").size() > 0, true);
}

}  // namespace
