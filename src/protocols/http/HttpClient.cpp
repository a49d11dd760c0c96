#include "protocols/http/HttpClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "protocols/http/HttpCharset.h"
#include "net/NetTexts.h"
#include "protocols/http/HttpTexts.h"

namespace kavro {

using namespace http;
namespace {

// Request lines and headers travel as ASCII: other characters become "?".
std::string ToAscii(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '?';
      // one "?" per character, not per byte of its UTF-8 form
      while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// The request target may hold only visible ASCII (RFC 7230 3.1.1, 5.3): a
// Location header can carry raw bytes or blanks, which are escaped here so
// they never split or bend the request line.
std::string SafeTarget(const std::string& target) {
  return PercentEncode(target, [](unsigned char c) { return c < 0x21 || c > 0x7E; });
}

// A header value never contains a line break, whatever a server put into a
// cookie or a caller into a field.
std::string SafeValue(const std::string& value) {
  std::string out = value;
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return out;
}

std::string OriginOf(const TUri& uri) {
  return uri.Scheme + "://" + AsciiLower(uri.HostForHeader()) + ":" + uri.Port;
}

// The answer body of a PUT or DELETE, returned as text: its first bytes are
// kept, the rest is read off the connection and dropped, so a server cannot
// make the client hold an answer of any size.
class TAnswerTextStream : public TMemoryStream {
public:
  explicit TAnswerTextStream(size_t limit) : FLimit(static_cast<int64_t>(limit)) {}
  void Write(const void* buffer, size_t count) override {
    const int64_t room = std::max<int64_t>(0, FLimit - Position());
    TMemoryStream::Write(buffer, static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(count))));
  }

private:
  int64_t FLimit;
};

// Raises end-of-work on every exit once begin was raised. On the normal path
// End() raises it, so a receiver's failure reaches the caller; while an error
// unwinds, the destructor raises it and a receiver's failure there is dropped
// (the first error is the one to report, and a destructor must not throw).
class TWorkScope {
public:
  TWorkScope(THTTPClient& client, TWorkMode mode, int64_t max, bool active)
      : FClient(client), FMode(mode), FActive(active) {
    if (FActive && FClient.OnWorkBegin) FClient.OnWorkBegin(&FClient, FMode, max);
  }
  ~TWorkScope() {
    try {
      End();
    } catch (...) {
    }
  }
  void Progress(int64_t total) {
    if (FActive && FClient.OnWork) FClient.OnWork(&FClient, FMode, total);
  }
  void End() {
    if (!FActive) return;
    FActive = false;
    if (FClient.OnWorkEnd) FClient.OnWorkEnd(&FClient, FMode);
  }

private:
  THTTPClient& FClient;
  TWorkMode FMode;
  bool FActive;
};

}  // namespace

// ---------------------------------------------------------------- response

