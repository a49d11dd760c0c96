#pragma once
// One fuzz input for the FTP listing parsers, shared by the libFuzzer target
// and the corpus replay of the normal test run.
//
// Input layout: byte 0 holds the flags (bit 0: detailed listing, bit 1: came
// by MLSD, bits 2-7: which parser to drive directly); the rest is text whose
// first line is the SYST description and whose further lines are the raw
// listing ("\n" separated, so "\r" stays inside lines as servers send it).
//
// Both paths run: the registry's "find the parser and parse" as the client
// does it, and the chosen parser's check and parse on the same lines, so
// parsers whose checks rarely pass are still fed every input. Date errors
// are an allowed outcome; anything else that escapes, and every entry
// without a name, is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Exception.h"
#include "protocols/ftp/listing/FtpListParser.h"
#include "protocols/ftp/listing/ListingClock.h"

namespace kavro::fuzz {

inline void CheckEntries(const TFileListItems& items) {
  for (const TFileListItem& item : items)
    if (item.FileName().empty()) std::abort();
}

inline void RunFtpListingInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string sys;
  TFtpListLines lines;
  size_t start = 0;
  bool first = true;
  for (;;) {
    const size_t nl = text.find('\n', start);
    const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (first) sys = line;
    else lines.push_back(line);
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  const bool detailed = (flags & 1) != 0;
  const bool mlsd = (flags & 2) != 0;

  TScopedListingNow now(EncodeDateTime(2021, 1, 10, 12, 0, 0));
  const TFtpListParsers& parsers = DefaultFtpListParsers();
  try {
    TFileListItems items;
    ParseFtpListing(lines, sys, detailed, mlsd, items);
    CheckEntries(items);
  } catch (const kavro::Exception&) {
  }

  const TIdFTPListBase& parser = parsers.Items((flags >> 2) % parsers.Count());
  try {
    parser.CheckListing(lines, sys, detailed);
    TFileListItems items;
    parser.ParseListing(lines, items);
    CheckEntries(items);
  } catch (const kavro::Exception&) {
  }
  for (const std::string& line : lines) {
    try {
      TFileListItem item;
      item.Data = line;
      TFtpListDetails details;
      parser.ParseLine(item, "sub", &details);
    } catch (const kavro::Exception&) {
    }
  }
}

}  // namespace kavro::fuzz
