/*
 * Keeps the configuration as a libxml2 document that is loaded lazily from the file and written
 * back by its own serializer. Reads and writes split a backslash path with SplitPath and
 * ElementName, then walk the tree through Find or FindOrCreate. FindChild compares names without
 * regard to ASCII case, and a value is the text of the last element. Load leaves an empty root
 * element on any failure and records in FUnreadableReason when the file itself could not be read.
 * Flush checks that reason, serializes with WriteElement, writes and syncs a temporary file and
 * renames it over the target.
 */
#include "settings/XMLFileStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/Format.h"
#include "platform/Strings.h"
#include "settings/SettingsTexts.h"

namespace kavro {

namespace {

// Matches Unicode white space by code point, including no-break spaces and line and paragraph
// separators; ElementName rejects any name containing one.
bool IsWhiteSpace(int32_t cp) {
  switch (cp) {
    case ' ': case '\t': case '\n': case '\r': case '\v': case '\f':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// XML 1.0 cannot carry every character, not even as a reference. A value
// with such a character (or with bytes that are no UTF-8) would make the whole
// file unreadable at the next start, so those characters become U+FFFD.
std::string XmlSafeText(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  // NextUtf8CodePoint advances i past one code point. The bytes from start to i are copied
  // unchanged when that code point is allowed, otherwise they are replaced by the three bytes of
  // U+FFFD.
  for (size_t i = 0; i < value.size();) {
    const size_t start = i;
    const int32_t cp = NextUtf8CodePoint(value, i);
    // Excludes control characters below 0x20 other than tab, LF and CR, as well as surrogates,
    // U+FFFE and U+FFFF, matching XML 1.0's character range.
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (allowed) out.append(value, start, i - start);
    else out += "\xEF\xBF\xBD";
  }
  return out;
}

// The attribute flag adds the escapes needed only inside double-quoted attributes: the quote and
// the tab.
void AppendEscaped(std::string& out, const std::string& text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Parsers turn raw CR LF into LF and raw white space in attributes into
      // blanks; references keep the value exactly and the line ends clean.
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      // A raw tab survives parsing inside element text, so only attributes need the reference.
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      case '"':
        if (attribute) out += "&quot;";
        else out += c;
        break;
      default: out += c;
    }
  }
}

// The text of a value element: its text and CDATA children joined.
std::string TextOf(const xmlNode* node) {
  // Comments, processing instructions and nested elements contribute nothing; only direct text and
  // CDATA children count.
  std::string text;
  for (const xmlNode* c = node->children; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
      text += reinterpret_cast<const char*>(c->content);
  return text;
}

std::string QualifiedName(const xmlNode* node) {
  std::string name;
  // The namespace prefix, when present, is written back so the element round-trips as
  // "prefix:name".
  if (node->ns && node->ns->prefix) {
    name = reinterpret_cast<const char*>(node->ns->prefix);
    name += ':';
  }
  name += reinterpret_cast<const char*>(node->name);
  return name;
}

bool HasElementChildren(const xmlNode* node) {
  for (const xmlNode* c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return true;
  return false;
}

void WriteElement(std::string& out, const xmlNode* node, int level) {
  // Writes one element per line, indented two spaces per level, and recurses into sections.
  // Namespace declarations come before the node's attributes.
  const std::string indent(static_cast<size_t>(level) * 2, ' ');
  const std::string name = QualifiedName(node);
  out += indent;
  out += '<';
  out += name;
  for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
    out += ns->prefix ? std::string(" xmlns:") + reinterpret_cast<const char*>(ns->prefix) : " xmlns";
    out += "=\"";
    AppendEscaped(out, ns->href ? reinterpret_cast<const char*>(ns->href) : "", true);
    out += '"';
  }
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    out += ' ';
    if (a->ns && a->ns->prefix) {
      out += reinterpret_cast<const char*>(a->ns->prefix);
      out += ':';
    }
    out += reinterpret_cast<const char*>(a->name);
    out += "=\"";
    // With the in-line flag set, entity references in the attribute value are resolved into text.
    // The returned buffer belongs to the caller and is freed after escaping.
    xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
    AppendEscaped(out, value ? reinterpret_cast<const char*>(value) : "", true);
    xmlFree(value);
    out += '"';
  }
  if (HasElementChildren(node)) {
    // A section: only its elements are kept (the indentation between them is
    // not content).
    out += ">\r\n";
    // Text, comments and other non-element children of a section are dropped here, so a mixed
    // element loses its text on the next write.
    for (const xmlNode* c = node->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) WriteElement(out, c, level + 1);
    out += indent + "</" + name + ">\r\n";
    return;
  }
  const std::string text = TextOf(node);
  // An element without text, for example after WriteString with "", is written as "<Name/>" and
  // reads back as an empty string.
  if (text.empty()) {
    out += "/>\r\n";
    return;
  }
  out += '>';
  AppendEscaped(out, text, false);
  out += "</" + name + ">\r\n";
}

// Splits at each backslash and drops empty names, so "\FTP\\Server" gives {FTP, Server}. Only a
// first name equal to the root name, in any case, is removed: "zoveziru\FTP" also gives {FTP}.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('\\', start);
    std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!name.empty()) names.push_back(std::move(name));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!names.empty() && SameTextAscii(names.front(), TXMLFileStorage::RootName)) names.erase(names.begin());
  return names;
}

}  // namespace