int THTTPResponse::ResponseCode() const {
  const size_t first = ResponseText.find(' ');
  if (first == std::string::npos) return -1;
  size_t start = first;
  while (start < ResponseText.size() && ResponseText[start] == ' ') ++start;
  std::string field = ResponseText.substr(start, ResponseText.find(' ', start) - start);
  field = field.substr(0, field.find('.'));
  if (field.empty() || field.size() > 9 || field.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(field.c_str());
}

THTTPProtocolVersion THTTPResponse::ResponseVersion() const {
  return ResponseText.size() >= 8 && ResponseText.compare(5, 3, "1.1") == 0 ? THTTPProtocolVersion::pv1_1
                                                                            : THTTPProtocolVersion::pv1_0;
}

int64_t THTTPResponse::ContentLength() const {
  const std::string value = RawHeaders.Value("Content-Length");
  if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtoll(value.c_str(), nullptr, 10);
}

void THTTPResponse::Clear() {
  ResponseText.clear();
  RawHeaders.Clear();
  KeepAlive = false;
}

// ---------------------------------------------------------------- client

THTTPClient::THTTPClient(THttpTransport& transport) : FTransport(transport), FInput(transport) {}

THTTPClient::~THTTPClient() { FTransport.Close(); }

bool THTTPClient::Connected() { return FTransport.IsOpen() && !FInput.PeerClosed(); }

void THTTPClient::Disconnect() {
  FKeepAlive = false;
  if (FInRequest) {
    // Cancelled mid-request: the server may still be sending a large body.
    FAborted = true;
    FTransport.Abort();
  } else {
    FTransport.Close();
  }
}

void THTTPClient::Get(const std::string& url, TStream& dest) { DoRequest("GET", url, nullptr, &dest); }

std::string THTTPClient::Put(const std::string& url, TStream& source) {
  TAnswerTextStream answer(kMaxErrorBody);
  DoRequest("PUT", url, &source, &answer);
  return TextOfBody(answer.DataString());
}

std::string THTTPClient::Delete(const std::string& url) {
  TAnswerTextStream answer(kMaxErrorBody);
  DoRequest("DELETE", url, nullptr, &answer);
  return TextOfBody(answer.DataString());
}

std::string THTTPClient::TextOfBody(const std::string& bytes) const {
  std::string charset = FResponse.CharSet();
  const std::string type = AsciiLower(FResponse.ContentType());
  if (charset.empty() && (type.find("xml") != std::string::npos || type.find("html") != std::string::npos))
    charset = CharsetFromDocument(bytes);
  return DecodeCharset(bytes, charset);
}

void THTTPClient::PrepareRequest(const std::string& url) {
  TUri uri = TUri::Parse(url);
  // A URL without host continues the previous request's (RFC 3986 5.2).
  if (!uri.HasAuthority && !FUri.Host.empty()) uri = TUri::Resolve(FUri, uri);
  if (uri.HasUserInfo) {
    FRequest.Username = PercentDecode(uri.Username);
    FRequest.Password = PercentDecode(uri.Password);
    uri.HasUserInfo = false;
    uri.Username.clear();
    uri.Password.clear();
  }
  if (uri.Scheme.empty()) uri.Scheme = FLastScheme == "https" ? "https" : "http";
  int port = -1;
  if (!uri.Port.empty() && uri.Port.size() <= 5 && uri.Port.find_first_not_of("0123456789") == std::string::npos)
    port = std::atoi(uri.Port.c_str());
  if (port < 0 || port > 65535) {
    if (uri.Scheme == "http") port = 80;
    else if (uri.Scheme == "https") port = 443;
    else if (FLastPort != 0) port = FLastPort;
    else throw EHTTPUnknownProtocol(http_texts::kUnknownProtocol);
  }
  uri.Port = std::to_string(port);
  FUri = uri;
  FLastScheme = uri.Scheme;
  FLastPort = static_cast<uint16_t>(port);
  FRequest.URL = uri.ToString();
  const bool defaultPort = (uri.Scheme == "http" && port == 80) || (uri.Scheme == "https" && port == 443);
  FRequest.Host = uri.HostForHeader() + (defaultPort ? "" : ":" + uri.Port);
}

void THTTPClient::ConnectToHost() {
  THttpTarget target;
  target.Host = FUri.Host;
  target.Port = FLastPort;
  target.IPv6 = FUri.IPv6;
  target.Tls = FUri.Scheme == "https";
  target.Uri = FRequest.URL;

  if (FTransport.IsOpen()) {
    const bool sameTarget = FHaveTarget && SameTextAscii(FTarget.Host, target.Host) &&
                            FTarget.Port == target.Port && FTarget.IPv6 == target.IPv6 &&
                            FTarget.Tls == target.Tls;
    if (!sameTarget || !FKeepAlive) FTransport.Close();
  }
  if (FTransport.IsOpen()) {
    // Whatever is still readable on an idle connection is stale; a read of 0
    // bytes means the server closed it while it was idle.
    char junk[4096];
    while (FTransport.IsOpen() && FInput.WaitForData(0)) {
      if (FInput.ReadSome(junk, sizeof junk) == 0) FTransport.Close();
    }
  }
  FReused = FTransport.IsOpen();
  if (!FReused) {
    FInput.Reset();
    try {
      FTransport.Open(target);
    } catch (...) {
      FTransport.Close();
      throw;
    }
    FTarget = target;
    FHaveTarget = true;
  }
  if (target.Tls) {
    FRequest.Connection.clear();
  } else if (ProtocolVersion == THTTPProtocolVersion::pv1_0 && FRequest.Connection.empty()) {
    FRequest.Connection = "keep-alive";
  }
}

std::string THTTPClient::BuildHeaderBlock() const {
  std::string block = FRequest.Method + " " + SafeTarget(FUri.Target()) + " HTTP/" +
                      (ProtocolVersion == THTTPProtocolVersion::pv1_0 ? "1.0" : "1.1") + "\r\n";
  auto add = [&block](const char* name, const std::string& value) {
    if (!value.empty()) block += std::string(name) + ": " + SafeValue(value) + "\r\n";
  };
  add("Connection", FRequest.Connection);
  add("Content-Version", FRequest.ContentVersion);
  add("Content-Disposition", FRequest.ContentDisposition);
  add("Content-Encoding", FRequest.ContentEncoding);
  add("Content-Language", FRequest.ContentLanguage);
  if (!FRequest.ContentType.empty())
    add("Content-Type", FRequest.ContentType + (FRequest.CharSet.empty() ? "" : "; charset=" + FRequest.CharSet));
  if (FRequest.ContentLength >= 0) add("Content-Length", std::to_string(FRequest.ContentLength));
  add("Cache-control", FRequest.CacheControl);
  add("Date", FRequest.Date);
  add("ETag", FRequest.ETag);
  add("Expires", FRequest.Expires);
  add("Pragma", FRequest.Pragma);
  for (int i = 0; i < FRequest.CustomHeaders.Count(); ++i)
    if (!FRequest.CustomHeaders.Entries()[i].second.empty())
      block += SafeValue(FRequest.CustomHeaders.Line(i)) + "\r\n";
  add("Proxy-Connection", FRequest.ProxyConnection);
  add("Host", FRequest.Host);
  add("Accept", FRequest.Accept);
  add("Accept-Charset", FRequest.AcceptCharset);
  add("Accept-Encoding", FRequest.AcceptEncoding);
  add("Accept-Language", FRequest.AcceptLanguage);
  add("From", FRequest.From);
  add("Referer", FRequest.Referer);
  add("User-Agent", FRequest.UserAgent);
  add("Range", FRequest.Range);
  add("If-Modified-Since", FRequest.IfModifiedSince);
  add("Authorization", FSentAuthorization);
  add("X-HTTP-Method-Override", FRequest.MethodOverride);
  add("Cookie", FSentCookie);
  return ToAscii(block) + "\r\n";
}

void THTTPClient::SendRequest(TStream* source) {
  TBasicAuthentication* auth = FRequest.FAuthentication.get();
  if (!auth && FRequest.BasicAuthentication && !(FRequest.Username.empty() && FRequest.Password.empty())) {
    FRequest.FAuthentication = std::make_unique<TBasicAuthentication>();
    auth = FRequest.FAuthentication.get();
  }
  FSentAuthorization.clear();
  if (auth && FSendCredentials) {
    auth->Username = FRequest.Username;
    auth->Password = FRequest.Password;
    FSentAuthorization = auth->Authentication();
  }
  FSentCookie = AllowCookies ? FCookies.CookieHeader(FUri) : std::string();

  const std::string head = BuildHeaderBlock();
  FTransport.Send(head.data(), head.size());
  if (!source) return;

  source->Seek(0);
  const int64_t size = source->Size();
  TWorkScope work(*this, wmWrite, size, true);
  std::string block(kSendBlockSize, '\0');
  int64_t sent = 0;
  while (sent < size) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(size - sent, kSendBlockSize));
    const size_t got = source->Read(block.data(), want);
    if (got == 0) throw ENoDataToRead(texts::sNoDataToRead);
    if (!FTransport.IsOpen()) throw ENotConnected(texts::sNotConnected);
    FTransport.Send(block.data(), got);
    sent += static_cast<int64_t>(got);
    work.Progress(sent);
  }
  work.End();
}

