#pragma once
// Reading of the date forms HTTP and WebDAV servers send: ISO 8601
// (creationdate, RFC 4918 15.1), RFC 1123, RFC 850 and asctime
// (getlastmodified, Expires; RFC 7231 7.1.1.1), with month names of several
// languages because some servers localise them.

#include <string>

#include "platform/DateTime.h"

namespace kavro {

// The text (surrounding blanks ignored) as a UTC date; 0 for an empty or
// unreadable text. A zone or offset after the time is ignored: the time is
// taken as UTC as written.
TDateTime ParseInternetDateUtc(const std::string& text);

// ParseInternetDateUtc converted to local time (the zone's rules for that
// instant, daylight saving included); 0 stays 0.
TDateTime ParseInternetDateLocal(const std::string& text);

// Month number 1..12 of a month name in any of the supported languages
// (compared without regard to case, also for É and Û), 0 when unknown.
int InternetMonthNumber(const std::string& name);

}  // namespace kavro
