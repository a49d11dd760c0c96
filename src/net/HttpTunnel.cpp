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

// The status code is the second blank-separated field. A proxy that sends
// none (or no number there) is taken at its word that the tunnel stands: 200.
int ParseStatusCode(const std::string& statusLine) {
  constexpr int kNoCode = 200;
  size_t blank = statusLine.find(' ');
  if (blank == std::string::npos) return kNoCode;
  size_t begin = statusLine.find_first_not_of(' ', blank);
  if (begin == std::string::npos) return kNoCode;
  size_t end = statusLine.find(' ', begin);
  std::string field = statusLine.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  int code = 0;
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), code);
  if (ec != std::errc() || ptr != field.data() + field.size()) return kNoCode;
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
    // Proxies that answer CONNECT with a bare empty line exist; what follows
    // is already the tunnel, so no header block is read.
    if (statusLine.empty()) return true;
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
    // RFC 9110 section 9.3.6: any 2xx means the tunnel stands, and its
    // framing headers are to be ignored (the bytes after it are the tunnel).
    if (code >= 200 && code < 300) return true;
    if (code == 407 && !withCredentials && (!FUsername.empty() || !FPassword.empty())) {
      if (closing) return false;
      // The body is dropped only where the connection goes on: a refusal
      // must not wait for (or fail on) a body the proxy never completes.
      if (contentLength > 0) AConnection.Discard(contentLength);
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