bool THTTPClient::ReadAnswerHead() {
  for (;;) {
    FResponse.Clear();
    if (!FInput.ReadHeaderBlock(FResponse.ResponseText, FResponse.RawHeaders)) return false;
    if (AllowCookies) FCookies.AddCookies(FUri, FResponse.RawHeaders.Values("Set-Cookie"));
    // 100 Continue is an interim answer (RFC 7231 6.2.1): the final one follows.
    if (FResponse.ResponseCode() != 100) return true;
  }
}

bool THTTPClient::BodyExpected() const {
  const int code = FResponse.ResponseCode();
  if ((code >= 100 && code < 200) || code == 204 || code == 304 || FRequest.Method == "HEAD") return false;
  const bool chunked = AsciiLower(FResponse.TransferEncoding()).find("chunked") != std::string::npos;
  return chunked || FResponse.ContentLength() != 0;
}

void THTTPClient::ReadBody(const THttpBodySink& sink, bool reportWork) {
  if (!BodyExpected()) return;
  const int64_t length = FResponse.ContentLength();
  TWorkScope work(*this, wmRead, length > 0 ? length : 0, reportWork);
  int64_t total = 0;
  const THttpBodySink counted = [&](const char* data, size_t size) {
    sink(data, size);
    total += static_cast<int64_t>(size);
    work.Progress(total);
  };
  const std::string type = AsciiLower(FResponse.ContentType());
  const std::string boundary = HeaderParameter(FResponse.ContentType(), "boundary");
  // RFC 7230 3.3.3: chunked wins over Content-Length.
  if (AsciiLower(FResponse.TransferEncoding()).find("chunked") != std::string::npos) {
    FInput.ReadChunked(counted, FResponse.RawHeaders);
  } else if (length >= 0) {
    FInput.ReadCount(length, counted);
  } else if (type.compare(0, 9, "multipart") == 0 && !boundary.empty()) {
    FInput.ReadMultipart(boundary, counted);
  } else {
    FInput.ReadUntilClose(counted);
  }
  work.End();
}

