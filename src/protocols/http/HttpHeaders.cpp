/*
 * Implements the header list and its value helpers. Entries sit in one vector of name/value pairs
 * in arrival order, and every lookup scans it from the front, comparing names without ASCII case.
 * So Value and SetValue act on the first match, while Values and Remove cover every match.
 * HeaderParameter combines Trim and Unquote to pull one parameter out of a header value.
 */
#include "protocols/http/HttpHeaders.h"

#include <algorithm>

namespace kavro {
namespace http {

bool StartsWithTextAscii(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && SameTextAscii(s.substr(0, prefix.size()), prefix);
}

std::string Unquote(const std::string& s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return s;
  std::string out;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    // A backslash escapes the next character only when that is not the closing quote; a backslash
    // right before it is kept. Example: "a\"b" in quotes gives a"b.
    if (s[i] == '\\' && i + 2 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

std::string HeaderParameter(const std::string& value, const std::string& name) {
  // The text before the first ";" is never searched. Example: in "text/xml; charset=\"utf-8\"" the
  // part " charset=\"utf-8\"" splits at "=", its name trims to charset, and its value trims and
  // unquotes to utf-8.
  size_t pos = value.find(';');
  while (pos != std::string::npos) {
    const size_t next = value.find(';', pos + 1);
    const std::string part = value.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    const size_t eq = part.find('=');
    if (eq != std::string::npos && SameTextAscii(Trim(part.substr(0, eq)), name))
      return Unquote(Trim(part.substr(eq + 1)));
    pos = next;
  }
  return {};
}

}  // namespace http

using namespace http;

int THeaderList::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (SameTextAscii(FEntries[i].first, name)) return static_cast<int>(i);
  return -1;
}

void THeaderList::AddLine(const std::string& line) {
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
    // A continuation line that arrives before any entry is dropped.
    if (FEntries.empty()) return;
    std::string& value = FEntries.back().second;
    const std::string more = Trim(line);
    // A blank continuation adds nothing, and an empty value gets no leading blank.
    if (!more.empty()) value += value.empty() ? more : " " + more;
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  FEntries.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
}

void THeaderList::Add(const std::string& name, const std::string& value) {
  FEntries.emplace_back(name, Trim(value));
}

void THeaderList::SetValue(const std::string& name, const std::string& value) {
  const int i = IndexOf(name);
  if (value.empty()) {
    // Later entries of the same name stay.
    if (i >= 0) FEntries.erase(FEntries.begin() + i);
  } else if (i >= 0) {
    FEntries[i].second = Trim(value);
  } else {
    Add(name, value);
  }
}

void THeaderList::Remove(const std::string& name) {
  FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(),
                                [&](const auto& e) { return SameTextAscii(e.first, name); }),
                 FEntries.end());
}

std::string THeaderList::Value(const std::string& name) const {
  const int i = IndexOf(name);
  return i >= 0 ? FEntries[i].second : std::string();
}

bool THeaderList::Has(const std::string& name) const { return IndexOf(name) >= 0; }

std::vector<std::string> THeaderList::Values(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& e : FEntries)
    if (SameTextAscii(e.first, name)) out.push_back(e.second);
  return out;
}

std::string THeaderList::Line(int index) const {
  // at() throws std::out_of_range for an index outside 0 to Count()-1.
  return FEntries.at(index).first + ": " + FEntries.at(index).second;
}

}  // namespace kavro
