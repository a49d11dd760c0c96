/*
 * Converts text between the program's UTF-8 and a named charset. UTF-8 names only pass through
 * SanitizeUtf8. Empty and Latin-1 names map bytes to code points one to one. Other names go
 * through iconv, and fall back to that Latin-1 mapping when iconv_open rejects the name.
 * CharsetFromDocument finds a declared encoding in the first 1024 bytes of a body.
 */
#include "protocols/http/HttpCharset.h"

#include <iconv.h>

#include <cerrno>
#include <cctype>
#include <cstdint>

#include "protocols/http/HttpHeaders.h"

namespace kavro::http {
namespace {

bool IsLatin1(const std::string& charset) {
  const std::string c = AsciiLower(Trim(charset));
  return c.empty() || c == "iso-8859-1" || c == "iso8859-1" || c == "latin1" || c == "latin-1" ||
         c == "l1" || c == "iso_8859-1";
}

bool IsUtf8(const std::string& charset) {
  const std::string c = AsciiLower(Trim(charset));
  return c == "utf-8" || c == "utf8";
}

// Owns one iconv handle and closes it once; copying is deleted for that reason.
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
        // E2BIG only means the buffer filled; its output was appended, so the loop continues with
        // the rest.
        if (errno == E2BIG) continue;
        out += replacement;  // EILSEQ or EINVAL (truncated sequence)
        ++src;
        --srcLeft;
      }
    }
    // A call with null input writes any closing shift sequence of a stateful charset.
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
    const size_t start = i;
    // A negative code point appends U+FFFD; otherwise the bytes just consumed are copied.
    if (NextUtf8CodePoint(bytes, i) < 0) out += "\xEF\xBF\xBD";
    else out.append(bytes, start, i - start);
  }
  return out;
}

std::string EncodeCharset(const std::string& utf8, const std::string& charset) {
  if (IsUtf8(charset)) return SanitizeUtf8(utf8);
  if (!IsLatin1(charset)) {
    Iconv conv(Trim(charset), "UTF-8");
    // Input is sanitized first, so iconv replaces only characters the target charset cannot hold.
    if (conv.Valid()) return conv.Convert(SanitizeUtf8(utf8), "?");
  }
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const int32_t cp = NextUtf8CodePoint(utf8, i);
    // U+00E9 becomes the single byte 0xE9, and U+20AC becomes "?".
    out += cp >= 0 && cp <= 0xFF ? static_cast<char>(cp) : '?';
  }
  return out;
}

std::string DecodeCharset(const std::string& bytes, const std::string& charset) {
  if (IsUtf8(charset)) return SanitizeUtf8(bytes);
  if (!IsLatin1(charset)) {
    Iconv conv("UTF-8", Trim(charset));
    if (conv.Valid()) return conv.Convert(bytes, "\xEF\xBF\xBD");
  }
  std::string out;
  out.reserve(bytes.size());
  // Each byte becomes its own code point, so 0xE9 turns into two UTF-8 bytes.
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
    // The offsets come from the lowered copy, but the value is cut from the body.
    return body.substr(p + 1, close - p - 1);
  }
  const size_t meta = head.find("charset=");
  // Both "charset=" and "<meta" must occur somewhere in the head, in either order.
  if (meta == std::string::npos || head.find("<meta") == std::string::npos) return {};
  size_t p = meta + 8;
  if (p < head.size() && (head[p] == '"' || head[p] == '\'')) ++p;
  size_t e = p;
  // For example, meta charset="utf-8" gives utf-8; the value stops at the first character that is
  // not a letter, digit, '-' or '_'.
  while (e < head.size() && (std::isalnum(static_cast<unsigned char>(head[e])) || head[e] == '-' || head[e] == '_'))
    ++e;
  return body.substr(p, e - p);
}

}  // namespace kavro::http
