#pragma once
// The main window's placement as the configuration file keeps it, under the
// window's section (MainStorage). The window turns its toolkit's state into
// these numbers and back; this file only stores and reads them.

#include <array>
#include <cstdint>

#include "settings/XMLFileStorage.h"

namespace kavro {

struct TWindowPlacement {
  int64_t FormVersion = 0;
  int64_t ShowCmd = 0;
  int64_t Flags = 0;
  int64_t PixelsPerInch = 0;
  std::array<int64_t, 4> MinMaxPos{};  // "%d,%d,%d,%d"
  std::array<int64_t, 4> NormPos{};    // left, top, right, bottom
};

// Writes FormVersion, ShowCmd, Flags, PixelsPerInch, then MinMaxPos and
// NormPos each twice: under the plain name and under the name followed by
// "(WxH)" of the desktop, which the element-name rule turns into "_WxH_".
void WriteWindowPlacement(TXMLStorageSection& storage, const TWindowPlacement& placement,
                          int desktopWidth, int desktopHeight);
// Reads what is there into placement, preferring the positions stored for
// this desktop size. Returns whether a usable NormPos was found (without one
// there is nothing to restore). A position text that is not four integers
// leaves that field unchanged.
bool ReadWindowPlacement(TXMLStorageSection& storage, TWindowPlacement& placement,
                         int desktopWidth, int desktopHeight);

}  // namespace kavro
