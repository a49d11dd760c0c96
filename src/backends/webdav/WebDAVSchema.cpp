/*
 * Wraps a libxml2 document for typed reading of multistatus answers: LoadFromBytes parses and owns
 * the tree, and GetMultistatus checks its root. The node and list classes walk children through
 * ChildrenNamed, which filters by the parent's namespace and by local or prefixed name. Lists
 * capture their matching children when built and create typed nodes on indexing. Text access and
 * integer parsing turn element content into values, throwing EXMLDocError or EListError on shapes
 * they cannot read.
 */
#include "backends/webdav/WebDAVSchema.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "backends/webdav/WebDAVTexts.h"
#include "protocols/http/InternetDate.h"

namespace kavro {
namespace {

constexpr const char* kDavNamespace = "DAV:";

// Two nodes without a namespace match each other, one with and one without never do, and otherwise
// the URIs compare ignoring case, so "dav:" equals "DAV:".
bool SameNamespace(const xmlNode* a, const xmlNode* b) {
  const xmlChar* ua = a->ns ? a->ns->href : nullptr;
  const xmlChar* ub = b->ns ? b->ns->href : nullptr;
  if (!ua || !ub) return !ua && !ub;
  return xmlStrcasecmp(ua, ub) == 0;
}

std::string QualifiedName(const xmlNode* node) {
  std::string name = reinterpret_cast<const char*>(node->name);
  if (node->ns && node->ns->prefix) name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
  return name;
}

// Only element children in the parent's own namespace qualify. A null parent, standing for an
// absent element, gives an empty list, which is how a missing child reads as an element with empty
// text.
std::vector<xmlNodePtr> ChildrenNamed(xmlNodePtr parent, const char* name) {
  std::vector<xmlNodePtr> out;
  if (!parent) return out;
  for (xmlNodePtr child = parent->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || !SameNamespace(child, parent)) continue;
    if (xmlStrcmp(child->name, BAD_CAST name) == 0 || QualifiedName(child) == name) out.push_back(child);
  }
  return out;
}

[[noreturn]] void ThrowListIndex(int index) {
  char message[128];
  std::snprintf(message, sizeof message, webdav_texts::kListIndexOutOfBounds, index);
  throw EListError(message);
}

}  // namespace

// ---------------------------------------------------------------- document

TXMLDocument::~TXMLDocument() { Free(); }

void TXMLDocument::Free() {
  if (FDoc) xmlFreeDoc(FDoc);
  FDoc = nullptr;
}

void TXMLDocument::LoadFromBytes(const std::string& bytes) {
  static std::once_flag initOnce;
  // The library initialisation runs once per process, even when several threads reach their first
  // parse together.
  std::call_once(initOnce, [] { xmlInitParser(); });
  // The old tree goes before any check, so an empty or broken answer leaves the document inactive.
  Free();
  if (bytes.empty()) throw EXMLDocError(webdav_texts::kXmlEmptyDocument);

  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!ctxt) throw EXMLDocError(webdav_texts::kXmlEmptyDocument);
  // No XML_PARSE_NOENT (entities stay unexpanded), no DTD loading, no network.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  FDoc = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
  // A returned tree still counts as a failure unless the parser context marks the input
  // well-formed.
  if (!FDoc || !ctxt->wellFormed) {
    Free();
    const xmlError* error = &ctxt->lastError;
    std::string text = error->message ? error->message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    char message[512];
    std::snprintf(message, sizeof message, webdav_texts::kXmlParseError, error->line, text.c_str());
    throw EXMLDocError(message);
  }
}

xmlNodePtr TXMLDocument::DocumentElement() const { return FDoc ? xmlDocGetRootElement(FDoc) : nullptr; }

// ---------------------------------------------------------------- nodes

std::string TXMLNode::NodeName() const { return FNode ? QualifiedName(FNode) : FName; }

xmlNodePtr TXMLNode::FindChild(const char* name) const {
  const auto children = ChildrenNamed(FNode, name);
  return children.empty() ? nullptr : children.front();
}

std::string TXMLNode::Text() const {
  if (!FNode || !FNode->children) return {};
  const xmlNodePtr child = FNode->children;
  // A single text or CDATA child is returned untrimmed, whitespace included; any element child, or
  // more than one child node, throws.
  if (!child->next && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
    return child->content ? reinterpret_cast<const char*>(child->content) : "";
  char message[512];
  std::snprintf(message, sizeof message, webdav_texts::kNoSingleTextNode, NodeName().c_str());
  throw EXMLDocError(message);
}

template <class T>
TXMLNodeList<T>::TXMLNodeList(const TXMLNode& parent, const char* name)
    : FItems(ChildrenNamed(parent.FNode, name)), FName(name) {}

template <class T>
T TXMLNodeList<T>::operator[](int index) const {
  if (index < 0 || index >= Count()) ThrowListIndex(index);
  return T(FItems[index], FName);
}

// The template members are defined in this file, so only these two item types are instantiated for
// use elsewhere.
template class TXMLNodeList<TXMLResponse>;
template class TXMLNodeList<TXMLPropstat>;

TXMLString_List::TXMLString_List(const TXMLNode& parent, const char* name)
    : FItems(ChildrenNamed(parent.FNode, name)), FName(name) {}

std::string TXMLString_List::operator[](int index) const {
  if (index < 0 || index >= Count()) ThrowListIndex(index);
  return TXMLNode(FItems[index], FName).Text();
}

TDateTime TXMLCreationdate::AsDateTime() const { return ParseInternetDateLocal(Text()); }

int64_t TXMLGetcontentlength::AsInt64() const { return ParseXmlInt64(Text()); }

TXMLMultistatus GetMultistatus(const TXMLDocument& doc) {
  const xmlNodePtr root = doc.DocumentElement();
  if (!root) throw EXMLDocError(webdav_texts::kXmlEmptyDocument);
  // The local name must be exactly "multistatus", while the namespace URI is compared ignoring
  // case, as in SameNamespace.
  if (xmlStrcmp(root->name, BAD_CAST "multistatus") != 0 || !root->ns ||
      xmlStrcasecmp(root->ns->href, BAD_CAST kDavNamespace) != 0)
    throw EIntfCastError(webdav_texts::kInterfaceNotSupported);
  return TXMLMultistatus(root, "multistatus");
}

int64_t ParseXmlInt64(const std::string& text) {
  size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  int base = 10;
  // A "$", "x" or "X" directly after the sign switches to hexadecimal, as does "0x" or "0X", so
  // "$1F" and "0x1f" both give 31.
  if (p < text.size() && (text[p] == '$' || text[p] == 'x' || text[p] == 'X')) {
    base = 16;
    ++p;
  } else if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
    base = 16;
    p += 2;
  }
  // Empty text, or a sign or prefix with no digits after it, gives -1.
  if (p >= text.size()) return -1;
  // The magnitude limit is 2^63 for negative values so that INT64_MIN can be reached, and 2^63-1
  // otherwise.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t value = 0;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return -1;
    // This check runs before multiplying, so the value cannot overflow. For a positive value,
    // value 922337203685477580 with digit 8 faces (9223372036854775807-8)/10 = 922337203685477579
    // and returns -1. With a minus sign the bound is 922337203685477580, so the digit is accepted
    // and the result is INT64_MIN.
    if (value > (limit - digit) / base) return -1;
    value = value * base + digit;
  }
  if (negative) return value == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(value);
  return static_cast<int64_t>(value);
}

}  // namespace kavro
