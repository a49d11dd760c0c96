#pragma once
// The capability list of a FEAT answer (RFC 2389) and the tests on it.

#include <string>
#include <vector>

namespace kavro {

class TIdReplyFTP;

// The text lines of a 211 (or 221) answer without the opening "Features:"
// line and the closing "End" line; empty for any other code.
std::vector<std::string> CapabilitiesFromFeatReply(const TIdReplyFTP& Reply);

// Whether a capability line, leading blanks removed, has Name as its first
// word (compared without regard to case): "MLST type*;size*;" offers MLST.
bool IsCapabilityOffered(const std::vector<std::string>& Capabilities, const std::string& Name);

// The arguments of a capability line ("SITE PSWD;ZONE;CHMOD" gives PSWD, ZONE,
// CHMOD for SITE), split at ";"; empty when the capability is not offered.
std::vector<std::string> CapabilityFacts(const std::vector<std::string>& Capabilities, const std::string& Name);

}  // namespace kavro
