/*
 * Implements the parser defaults, the ordered registry and the entry point that picks a parser for
 * a raw listing. ParseFtpListing first strips trailing carriage returns, then sends MLSD lines to
 * the parser named "MLST" and otherwise asks each registered parser's CheckListing in registration
 * order, handing the lines to the first that accepts. Parsers append entries through
 * AddParsedLine, which creates an entry, lets ParseLine fill it and removes it again when it is no
 * entry. THeaderStyleListBase supplies a shared check and parse for formats that open with column
 * titles.
 */
#include "protocols/ftp/listing/FtpListParser.h"

#include "protocols/ftp/listing/FtpListTexts.h"
#include "protocols/ftp/listing/ListingParsers.h"
#include "protocols/ftp/listing/ListingText.h"

namespace kavro {

using namespace ftplist;

TFileListItem& TIdFTPListBase::MakeNewItem(TFileListItems& dir) const { return dir.Add(); }

// The default takes the whole line as the name: the line "readme.txt" gives an entry named
// readme.txt. path and details are not used.
bool TIdFTPListBase::ParseLine(TFileListItem& item, const std::string&, TFtpListDetails*) const {
  item.SetFileName(item.Data);
  return true;
}

bool TIdFTPListBase::CheckListing(const TFtpListLines&, const std::string&, bool) const { return false; }

// Empty lines are skipped before any entry is made; lines that ParseLine rejects are removed again
// inside AddParsedLine.
bool TIdFTPListBase::ParseListing(const TFtpListLines& lines, TFileListItems& dir) const {
  for (const std::string& line : lines)
    if (!line.empty()) AddParsedLine(*this, line, dir);
  return true;
}

void TFtpListParsers::Register(const TIdFTPListBase& parser) { FParsers.push_back(&parser); }

// Both ends are checked before indexing, so with three parsers registered both -1 and 3 throw
// EListError.
const TIdFTPListBase& TFtpListParsers::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("Listenindex außerhalb des gültigen Bereichs (" + std::to_string(index) + ")");
  return *FParsers[static_cast<size_t>(index)];
}

// Linear search, so when two parsers share a name the first registered one is returned.
const TIdFTPListBase* TFtpListParsers::FindParserByName(const std::string& name) const {
  for (const TIdFTPListBase* p : FParsers)
    if (p->GetIdent() == name) return p;
  return nullptr;
}

const TIdFTPListBase* TFtpListParsers::FindParserByData(const TFtpListLines& lines,
                                                        const std::string& sysDescript,
                                                        bool detailed) const {
  // Order decides: an earlier parser wins even when a later one would also accept the lines.
  for (const TIdFTPListBase* p : FParsers)
    if (p->CheckListing(lines, sysDescript, detailed)) return p;
  return nullptr;
}

const TFtpListParsers& DefaultFtpListParsers() {
  // A function-local static is initialised exactly once on first call, even with concurrent
  // callers; later calls return the same object.
  static const TFtpListParsers registry = [] {
    TFtpListParsers r;
    for (const TIdFTPListBase* p : {
             &NlstParser(),           &MlstParser(),           &As400Parser(),
             &BullGcos7Parser(),      &BullGcos8Parser(),      &ChameleonNewtParser(),
             &CiscoIosParser(),       &DistinctParser(),       &EplfParser(),
             &NovellNetwareParser(),  &HellsoftParser(),       &IeLongParser(),
             &IeShortParser(),        &IeFileNameParser(),     &IeLibraryParser(),
             &Ka9qParser(),           &Os9Parser(),            &MpeListfParser(),
             &MpePosixParser(),       &MusicSpParser(),        &MvsParser(),
             &MvsPdsParser(),         &MvsJes1Parser(),        &MvsJes2Parser(),
             &NcsaDosParser(),        &NcsaMacParser(),        &NovellPrintDosParser(),
             &NovellPrintNfsParser(), &Os2Parser(),            &PcNfsdParser(),
             &PcTcpParser(),          &ConnectExpressParser(), &ConnectEntParser(),
             &ConnectEntBatchParser(), &ConnectEntRootParser(), &StratusVosParser(),
             &SuperTcpParser(),       &TandemParser(),         &Tops20Parser(),
             &TsxParser(),            &UnisysParser(),         &UnixParser(),
             &UnitreeParser(),        &VmReaderParser(),       &VmBfsParser(),
             &VmCmsParser(),          &VmsParser(),            &VseLibraryParser(),
             &VsePowerQueueParser(),  &VseRootParser(),        &VseSublibraryParser(),
             &VseVsamParser(),        &VseVtocParser(),        &VxWorksParser(),
             &WfFtpParser(),          &WindowsNtParser(),      &WinQvtParser(),
             &XercomParser()})
      r.Register(*p);
    return r;
  }();
  return registry;
}

