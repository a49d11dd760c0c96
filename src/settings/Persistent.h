#pragma once
// How a settings object tells the configuration store what to save.
//
// PersistedProperties() lists the persisted properties in their fixed order;
// the store writes and reads them in exactly that order, and every read goes
// through the setter. The order carries logic: PasswordEnc is read before
// SavePassword, ProxyConfig before UseSameProxy before the proxy entries.
//
// The accessors capture the object; a list is only valid while it lives.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavro {

class TPersistent;

enum class TPropertyKind { pkString, pkInteger, pkBoolean, pkEnumeration, pkObject };

struct TPersistentProperty {
  std::string Name;
  TPropertyKind Kind = TPropertyKind::pkString;

  std::function<std::string()> GetString;
  std::function<void(const std::string&)> SetString;
  // pkInteger, and the ordinal of a pkEnumeration. The setter narrows to the
  // property's type the way an assignment does (an unsigned 16-bit port given
  // -1 becomes 65535); an enumeration ignores an ordinal outside EnumNames.
  std::function<int64_t()> GetInteger;
  std::function<void(int64_t)> SetInteger;
  std::function<bool()> GetBoolean;
  std::function<void(bool)> SetBoolean;
  std::vector<std::string> EnumNames;  // pkEnumeration: name of each ordinal
  // pkObject: the nested object, or nullptr when none is assigned (then the
  // property is skipped in both directions). May throw (a proxy lookup).
  std::function<std::shared_ptr<TPersistent>()> GetObject;

  static TPersistentProperty String(std::string name, std::function<std::string()> get,
                                    std::function<void(const std::string&)> set) {
    TPersistentProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkString;
    p.GetString = std::move(get);
    p.SetString = std::move(set);
    return p;
  }
  static TPersistentProperty Integer(std::string name, std::function<int64_t()> get,
                                     std::function<void(int64_t)> set) {
    TPersistentProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkInteger;
    p.GetInteger = std::move(get);
    p.SetInteger = std::move(set);
    return p;
  }
  static TPersistentProperty Boolean(std::string name, std::function<bool()> get, std::function<void(bool)> set) {
    TPersistentProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkBoolean;
    p.GetBoolean = std::move(get);
    p.SetBoolean = std::move(set);
    return p;
  }
  static TPersistentProperty Enumeration(std::string name, std::vector<std::string> names,
                                         std::function<int64_t()> get, std::function<void(int64_t)> set) {
    TPersistentProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkEnumeration;
    p.EnumNames = std::move(names);
    p.GetInteger = std::move(get);
    p.SetInteger = std::move(set);
    return p;
  }
  static TPersistentProperty Object(std::string name, std::function<std::shared_ptr<TPersistent>()> get) {
    TPersistentProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkObject;
    p.GetObject = std::move(get);
    return p;
  }
};

class TPersistent {
public:
  virtual ~TPersistent() = default;
  virtual std::vector<TPersistentProperty> PersistedProperties() = 0;
};

}  // namespace kavro
