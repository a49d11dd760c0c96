/*
 * Checks TTrustedCertificates in four ways. It normalises fingerprint text to 64 lower-case hex
 * digits or rejects it. It matches entries by host without regard to case and by port. Add throws
 * on input it cannot store. Add and Contains calls from several threads lose no entry.
 */
#include "settings/TrustedCertificates.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Exception.h"

namespace kavro {
namespace {

// 64 hex digits, which is a 32-byte fingerprint; every case below is derived from it.
const std::string kHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string WithColons(const std::string& hex) {
  std::string out;
  // Puts a colon before each pair of digits except the first, so "0123" gives "01:23".
  for (size_t i = 0; i < hex.size(); i += 2) out += (i ? ":" : "") + hex.substr(i, 2);
  return out;
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps std::toupper's argument in its defined range for bytes above
  // 0x7F.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(TrustedCertificates, NormalisesFingerprints) {
  // Accepted spellings are plain, upper-case, and a colon between every byte pair. Everything else
  // is nullopt: a wrong length, a non-hex digit, a stray or partial colon, or an empty string.
  const struct {
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {kHex, kHex},
      {Upper(kHex), kHex},
      {WithColons(kHex), kHex},
      {Upper(WithColons(kHex)), kHex},
      {kHex.substr(2), std::nullopt},                     // 31 bytes
      {kHex + "00", std::nullopt},                        // 33 bytes
      {"zz" + kHex.substr(2), std::nullopt},              // not hex
      {WithColons(kHex) + ":", std::nullopt},             // trailing separator
      {":" + WithColons(kHex).substr(1), std::nullopt},   // separator misplaced
      {kHex.substr(0, 2) + ":" + kHex.substr(2), std::nullopt},  // some colons only
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // SCOPED_TRACE above labels a failure with the input text, since the expected value is the
    // same for most cases.
    EXPECT_EQ(TTrustedCertificates::NormaliseFingerprint(c.text), c.expected);
  }
}

TEST(TrustedCertificates, MatchesPerHostAndPort) {
  TTrustedCertificates trusted;
  trusted.Add("Files.Example", 21, Upper(WithColons(kHex)));
  // Another letter case for the host and another spelling for the fingerprint: Entries below shows
  // one entry, with the host in lower case.
  trusted.Add("files.example", 21, kHex);  // the same entry again

  EXPECT_TRUE(trusted.Contains("files.example", 21, kHex));
  EXPECT_TRUE(trusted.Contains("FILES.EXAMPLE", 21, WithColons(kHex)));
  EXPECT_FALSE(trusted.Contains("files.example", 990, kHex));
  EXPECT_FALSE(trusted.Contains("other.example", 21, kHex));
  // A well-formed but different fingerprint does not match. Text that cannot be normalised makes
  // Contains answer false, where Add would throw.
  EXPECT_FALSE(trusted.Contains("files.example", 21, std::string(64, 'f')));
  EXPECT_FALSE(trusted.Contains("files.example", 21, "garbage"));

  EXPECT_EQ(trusted.Entries(), (std::vector<TTrustedCertificate>{{"files.example", 21, kHex}}));
  trusted.Clear();
  EXPECT_FALSE(trusted.Contains("files.example", 21, kHex));
}

TEST(TrustedCertificates, RejectsWhatCannotBeStored) {
  TTrustedCertificates trusted;
  // Both an unparseable fingerprint and an empty host throw, and neither leaves a partial entry.
  EXPECT_THROW(trusted.Add("host", 21, "abc"), EArgumentException);
  EXPECT_THROW(trusted.Add("", 21, kHex), EArgumentException);
  EXPECT_TRUE(trusted.Entries().empty());
}

TEST(TrustedCertificates, ConcurrentAddsAreAllKept) {
  TTrustedCertificates trusted;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Each (thread host, port) pair is distinct, so 4 threads × 200 ports must give 800
        // entries; the Contains reads race with the writes.
        trusted.Add("h" + std::to_string(t), static_cast<uint16_t>(i), kHex);
        (void)trusted.Contains("h0", 0, kHex);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(trusted.Entries().size(), 800u);
  EXPECT_TRUE(trusted.Contains("h3", 199, kHex));
}

}  // namespace
}  // namespace kavro
