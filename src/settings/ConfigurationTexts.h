#pragma once
// German texts of the configuration file handling.

namespace kavro::texts {

// Format argument: the file name, then libxml2's description of the fault.
inline constexpr const char* ConfigFileMalformed = "Die Konfigurationsdatei \"%s\" ist fehlerhaft: %s";
// Format argument: the file name, then the system's error text.
inline constexpr const char* ConfigFileUnreadable = "Die Konfigurationsdatei \"%s\" kann nicht gelesen werden: %s";
// Format argument: the path name that cannot become an element name.
inline constexpr const char* ConfigInvalidName = "Ungültiger Name \"%s\" in der Konfiguration";
// A file whose root element is not "zoveziru". Argument: the root found.
inline constexpr const char* ConfigWrongRoot =
    "Die Konfigurationsdatei hat das unerwartete Wurzelelement \"%s\"";
// Conversion errors of the old layout. Argument: the text found.
inline constexpr const char* ConvertInvalidInteger = "'%s' ist kein gültiger Integerwert";
inline constexpr const char* ConvertInvalidBoolean = "'%s' ist kein gültiger Boolescher Wert";

}  // namespace kavro::texts
