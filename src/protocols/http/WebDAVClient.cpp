/*
 * Sends the WebDAV requests PROPFIND, MKCOL and DELETE through the inherited request machinery.
 * Headers they need are set through TCustomHeaderScope, whose destructor removes them when the
 * method exits, normally or by an exception.
 */
#include "protocols/http/WebDAVClient.h"

namespace kavro {

namespace {
// Removes the named custom headers on every exit of the request.
class TCustomHeaderScope {
public:
  explicit TCustomHeaderScope(THeaderList& headers) : FHeaders(headers) {}
  ~TCustomHeaderScope() {
    // Only the names set through Set are removed; headers already in the list are left alone.
    for (const std::string& name : FNames) FHeaders.Remove(name);
  }
  void Set(const std::string& name, const std::string& value) {
    FHeaders.SetValue(name, value);
    FNames.push_back(name);
  }

private:
  THeaderList& FHeaders;
  std::vector<std::string> FNames;
};
}  // namespace

void TWebDAVClient::DAVPropFind(const std::string& url, TStream* query, TStream* response,
                                const std::string& depth, int64_t rowFrom, int64_t rowTo) {
  THeaderList& headers = Request().CustomHeaders;
  TCustomHeaderScope scope(headers);
  if (rowTo >= 0)
    scope.Set("Range", "Rows=" + std::to_string(rowFrom) + "-" + std::to_string(rowTo));
  else
    headers.Remove("Range");
  scope.Set("Depth", depth);
  DoRequest("PROPFIND", url, query, response);
}

void TWebDAVClient::DAVMakeCollection(const std::string& url) { DoRequest("MKCOL", url, nullptr, nullptr); }

void TWebDAVClient::DAVDelete(const std::string& url, const std::string& lockToken) {
  THeaderList& headers = Request().CustomHeaders;
  TCustomHeaderScope scope(headers);
  // The token is wrapped as "(<token>)" for the If header.
  if (!lockToken.empty())
    scope.Set("If", "(<" + lockToken + ">)");
  else
    headers.Remove("If");
  Delete(url);
}

}  // namespace kavro
