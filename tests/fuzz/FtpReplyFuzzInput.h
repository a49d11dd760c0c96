#pragma once
// One fuzz input for the FTP reply assembly, shared by the libFuzzer target
// and the corpus replay of the normal test run.
//
// Input layout: byte 0 holds the flags (bit 0: the control connection speaks
// UTF-8, as after a FEAT that offered UTF8; otherwise 8-bit); the rest is what
// the server sent. The bytes are cut into lines as the connection does, and
// replies are assembled one after the other until the lines run out; a reply
// the input ends in the middle of is dropped.
//
// Every assembled reply then goes through what the client reads from replies:
// the FEAT capability list and a one-time-password challenge in the text.
// A reply code error or an overlong reply ends the input (allowed outcomes);
// a code outside 100..999, a reply without text, and in 8-bit mode any text
// or message that is not valid UTF-8 are findings.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpFeatures.h"
#include "protocols/ftp/FtpReply.h"
#include "protocols/ftp/Otp.h"

namespace kavro::fuzz {

// Whether S is well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates).
inline bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, min = 0x10000;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    unsigned cp = c & (0x3F >> n);
    for (size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// The replies the server bytes Raw make, read as the client reads them.
inline std::vector<TIdReplyFTP> AssembleReplies(const std::string& raw, TTextEncoding encoding = teLatin1) {
  struct EndOfInput {};
  const std::vector<std::string> lines = SplitReplyText(raw, encoding);
  size_t next = 0;
  std::vector<TIdReplyFTP> replies;
  try {
    while (next < lines.size()) {
      replies.push_back(AssembleReply([&]() -> std::string {
        if (next == lines.size()) throw EndOfInput{};
        return lines[next++];
      }));
    }
  } catch (const EndOfInput&) {
  }
  return replies;
}

inline void RunFtpReplyInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const bool utf8 = (data[0] & 1) != 0;
  const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<TIdReplyFTP> replies;
  try {
    replies = AssembleReplies(raw, utf8 ? teUTF8 : teLatin1);
  } catch (const EIdFTPException& e) {
    if (!utf8 && !IsValidUtf8(e.Message())) std::abort();
    return;
  }
  for (const TIdReplyFTP& reply : replies) {
    const int code = reply.NumericCode();
    if (code < 100 || code > 999 || reply.Code != std::to_string(code)) std::abort();
    if (reply.Text.empty()) std::abort();
    const std::string message = reply.FormattedMessage();
    if (!utf8 && !IsValidUtf8(message)) std::abort();

    const std::vector<std::string> caps = CapabilitiesFromFeatReply(reply);
    if (caps.size() > reply.Text.size()) std::abort();
    IsCapabilityOffered(caps, "EPSV");
    for (const std::string& fact : CapabilityFacts(caps, "SITE"))
      if (fact.empty()) std::abort();

    if (auto challenge = otp::FindOtpChallenge(message)) {
      if (challenge->Sequence < 0 || challenge->Seed.empty()) std::abort();
    }
  }
}

}  // namespace kavro::fuzz
