/*
 * Builder methods of TPersistentProperties. Each appends one TProperty to FItems and returns the
 * builder, so chained calls keep the order in which the properties are listed.
 */
#include "settings/Persistent.h"

#include <utility>

namespace kavro {

// Each method fills only the accessor pair of its kind; the other accessors stay empty
// std::function objects.
TPersistentProperties& TPersistentProperties::String(std::string name, std::function<std::string()> get,
                                                     std::function<void(const std::string&)> set) {
  TProperty p;
  p.Name = std::move(name);
  p.Kind = TKind::String;
  p.GetString = std::move(get);
  p.SetString = std::move(set);
  FItems.push_back(std::move(p));
  return *this;
}

TPersistentProperties& TPersistentProperties::Integer(std::string name, std::function<int64_t()> get,
                                                      std::function<void(int64_t)> set) {
  TProperty p;
  p.Name = std::move(name);
  p.Kind = TKind::Integer;
  p.GetNumber = std::move(get);
  p.SetNumber = std::move(set);
  FItems.push_back(std::move(p));
  return *this;
}

TPersistentProperties& TPersistentProperties::Boolean(std::string name, std::function<bool()> get,
                                                      std::function<void(bool)> set) {
  TProperty p;
  p.Name = std::move(name);
  p.Kind = TKind::Boolean;
  // Booleans share the numeric accessors: true reads as 1, and any nonzero number written sets
  // true, so 2 or -1 also load as true.
  p.GetNumber = [get = std::move(get)] { return static_cast<int64_t>(get() ? 1 : 0); };
  p.SetNumber = [set = std::move(set)](int64_t v) { set(v != 0); };
  FItems.push_back(std::move(p));
  return *this;
}

TPersistentProperties& TPersistentProperties::Enumeration(std::string name, std::vector<std::string> names,
                                                          std::function<int64_t()> get,
                                                          std::function<void(int64_t)> set) {
  TProperty p;
  p.Name = std::move(name);
  p.Kind = TKind::Enumeration;
  // The ordinal travels as a number; EnumNames holds the name of each ordinal.
  p.EnumNames = std::move(names);
  p.GetNumber = std::move(get);
  p.SetNumber = std::move(set);
  FItems.push_back(std::move(p));
  return *this;
}

TPersistentProperties& TPersistentProperties::Object(std::string name,
                                                     std::function<TPersistentProperties()> get) {
  TProperty p;
  p.Name = std::move(name);
  p.Kind = TKind::Object;
  // An object property carries only a getter; no setter is kept.
  p.GetObject = std::move(get);
  FItems.push_back(std::move(p));
  return *this;
}

}  // namespace kavro
