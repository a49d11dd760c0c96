#pragma once
// TWebDAVClient: the WebDAV methods of RFC 4918 on top of the HTTP engine.
// Each operation puts its extra headers into the request's custom header list
// just before the request and takes them out again afterwards, also when the
// request fails, so no WebDAV header leaks into a later request.

#include <cstdint>
#include <string>

#include "protocols/http/HttpClient.h"

namespace kavro {

class TWebDAVClient : public THTTPClient {
public:
  KAVRO_CLASS_NAME(TWebDAVClient)
  using THTTPClient::THTTPClient;

  // PROPFIND with "Depth: <depth>" and, when rowTo >= 0, "Range: Rows=<rowFrom>-<rowTo>".
  // query: request body or nullptr (then all properties are asked for,
  // RFC 4918 9.1). The multi-status answer goes into response.
  void DAVPropFind(const std::string& url, TStream* query, TStream* response, const std::string& depth,
                   int64_t rowFrom, int64_t rowTo);
  // MKCOL without body; the answer body is dropped.
  void DAVMakeCollection(const std::string& url);
  // DELETE with "If: (<lockToken>)" when a token is given; the answer body is
  // dropped.
  void DAVDelete(const std::string& url, const std::string& lockToken = std::string());
};

}  // namespace kavro
