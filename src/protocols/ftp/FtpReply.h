#pragma once
// One FTP reply and the pure rules that assemble it from control-connection
// lines (RFC 959 section 4.2). The client reads lines and asks these functions
// when a multi-line reply ends and what code and text it has; nothing here
// touches a socket, so the rules are tested on their own.

#include <functional>
#include <string>
#include <vector>

#include "net/TextEncoding.h"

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

// Positions count characters, not bytes: the lines are UTF-8 text decoded
// from the control connection's encoding, and a cut inside a character would
// put broken text into an error message.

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

// Most lines one reply may have; a longer one fails with "Die Antwort des
// Servers ist zu lang." (the longest real ones, FEAT and HELP, have a few
// dozen lines).
inline constexpr size_t kMaxReplyLines = 10000;

// Reads one reply: NextLine gives the next line of the control connection,
// trimmed and not empty (it raises when there is none). A line with "-" as its
// fourth character opens a multi-line reply that runs to its end line; the
// lines are then split by ParseReplyLines.
TIdReplyFTP AssembleReply(const std::function<std::string()>& NextLine);

// The lines the control connection yields from the bytes Raw (for tests and
// fuzzing): split at LF, CR before LF dropped, decoded with Encoding, trimmed,
// blank lines skipped.
std::vector<std::string> SplitReplyText(const std::string& Raw, TTextEncoding Encoding = teLatin1);

}  // namespace kavro
