#pragma once
// The persisted properties of one settings object, in the order in which the
// configuration file writes and reads them. The order carries meaning: a
// setter may depend on properties read before it (the proxy entries exist
// only after the proxy configuration was set), so the store always walks the
// list front to back.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavro {

class TPersistentProperties {
public:
  enum class TKind { String, Integer, Boolean, Enumeration, Object };

  struct TProperty {
    std::string Name;
    TKind Kind = TKind::String;
    std::function<std::string()> GetString;
    std::function<void(const std::string&)> SetString;
    // Integer, Boolean (0 or 1) and Enumeration (the ordinal).
    std::function<int64_t()> GetNumber;
    std::function<void(int64_t)> SetNumber;
    // Enumeration: the value names by ordinal, e.g. "pcNone", "pcSystem".
    std::vector<std::string> EnumNames;
    // Object: called when the property is reached, so it returns the nested
    // object as it exists after the properties before it were assigned.
    std::function<TPersistentProperties()> GetObject;
  };

  TPersistentProperties& String(std::string name, std::function<std::string()> get,
                                std::function<void(const std::string&)> set);
  TPersistentProperties& Integer(std::string name, std::function<int64_t()> get,
                                 std::function<void(int64_t)> set);
  TPersistentProperties& Boolean(std::string name, std::function<bool()> get,
                                 std::function<void(bool)> set);
  TPersistentProperties& Enumeration(std::string name, std::vector<std::string> names,
                                     std::function<int64_t()> get, std::function<void(int64_t)> set);
  TPersistentProperties& Object(std::string name, std::function<TPersistentProperties()> get);

  const std::vector<TProperty>& Items() const { return FItems; }

private:
  std::vector<TProperty> FItems;
};

}  // namespace kavro
