#pragma once
// Typed reading of WebDAV multi-status answers (RFC 4918 14.16 and the
// property elements of section 15) over a parsed XML document.
//
// Every element of the vocabulary is in the namespace "DAV:". A child is
// found among its parent's child elements by the parent's namespace URI
// (compared without regard to case, because servers have sent "dav:") and by
// qualified or local name, so prefixes never matter. A missing child reads as
// an element with empty text; nothing is ever added to the document.
//
// Text of an element: "" without children, the value of a single text or
// CDATA child (untrimmed), otherwise EXMLDocError
// "Element "%s" enthält keinen einzelnen Textknoten".

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace kavro {

KAVRO_EXCEPTION(EXMLDocError, Exception);
// The document element is not DAV:multistatus.
KAVRO_EXCEPTION(EIntfCastError, Exception);

// Owns one parsed document. Parsing never touches the network, never expands
// entities and never loads a DTD: an answer is data, not instructions.
class TXMLDocument {
public:
  TXMLDocument() = default;
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // Replaces the document with the parsed bytes; the encoding is taken from
  // the document itself. Throws EXMLDocError for a document that is not
  // well-formed (the previous document is gone then).
  void LoadFromBytes(const std::string& bytes);
  bool Active() const { return FDoc != nullptr; }
  xmlNodePtr DocumentElement() const;

private:
  void Free();
  xmlDocPtr FDoc = nullptr;
};

// An element of the vocabulary; FNode is null for an absent one.
class TXMLNode {
public:
  TXMLNode(xmlNodePtr node, const char* name) : FNode(node), FName(name) {}
  bool Exists() const { return FNode != nullptr; }
  // Qualified name as written ("D:href"), the wanted name for an absent node.
  std::string NodeName() const;
  std::string Text() const;
  xmlNodePtr Node() const { return FNode; }

protected:
  xmlNodePtr FindChild(const char* name) const;
  TXMLNode ChildNode(const char* name) const { return TXMLNode(FindChild(name), name); }
  std::string ChildText(const char* name) const { return ChildNode(name).Text(); }

  xmlNodePtr FNode;
  const char* FName;

  template <class T>
  friend class TXMLNodeList;
  friend class TXMLString_List;
};

// The children of `parent` named like the item, in document order.
template <class T>
class TXMLNodeList {
public:
  TXMLNodeList(const TXMLNode& parent, const char* name);
  int Count() const { return static_cast<int>(FItems.size()); }
  // Throws EListError "Listenindex außerhalb des gültigen Bereichs (%d)".
  T operator[](int index) const;

private:
  std::vector<xmlNodePtr> FItems;
  const char* FName;
};

class TXMLString_List {
public:
  TXMLString_List(const TXMLNode& parent, const char* name);
  int Count() const { return static_cast<int>(FItems.size()); }
  // Text of the indexed element; EListError beyond Count.
  std::string operator[](int index) const;

private:
  std::vector<xmlNodePtr> FItems;
  const char* FName;
};

class TXMLCreationdate : public TXMLNode {
public:
  using TXMLNode::TXMLNode;
  std::string AsString() const { return Text(); }
  // The text read as an Internet date in UTC, converted to local time; 0 when
  // empty or unreadable.
  TDateTime AsDateTime() const;
};
using TXMLGetlastmodified = TXMLCreationdate;

class TXMLGetcontentlength : public TXMLNode {
public:
  using TXMLNode::TXMLNode;
  // The text as a 64-bit integer; -1 when it is not one.
  int64_t AsInt64() const;
};

class TXMLResourcetype : public TXMLNode {
public:
  using TXMLNode::TXMLNode;
  TXMLNode Collection() const { return ChildNode("collection"); }
};

class TXMLProp : public TXMLNode {
public:
  using TXMLNode::TXMLNode;
  TXMLCreationdate Creationdate() const { return {FindChild("creationdate"), "creationdate"}; }
  TXMLNode Displayname() const { return ChildNode("displayname"); }
  TXMLNode Getcontentlanguage() const { return ChildNode("getcontentlanguage"); }
  TXMLGetcontentlength Getcontentlength() const { return {FindChild("getcontentlength"), "getcontentlength"}; }
  TXMLNode Getcontenttype() const { return ChildNode("getcontenttype"); }
  TXMLNode Getetag() const { return ChildNode("getetag"); }
  TXMLGetlastmodified Getlastmodified() const { return {FindChild("getlastmodified"), "getlastmodified"}; }
  TXMLNode Lockdiscovery() const { return ChildNode("lockdiscovery"); }
  TXMLResourcetype Resourcetype() const { return {FindChild("resourcetype"), "resourcetype"}; }
  TXMLNode Supportedlock() const { return ChildNode("supportedlock"); }
};

class TXMLPropstat : public TXMLNode {
public:
  using TXMLNode::TXMLNode;
  TXMLProp Prop() const { return {FindChild("prop"), "prop"}; }
  std::string Status() const { return ChildText("status"); }
  TXMLNode Error() const { return ChildNode("error"); }
  std::string Responsedescription() const { return ChildText("responsedescription"); }
};
using TXMLPropstatList = TXMLNodeList<TXMLPropstat>;

class TXMLResponse : public TXMLNode {
public:
  using TXMLNode::TXMLNode;
  TXMLString_List Href() const { return {*this, "href"}; }
  std::string Status() const { return ChildText("status"); }
  TXMLPropstatList Propstat() const { return {*this, "propstat"}; }
  TXMLNode Error() const { return ChildNode("error"); }
  std::string Responsedescription() const { return ChildText("responsedescription"); }
};
using TXMLResponseList = TXMLNodeList<TXMLResponse>;

class TXMLMultistatus : public TXMLNode {
public:
  using TXMLNode::TXMLNode;
  TXMLResponseList Response() const { return {*this, "response"}; }
  std::string Responsedescription() const { return ChildText("responsedescription"); }
};

// The document element as multistatus; EIntfCastError "Interface nicht
// unterstützt" when it is anything else, EXMLDocError without a document.
TXMLMultistatus GetMultistatus(const TXMLDocument& doc);

// Integer reading of getcontentlength: blanks, an optional sign, decimal
// digits or hexadecimal after "$", "x", "X", "0x" or "0X", and nothing after
// the digits; -1 for anything else or a value beyond 64 bits.
int64_t ParseXmlInt64(const std::string& text);

}  // namespace kavro