void TXMLFileStorage::TDocDeleter::operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }

TXMLFileStorage::TXMLFileStorage(std::string fileName) : FFileName(std::move(fileName)) {
  // libxml2 must be initialised before threads parse concurrently (WebDAV
  // answers are read on pool threads); the store exists from start-up on.
  xmlInitParser();
}

TXMLFileStorage::~TXMLFileStorage() {
  // Flush's result is ignored here; LastError still holds any failure.
  if (FWriteOnDestroy) Flush();
}

// Works per code point: each kept ASCII character is copied and any other code point becomes one
// "_". So "Größe" gives "Gr__e" and "NormPos(1920x1080)" gives "NormPos_1920x1080_".
bool TXMLFileStorage::ElementName(const std::string& name, std::string& result) {
  result.clear();
  for (size_t i = 0; i < name.size();) {
    const int32_t cp = NextUtf8CodePoint(name, i);
    if (IsWhiteSpace(cp)) return false;
    const bool keep = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') ||
                      cp == '-' || cp == '.' || cp == ':' || cp == '_';
    result += keep ? static_cast<char>(cp) : '_';
  }
  // A name may not start with a digit, "-" or ".": such an element would make
  // the file malformed and lose every setting at the next start.
  if (result.empty() || (result[0] >= '0' && result[0] <= '9') || result[0] == '-' || result[0] == '.')
    return false;
  return true;
}

void TXMLFileStorage::ResetDocument() {
  // Resetting the pointer frees the previous tree; the fresh document holds only an empty root
  // named RootName.
  FDoc.reset(xmlNewDoc(BAD_CAST "1.0"));
  xmlDocSetRootElement(FDoc.get(), xmlNewNode(nullptr, BAD_CAST RootName));
}

void TXMLFileStorage::EnsureLoaded() {
  if (!FLoaded) Load();
}

// Unlike EnsureLoaded, reads even when a document is already loaded, discarding unflushed changes.
void TXMLFileStorage::Reload() { Load(); }

void TXMLFileStorage::Clear() {
  // Marking the store loaded stops a later access from reading the file. Clearing the reason lets
  // Flush overwrite a file that was unreadable.
  FLoaded = true;
  FUnreadableReason.clear();
  ResetDocument();
}

// Root loads the file on first use, so this can throw EConfigurationError.
std::string TXMLFileStorage::RootElementName() { return reinterpret_cast<const char*>(Root()->name); }

