#pragma once
// THTTPClient: the HTTP/1.1 request engine under the WebDAV client. It turns
// a method, a URL and an optional body stream into a request over one
// persistent connection, reads and classifies the answer, follows redirects,
// answers Basic challenges, keeps cookies in memory and delivers the answer
// body into the caller's stream or raises EHTTPProtocolError.
//
// Threads: one thread at a time uses a client. The work notifications run on
// that thread; a receiver may call Disconnect() from inside one to cancel the
// running request, which then fails with a connection error.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/TransferEvents.h"
#include "platform/Exception.h"
#include "platform/Object.h"
#include "platform/Stream.h"
#include "protocols/http/CookieManager.h"
#include "protocols/http/HttpAuthentication.h"
#include "protocols/http/HttpHeaders.h"
#include "protocols/http/HttpInput.h"
#include "protocols/http/HttpTransport.h"
#include "protocols/http/HttpUri.h"

namespace kavro {

// An answer the engine treats as an error. Message: the status line exactly as
// received. ErrorMessage: the answer body decoded with its charset; it is
// read into a buffer of its own and never reaches the caller's stream.
class EHTTPProtocolError : public Exception {
public:
  EHTTPProtocolError(int code, const std::string& statusLine, std::string body)
      : Exception(statusLine), FErrorCode(code), FErrorMessage(std::move(body)) {}
  const char* ClassName() const noexcept override { return "EHTTPProtocolError"; }
  int ErrorCode() const { return FErrorCode; }
  const std::string& ErrorMessage() const { return FErrorMessage; }

private:
  int FErrorCode;
  std::string FErrorMessage;
};

KAVRO_EXCEPTION(EHTTPUnknownProtocol, Exception);
// A redirect from HTTPS to a plain URL, which is not followed.
KAVRO_EXCEPTION(EHTTPInsecureRedirect, Exception);

enum class THTTPProtocolVersion { pv1_0, pv1_1 };

// Request settings: one object per client, reused for every request. A header
// field is sent only when it is not empty.
class THTTPRequest {
public:
  std::string Accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  std::string AcceptCharset, AcceptEncoding, AcceptLanguage, From, Referer, UserAgent;
  std::string Range, IfModifiedSince, MethodOverride;
  std::string CacheControl, ContentEncoding, ContentLanguage, ContentType, CharSet;
  std::string ContentVersion, ContentDisposition, Pragma, ETag, Date, Expires;
  std::string Connection, ProxyConnection;
  std::string Username, Password;
  // Send Basic credentials with the first request already.
  bool BasicAuthentication = false;
  // Appended after the standard entity headers (WebDAV's Depth, Range, If).
  THeaderList CustomHeaders;

  // Set by the engine for each request.
  std::string Method;
  std::string URL;   // the absolute URL requested
  std::string Host;  // Host header value
  int64_t ContentLength = -1;
  // Created with the first request that sends credentials; lives as long as
  // the client (RFC 7617 credentials with the charset of the last challenge).
  TBasicAuthentication* Authentication() const { return FAuthentication.get(); }

private:
  friend class THTTPClient;
  std::unique_ptr<TBasicAuthentication> FAuthentication;
};

// The last answer; cleared at every status line.
class THTTPResponse {
public:
  std::string ResponseText;  // the status line as received
  THeaderList RawHeaders;    // headers, then chunk trailers

  // Second blank-separated field of the status line cut at ".", -1 when not
  // numeric.
  int ResponseCode() const;
  // "HTTP/1.0" -> 1.0, "HTTP/1.1" -> 1.1, anything else 1.0.
  THTTPProtocolVersion ResponseVersion() const;
  // Content-Length when it is a number of at least 0, else -1.
  int64_t ContentLength() const;
  std::string TransferEncoding() const { return RawHeaders.Value("Transfer-Encoding"); }
  std::string ContentType() const { return RawHeaders.Value("Content-Type"); }
  std::string CharSet() const { return http::HeaderParameter(ContentType(), "charset"); }
  std::string Connection() const { return RawHeaders.Value("Connection"); }
  std::string ProxyConnection() const { return RawHeaders.Value("Proxy-Connection"); }
  std::string Location() const { return RawHeaders.Value("Location"); }
  std::vector<std::string> WWWAuthenticate() const { return RawHeaders.Values("WWW-Authenticate"); }
  std::vector<std::string> ProxyAuthenticate() const { return RawHeaders.Values("Proxy-Authenticate"); }
  // Whether the connection may carry the next request (decided after the body).
  bool KeepAlive = false;

