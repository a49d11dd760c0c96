#pragma once
// The protocol registry: protocol name ("FTP", "WebDAV", as stored in the
// configuration and offered by the settings dialog) to the class reference
// that constructs transfer objects of that backend.
//
// Keys compare exactly, letter case included. Entries are never removed.
// Backends register through explicit functions that the executables call at
// start-up (static initialisers in static libraries would be dropped by the
// linker). Tests may use an instance of their own.
//
// Threads: every operation may be called from any thread (an internal lock
// guards the map); in practice registration happens at start-up and lookups
// on the user-interface thread.

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/FileTransferClass.h"

namespace kavro {

class TFileTransferClassDictionary {
public:
  TFileTransferClassDictionary() = default;
  TFileTransferClassDictionary(const TFileTransferClassDictionary&) = delete;
  TFileTransferClassDictionary& operator=(const TFileTransferClassDictionary&) = delete;

  // Adds the pair. Throws EListError "Duplikate nicht zulässig" when Key is
  // registered already (the first registration stays).
  void Add(const std::string& key, const TFileTransferClass& value);
  bool ContainsKey(const std::string& key) const;
  // The class for Key (a copy). Throws EListError "Eintrag nicht gefunden"
  // when Key is not registered.
  TFileTransferClass Items(const std::string& key) const;
  // The registered names: "FTP" and "WebDAV" first (when registered), then
  // any others in registration order.
  std::vector<std::string> Keys() const;
  int Count() const;

private:
  mutable std::mutex FLock;
  std::unordered_map<std::string, TFileTransferClass> FItems;
  std::vector<std::string> FOrder;  // keys in registration order
};

// The process-wide registry: created on first use (before any backend
// registers), destroyed at program end. It does not own the backends.
TFileTransferClassDictionary& FileTransferClasses();

}  // namespace kavro
