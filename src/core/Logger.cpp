/*
 * Implements the in-memory line list, locking FLock in every method so that pool threads can Add
 * while another thread reads a copy.
 */
#include "core/Logger.h"

namespace kavro {

void TStringListLogger::Add(const std::string& line) {
  std::lock_guard<std::mutex> guard(FLock);
  FLines.push_back(line);
}

std::vector<std::string> TStringListLogger::Lines() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FLines;
}

size_t TStringListLogger::Count() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FLines.size();
}

void TStringListLogger::Clear() {
  std::lock_guard<std::mutex> guard(FLock);
  FLines.clear();
}

}  // namespace kavro
