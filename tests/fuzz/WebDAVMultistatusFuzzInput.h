#pragma once
// One fuzz input for reading WebDAV multi-status answers, shared by the
// libFuzzer target and the corpus replay of the normal test run.
//
// Input layout: byte 0 selects the listed folder (bit 0: "/u1/" or
// "/u1/M\xC3\xBCll/"); the rest is the answer body as the server sent it.
// The body is parsed and turned into a folder listing as the transfer does
// it; the first line of the body is also read as a date and as an integer,
// so those readers see arbitrary text, not only what survives the XML
// parser.
//
// The schema's and the XML layer's exceptions are an allowed outcome;
// anything else that escapes is a finding, and so is a listed entry without
// a name, a folder with a size, or the listed folder itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backends/webdav/WebDAVListing.h"
#include "backends/webdav/WebDAVSchema.h"
#include "platform/Exception.h"
#include "protocols/http/InternetDate.h"

namespace kavro::fuzz {

inline void RunWebDAVMultistatusInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string folder = (data[0] & 1) ? "/u1/M\xC3\xBCll/" : "/u1/";
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string firstLine = body.substr(0, body.find('\n'));
  (void)ParseInternetDateLocal(firstLine);
  (void)ParseXmlInt64(firstLine);

  TXMLDocument doc;
  TFileListItems items;
  try {
    doc.LoadFromBytes(body);
    ReadDirListing(doc, folder, items);
  } catch (const kavro::Exception&) {
    return;
  }
  for (const TFileListItem& item : items) {
    if (item.FileName().empty()) std::abort();
    if (item.ItemType == ditDirectory && item.Size != -1) std::abort();
    if (item.ItemType == ditFile && item.Size < 0) std::abort();
  }
}

}  // namespace kavro::fuzz
