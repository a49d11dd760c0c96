/*
 * Builds a folder listing from a parsed multistatus answer. Each response's href is reduced to a
 * path and compared with the listed folder so that the folder itself is skipped. The href's last
 * segment becomes the entry name, and the properties come from the propstat that ChoosePropstat
 * picks.
 */
#include "backends/webdav/WebDAVListing.h"

#include "backends/webdav/WebDAVPath.h"
#include "protocols/http/InternetDate.h"

namespace kavro {

using namespace webdav;
namespace {

bool IsSuccessStatus(const std::string& status) {
  // "HTTP/1.1 200 OK"
  const size_t blank = status.find(' ');
  // Only the first character after the first blank counts: "HTTP/1.1 404 Not Found" gives '4' and
  // is rejected, and a status without a blank or with nothing after it also fails.
  return blank != std::string::npos && blank + 1 < status.size() && status[blank + 1] == '2';
}

TXMLPropstat ChoosePropstat(const TXMLResponse& response) {
  const TXMLPropstatList list = response.Propstat();
  for (int i = 0; i < list.Count(); ++i) {
    const TXMLPropstat candidate = list[i];
    if (IsSuccessStatus(candidate.Status())) return candidate;
  }
  // With no 2xx propstat the first one is used; an empty propstat list throws EListError from the
  // index check.
  return list[0];
}

}  // namespace

void ReadDirListing(const TXMLDocument& doc, const std::string& folderPath, TFileListItems& items) {
  items.Clear();
  const TXMLMultistatus multistatus = GetMultistatus(doc);
  const TXMLResponseList responses = multistatus.Response();
  const std::string folder = WithoutTrailingSlashes(folderPath);
  for (int i = 0; i < responses.Count(); ++i) {
    const TXMLResponse response = responses[i];
    const std::string rawPath = HrefPath(response.Href()[0]);
    if (WithoutTrailingSlashes(DecodeHref(rawPath)) == folder) continue;
    // Decoding after taking the segment keeps an encoded "/" inside the name.
    const std::string name = DecodeHref(LastSegment(rawPath));
    // An href whose path is "/" or empty has an empty last segment and adds no entry.
    if (name.empty()) continue;

    const TXMLProp prop = ChoosePropstat(response).Prop();
    TFileListItem& item = items.Add();
    // The type starts as folder, a numeric length (AsInt64 gives -1 otherwise) turns it into a
    // file, and a collection child overrides both, so a folder that reports a length still lists
    // as a folder with Size -1.
    item.ItemType = ditDirectory;
    item.SetFileName(name);
    item.CreationDateTime = prop.Creationdate().AsDateTime();
    const std::string modified = prop.Getlastmodified().AsString();
    item.ModifiedDateGMT = ParseInternetDateUtc(modified);
    item.ModifiedDate = UtcToLocal(item.ModifiedDateGMT);
    item.Size = prop.Getcontentlength().AsInt64();
    if (item.Size > -1) item.ItemType = ditFile;
    if (prop.Resourcetype().Collection().Exists()) {
      item.ItemType = ditDirectory;
      item.Size = -1;
    }
  }
}

}  // namespace kavro
