#pragma once
// German texts of the transfer worker.

namespace kavro::texts {

// A background task failed with something that is not an exception object.
inline constexpr const char* kUnknownBackgroundError = "Unbekannter Fehler bei einer Hintergrundoperation";

}  // namespace kavro::texts
