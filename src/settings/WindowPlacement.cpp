/*
 * Stores a window placement in a configuration section as four integers and two rectangles, and
 * reads it back. Each rectangle is written under its plain name and under a name carrying the
 * desktop size. Reading prefers the size-specific copy. Rectangles travel as comma-separated text
 * built by FormatRect and checked by ParseRect.
 */
#include "settings/WindowPlacement.h"

#include <cstdio>
#include <string>

namespace kavro {

namespace {

// "NormPos", 1920, 1080 gives "NormPos(1920x1080)".
std::string SizedName(const char* name, int width, int height) {
  return std::string(name) + "(" + std::to_string(width) + "x" + std::to_string(height) + ")";
}

std::string FormatRect(const std::array<int64_t, 4>& r) {
  return std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
         std::to_string(r[3]);
}

// %n records how many characters were consumed, so trailing text such as "1,2,3,4x" fails. r is
// assigned only after all four numbers parse, leaving it unchanged on failure.
bool ParseRect(const std::string& text, std::array<int64_t, 4>& r) {
  long long v[4];
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%lld,%lld,%lld,%lld%n", &v[0], &v[1], &v[2], &v[3], &consumed) != 4 ||
      static_cast<size_t>(consumed) != text.size())
    return false;
  for (int i = 0; i < 4; ++i) r[static_cast<size_t>(i)] = v[i];
  return true;
}

// The size-specific value when there is one, else the plain one.
bool ReadRect(TXMLStorageSection& storage, const char* name, int width, int height,
              std::array<int64_t, 4>& r) {
  const std::string sized = SizedName(name, width, height);
  // Falls back to the plain name, which holds the rectangle from whatever desktop size was saved
  // last.
  const std::string path = storage.PathExists(sized) ? sized : name;
  if (!storage.PathExists(path)) return false;
  return ParseRect(storage.ReadString(path, ""), r);
}

}  // namespace

void WriteWindowPlacement(TXMLStorageSection& storage, const TWindowPlacement& p, int desktopWidth,
                          int desktopHeight) {
  storage.WriteInteger("FormVersion", p.FormVersion);
  storage.WriteInteger("ShowCmd", p.ShowCmd);
  storage.WriteInteger("Flags", p.Flags);
  storage.WriteInteger("PixelsPerInch", p.PixelsPerInch);
  storage.WriteString("MinMaxPos", FormatRect(p.MinMaxPos));
  storage.WriteString(SizedName("MinMaxPos", desktopWidth, desktopHeight), FormatRect(p.MinMaxPos));
  storage.WriteString("NormPos", FormatRect(p.NormPos));
  storage.WriteString(SizedName("NormPos", desktopWidth, desktopHeight), FormatRect(p.NormPos));
}

bool ReadWindowPlacement(TXMLStorageSection& storage, TWindowPlacement& p, int desktopWidth,
                         int desktopHeight) {
  // The current values are the defaults for missing elements; a present text that is not an
  // integer reads as -1 instead.
  p.FormVersion = storage.ReadInteger("FormVersion", p.FormVersion);
  p.ShowCmd = storage.ReadInteger("ShowCmd", p.ShowCmd);
  p.Flags = storage.ReadInteger("Flags", p.Flags);
  p.PixelsPerInch = storage.ReadInteger("PixelsPerInch", p.PixelsPerInch);
  // The result is ignored: only NormPos decides whether there is anything to restore.
  ReadRect(storage, "MinMaxPos", desktopWidth, desktopHeight, p.MinMaxPos);
  return ReadRect(storage, "NormPos", desktopWidth, desktopHeight, p.NormPos);
}

}  // namespace kavro
