#pragma once
// German texts of the transfer core that can reach the user.

#include "platform/PlatformTexts.h"

namespace kavro::texts {

// Protocol registry: a name registered twice / a name that is not registered.
inline constexpr const char* kDuplicatesNotAllowed = "Duplikate nicht zulässig";
inline constexpr const char* kEntryNotFound = "Eintrag nicht gefunden";
// An empty TFileTransferClass was asked to create a transfer object.
inline constexpr const char* kNoTransferClass = "Kein Übertragungsprotokoll zugeordnet";
// printf-style: folder name. Uploading a folder needs a named folder.
inline constexpr const char* kNoFolderName = "Ordner %s hat keinen Namen und kann nicht hochgeladen werden";

}  // namespace kavro::texts
