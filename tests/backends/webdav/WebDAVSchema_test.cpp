// Multi-status reading: element lookup, text rules, conversions, and the
// listing built from whole answers as Apache and nginx send them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "backends/webdav/WebDAVListing.h"
#include "backends/webdav/WebDAVSchema.h"

namespace kavro {
namespace {

// Builds one response with a single propstat; the status defaults to 200.
std::string Response(const std::string& href, const std::string& props,
                     const std::string& status = "HTTP/1.1 200 OK") {
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props + "</D:prop><D:status>" + status +
         "</D:status></D:propstat></D:response>";
}

std::string Multistatus(const std::string& responses) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" + responses +
         "</D:multistatus>";
}

// A comparable summary of a listed item, printable through operator<< in failure messages.
struct Listed {
  std::string Name;
  TIdDirItemType Type;
  int64_t Size;
  bool operator==(const Listed& o) const { return Name == o.Name && Type == o.Type && Size == o.Size; }
};
std::ostream& operator<<(std::ostream& os, const Listed& l) {
  return os << "{" << l.Name << ", " << (l.Type == ditFile ? "file" : "dir") << ", " << l.Size << "}";
}

// Parses the XML and lists it as the contents of folder, returning the name, type and size of each
// item in order.
std::vector<Listed> List(const std::string& xml, const std::string& folder) {
  TXMLDocument doc;
  doc.LoadFromBytes(xml);
  TFileListItems items;
  ReadDirListing(doc, folder, items);
  std::vector<Listed> out;
  for (TFileListItem& item : items) out.push_back({item.FileName(), item.ItemType, item.Size});
  return out;
}

// The default namespace here is written as lowercase dav: and the elements are still found, while
// the getcontentlength in urn:other is not seen.
TEST(WebDAVSchema, FindsElementsByNamespaceNotPrefix) {
  const std::string xml =
      "<multistatus xmlns='dav:' xmlns:x='urn:other'><response>"
      "<href>/u1/a.txt</href><href>/second</href>"
      "<propstat><prop><x:getcontentlength>99</x:getcontentlength>"
      "<getcontentlength> 12</getcontentlength><getetag><![CDATA[\"e1\"]]></getetag></prop>"
      "<status>HTTP/1.1 200 OK</status></propstat>"
      "<propstat><prop><creationdate/></prop><status>HTTP/1.1 404 Not Found</status></propstat>"
      "</response></multistatus>";
  TXMLDocument doc;
  doc.LoadFromBytes(xml);
  const TXMLMultistatus ms = GetMultistatus(doc);
  ASSERT_EQ(ms.Response().Count(), 1);
  const TXMLResponse r = ms.Response()[0];
  EXPECT_EQ(r.Href().Count(), 2);
  EXPECT_EQ(r.Href()[1], "/second");
  EXPECT_EQ(r.Propstat().Count(), 2);
  const TXMLProp prop = r.Propstat()[0].Prop();
  EXPECT_EQ(prop.Getcontentlength().AsInt64(), 12);  // the one in another namespace is not seen
  // CDATA content counts as the element's text.
  EXPECT_EQ(prop.Getetag().Text(), "\"e1\"");
  // A missing property reads as not existing, with empty text and a date of 0.
  EXPECT_FALSE(prop.Displayname().Exists());
  EXPECT_EQ(prop.Displayname().Text(), "");
  EXPECT_EQ(prop.Getlastmodified().AsDateTime(), 0);
  EXPECT_EQ(r.Propstat()[1].Status(), "HTTP/1.1 404 Not Found");
}

TEST(WebDAVSchema, Failures) {
  const struct {
    const char* Name;
    std::string Xml;
    const char* Message;
  } cases[] = {
      {"root in another namespace", "<D:multistatus xmlns:D='urn:x'/>", "Interface nicht unterstützt"},
      {"other root", "<D:prop xmlns:D='DAV:'/>", "Interface nicht unterstützt"},
      {"response without href", Multistatus("<D:response><D:propstat/></D:response>"),
       "Listenindex außerhalb des gültigen Bereichs (0)"},
      {"mixed content", Multistatus("<D:response><D:href>/u1/<!-- c -->x</D:href></D:response>"),
       "Element \"D:href\" enthält keinen einzelnen Textknoten"},
      {"child element in a text", Multistatus("<D:response><D:href><D:b/></D:href></D:response>"),
       "Element \"D:href\" enthält keinen einzelnen Textknoten"},
      {"entity is not expanded",
       "<!DOCTYPE m [<!ENTITY e 'x'>]><D:multistatus xmlns:D='DAV:'><D:response><D:href>&e;</D:href>"
       "</D:response></D:multistatus>",
       "enthält keinen einzelnen Textknoten"},
      {"external DTD is not loaded",
       "<!DOCTYPE D:multistatus SYSTEM \"http://127.0.0.1:1/x.dtd\"><D:multistatus xmlns:D='DAV:'>"
       "<D:response><D:href>&ext;</D:href></D:response></D:multistatus>",
       "enthält keinen einzelnen Textknoten"},
  };
  // Any Exception counts; the case's message part decides whether it is the right one.
  for (const auto& c : cases) {
    try {
      List(c.Xml, "/u1/");
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Name << ": " << e.what();
    }
  }
  // A truncated document and an empty input already fail at loading.
  TXMLDocument doc;
  EXPECT_THROW(doc.LoadFromBytes("<D:multistatus xmlns:D='DAV:'><D:response>"), EXMLDocError);
  EXPECT_THROW(doc.LoadFromBytes(""), EXMLDocError);
}

// ParseXmlInt64 returns -1 for anything it cannot read whole. Leading blanks and a sign are
// allowed, trailing blanks are not, and $, x or 0x start a hexadecimal number, so $1F is 31 and
// 0XfF is 255. One past INT64_MAX gives -1.
TEST(WebDAVSchema, IntegerText) {
  const struct {
    const char* Text;
    int64_t Value;
  } cases[] = {
      {"0", 0}, {"12", 12}, {"  42", 42}, {"+7", 7}, {"-5", -5}, {"$1F", 31}, {"x10", 16}, {"0XfF", 255},
      {"9223372036854775807", INT64_MAX}, {"", -1}, {"   ", -1}, {"12abc", -1}, {"12 ", -1}, {"1.5", -1},
      {"9223372036854775808", -1}, {"0x", -1}, {"-", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseXmlInt64(c.Text), c.Value) << '"' << c.Text << '"';
}

// The response naming the listed folder itself is dropped, and collections get size -1. A folder
// without resourcetype is still a folder when its href ends in a slash, and a collection's
// reported length is ignored.
TEST(WebDAVListing, EntriesOfAFolder) {
  const std::string dir = "<D:resourcetype><D:collection/></D:resourcetype>";
  const struct {
    const char* Name;
    std::string Xml;
    const char* Folder;
    std::vector<Listed> Expected;
  } cases[] = {
      {"top folder, sub-folder, empty file",
       Multistatus(Response("/u1/", dir) + Response("/u1/docs/", dir) +
                   Response("/u1/x.txt", "<D:getcontentlength>0</D:getcontentlength>")),
       "/u1/", {{"docs", ditDirectory, -1}, {"x.txt", ditFile, 0}}},
      {"folder without collection and length",
       Multistatus(Response("/u1/old/", "<D:getlastmodified/>")), "/u1/", {{"old", ditDirectory, -1}}},
      {"listed folder without trailing slash",
       Multistatus(Response("/u1/docs", dir) + Response("/u1/docs/a.txt", "<D:getcontentlength>5</D:getcontentlength>")),
       "/u1/docs/", {{"a.txt", ditFile, 5}}},
      {"hrefs as full URLs",
       Multistatus(Response("https://srv/u1/", dir) +
                   Response("https://srv:443/u1/x.txt", "<D:getcontentlength>3</D:getcontentlength>")),
       "/u1/", {{"x.txt", ditFile, 3}}},
      {"encoded names",
       Multistatus(Response("/u1/Neuer%20Ordner/", dir) +
                   Response("/u1/a%20b%23%25%C3%A4.txt", "<D:getcontentlength>1</D:getcontentlength>") +
                   Response("/u1/bad%FF", "<D:getcontentlength>1</D:getcontentlength>") +
                   Response("/u1/a%2Fb", "<D:getcontentlength>1</D:getcontentlength>")),
       "/u1/",
       {{"Neuer Ordner", ditDirectory, -1},
        {"a b#%\xC3\xA4.txt", ditFile, 1},
        {"bad\xEF\xBF\xBD", ditFile, 1},
        {"a/b", ditFile, 1}}},
      {"collection that reports a length",
       Multistatus(Response("/u1/d/", dir + "<D:getcontentlength>4096</D:getcontentlength>")), "/u1/",
       {{"d", ditDirectory, -1}}},
      {"umlaut folder listed",
       Multistatus(Response("/u1/M%c3%bcll/", dir) + Response("/u1/M%C3%BCll/f", "<D:getcontentlength>2</D:getcontentlength>")),
       "/u1/M\xC3\xBCll/", {{"f", ditFile, 2}}},
  };
  // Hrefs are decoded before use: full URLs with or without a port and lowercase escapes still
  // match the folder, an invalid byte becomes the replacement character, and an encoded slash
  // stays in the name.
  for (const auto& c : cases) EXPECT_EQ(List(c.Xml, c.Folder), c.Expected) << c.Name;
}

// Only the propstat with a 200 status supplies properties; the 404 one with an empty creationdate
// comes first and is skipped.
TEST(WebDAVListing, PropertiesComeFromTheSuccessfulPropstat) {
  // With the zone set to UTC, the converted times print as in the source text and ModifiedDate
  // equals ModifiedDateGMT.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::string xml = Multistatus(
      "<D:response><D:href>/u1/x.txt</D:href>"
      "<D:propstat><D:prop><D:creationdate/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
      "<D:propstat><D:prop><D:creationdate>2020-06-01T12:00:00Z</D:creationdate>"
      "<D:getlastmodified>Tue, 15 Nov 1994 12:45:26 GMT</D:getlastmodified>"
      "<D:getcontentlength>1234</D:getcontentlength></D:prop>"
      "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
  TXMLDocument doc;
  doc.LoadFromBytes(xml);
  TFileListItems items;
  // A stale item shows that ReadDirListing clears the list before filling it.
  items.Add().SetFileName("previous");
  ReadDirListing(doc, "/u1/", items);
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items[0].Size, 1234);
  EXPECT_EQ(FormatIsoDateTime(items[0].CreationDateTime), "2020-06-01T12:00:00");
  EXPECT_EQ(FormatIsoDateTime(items[0].ModifiedDate), "1994-11-15T12:45:26");
  EXPECT_EQ(items[0].ModifiedDate, items[0].ModifiedDateGMT);
  // The zone variable is removed again, so later tests run with the system's zone.
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace kavro
