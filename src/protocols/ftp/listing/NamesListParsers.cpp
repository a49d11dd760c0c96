// Listings that carry nothing but names: NLST answers, and servers whose LIST
// prints one name per line (Cisco IOS, NCSA Telnet for the Mac, IBM
// Information Exchange mailboxes). Entries are plain files without size or
// date.

#include "protocols/ftp/listing/ListingParsers.h"
#include "protocols/ftp/listing/ListingText.h"

namespace kavro::ftplist {
namespace {

class TNamesListParser : public TIdFTPListBase {
public:
  bool ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const override {
    item.SetFileName(item.Data);
    item.ItemType = ditFile;
    item.SizeAvail = false;
    item.ModifiedAvail = false;
    return true;
  }
};

class TNlstParser final : public TNamesListParser {
public:
  std::string GetIdent() const override { return "NLST"; }
  bool CheckListing(const TFtpListLines&, const std::string&, bool detailed) const override { return !detailed; }
};

class TCiscoIosParser final : public TNamesListParser {
public:
  std::string GetIdent() const override { return "Cisco IOS"; }
  bool CheckListing(const TFtpListLines&, const std::string& sys, bool) const override {
    return StartsWithIC(sys, "Cisco IOS ");
  }
};

class TNcsaMacParser final : public TNamesListParser {
public:
  std::string GetIdent() const override { return "NCSA for MACOS"; }
  bool CheckListing(const TFtpListLines&, const std::string& sys, bool) const override {
    return sys == "MAC NCSA" || StartsWithIC(sys, " MAC-OS TCP/Connect");
  }
};

// Every non-empty line passes test, and there is at least one.
template <typename Test>
bool EveryLine(const TFtpListLines& lines, Test test) {
  bool any = false;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!test(line)) return false;
    any = true;
  }
  return any;
}

// Information Exchange, short form: "NAME._IE" per line.
class TIeShortParser final : public TNamesListParser {
public:
  std::string GetIdent() const override { return "IE-FTPListStyleShort"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return EveryLine(lines, [](const std::string& l) { return EndsWithIC(l, "._IE"); });
  }
};

// Information Exchange, file-name form: the name, then free text (sender,
// class) that is no part of the name.
class TIeFileNameParser final : public TNamesListParser {
public:
  std::string GetIdent() const override { return "IE-FTPListStyleFileName"; }
  bool CheckListing(const TFtpListLines& lines, const std::string&, bool) const override {
    return EveryLine(lines, [](const std::string& l) {
      const TWords w = SplitWords(l);
      return w.size() >= 2 && EndsWithIC(w[0].Text, "._IE");
    });
  }
  bool ParseLine(TFileListItem& item, const std::string& path, TFtpListDetails* details) const override {
    TNamesListParser::ParseLine(item, path, details);
    const TWords w = SplitWords(item.Data);
    if (w.empty()) return false;
    item.SetFileName(std::string(w[0].Text));
    return true;
  }
};

}  // namespace

const TIdFTPListBase& NlstParser() {
  static const TNlstParser parser;
  return parser;
}
const TIdFTPListBase& CiscoIosParser() {
  static const TCiscoIosParser parser;
  return parser;
}
const TIdFTPListBase& NcsaMacParser() {
  static const TNcsaMacParser parser;
  return parser;
}
const TIdFTPListBase& IeShortParser() {
  static const TIeShortParser parser;
  return parser;
}
const TIdFTPListBase& IeFileNameParser() {
  static const TIeFileNameParser parser;
  return parser;
}

}  // namespace kavro::ftplist