namespace {

// Servers that end lines with CR LF reach us with the CR still attached when
// the caller split at LF only; the parsers expect bare lines.
bool HasCarriageReturns(const TFtpListLines& lines) {
  for (const std::string& l : lines)
    if (!l.empty() && l.back() == '\r') return true;
  return false;
}

}  // namespace

std::string ParseFtpListing(const TFtpListLines& rawLines, const std::string& sysDescript,
                            bool detailed, bool fromMlsd, TFileListItems& dir,
                            const TFtpListParsers& parsers) {
  TFtpListLines stripped;
  const TFtpListLines* linesPtr = &rawLines;
  // The copy is made only when some line ends in CR, so in the common case the caller's vector is
  // parsed without copying.
  if (HasCarriageReturns(rawLines)) {
    stripped = rawLines;
    // Every trailing CR is removed, so "a.txt\r\r" becomes "a.txt"; a CR inside a line stays.
    for (std::string& l : stripped)
      while (!l.empty() && l.back() == '\r') l.pop_back();
    linesPtr = &stripped;
  }
  const TFtpListLines& lines = *linesPtr;
  // Checked after stripping; an empty listing gives an empty format and leaves dir unchanged.
  if (lines.empty()) return std::string();

  // MLSD lines skip detection entirely; a registry without "MLST" throws rather than trying
  // another format.
  if (fromMlsd) {
    const TIdFTPListBase* mlst = parsers.FindParserByName("MLST");
    if (mlst == nullptr) throw EFtpListParserError(ftplisttexts::kNoParsersRegistered);
    mlst->ParseListing(lines, dir);
    return "MLST";
  }

  // A detailed listing needs at least one parser other than NLST and MLST; the loop stops at the
  // first such name. Non-detailed listings skip this check.
  if (detailed) {
    bool any = false;
    for (int i = 0; i < parsers.Count() && !any; ++i) {
      const std::string ident = parsers.Items(i).GetIdent();
      any = ident != "NLST" && ident != "MLST";
    }
    if (!any) throw EFtpListParserError(ftplisttexts::kNoParsersRegistered);
  }

  const TIdFTPListBase* parser = parsers.FindParserByData(lines, sysDescript, detailed);
  // No recognising parser is not an error: dir stays unchanged and the returned format is empty.
  if (parser == nullptr) return std::string();
  parser->ParseListing(lines, dir);
  return parser->GetIdent();
}

namespace ftplist {

TFileListItem* AddParsedLine(const TIdFTPListBase& parser, const std::string& line,
                             TFileListItems& dir, const std::string& path) {
  // The entry is appended first so ParseLine can fill it in place; on rejection the last entry is
  // deleted, which relies on MakeNewItem appending at the end.
  TFileListItem& item = parser.MakeNewItem(dir);
  item.Data = line;
  // An entry with an empty name counts as rejected even when ParseLine returned true.
  if (parser.ParseLine(item, path, nullptr) && !item.FileName().empty()) return &item;
  dir.Delete(dir.Count() - 1);
  return nullptr;
}

// Only the first line that is neither blank nor a separator decides: it must be a header. Input
// made only of blank and separator lines is rejected.
bool THeaderStyleListBase::CheckListing(const TFtpListLines& lines, const std::string&, bool) const {
  for (const std::string& line : lines) {
    if (IsBlankLine(line) || IsSeparatorLine(line)) continue;
    return IsHeader(line);
  }
  return false;
}

bool THeaderStyleListBase::IsFooter(std::string_view) const { return false; }

void THeaderStyleListBase::ParseEntryLine(const std::string& line, TFileListItems& dir) const {
  AddParsedLine(*this, line, dir);
}

bool THeaderStyleListBase::ParseListing(const TFtpListLines& lines, TFileListItems& dir) const {
  size_t i = 0;
  // All leading blank, separator and header lines are skipped, so banners and multi-line titles
  // are passed over; once the first entry line is reached, header-like lines are no longer
  // skipped.
  while (i < lines.size() && (IsBlankLine(lines[i]) || IsSeparatorLine(lines[i]) || IsHeader(lines[i])))
    ++i;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Footer, blank and separator lines are skipped anywhere after the head, not only at the end.
    if (IsBlankLine(line) || IsSeparatorLine(line) || IsFooter(line)) continue;
    ParseEntryLine(line, dir);
  }
  return true;
}

}  // namespace ftplist
}  // namespace kavro
