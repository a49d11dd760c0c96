#pragma once
// Failures of the transport and TLS layer. Every one carries its German
// message; callers that react differently to a condition (time-out, closed
// connection, refused certificate) catch its class.

#include "platform/Exception.h"
#include "platform/Socket.h"  // ESocketError: resolver and socket failures

namespace kavro {

// Base of the failures raised by a connection (ESocketError stands apart,
// it comes from the platform layer).
KAVRO_EXCEPTION(EConnectionError, Exception);
// Open() on a connection that is still connected.
KAVRO_EXCEPTION(EAlreadyConnected, EConnectionError);
// Reading from or writing to a connection that is not open.
KAVRO_EXCEPTION(ENotConnected, EConnectionError);
// The peer closed the connection and no buffered bytes remain.
KAVRO_EXCEPTION(EConnectionClosed, EConnectionError);
// No data within the read time-out.
KAVRO_EXCEPTION(EReadTimeout, EConnectionError);
// The connect time-out ran out.
KAVRO_EXCEPTION(EConnectTimeout, EConnectionError);
// A line longer than the maximum line length.
KAVRO_EXCEPTION(EMaxLineLengthExceeded, EConnectionError);
// A stream delivered no bytes before its announced end.
KAVRO_EXCEPTION(ENoDataToRead, EConnectionError);

// The HTTP proxy refused the CONNECT tunnel; the message is its status line.
class EHttpProxyError : public EConnectionError {
public:
  EHttpProxyError(int statusCode, const std::string& statusLine)
      : EConnectionError(statusLine), FStatusCode(statusCode) {}
  const char* ClassName() const noexcept override { return "EHttpProxyError"; }
  // The proxy's status code.
  int StatusCode() const noexcept { return FStatusCode; }

private:
  int FStatusCode;
};

// TLS failures: library start, context, handshake, reads and writes.
KAVRO_EXCEPTION(ETlsError, EConnectionError);
// The TLS library could not be started.
KAVRO_EXCEPTION(ETlsLibraryError, ETlsError);
// The handshake failed ("Fehler beim Verbinden mit SSL." and the reason).
KAVRO_EXCEPTION(ETlsConnectError, ETlsError);
// The server's certificate failed verification and was not accepted.
KAVRO_EXCEPTION(ECertificateRefused, ETlsError);

}  // namespace kavro
