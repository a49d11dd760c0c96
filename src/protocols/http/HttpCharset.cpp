#include "protocols/http/HttpCharset.h"

#include <iconv.h>

#include <cerrno>
#include <cctype>
#include <cstdint>

#include "protocols/http/HttpHeaders.h"

namespace kavro::http {
namespace {

bool IsLatin1(const std::string& charset) {
  const std::string c = AsciiLower(TrimBlanks(charset));
  return c.empty() || c == "iso-8859-1" || c == "iso8859-1" || c == "latin1" || c == "latin-1" ||
         c == "l1" || c == "iso_8859-1";
}

bool IsUtf8(const std::string& charset) {
  const std::string c = AsciiLower(TrimBlanks(charset));
  return c == "utf-8" || c == "utf8";
}

// Decodes one UTF-8 sequence at s[i]; returns its length or 0 when invalid.
size_t Utf8Sequence(const std::string& s, size_t i, uint32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len;
  uint32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Iconv {
public:
  Iconv(const std::string& to, const std::string& from) : FHandle(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (Valid()) iconv_close(FHandle);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in`; an input sequence that cannot be converted is
  // skipped (its first byte) and `replacement` written instead.
  std::string Convert(const std::string& in, const std::string& replacement) {
    std::string out;
    char buffer[4096];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(FHandle, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, dst - buffer);
      if (rc == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        out += replacement;  // EILSEQ or EINVAL (truncated sequence)
        ++src;
        --srcLeft;
      }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(FHandle, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    return out;
  }

private:
  iconv_t FHandle;
};

}  // namespace

std::string SanitizeUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    uint32_t cp;
    const size_t len = Utf8Sequence(bytes, i, cp);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, len);
      i += len;
    }
  }
  return out;
}

std::string EncodeCharset(const std::string& utf8, const std::string& charset) {
  if (IsUtf8(charset)) return SanitizeUtf8(utf8);
  if (!IsLatin1(charset)) {
    Iconv conv(TrimBlanks(charset), "UTF-8");
    if (conv.Valid()) return conv.Convert(SanitizeUtf8(utf8), "?");
  }
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    const size_t len = Utf8Sequence(utf8, i, cp);
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += len;
  }
  return out;
}

std::string DecodeCharset(const std::string& bytes, const std::string& charset) {
  if (IsUtf8(charset)) return SanitizeUtf8(bytes);
  if (!IsLatin1(charset)) {
    Iconv conv("UTF-8", TrimBlanks(charset));
    if (conv.Valid()) return conv.Convert(bytes, "\xEF\xBF\xBD");
  }
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) AppendUtf8(out, c);
  return out;
}

std::string CharsetFromDocument(const std::string& body) {
  const std::string head = AsciiLower(body.substr(0, 1024));
  if (head.compare(0, 5, "<?xml") == 0) {
    const size_t end = head.find("?>");
    const size_t enc = head.find("encoding", 0);
    if (enc == std::string::npos || (end != std::string::npos && enc > end)) return {};
    size_t p = head.find_first_of("\"'", enc);
    if (p == std::string::npos) return {};
    const size_t close = head.find(head[p], p + 1);
    if (close == std::string::npos) return {};
    return body.substr(p + 1, close - p - 1);
  }
  const size_t meta = head.find("charset=");
  if (meta == std::string::npos || head.find("<meta") == std::string::npos) return {};
  size_t p = meta + 8;
  if (p < head.size() && (head[p] == '"' || head[p] == '\'')) ++p;
  size_t e = p;
  while (e < head.size() && (std::isalnum(static_cast<unsigned char>(head[e])) || head[e] == '-' || head[e] == '_'))
    ++e;
  return body.substr(p, e - p);
}

}  // namespace kavro::http
