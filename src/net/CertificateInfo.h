#pragma once
// What the TLS layer tells a verification listener about a server
// certificate that failed verification, and the listener's answer.

#include <functional>
#include <string>

#include "platform/DateTime.h"
#include "platform/Object.h"

namespace kavro {

struct TCertificateInfo {
  std::string Host;         // the name the certificate was checked against
  int Port = 0;             // the server's port (the target, not the proxy's)
  std::string Subject;      // one-line distinguished names (RFC 2253 form)
  std::string Issuer;
  TDateTime ValidFrom = 0;  // local time
  TDateTime ValidTo = 0;
  // SHA-256 of the DER certificate, upper-case hex pairs joined by ":".
  std::string Fingerprint;
  // Why verification failed, in German (untrusted issuer, expired, wrong
  // host name, ...).
  std::string Problem;
  // The library's verification result code (X509_V_ERR_*).
  long VerifyResult = 0;
};

enum TCertificateDecision {
  cdRefuse,       // end the connection with ECertificateRefused
  cdAcceptOnce,   // this connection (and its data connections) only
  cdAcceptAlways  // also remember the fingerprint for this host and port
};

// Asked on the connection's thread, during Open() or the switch to TLS; the
// handshake waits for the answer. ASender: the TLS connection.
using TVerifyCertificateEvent =
    std::function<TCertificateDecision(TObject* ASender, const TCertificateInfo& AInfo)>;

}  // namespace kavro