void THTTPClient::DecideKeepAlive() {
  const bool open = FTransport.IsOpen() && !FInput.PeerClosed();
  const std::string connection = AsciiLower(Trim(FResponse.Connection()));
  const std::string proxyConnection = AsciiLower(Trim(FResponse.ProxyConnection()));
  if (FResponse.ResponseVersion() == THTTPProtocolVersion::pv1_1)
    FKeepAlive = open && connection != "close" && proxyConnection != "close";
  else
    FKeepAlive = open && (connection == "keep-alive" || proxyConnection == "keep-alive");
  FResponse.KeepAlive = FKeepAlive;
}

void THTTPClient::RaiseProtocolError() {
  std::string body;
  bool complete = true;
  try {
    ReadBody(
        [&body](const char* data, size_t size) {
          if (body.size() < kMaxErrorBody) body.append(data, std::min(size, kMaxErrorBody - body.size()));
        },
        false);
  } catch (const std::exception&) {
    complete = false;  // the status line is the error; a broken body only ends the connection
  }
  const int code = FResponse.ResponseCode();
  if (complete && !(code >= 100 && code < 200)) {
    DecideKeepAlive();
  } else {
    // After an interim answer the final one is still on its way: the
    // connection cannot carry another request.
    FKeepAlive = false;
  }
  throw EHTTPProtocolError(code, FResponse.ResponseText, TextOfBody(body));
}

