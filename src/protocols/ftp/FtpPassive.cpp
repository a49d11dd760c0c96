/*
 * Turns the text of a PASV or EPSV answer into the host and port of a data connection, and sorts
 * IPv4 addresses given as text into private or loopback ranges versus the rest. Both parsers read
 * numbers through ParseNumber, which accepts plain digits only, and ports through CheckedPort,
 * which also enforces 1..65535. Every malformed answer raises EIdFTPException with the whole line
 * in its message, and no state is kept between calls.
 */
#include "protocols/ftp/FtpPassive.h"

#include <cctype>

#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpStrings.h"
#include "protocols/ftp/FtpTexts.h"

namespace kavro {

namespace {

bool ParseNumber(const std::string& text, long long& value) {
  // At most 12 digits keeps the value below 10^12, so the long long cannot overflow; empty text, a
  // sign or a blank fails.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

uint16_t CheckedPort(const std::string& portText) {
  long long port = 0;
  // Port 0 is refused too: "0" parses but fails port < 1.
  if (!ParseNumber(portText, port) || port < 1 || port > 65535) {
    throw EIdFTPException(ftpstr::Format(ftptexts::kInvalidPort, portText));
  }
  return static_cast<uint16_t>(port);
}

}  // namespace

TPassiveTarget ParseEPSVReply(const std::string& textLine) {
  size_t open = textLine.find('(');
  size_t close = textLine.find(')');
  if (open == std::string::npos || close == std::string::npos || close <= open + 1) {
    throw EIdFTPException(ftpstr::Format(ftptexts::kInvalidPassiveReply, textLine));
  }
  std::string inner = textLine.substr(open + 1, close - open - 1);
  // The first character inside the brackets is the delimiter, so "|||6446|" splits into "", "",
  // "", "6446", "", leaving the address empty and the port in fields[3].
  auto fields = ftpstr::Split(inner, inner[0]);
  // fields[0] is the empty text before the first delimiter, fields[1] the
  // network protocol, fields[2] the address and fields[3] the port.
  if (fields.size() < 4) throw EIdFTPException(ftpstr::Format(ftptexts::kInvalidPassiveReply, textLine));
  TPassiveTarget target;
  target.Host = fields[2];
  // RFC 2428 section 3 leaves the address empty; one that is there goes into
  // a connect or, through a proxy, into the CONNECT request line, so blanks
  // and control characters make the answer invalid.
  for (char c : target.Host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7F') {
      throw EIdFTPException(ftpstr::Format(ftptexts::kInvalidPassiveReply, textLine));
    }
  }
  target.Port = CheckedPort(ftpstr::Trim(fields[3]));
  return target;
}

TPassiveTarget ParsePASVReply(const std::string& textLine) {
  std::string text = ftpstr::Trim(textLine);
  size_t open = text.find('(');
  std::string inner;
  if (open == std::string::npos) {
    // Without "(" the numbers come from the last blank-separated word, as in "227 Entering Passive
    // Mode 10,0,0,5,4,1".
    size_t blank = text.rfind(' ');
    inner = blank == std::string::npos ? text : text.substr(blank + 1);
  } else {
    inner = text.substr(open + 1);
  }
  size_t close = inner.find(')');
  if (close != std::string::npos) inner = inner.substr(0, close);
  auto fields = ftpstr::Split(inner, ',');
  if (fields.size() < 6) throw EIdFTPException(ftpstr::Format(ftptexts::kInvalidPassiveReply, textLine));
  long long parts[6];
  for (int i = 0; i < 6; ++i) {
    // Only the four address parts are capped at 255 here; the two port parts are range-checked
    // through CheckedPort after the arithmetic below.
    if (!ParseNumber(ftpstr::Trim(fields[i]), parts[i]) || (i < 4 && parts[i] > 255)) {
      throw EIdFTPException(ftpstr::Format(ftptexts::kInvalidPassiveReply, textLine));
    }
  }
  TPassiveTarget target;
  for (int i = 0; i < 4; ++i) {
    if (i) target.Host += '.';
    target.Host += std::to_string(parts[i]);
  }
  // Example: (192,168,1,2,4,1) gives 4 * 256 + 1 = 1025.
  long long port = parts[4] * 256 + parts[5] % 256;
  target.Port = CheckedPort(std::to_string(port));
  return target;
}

bool IsRoutableAddress(const std::string& a) {
  if (a.rfind("127", 0) == 0 || a.rfind("10.", 0) == 0 || a.rfind("169.254", 0) == 0 || a.rfind("192.168", 0) == 0) {
    return false;
  }
  if (a.rfind("172", 0) == 0 && a.size() >= 7 && a[6] == '.' && std::isdigit(static_cast<unsigned char>(a[4])) &&
      std::isdigit(static_cast<unsigned char>(a[5]))) {
    int second = (a[4] - '0') * 10 + (a[5] - '0');
    if (second >= 16 && second <= 31) return false;
  }
  return true;
}

}  // namespace kavro
