#pragma once
// Errors of the FTP client. Reply errors carry the server's reply text
// unchanged (each text line followed by CR LF) as their message.

#include <string>

#include "platform/Exception.h"

namespace kavro {

// A reply whose code the command does not allow. The connection stays open.
class EIdReplyRFCError : public Exception {
public:
  EIdReplyRFCError(int errorCode, const std::string& message) : Exception(message), FErrorCode(errorCode) {}
  const char* ClassName() const noexcept override { return "EIdReplyRFCError"; }
  int ErrorCode() const noexcept { return FErrorCode; }

private:
  int FErrorCode;
};

// An unexpected 421 ("service not available, closing control connection",
// RFC 959 section 4.2): the client has already closed the connection.
class EIdFTPServiceNotAvailable : public EIdReplyRFCError {
public:
  using EIdReplyRFCError::EIdReplyRFCError;
  const char* ClassName() const noexcept override { return "EIdFTPServiceNotAvailable"; }
};

// The client's own failures: malformed replies, bad passive answers, local
// preconditions of a transfer.
KAVRO_EXCEPTION(EIdFTPException, Exception);

// TLS could not be started on the control connection. InnerMessage holds the
// TLS layer's error when the handshake itself failed.
class EIdFTPTLSError : public EIdFTPException {
public:
  EIdFTPTLSError(const std::string& message, std::string inner = {})
      : EIdFTPException(message), FInnerMessage(std::move(inner)) {}
  const char* ClassName() const noexcept override { return "EIdFTPTLSError"; }
  const std::string& InnerMessage() const noexcept { return FInnerMessage; }

private:
  std::string FInnerMessage;
};

// The server refused every AUTH variant and clear-text logins are not allowed
// by the user's settings: nothing secret has been sent.
KAVRO_EXCEPTION(EIdFTPNoEncryption, EIdFTPException);

}  // namespace kavro
