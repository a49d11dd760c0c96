/*
 * Implements the reply rules declared with TIdReplyFTP. AssembleReply pulls lines from a callback
 * until IsMultiLineReplyStart and IsMultiLineReplyEnd say the reply is complete, then
 * ParseReplyLines splits them into a code and text lines. Positions within a line come from
 * ftpstr::CharOffset, so a cut never lands inside a UTF-8 character. SplitReplyText turns raw
 * bytes into lines of the kind the callback is expected to give.
 */
#include "protocols/ftp/FtpReply.h"

#include <cctype>
#include <strings.h>

#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpStrings.h"
#include "protocols/ftp/FtpTexts.h"

namespace kavro {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int TIdReplyFTP::NumericCode() const {
  // Nine digits at most keep the value below 10^9, inside int.
  if (Code.empty() || Code.size() > 9) return 0;
  int value = 0;
  for (char c : Code) {
    if (!IsDigit(c)) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string TIdReplyFTP::FormattedMessage() const {
  std::string result;
  for (const auto& line : Text) {
    result += line;
    result += "\r\n";
  }
  return result;
}

bool IsMultiLineReplyStart(const std::string& line) {
  const size_t fourth = ftpstr::CharOffset(line, 3);
  return fourth < line.size() && line[fourth] == '-';
}

bool IsMultiLineReplyEnd(const std::string& firstLine, const std::string& line) {
  if (line.size() < 3) return false;
  if (!IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return false;
  // Byte index 3 is the fourth character here because the first three were just checked to be
  // ASCII digits.
  if (line.size() != 3 && line[3] != ' ') return false;
  return line.compare(0, 3, firstLine, 0, 3) == 0;
}

TIdReplyFTP ParseReplyLines(const std::vector<std::string>& lines) {
  TIdReplyFTP reply;
  if (lines.empty()) return reply;
  const std::string& first = lines.front();
  // Multi-line: the three characters before "-"; single-line: the first four characters trimmed,
  // so "200 OK" and a bare "200" both give "200".
  std::string code = IsMultiLineReplyStart(first) ? first.substr(0, ftpstr::CharOffset(first, 3))
                                                   : ftpstr::Trim(first.substr(0, ftpstr::CharOffset(first, 4)));
  if (!code.empty()) {
    // Three digits not starting with 0 means a code from 100 to 999.
    bool numeric = code.size() == 3 && IsDigit(code[0]) && IsDigit(code[1]) && IsDigit(code[2]) && code[0] != '0';
    if (!numeric) throw EIdFTPException(ftpstr::Format(ftptexts::kInvalidReplyCode, code));
  }
  reply.Code = code;
  reply.Text.push_back(first.substr(ftpstr::CharOffset(first, 4)));
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Inner lines that repeat the code lose it and one separator: for code "211", "211 End"
    // becomes "End", while " MDTM" is kept whole.
    if (!code.empty() && line.size() >= code.size() &&
        strncasecmp(line.c_str(), code.c_str(), code.size()) == 0) {
      // The code is three ASCII digits here; the separator after it may be
      // any one character.
      reply.Text.push_back(line.substr(ftpstr::CharOffset(line, code.size() + 1)));
    } else {
      reply.Text.push_back(line);
    }
  }
  return reply;
}

TIdReplyFTP AssembleReply(const std::function<std::string()>& nextLine) {
  std::vector<std::string> lines{nextLine()};
  // RFC 959 section 4.2: a multi-line reply runs to the line that starts with
  // the same code followed by a blank; lines in between are free text.
  if (IsMultiLineReplyStart(lines.front())) {
    for (;;) {
      // Checked before each read, so a reply holds at most kMaxReplyLines lines, end line
      // included.
      if (lines.size() >= kMaxReplyLines) throw EIdFTPException(ftptexts::kReplyTooLong);
      lines.push_back(nextLine());
      if (IsMultiLineReplyEnd(lines.front(), lines.back())) break;
    }
  }
  return ParseReplyLines(lines);
}

std::vector<std::string> SplitReplyText(const std::string& raw, TTextEncoding encoding) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\n', start);
    std::string line = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // CR is dropped before decoding and trimming, and lines blank after trimming are skipped,
    // giving what AssembleReply's line callback is expected to deliver.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = ftpstr::Trim(DecodeText(line, encoding));
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace kavro
