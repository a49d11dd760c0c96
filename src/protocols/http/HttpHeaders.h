#pragma once
// THeaderList: an ordered list of "Name: Value" header lines as HTTP carries
// them. Names compare without regard to ASCII case; values are kept trimmed.
// Used for request settings (custom headers), responses and chunk trailers.

#include <string>
#include <utility>
#include <vector>

#include "platform/Strings.h"

namespace kavro {

class THeaderList {
public:
  // Adds one received line. A line that starts with a blank or a tab
  // continues the previous value (obsolete line folding, RFC 7230 3.2.4) and is
  // joined to it with one blank. The name is the text before the first ":"
  // (not trimmed); the value the trimmed text after it. A line without ":" is
  // ignored.
  void AddLine(const std::string& line);
  // Appends an entry even when the name exists (Set-Cookie, WWW-Authenticate).
  void Add(const std::string& name, const std::string& value);
  // Replaces the first entry of that name in place or appends one; an empty
  // value deletes the first entry of that name.
  void SetValue(const std::string& name, const std::string& value);
  void Remove(const std::string& name);
  // First value of the name, empty when absent.
  std::string Value(const std::string& name) const;
  bool Has(const std::string& name) const;
  // Every value of the name, in order.
  std::vector<std::string> Values(const std::string& name) const;
  void Clear() { FEntries.clear(); }
  int Count() const { return static_cast<int>(FEntries.size()); }
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return FEntries; }
  // "Name: Value" of entry i.
  std::string Line(int index) const;

private:
  int IndexOf(const std::string& name) const;
  std::vector<std::pair<std::string, std::string>> FEntries;
};

// Header-value helpers of the HTTP code (letter case and trimming come from
// platform/Strings.h).
namespace http {
bool StartsWithTextAscii(const std::string& s, const std::string& prefix);
// Removes one pair of surrounding double quotes and resolves backslash
// escapes inside them (RFC 7230 3.2.6 quoted-string).
std::string Unquote(const std::string& s);
// Value of parameter `name` in a header value such as
// "text/xml; charset=\"utf-8\"" (parameters after the first ";"), unquoted.
std::string HeaderParameter(const std::string& value, const std::string& name);
}  // namespace http

}  // namespace kavro
