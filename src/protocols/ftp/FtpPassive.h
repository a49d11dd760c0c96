#pragma once
// Reading the answers to PASV (RFC 959 section 4.1.2) and EPSV (RFC 2428
// section 3), and the address rule for servers behind NAT that announce their
// private address in the PASV answer.

#include <cstdint>
#include <string>

namespace kavro {

struct TPassiveTarget {
  std::string Host;  // empty: the EPSV answer named no address
  uint16_t Port = 0;
};

// "229 Entering Extended Passive Mode (|||6446|)": the text between the first
// "(" and the first ")"; its first character separates the fields; the third
// field is the address (may be empty; blanks or control characters in it make
// the answer invalid), the fourth the port. Raises
// EIdFTPException "Server hat ungültige Portnummer (%s) gesendet" for a port
// outside 1..65535 and "Ungültige Antwort auf den Passiv-Befehl: %s" when the
// text has no such fields.
TPassiveTarget ParseEPSVReply(const std::string& TextLine);

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the text between "(" and
// ")" (without "(": after the last blank; without ")": to the end); address
// h1.h2.h3.h4, port p1 * 256 + p2 mod 256. Raises EIdFTPException like above.
TPassiveTarget ParsePASVReply(const std::string& TextLine);

// False for the private and loopback ranges a server behind NAT tends to
// announce: 127.*, 10.*, 169.254.*, 192.168.* and 172.16 to 172.31.
bool IsRoutableAddress(const std::string& Address);

}  // namespace kavro
