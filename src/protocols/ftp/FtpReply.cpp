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

bool IsMultiLineReplyStart(const std::string& line) { return line.size() >= 4 && line[3] == '-'; }

bool IsMultiLineReplyEnd(const std::string& firstLine, const std::string& line) {
  if (line.size() < 3) return false;
  if (!IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return false;
  if (line.size() != 3 && line[3] != ' ') return false;
  return line.compare(0, 3, firstLine, 0, 3) == 0;
}

TIdReplyFTP ParseReplyLines(const std::vector<std::string>& lines) {
  TIdReplyFTP reply;
  if (lines.empty()) return reply;
  const std::string& first = lines.front();
  std::string code = ftpstr::Trim(first.substr(0, 4));
  if (first.size() >= 4 && first[3] == '-') code = first.substr(0, 3);
  if (!code.empty()) {
    bool numeric = code.size() == 3 && IsDigit(code[0]) && IsDigit(code[1]) && IsDigit(code[2]) && code[0] != '0';
    if (!numeric) throw EIdFTPException(ftpstr::Format(ftptexts::kInvalidReplyCode, code));
  }
  reply.Code = code;
  reply.Text.push_back(first.size() > 4 ? first.substr(4) : std::string());
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!code.empty() && line.size() >= code.size() &&
        strncasecmp(line.c_str(), code.c_str(), code.size()) == 0) {
      size_t from = code.size() + 1;
      reply.Text.push_back(line.size() > from ? line.substr(from) : std::string());
    } else {
      reply.Text.push_back(line);
    }
  }
  return reply;
}

std::vector<std::string> SplitReplyText(const std::string& raw) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\n', start);
    std::string line = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = ftpstr::Trim(line);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace kavro
