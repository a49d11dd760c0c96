#pragma once
// One FTP reply and the pure rules that assemble it from control-connection
// lines (RFC 959 section 4.2). The client reads lines and asks these functions
// when a multi-line reply ends and what code and text it has; nothing here
// touches a socket, so the rules are tested on their own.

#include <string>
#include <vector>

namespace kavro {

class TIdReplyFTP {
public:
  std::string Code;               // normally three digits; empty when cleared
  std::vector<std::string> Text;  // text lines without the code prefix

  // The code read as a decimal number, 0 when it is not one.
  int NumericCode() const;
  // Every text line followed by CR LF: the message of errors built from it.
  std::string FormattedMessage() const;
  void Clear() {
    Code.clear();
    Text.clear();
  }
};

// Whether Line (trimmed, non-empty) opens a multi-line reply: "-" as its
// fourth character.
bool IsMultiLineReplyStart(const std::string& Line);

// Whether Line ends the multi-line reply opened by FirstLine: at least three
// characters, three digits equal to FirstLine's first three, and either exactly
// three characters or a blank as the fourth.
bool IsMultiLineReplyEnd(const std::string& FirstLine, const std::string& Line);

// Splits the lines of one reply into code and text. Raises EIdFTPException
// "Antwortcode ist ungültig: %s" when the code is not empty and not a number
// from 100 to 999.
TIdReplyFTP ParseReplyLines(const std::vector<std::string>& Lines);

// The reply a string of complete lines makes (for tests and fuzzing): lines
// split at LF, CR before LF dropped, trimmed, blank lines skipped.
std::vector<std::string> SplitReplyText(const std::string& Raw);

}  // namespace kavro