void TXMLFileStorage::Load() {
  // State is reset before anything can fail, so after any throw the document is an empty root and
  // FLoaded stays true; later accesses do not retry the read.
  FLoaded = true;
  FUnreadableReason.clear();
  ResetDocument();
  // Remembered for Flush, which must not write an empty document over a file
  // it could not read.
  const auto unreadable = [this](std::string reason) {
    FUnreadableReason = reason;
    throw EConfigurationError(std::move(reason));
  };
  std::string data;
  const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file, or a missing folder on its path, is a normal first start and keeps the empty
    // document.
    if (errno == ENOENT || errno == ENOTDIR) return;  // first start: empty document
    unreadable(Format(texts::kConfigFileUnreadable, FFileName.c_str(), std::strerror(errno)));
  }
  {
    // Closes the descriptor on every way out of the block, including the throws from unreadable.
    const struct TCloser {
      int Fd;
      ~TCloser() { ::close(Fd); }
    } closer{fd};
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        // A read interrupted by a signal is retried rather than reported.
        if (errno == EINTR) continue;
        unreadable(Format(texts::kConfigFileUnreadable, FFileName.c_str(), std::strerror(errno)));
      }
      // The file holds a few dozen values; anything this large is not ours,
      // and the parser takes the length as an int.
      if (data.size() + static_cast<size_t>(n) > kMaxFileSize)
        unreadable(Format(texts::kConfigFileTooLarge, FFileName.c_str(), kMaxFileSize >> 20));
      data.append(buffer, static_cast<size_t>(n));
    }
  }
  // Returns with the empty root; an empty file is not reported as malformed.
  if (data.empty()) return;  // an empty file holds no settings

  // No network, no DTD loading, no entity substitution: the file is data.
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw EConfigurationError(Format(texts::kConfigFileMalformed, FFileName.c_str(), texts::kOutOfMemory));
  // The int cast cannot overflow because the read loop capped data at kMaxFileSize. NOERROR and
  // NOWARNING stop libxml2 from printing; the message is taken from the context below.
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, data.data(), static_cast<int>(data.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::string error;
  if (!doc || !xmlDocGetRootElement(doc)) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    // A parse that yields no root may leave no error message, hence the fallback text. The line is
    // appended when known, e.g. " (Zeile 12)".
    error = e && e->message ? Trim(e->message) : texts::kConfigNoRootElement;
    if (e && e->line > 0) error += Format(texts::kConfigErrorLine, e->line);
  }
  xmlFreeParserCtxt(ctxt);
  // A malformed file throws without setting FUnreadableReason, so the next Flush overwrites it
  // with the empty document.
  if (!error.empty()) {
    if (doc) xmlFreeDoc(doc);
    throw EConfigurationError(Format(texts::kConfigFileMalformed, FFileName.c_str(), error.c_str()));
  }
  // Ownership is taken only on success; otherwise the reset document stays in place.
  FDoc.reset(doc);
}

xmlNode* TXMLFileStorage::Root() {
  EnsureLoaded();
  return xmlDocGetRootElement(FDoc.get());
}

// Names are compared without regard to ASCII case; when several elements match, the first in
// document order wins.
xmlNode* TXMLFileStorage::FindChild(xmlNode* parent, const std::string& elementName) {
  for (xmlNode* c = parent->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && SameTextAscii(elementName, reinterpret_cast<const char*>(c->name)))
      return c;
  return nullptr;
}

// Root may throw on the first access. A name that fails ElementName is treated as absent rather
// than as an error.
xmlNode* TXMLFileStorage::Find(const std::string& path) {
  xmlNode* node = Root();
  for (const std::string& name : SplitPath(path)) {
    std::string elementName;
    if (!ElementName(name, elementName)) return nullptr;
    node = FindChild(node, elementName);
    if (!node) return nullptr;
  }
  return node;
}

xmlNode* TXMLFileStorage::FindOrCreate(const std::string& path) {
  xmlNode* node = Root();
  for (const std::string& name : SplitPath(path)) {
    std::string elementName;
    // Unlike Find, an unwritable name is an error the caller must see.
    if (!ElementName(name, elementName)) throw EConfigurationError(Format(texts::kConfigInvalidName, name.c_str()));
    xmlNode* child = FindChild(node, elementName);
    // Missing intermediate sections are created along the way, each appended after the existing
    // children.
    if (!child) child = xmlNewChild(node, nullptr, BAD_CAST elementName.c_str(), nullptr);
    node = child;
  }
  return node;
}

