#include "net/HttpTunnel.h"

#include <cctype>
#include <charconv>
#include <strings.h>

#include "net/FormatText.h"
#include "net/NetTexts.h"
#include "platform/Base64.h"

namespace kavro {

namespace {

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// The status code is the second blank-separated field; -1 when missing or
// not a number.
int ParseStatusCode(const std::string& statusLine) {
  size_t blank = statusLine.find(' ');
  if (blank == std::string::npos) return -1;
  size_t begin = statusLine.find_first_not_of(' ', blank);
  if (begin == std::string::npos) return -1;
  size_t end = statusLine.find(' ', begin);
  std::string field = statusLine.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  int code = 0;
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), code);
  if (ec != std::errc() || ptr != field.data() + field.size()) return -1;
  return code;
}

}  // namespace

void THttpTunnel::Assign(const THttpTunnel& AOther) {
  FEnabled = AOther.FEnabled;
  FHost = AOther.FHost;
  FPort = AOther.FPort;
  FUsername = AOther.FUsername;
  FPassword = AOther.FPassword;
}

std::string THttpTunnel::ProxyAuthorization() const {
  return "Basic " + Base64Encode(EncodeText(FUsername + ":" + FPassword, teLatin1));
}

void THttpTunnel::SendRequest(TConnection& AConnection, const std::string& AHost, int APort,
                              bool AWithCredentials) {
  // An IPv6 literal goes in brackets (RFC 9110 section 4.2.2 authority form).
  const bool ipv6 = AHost.find(':') != std::string::npos && AHost.front() != '[';
  const std::string host = ipv6 ? "[" + AHost + "]" : AHost;
  std::string request = FormatText("CONNECT %s:%d HTTP/1.0\r\n", host.c_str(), APort);
  if (AWithCredentials) request += "Proxy-Authorization: " + ProxyAuthorization() + "\r\n";
  request += "\r\n";
  AConnection.Write(EncodeText(request, teASCII));
}

bool THttpTunnel::Negotiate(TConnection& AConnection, const std::string& AHost, int APort) {
  if (OnStatus)
    OnStatus(this, csStatusText, FormatText(texts::sStatusTunnel, FHost.c_str(), FPort, AHost.c_str(), APort));
  bool withCredentials = FAuthorizationRequired;
  bool retryOnSameConnection = false;
  for (;;) {
    std::string statusLine;
    try {
      SendRequest(AConnection, AHost, APort, withCredentials);
      statusLine = AConnection.ReadLn('\n', TConnection::kUseReadTimeout, TConnection::kUseMaxLineLength);
    } catch (const EConnectionClosed&) {
      // The proxy hung up after its 407 without saying so: start over.
      if (retryOnSameConnection) return false;
      throw;
    } catch (const ESocketError& e) {
      if (retryOnSameConnection && e.IsConnectionLost()) return false;
      throw;
    }
    if (AConnection.ReadLnTimedOut()) throw EReadTimeout(texts::sReadTimeout);
    int64_t contentLength = 0;
    bool closing = false;
    for (;;) {
      std::string line = AConnection.ReadLn('\n', TConnection::kUseReadTimeout, TConnection::kUseMaxLineLength);
      if (AConnection.ReadLnTimedOut()) throw EReadTimeout(texts::sReadTimeout);
      if (line.empty()) break;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = Trim(line.substr(0, colon));
      std::string value = Trim(line.substr(colon + 1));
      if (strcasecmp(name.c_str(), "Content-Length") == 0) {
        int64_t length = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (ec == std::errc() && ptr == value.data() + value.size()) contentLength = length;
      } else if (strcasecmp(name.c_str(), "Proxy-Connection") == 0 || strcasecmp(name.c_str(), "Connection") == 0) {
        if (strcasecmp(value.c_str(), "close") == 0) closing = true;
      }
    }
    const int code = ParseStatusCode(statusLine);
    // A status line without a code is no tunnel: treating it as success
    // would hand the proxy's text to TLS or to the FTP greeting.
    if (code < 0) throw EHttpProxyError(0, statusLine.empty() ? FormatText(texts::sTunnelBadAnswer, "") : statusLine);
    // RFC 9110 section 9.3.6: any 2xx means the tunnel stands, and its
    // framing headers are to be ignored (the bytes after it are the tunnel).
    if (code >= 200 && code < 300) return true;
    if (contentLength > 0) AConnection.Discard(contentLength);
    if (code == 407 && !withCredentials && (!FUsername.empty() || !FPassword.empty())) {
      if (closing) return false;
      // The proxy may close without saying so; then start over as well.
      AConnection.CheckForDisconnect();
      if (!AConnection.Opened()) return false;
      withCredentials = true;
      retryOnSameConnection = true;
      continue;
    }
    throw EHttpProxyError(code, statusLine);
  }
}

}  // namespace kavro
