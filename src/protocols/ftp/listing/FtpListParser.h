#pragma once
// FTP directory listing parsers: the parser interface, the registry of the
// known server formats and the one call that turns a raw listing into
// TFileListItems.
//
// A LIST answer has no standard layout, so every known server family has a
// parser; each parser can tell whether it recognises a listing, and the first
// one in registration order that does parses it. MLSD answers (RFC 3659) have
// a fixed layout and always go to the parser named "MLST".
//
// Threads: the parsers are stateless and the default registry is read-only
// once built, so any thread may parse; one listing is parsed by one thread.
//
// Text: lines are std::string without the line end. LIST lines are the text
// as the control connection decoded it (UTF-8). MLSD lines are "8-bit text":
// either every byte turned into the character of that code (U+0000..U+00FF,
// held as UTF-8) or the bytes themselves; the MLST parser decodes names with
// the line's charset fact (UTF-8 by default) in both cases.

#include <cstdint>
#include <string>
#include <vector>

#include "core/FileListItem.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace kavro {

// No parser for detailed LIST listings is registered.
KAVRO_EXCEPTION(EFtpListParserError, Exception);

using TFtpListLines = std::vector<std::string>;

// Per-format details a parser reads besides the TFileListItem fields. Only the
// link target matters to the program (it decides ditSymbolicLinkDir); the rest
// is kept for tests and diagnostics. Fields a format does not carry stay empty.
struct TFtpListDetails {
  std::string OwnerName;
  std::string GroupName;
  std::string LinkTarget;
  std::string UniqueID;       // MLSD "unique", EPLF "i"
  std::string Attributes;     // DOS/NetWare attribute letters, rights, flags
  std::string FamilyName;     // Unitree storage family
  int64_t LinkCount = -1;
  int64_t BlockCount = -1;
  int64_t Inode = -1;
  uint32_t Win32Attributes = 0;  // MLSD "win32.ea"
  TDateTime CreationDate = 0;    // local time
  TDateTime LastAccessDate = 0;  // local time
};

// One listing format. Implementations are stateless singletons owned by the
// library; callers get them from the registry.
class TIdFTPListBase {
public:
  virtual ~TIdFTPListBase() = default;

  // Appends a fresh entry (defaults of TFileListItem) to dir.
  virtual TFileListItem& MakeNewItem(TFileListItems& dir) const;

  // Parses one line (item.Data holds it) into item. path is the current
  // sub-folder from a banner of a recursive listing, empty otherwise.
  // Returns false when the line is no entry at all (a header, footer or error
  // line); the whole-listing parse then drops the entry. details, when given,
  // receives the format's extra fields. Throws EArgumentException
  // ("Ungültiges Datum") where the format demands a valid date (MLSD, Unix).
  virtual bool ParseLine(TFileListItem& item, const std::string& path = std::string(),
                         TFtpListDetails* details = nullptr) const;

  // The format's name, e.g. "Unix", "Windows NT", "MLST".
  virtual std::string GetIdent() const = 0;

  // Whether this parser recognises the listing. sysDescript is the SYST text,
  // detailed whether a detailed listing (LIST rather than NLST) was asked for.
  // The default says no.
  virtual bool CheckListing(const TFtpListLines& lines, const std::string& sysDescript,
                            bool detailed) const;

  // Appends the entries of the whole listing to dir. The default makes one
  // entry per non-empty line, sets Data, parses the line and drops the entry
  // when ParseLine says it is none or it has no name.
  virtual bool ParseListing(const TFtpListLines& lines, TFileListItems& dir) const;
};

// The ordered registry of parsers. Registering appends; the order is the order
// in which the checks are asked.
class TFtpListParsers {
public:
  void Register(const TIdFTPListBase& parser);
  int Count() const { return static_cast<int>(FParsers.size()); }
  const TIdFTPListBase& Items(int index) const;  // EListError outside 0..Count-1

  // Exact, case-sensitive name comparison; nullptr when not registered.
  const TIdFTPListBase* FindParserByName(const std::string& name) const;
  // The first parser whose check recognises the lines; nullptr when none does.
  const TIdFTPListBase* FindParserByData(const TFtpListLines& lines, const std::string& sysDescript,
                                         bool detailed) const;

private:
  std::vector<const TIdFTPListBase*> FParsers;
};

// The registry with every known format in check order (built on first use,
// read-only afterwards).
const TFtpListParsers& DefaultFtpListParsers();

// Parses a raw listing into dir (appending) and returns the listing format:
// "MLST" for an MLSD listing, the recognising parser's name for LIST, empty
// when the listing is empty or no parser recognised it (not an error).
// Throws EFtpListParserError when a detailed LIST listing is to be parsed but
// no parser besides "NLST" and "MLST" is registered, and EArgumentException
// ("Ungültiges Datum") for an impossible MLSD time or Unix date.
std::string ParseFtpListing(const TFtpListLines& lines, const std::string& sysDescript,
                            bool detailed, bool fromMlsd, TFileListItems& dir,
                            const TFtpListParsers& parsers = DefaultFtpListParsers());

}  // namespace kavro
