#pragma once
// German user-visible texts of the FTP listing parsers.

namespace kavro::ftplisttexts {

inline constexpr const char* kNoParsersRegistered = "Es wurden keine FTP-Listen-Parser registriert.";

}  // namespace kavro::ftplisttexts
