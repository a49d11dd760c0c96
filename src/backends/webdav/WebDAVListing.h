#pragma once
// Turning a PROPFIND (Depth 1) multi-status answer into the listing of one
// server folder.

#include <string>

#include "backends/webdav/WebDAVSchema.h"
#include "core/FileListItem.h"

namespace kavro {

// Clears `items` and adds one entry per response of the document, skipping
// the listed folder itself. folderPath is the folder's absolute, unencoded
// path ("/u1/docs/").
//
// - An href may be a path or a full URL (RFC 4918 8.3); only its path counts.
// - The listed folder is recognised with or without its trailing slash.
// - The entry's name is the last segment of the href's path, percent-decoded.
// - An entry is a folder when its resourcetype holds collection; otherwise it
//   is a file exactly when it reports a numeric getcontentlength. Folders
//   have Size -1.
// - Properties come from the first propstat with a 2xx status (servers may
//   put the 404 propstat for missing properties first), else the first.
// Throws EIntfCastError for a document that is not DAV:multistatus and
// EListError for a response without href or propstat.
void ReadDirListing(const TXMLDocument& doc, const std::string& folderPath, TFileListItems& items);

}  // namespace kavro
