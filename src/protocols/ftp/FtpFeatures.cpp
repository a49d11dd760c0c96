/*
 * Extracts the capability lines of a FEAT reply and answers lookups on them; both lookups scan the
 * list in order and compare each line's first word without regard to case, so they expect the list
 * CapabilitiesFromFeatReply built.
 */
#include "protocols/ftp/FtpFeatures.h"

#include "protocols/ftp/FtpReply.h"
#include "protocols/ftp/FtpStrings.h"

namespace kavro {

namespace {
// "  SITE ZONE;CHMOD" gives "SITE" with rest "ZONE;CHMOD"; a line without a blank gives itself and
// an empty rest.
std::string FirstWord(const std::string& line, std::string* rest = nullptr) {
  std::string s = ftpstr::TrimLeft(line);
  size_t blank = s.find(' ');
  if (rest) *rest = blank == std::string::npos ? std::string() : ftpstr::Trim(s.substr(blank + 1));
  return blank == std::string::npos ? s : s.substr(0, blank);
}
}  // namespace

std::vector<std::string> CapabilitiesFromFeatReply(const TIdReplyFTP& reply) {
  int code = reply.NumericCode();
  if (code != 211 && code != 221) return {};
  // Text "Features:", " MLST size*;", "End" keeps only the middle line; with one text line nothing
  // is left.
  std::vector<std::string> caps(reply.Text.begin() + (reply.Text.empty() ? 0 : 1), reply.Text.end());
  if (!caps.empty()) caps.pop_back();
  return caps;
}

bool IsCapabilityOffered(const std::vector<std::string>& caps, const std::string& name) {
  for (const auto& line : caps) {
    if (ftpstr::SameText(FirstWord(line), name)) return true;
  }
  return false;
}

std::vector<std::string> CapabilityFacts(const std::vector<std::string>& caps, const std::string& name) {
  for (const auto& line : caps) {
    std::string rest;
    // Only the first line whose first word matches is read.
    if (ftpstr::SameText(FirstWord(line, &rest), name)) {
      std::vector<std::string> facts;
      for (const auto& f : ftpstr::Split(rest, ';')) {
        std::string fact = ftpstr::Trim(f);
        if (!fact.empty()) facts.push_back(fact);
      }
      return facts;
    }
  }
  return {};
}

}  // namespace kavro
