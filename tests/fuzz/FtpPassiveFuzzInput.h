#pragma once
// One fuzz input for the readers of the passive-mode answers, shared by the
// libFuzzer target and the corpus replay of the normal test run.
//
// Input layout: byte 0 holds the flags (bit 0: the text is the first line of
// an EPSV answer, otherwise of a PASV answer); the rest is that text line.
// The address rule for servers behind NAT runs on whatever address came out.
// The reader's own error is an allowed outcome; a port outside 1..65535, a
// PASV address that is not four numbers from 0 to 255, or an EPSV address
// holding the answer's field delimiter, a blank or a control character are
// findings.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpPassive.h"

namespace kavro::fuzz {

// Whether S is a dotted quad of decimal numbers from 0 to 255.
inline bool IsDottedQuad(const std::string& s) {
  int parts = 0;
  size_t pos = 0;
  for (;;) {
    size_t end = s.find('.', pos);
    const std::string part = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::stoi(part) > 255) return false;
    ++parts;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return parts == 4;
}

inline void RunFtpPassiveInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const bool epsv = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  IsRoutableAddress(text);
  TPassiveTarget target;
  try {
    target = epsv ? ParseEPSVReply(text) : ParsePASVReply(text);
  } catch (const EIdFTPException&) {
    return;
  }
  if (target.Port == 0) std::abort();
  if (epsv) {
    const size_t open = text.find('(');
    if (open == std::string::npos || open + 1 >= text.size()) std::abort();
    if (target.Host.find(text[open + 1]) != std::string::npos) std::abort();
    for (char c : target.Host)
      if (static_cast<unsigned char>(c) <= ' ' || c == '\x7F') std::abort();
  } else if (!IsDottedQuad(target.Host)) {
    std::abort();
  }
  IsRoutableAddress(target.Host);
}

}  // namespace kavro::fuzz