std::string TXMLFileStorage::NodeText(xmlNode* node) { return TextOf(node); }

void TXMLFileStorage::SetNodeText(xmlNode* node, const std::string& value) {
  // Removes every child, nested elements included, so writing a value to a section's path drops
  // the section's contents.
  while (xmlNode* c = node->children) {
    xmlUnlinkNode(c);
    xmlFreeNode(c);
  }
  const std::string safe = XmlSafeText(value);
  // An empty value leaves the element childless, which Serialize writes as "<Name/>".
  if (!safe.empty())
    xmlAddChild(node, xmlNewTextLen(BAD_CAST safe.data(), static_cast<int>(safe.size())));
}

std::string TXMLFileStorage::ReadString(const std::string& path, const std::string& defaultValue) {
  xmlNode* node = Find(path);
  return node ? NodeText(node) : defaultValue;
}

void TXMLFileStorage::WriteString(const std::string& path, const std::string& value) {
  SetNodeText(FindOrCreate(path), value);
}

int64_t TXMLFileStorage::ReadInteger(const std::string& path, int64_t defaultValue) {
  xmlNode* node = Find(path);
  if (!node) return defaultValue;
  int32_t value;
  // The default is used only when the element is missing. Present text that is not a 32-bit
  // integer, such as "abc", gives -1.
  return TryStrToInt(NodeText(node), value) ? value : -1;
}

void TXMLFileStorage::WriteInteger(const std::string& path, int64_t value) {
  WriteString(path, std::to_string(value));
}

bool TXMLFileStorage::ReadBoolean(const std::string& path, bool defaultValue) {
  xmlNode* node = Find(path);
  if (!node) return defaultValue;
  const std::string text = NodeText(node);
  // Word forms are checked before numbers, in any ASCII case, so "yes" and "n" work.
  for (const char* yes : {"TRUE", "YES", "Y"})
    if (SameTextAscii(text, yes)) return true;
  for (const char* no : {"FALSE", "NO", "N"})
    if (SameTextAscii(text, no)) return false;
  int32_t value;
  return !TryStrToInt(text, value) || value != 0;  // no number reads as -1: true
}

void TXMLFileStorage::WriteBoolean(const std::string& path, bool value) {
  WriteString(path, value ? "TRUE" : "FALSE");
}

int64_t TXMLFileStorage::ReadEnumeration(const std::string& path, const std::vector<std::string>& names,
                                         int64_t currentValue) {
  xmlNode* node = Find(path);
  if (!node) return currentValue;
  const std::string text = NodeText(node);
  // Names take precedence over ordinals. With names {"A","B","C"}, "b" gives 1, "2" gives 2 and
  // "5" keeps currentValue.
  for (size_t i = 0; i < names.size(); ++i)
    if (SameTextAscii(text, names[i])) return static_cast<int64_t>(i);
  int32_t value;
  // An ordinal outside the enumeration would leave the object in a state no
  // setter can produce; it keeps the current value like any other bad text.
  if (TryStrToInt(text, value) && value >= 0 && value < static_cast<int64_t>(names.size())) return value;
  return currentValue;
}

void TXMLFileStorage::WriteEnumeration(const std::string& path, const std::vector<std::string>& names,
                                       int64_t value) {
  // An out-of-range value is stored as its number; ReadEnumeration refuses that number and keeps
  // the current value.
  if (value >= 0 && value < static_cast<int64_t>(names.size()))
    WriteString(path, names[static_cast<size_t>(value)]);
  else WriteInteger(path, value);
}

void TXMLFileStorage::ReadPersistent(const std::string& path, TPersistent& object) {
  for (const TPersistentProperty& p : object.PersistedProperties()) {
    // Each property sits one element below path, so nested objects nest one level deeper per
    // object.
    const std::string sub = path + "\\" + p.Name;
    switch (p.Kind) {
      case TPropertyKind::pkString: p.SetString(ReadString(sub, p.GetString())); break;
      case TPropertyKind::pkInteger: p.SetInteger(ReadInteger(sub, p.GetInteger())); break;
      case TPropertyKind::pkBoolean: p.SetBoolean(ReadBoolean(sub, p.GetBoolean())); break;
      case TPropertyKind::pkEnumeration:
        p.SetInteger(ReadEnumeration(sub, p.EnumNames, p.GetInteger()));
        break;
      case TPropertyKind::pkObject:
        if (std::shared_ptr<TPersistent> nested = p.GetObject()) ReadPersistent(sub, *nested);
        break;
    }
  }
}

