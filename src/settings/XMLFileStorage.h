#pragma once
// The path-based configuration store: one XML document kept in memory, read
// from its file on first use and written back as a whole on Flush and when
// the store is destroyed (program end).
//
// A value is addressed by a path of names separated by "\", e.g. FTP\Server.
// Every name but the last is an element nesting the next; the last is an
// element whose text is the value. A leading name equal to the root element's
// name ("zoveziru") is skipped. Names are matched without regard to ASCII
// letter case, when reading and when writing (so a write never creates a
// second element that reads would not find). Path names become element names
// by the element-name rule: A-Z, a-z, 0-9, "-", ".", ":" and "_" stay, every
// other character becomes "_"; a name with white space cannot be written.
//
// File format: UTF-8 with byte-order mark, the declaration version 1.0,
// encoding utf-8, standalone no, CR LF line ends, two spaces of indentation
// per level, a value element on one line, an empty value as "<Name/>". The
// characters &, < and > are escaped in values, and CR, LF and tab as
// character references, so every value reads back exactly as written.
//
// Threads: the user-interface thread only (it is not locked).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "settings/Persistent.h"  // TPersistent

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

namespace kavro {

// The file cannot be read, is malformed, or a name cannot be written.
KAVRO_EXCEPTION(EConfigurationError, Exception);
// A text of the older file layout is not the number or Boolean it must be.
KAVRO_EXCEPTION(EConvertError, Exception);

class TXMLFileStorage {
public:
  static constexpr const char* RootName = "zoveziru";
  // A larger file is refused as unreadable (and left alone by Flush).
  static constexpr size_t kMaxFileSize = 16u << 20;

  // Nothing is read yet; the file is read on the first access.
  explicit TXMLFileStorage(std::string fileName);
  // Writes the file once more (see SetWriteOnDestroy), reporting nothing.
  ~TXMLFileStorage();
  TXMLFileStorage(const TXMLFileStorage&) = delete;
  TXMLFileStorage& operator=(const TXMLFileStorage&) = delete;

  const std::string& FileName() const { return FFileName; }
  // Whether the destructor flushes; true by default (the program-end write).
  void SetWriteOnDestroy(bool value) { FWriteOnDestroy = value; }

  // Every read and write below loads the file first if it has not been
  // loaded yet; that load throws EConfigurationError for an unreadable or
  // malformed file (the document is then empty; the next Flush replaces a
  // malformed file but leaves an unreadable one alone until a Reload or Clear
  // succeeds). Reads of a missing element return the given default.
  std::string ReadString(const std::string& path, const std::string& defaultValue);
  void WriteString(const std::string& path, const std::string& value);
  // Decimal text; a text that is no 32-bit integer reads as -1.
  int64_t ReadInteger(const std::string& path, int64_t defaultValue);
  void WriteInteger(const std::string& path, int64_t value);
  // "TRUE"/"FALSE"; reads TRUE, YES, Y and FALSE, NO, N in any case, else
  // the text as an integer, non-zero meaning true (an empty text is true).
  bool ReadBoolean(const std::string& path, bool defaultValue);
  void WriteBoolean(const std::string& path, bool value);
  // The value's name; reads the name in any case, else a number taken as the
  // ordinal, else keeps currentValue.
  int64_t ReadEnumeration(const std::string& path, const std::vector<std::string>& names,
                          int64_t currentValue);
  void WriteEnumeration(const std::string& path, const std::vector<std::string>& names, int64_t value);

  // Property by property, in the object's order, under the element at path;
  // reading assigns every property through its setter, with the current
  // value when the file has none. A nested object is read into the object
  // its getter returns when its turn comes; none assigned: skipped.
  void ReadPersistent(const std::string& path, TPersistent& object);
  void WritePersistent(const std::string& path, TPersistent& object);

  bool PathExists(const std::string& path);
  // Removes the element at path with everything inside; nothing when absent.
  void DeletePath(const std::string& path);
  // Names of the child elements of the element at path, in document order.
  std::vector<std::string> ChildNames(const std::string& path);

  // Discards the in-memory document and reads the file again; a missing file
  // gives an empty document. Throws like the first load.
  void Reload();
  // Discards the in-memory document for an empty one without reading the
  // file; the next Flush replaces the file.
  void Clear();
  // Name of the document's root element ("zoveziru" for a missing file).
  std::string RootElementName();
  // Writes the whole document: into a temporary file beside the target,
  // flushed to disk and renamed over it, so the file is either the old one or
  // the complete new one. Missing folders are created. Reports nothing:
  // returns false on failure (LastError() tells why), also without writing
  // when the file exists but could not be read.
  bool Flush();
  const std::string& LastError() const { return FLastError; }

  // The file's bytes as Flush would write them.
  std::string Serialize();

  // The element-name rule; false when the name contains white space or the
  // result cannot start an XML element name (empty, digit, "-", ".").
  static bool ElementName(const std::string& name, std::string& result);

private:
  struct TDocDeleter {
    void operator()(xmlDoc* doc) const;
  };
  using TDocPtr = std::unique_ptr<xmlDoc, TDocDeleter>;

  void EnsureLoaded();
  void Load();
  void ResetDocument();
  xmlNode* Root();
  // nullptr when an element is missing or a name is no element name.
  xmlNode* Find(const std::string& path);
  xmlNode* FindOrCreate(const std::string& path);
  static xmlNode* FindChild(xmlNode* parent, const std::string& elementName);
  static std::string NodeText(xmlNode* node);
  static void SetNodeText(xmlNode* node, const std::string& value);

  std::string FFileName;
  TDocPtr FDoc;
  bool FLoaded = false;
  // Why the last load could not read the file (not: parse it); empty when it could.
  std::string FUnreadableReason;
  bool FWriteOnDestroy = true;
  std::string FLastError;
};

// A view of the store that prefixes every path with a section name and "\",
// e.g. MainStorage with the section "MainFTPForm".
class TXMLStorageSection {
public:
  TXMLStorageSection(TXMLFileStorage& storage, std::string section)
      : FStorage(storage), FSection(std::move(section)) {}

  const std::string& Section() const { return FSection; }
  TXMLFileStorage& Storage() const { return FStorage; }

  std::string ReadString(const std::string& path, const std::string& defaultValue) {
    return FStorage.ReadString(Path(path), defaultValue);
  }
  void WriteString(const std::string& path, const std::string& value) {
    FStorage.WriteString(Path(path), value);
  }
  int64_t ReadInteger(const std::string& path, int64_t defaultValue) {
    return FStorage.ReadInteger(Path(path), defaultValue);
  }
  void WriteInteger(const std::string& path, int64_t value) { FStorage.WriteInteger(Path(path), value); }
  bool ReadBoolean(const std::string& path, bool defaultValue) {
    return FStorage.ReadBoolean(Path(path), defaultValue);
  }
  void WriteBoolean(const std::string& path, bool value) { FStorage.WriteBoolean(Path(path), value); }
  bool PathExists(const std::string& path) { return FStorage.PathExists(Path(path)); }

private:
  std::string Path(const std::string& path) const { return FSection + "\\" + path; }
  TXMLFileStorage& FStorage;
  std::string FSection;
};

}  // namespace kavro