THTTPClient::TAction THTTPClient::Classify(TStream*& source, TStream* response, int64_t responseStart,
                                          const std::vector<int>& acceptCodes, std::string& nextUrl,
                                          int& redirects, int& authRetries, int& proxyRetries) {
  const int code = FResponse.ResponseCode();
  const bool accepted = std::find(acceptCodes.begin(), acceptCodes.end(), code) != acceptCodes.end();
  if ((code >= 200 && code < 300) || code == 304 || accepted) {
    ReadBody([response](const char* data, size_t size) { if (response) response->Write(data, size); }, true);
    DecideKeepAlive();
    return TAction::Done;
  }

  if (code >= 300 && code < 400) {
    const std::string location = FResponse.Location();
    if (location.empty()) RaiseProtocolError();
    ++redirects;
    if (!HandleRedirects) RaiseProtocolError();
    // The redirect's own body is dropped; a server that announces one but
    // sends nothing within the wait leaves the connection unusable.
    if (!BodyExpected() || FInput.WaitForData(kRedirectBodyWaitMs)) {
      ReadBody([](const char*, size_t) {}, false);
      DecideKeepAlive();
    } else {
      FKeepAlive = false;
    }
    if (redirects >= RedirectMaximum) return TAction::Done;

    const TUri target = TUri::Resolve(FUri, TUri::Parse(location));
    // Credentials and cookies of an HTTPS session never go out in clear text.
    if (FUri.Scheme == "https" && target.Scheme != "https") {
      char message[1024];
      std::snprintf(message, sizeof message, http_texts::kInsecureRedirect, location.substr(0, 800).c_str());
      throw EHTTPInsecureRedirect(message);
    }
    // RFC 7231 6.4.4: 303 continues with GET and without the body.
    if (code == 303) {
      FRequest.Method = "GET";
      source = nullptr;
    }
    if (response) {
      response->Seek(responseStart);
      if (response->Size() > responseStart) response->SetSize(responseStart);
    }
    authRetries = 0;
    proxyRetries = 0;
    nextUrl = target.ToString();
    return TAction::Redirect;
  }

  if (code == 401) {
    ++authRetries;
    // Basic credentials went out with the request; the one case worth a
    // second attempt is a challenge that names another charset for them
    // (RFC 7617 2.1). Any other 401 means the credentials were refused.
    const bool canAnswer = authRetries < MaxAuthRetries && FSendCredentials && !FRequest.Username.empty() &&
                           !Trim(FRequest.Password).empty();
    if (canAnswer) {
      if (!FRequest.FAuthentication) FRequest.FAuthentication = std::make_unique<TBasicAuthentication>();
      TBasicAuthentication& auth = *FRequest.FAuthentication;
      auth.Username = FRequest.Username;
      auth.Password = FRequest.Password;
      if (auth.ProcessChallenge(FResponse.WWWAuthenticate()) && auth.Authentication() != FSentAuthorization) {
        try {
          ReadBody([](const char*, size_t) {}, false);
          DecideKeepAlive();
        } catch (const std::exception&) {
          FKeepAlive = false;
        }
        return TAction::Retry;
      }
    }
    RaiseProtocolError();
  }

  if (code == 407) {
    // Proxies are answered by the connection's tunnel; this client holds no
    // proxy credentials of its own.
    ++proxyRetries;
  }
  RaiseProtocolError();
}

void THTTPClient::DoRequest(const std::string& method, const std::string& url, TStream* source, TStream* response,
                            const std::vector<int>& acceptCodes) {
  FRequest.Method = method;
  FInRequest = true;
  FAborted = false;
  int redirects = 0, authRetries = 0, proxyRetries = 0;
  const int64_t responseStart = response ? response->Position() : 0;
  std::string currentUrl = url;
  bool first = true;
  bool staleRetried = false;
  try {
    for (;;) {
      PrepareRequest(currentUrl);
      if (first) FOrigin = OriginOf(FUri);
      first = false;
      // Credentials go only to the origin the caller addressed, never to a
      // host a redirect points at.
      FSendCredentials = OriginOf(FUri) == FOrigin;
      FRequest.ContentLength = source ? source->Size() : -1;
      ConnectToHost();

      const uint64_t receivedBefore = FInput.Received();
      bool answered = false;
      try {
        SendRequest(source);
        answered = ReadAnswerHead();
      } catch (const std::exception&) {
        // A kept-alive connection the server dropped while idle fails on first
        // use without a byte of answer: repeat once on a fresh connection
        // (RFC 7230 6.3.1). Not after our own Disconnect (cancellation).
        if (FReused && !FAborted && !staleRetried && FInput.Received() == receivedBefore) {
          staleRetried = true;
          FTransport.Close();
          continue;
        }
        throw;
      }
      if (!answered) {
        if (FReused && !FAborted && !staleRetried) {
          staleRetried = true;
          FTransport.Close();
          continue;
        }
        if (FAborted) throw ENotConnected(texts::sNotConnected);
        throw EConnectionClosed(http_texts::kNoStatusLine);
      }
      staleRetried = false;

      std::string nextUrl;
      const TAction action =
          Classify(source, response, responseStart, acceptCodes, nextUrl, redirects, authRetries, proxyRetries);
      if (action == TAction::Done) break;
      if (action == TAction::Redirect) currentUrl = nextUrl;
    }
  } catch (const EHTTPProtocolError&) {
    FInRequest = false;
    if (!FKeepAlive) FTransport.Close();
    throw;
  } catch (...) {
    // The exchange broke off (cancel, time-out, local failure): the rest of
    // the answer is never read, so the connection is reset rather than ended
    // in order (see THttpTransport::Abort).
    FInRequest = false;
    FKeepAlive = false;
    FTransport.Abort();
    throw;
  }
  FInRequest = false;
  if (!FKeepAlive) FTransport.Close();
}

}  // namespace kavro
