#pragma once
// German texts of the FTP backend.

namespace kavro::ftpbackendtexts {

inline constexpr const char* kInvalidDirName = "%s ist kein gültiger Verzeichnisname!";

}  // namespace kavro::ftpbackendtexts
