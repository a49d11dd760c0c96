#pragma once
// Internal to this folder: the shared header-style scheme and the accessors of
// every parser singleton, in the order in which the registry asks them.

#include <string_view>

#include "protocols/ftp/listing/FtpListParser.h"

namespace kavro::ftplist {

// Formats that open with column titles (and maybe a banner) and may close
// with a footer. The check skips blank and separator lines and applies
// IsHeader to the first other line; the parse skips the leading header,
// blank and separator lines and turns every further line that is not blank,
// a separator or a footer into an entry.
class THeaderStyleListBase : public TIdFTPListBase {
public:
  bool CheckListing(const TFtpListLines& lines, const std::string& sysDescript,
                    bool detailed) const override;
  bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const override;

protected:
  virtual bool IsHeader(std::string_view line) const = 0;
  virtual bool IsFooter(std::string_view line) const;
  // Parses the entry lines; the default makes one entry per line through
  // ParseLine. Formats with several entries per line override it.
  virtual void ParseEntryLine(const std::string& line, TFileListItems& dir) const;
};

// Appends an entry for line through parser.ParseLine, dropping it when the
// line is no entry or the entry has no name. Returns the entry or nullptr.
TFileListItem* AddParsedLine(const TIdFTPListBase& parser, const std::string& line,
                             TFileListItems& dir, const std::string& path = std::string());

// Singletons, registry order.
const TIdFTPListBase& NlstParser();
const TIdFTPListBase& MlstParser();
const TIdFTPListBase& As400Parser();
const TIdFTPListBase& BullGcos7Parser();
const TIdFTPListBase& BullGcos8Parser();
const TIdFTPListBase& ChameleonNewtParser();
const TIdFTPListBase& CiscoIosParser();
const TIdFTPListBase& DistinctParser();
const TIdFTPListBase& EplfParser();
const TIdFTPListBase& NovellNetwareParser();
const TIdFTPListBase& HellsoftParser();
const TIdFTPListBase& IeLongParser();
const TIdFTPListBase& IeShortParser();
const TIdFTPListBase& IeFileNameParser();
const TIdFTPListBase& IeLibraryParser();
const TIdFTPListBase& Ka9qParser();
const TIdFTPListBase& Os9Parser();
const TIdFTPListBase& MpeListfParser();
const TIdFTPListBase& MpePosixParser();
const TIdFTPListBase& MusicSpParser();
const TIdFTPListBase& MvsParser();
const TIdFTPListBase& MvsPdsParser();
const TIdFTPListBase& MvsJes1Parser();
const TIdFTPListBase& MvsJes2Parser();
const TIdFTPListBase& NcsaDosParser();
const TIdFTPListBase& NcsaMacParser();
const TIdFTPListBase& NovellPrintDosParser();
const TIdFTPListBase& NovellPrintNfsParser();
const TIdFTPListBase& Os2Parser();
const TIdFTPListBase& PcNfsdParser();
const TIdFTPListBase& PcTcpParser();
const TIdFTPListBase& ConnectExpressParser();
const TIdFTPListBase& ConnectEntParser();
const TIdFTPListBase& ConnectEntBatchParser();
const TIdFTPListBase& ConnectEntRootParser();
const TIdFTPListBase& StratusVosParser();
const TIdFTPListBase& SuperTcpParser();
const TIdFTPListBase& TandemParser();
const TIdFTPListBase& Tops20Parser();
const TIdFTPListBase& TsxParser();
const TIdFTPListBase& UnisysParser();
const TIdFTPListBase& UnixParser();
const TIdFTPListBase& UnitreeParser();
const TIdFTPListBase& VmReaderParser();
const TIdFTPListBase& VmBfsParser();
const TIdFTPListBase& VmCmsParser();
const TIdFTPListBase& VmsParser();
const TIdFTPListBase& VseLibraryParser();
const TIdFTPListBase& VsePowerQueueParser();
const TIdFTPListBase& VseRootParser();
const TIdFTPListBase& VseSublibraryParser();
const TIdFTPListBase& VseVsamParser();
const TIdFTPListBase& VseVtocParser();
const TIdFTPListBase& VxWorksParser();
const TIdFTPListBase& WfFtpParser();
const TIdFTPListBase& WindowsNtParser();
const TIdFTPListBase& WinQvtParser();
const TIdFTPListBase& XercomParser();

}  // namespace kavro::ftplist