void TXMLFileStorage::WritePersistent(const std::string& path, TPersistent& object) {
  // The object's own element is created first, so an object without persisted properties still
  // leaves its section in the file.
  FindOrCreate(path);
  for (const TPersistentProperty& p : object.PersistedProperties()) {
    const std::string sub = path + "\\" + p.Name;
    switch (p.Kind) {
      case TPropertyKind::pkString: WriteString(sub, p.GetString()); break;
      case TPropertyKind::pkInteger: WriteInteger(sub, p.GetInteger()); break;
      case TPropertyKind::pkBoolean: WriteBoolean(sub, p.GetBoolean()); break;
      case TPropertyKind::pkEnumeration: WriteEnumeration(sub, p.EnumNames, p.GetInteger()); break;
      case TPropertyKind::pkObject:
        if (std::shared_ptr<TPersistent> nested = p.GetObject()) WritePersistent(sub, *nested);
        break;
    }
  }
}

bool TXMLFileStorage::PathExists(const std::string& path) { return Find(path) != nullptr; }

void TXMLFileStorage::DeletePath(const std::string& path) {
  xmlNode* node = Find(path);
  // Find has loaded the document, so FDoc is valid. An empty path resolves to the root, which is
  // never removed.
  if (!node || node == xmlDocGetRootElement(FDoc.get())) return;
  xmlUnlinkNode(node);
  xmlFreeNode(node);
}

std::vector<std::string> TXMLFileStorage::ChildNames(const std::string& path) {
  std::vector<std::string> names;
  if (xmlNode* node = Find(path))
    for (xmlNode* c = node->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) names.emplace_back(reinterpret_cast<const char*>(c->name));
  return names;
}

std::string TXMLFileStorage::Serialize() {
  // Writes the byte-order mark and the declaration listed in the header; Root may load the file
  // first.
  std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n";
  WriteElement(out, Root(), 0);
  return out;
}

bool TXMLFileStorage::Flush() {
  FLastError.clear();
  try {
    // A failed load must not stop Flush. It has already left the empty document and, for an
    // unreadable file, FUnreadableReason.
    EnsureLoaded();
  } catch (const EConfigurationError&) {
    // A malformed file was replaced by an empty document, which is written
    // now; an unreadable one is refused below.
  }
  // Also when the failed load happened earlier: writing the empty document
  // over a file that could not be read (no permission, too large) would lose
  // it for good.
  if (!FUnreadableReason.empty()) {
    FLastError = FUnreadableReason;
    return false;
  }
  const std::string bytes = Serialize();

  namespace fs = std::filesystem;
  const fs::path target(FFileName);
  std::error_code ec;
  // A failure here is ignored; mkstemp then fails in the missing folder and reports it.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);

  // mkstemp replaces the six X with a unique suffix and creates the file. The temporary therefore
  // sits in the target's folder, keeping the rename within one file system.
  std::string temp = FFileName + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    FLastError = Format("%s: %s", temp.c_str(), std::strerror(errno));
    return false;
  }
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    FLastError = Format("%s: %s", FFileName.c_str(), std::strerror(err));
    return false;
  };
  // write may accept fewer bytes than asked, so the loop continues from done until everything is
  // written.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  // Syncing before the rename ensures the name never points at a file whose data is not yet on
  // disk.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    FLastError = Format("%s: %s", FFileName.c_str(), std::strerror(err));
    return false;
  }
  // rename replaces the target in one step, so readers see either the old file or the complete new
  // one.
  if (::rename(temp.c_str(), FFileName.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    FLastError = Format("%s: %s", FFileName.c_str(), std::strerror(err));
    return false;
  }
  // Make the rename itself durable.
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  // A failure to open or sync the folder is not reported, since the new file is already in place.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace kavro