  void Clear();
};

class THTTPClient : public TObject {
public:
  KAVRO_CLASS_NAME(THTTPClient)

  // The transport is not owned and must outlive the client.
  explicit THTTPClient(THttpTransport& transport);
  ~THTTPClient() override;
  THTTPClient(const THTTPClient&) = delete;
  THTTPClient& operator=(const THTTPClient&) = delete;

  THTTPRequest& Request() { return FRequest; }
  const THTTPResponse& Response() const { return FResponse; }
  TCookieManager& CookieManager() { return FCookies; }

  THTTPProtocolVersion ProtocolVersion = THTTPProtocolVersion::pv1_1;
  bool HandleRedirects = false;
  int RedirectMaximum = 15;
  int MaxAuthRetries = 3;
  bool AllowCookies = true;

  TWorkBeginEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;

  // GET; the answer body is written into dest.
  void Get(const std::string& url, TStream& dest);
  // PUT of the whole source stream; returns the answer body as text.
  std::string Put(const std::string& url, TStream& source);
  // DELETE; returns the answer body as text.
  std::string Delete(const std::string& url);
  // The general request. source: body or nullptr; response: receives the
  // answer body of a successful request, or nullptr to drop it.
  // acceptCodes: statuses that end normally besides 2xx and 304.
  void DoRequest(const std::string& method, const std::string& url, TStream* source, TStream* response,
                 const std::vector<int>& acceptCodes = {});

  // True while a connection is open that the last answer allowed to keep.
  bool Connected();
  void Disconnect();

  // Bytes of a body sent per block (and per work notification).
  static constexpr size_t kSendBlockSize = 32768;
  // How long a redirect's body may take to start before it is skipped.
  static constexpr int kRedirectBodyWaitMs = 5000;
  // Error bodies beyond this size are read and dropped, not kept.
  static constexpr size_t kMaxErrorBody = 1 << 20;

private:
  enum class TAction { Done, Redirect, Retry };

  void PrepareRequest(const std::string& url);
  void ConnectToHost();
  void SendRequest(TStream* source);
  std::string BuildHeaderBlock() const;
  bool ReadAnswerHead();
  TAction Classify(TStream*& source, TStream* response, int64_t responseStart,
                   const std::vector<int>& acceptCodes, std::string& nextUrl, int& redirects,
                   int& authRetries, int& proxyRetries);
  bool BodyExpected() const;
  // Reads the body, when the answer has one, into the sink; reportWork
  // raises the work notifications (only for the caller's stream).
  void ReadBody(const THttpBodySink& sink, bool reportWork);
  [[noreturn]] void RaiseProtocolError();
  void DecideKeepAlive();
  std::string TextOfBody(const std::string& bytes) const;

  THttpTransport& FTransport;
  THttpInput FInput;
  THTTPRequest FRequest;
  THTTPResponse FResponse;
  TCookieManager FCookies;

  TUri FUri;               // of the request being sent
  std::string FOrigin;     // scheme://host:port of the caller's URL (credentials stay there)
  THttpTarget FTarget;     // of the open connection
  bool FHaveTarget = false;
  bool FKeepAlive = false;  // the last answer allowed reuse
  bool FReused = false;     // the request went over a reused connection
  std::string FLastScheme;
  uint16_t FLastPort = 0;
  bool FSendCredentials = true;
  std::string FSentAuthorization;  // Authorization value of the request on the wire
  std::string FSentCookie;
  bool FInRequest = false;
  bool FAborted = false;  // Disconnect() during the request (cancellation)
};

}  // namespace kavro
