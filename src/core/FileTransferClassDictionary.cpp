/*
 * Implements the protocol registry, with each operation holding FLock for its whole body. Add
 * fills the hash map and the FOrder list together. Lookups read only the map. Keys merges a fixed
 * preference list with FOrder. FileTransferClasses hands out one function-local static instance.
 */
#include "core/FileTransferClassDictionary.h"

#include <algorithm>

#include "core/CoreTexts.h"
#include "platform/Exception.h"

namespace kavro {

void TFileTransferClassDictionary::Add(const std::string& key, const TFileTransferClass& value) {
  std::lock_guard<std::mutex> guard(FLock);
  // emplace leaves an existing entry untouched and reports false, so the throw comes before FOrder
  // grows and the map and list stay in step.
  if (!FItems.emplace(key, value).second) throw EListError(texts::kDuplicatesNotAllowed);
  FOrder.push_back(key);
}

bool TFileTransferClassDictionary::ContainsKey(const std::string& key) const {
  std::lock_guard<std::mutex> guard(FLock);
  return FItems.count(key) != 0;
}

TFileTransferClass TFileTransferClassDictionary::Items(const std::string& key) const {
  std::lock_guard<std::mutex> guard(FLock);
  const auto it = FItems.find(key);
  if (it == FItems.end()) throw EListError(texts::kEntryNotFound);
  return it->second;
}

std::vector<std::string> TFileTransferClassDictionary::Keys() const {
  // The settings dialog offers the protocols in this order whatever order
  // the executables register them in.
  static const char* const kPreferred[] = {"FTP", "WebDAV"};
  std::lock_guard<std::mutex> guard(FLock);
  std::vector<std::string> keys;
  for (const char* name : kPreferred)
    if (FItems.count(name) != 0) keys.emplace_back(name);
  // Example: registered as "X", "WebDAV", "FTP" gives "FTP", "WebDAV", "X"; the find skips names
  // the preferred pass already placed.
  for (const std::string& key : FOrder)
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  return keys;
}

int TFileTransferClassDictionary::Count() const {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int>(FItems.size());
}

TFileTransferClassDictionary& FileTransferClasses() {
  static TFileTransferClassDictionary instance;
  return instance;
}

}  // namespace kavro
