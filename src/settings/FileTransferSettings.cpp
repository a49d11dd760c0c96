/*
 * Implements the password scrambling, the Base64 stored form, and the connection settings, where
 * each accessor takes FCritSect for one field. SetPassword and SetPasswordEnc derive one password
 * form from the other through PasswordToStoredForm and PasswordFromStoredForm. Those two chain
 * XorPassword with the 76-column Base64 helpers. PersistedProperties hands the store lambdas that
 * call these same locked accessors, so loading goes through the same derivations as the dialog.
 */
#include "settings/FileTransferSettings.h"

#include "platform/Base64.h"
#include "platform/Strings.h"

namespace kavro {
namespace {

bool InBase64Alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

// The scrambling is defined on UTF-16 code units. Outside the basic plane a
// code point is a surrogate pair; XOR with 0x00FF keeps the high byte, so
// both halves stay in their surrogate ranges and the result is again a pair.
std::string XorPassword(const std::string& text) {
  std::string out;
  // Room for half again the input, because XOR turns ASCII into two-byte characters: 'A' (U+0041)
  // becomes U+00BE.
  out.reserve(text.size() + text.size() / 2);
  for (size_t i = 0; i < text.size();) {
    const int32_t decoded = NextUtf8CodePoint(text, i);
    // The loop has no increment of its own, so NextUtf8CodePoint moves i past each sequence; a
    // negative result becomes U+FFFD.
    const char32_t cp = decoded < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(decoded);
    if (cp < 0x10000) {
      AppendUtf8(out, cp ^ 0xFF);
    } else {
      // Example U+1F600: v is 0xF600, the pair D83D DE00 becomes D8C2 DEFF, which recombines to
      // U+40AFF; scrambling again restores U+1F600.
      const char32_t v = cp - 0x10000;
      const char32_t high = (0xD800 | (v >> 10)) ^ 0xFF;
      const char32_t low = (0xDC00 | (v & 0x3FF)) ^ 0xFF;
      AppendUtf8(out, 0x10000 + (((high - 0xD800) << 10) | (low - 0xDC00)));
    }
  }
  return out;
}

// Line length 76 as in MIME (RFC 2045 6.8). Files written by earlier
// releases break after the last full line too, so the same bytes are written.
std::string EncodeStoredBase64(const std::string& bytes) {
  constexpr size_t kLineLength = 76;
  const std::string flat = Base64Encode(bytes);
  std::string out;
  out.reserve(flat.size() + flat.size() / kLineLength * 2);
  for (size_t i = 0; i < flat.size(); i += kLineLength) {
    out.append(flat, i, kLineLength);
    // Example: 100 characters give 76, CR LF, 24; 152 characters give two lines, each followed by
    // CR LF.
    if (i + kLineLength <= flat.size()) out += "\r\n";
  }
  return out;
}

// The stored form may come from a hand-edited file: padding and anything
// outside the alphabet is dropped, the rest is padded again so the strict
// decoder accepts it. A single left-over character carries fewer than 8 bits
// and is dropped as well.
std::string DecodeStoredBase64(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (InBase64Alphabet(c)) clean += c;
  // A remainder of 1 is dropped; six cleaned characters get "==" and seven get "=".
  switch (clean.size() % 4) {
    case 1: clean.pop_back(); break;
    case 2: clean += "=="; break;
    case 3: clean += "="; break;
    default: break;
  }
  // Input the decoder still rejects yields an empty string rather than an error.
  return Base64Decode(clean).value_or(std::string());
}

std::string PasswordToStoredForm(const std::string& password) {
  return EncodeStoredBase64(XorPassword(password));
}

std::string PasswordFromStoredForm(const std::string& stored) {
  return XorPassword(DecodeStoredBase64(stored));
}

std::string TFileTransferSettings::Server() const {
  // Each accessor holds FCritSect only for its own field, so reading Server, Port and User in turn
  // can mix values from before and after a concurrent dialog write.
  std::lock_guard lock(FCritSect);
  return FHost;
}
void TFileTransferSettings::SetServer(const std::string& value) {
  std::lock_guard lock(FCritSect);
  FHost = value;
}
uint16_t TFileTransferSettings::Port() const {
  std::lock_guard lock(FCritSect);
  return FPort;
}
void TFileTransferSettings::SetPort(uint16_t value) {
  std::lock_guard lock(FCritSect);
  FPort = value;
}
std::string TFileTransferSettings::User() const {
  std::lock_guard lock(FCritSect);
  return FUser;
}
void TFileTransferSettings::SetUser(const std::string& value) {
  std::lock_guard lock(FCritSect);
  FUser = value;
}
std::string TFileTransferSettings::Password() const {
  std::lock_guard lock(FCritSect);
  return FPassword;
}
void TFileTransferSettings::SetPassword(const std::string& value) {
  std::lock_guard lock(FCritSect);
  // Returning early on an unchanged value leaves PasswordEnc and IsBase64 as they are, even when
  // SetSavePassword(false) has cleared PasswordEnc.
  if (value == FPassword) return;
  FPassword = value;
  // Both forms change under the one lock, so no reader sees a password paired with the stored form
  // of another.
  FPasswordEnc = PasswordToStoredForm(value);
  FIsBase64 = true;
}
std::string TFileTransferSettings::PasswordEnc() const {
  std::lock_guard lock(FCritSect);
  return FPasswordEnc;
}
void TFileTransferSettings::SetPasswordEnc(const std::string& value) {
  std::lock_guard lock(FCritSect);
  if (value == FPasswordEnc) return;
  FPasswordEnc = value;
  // The value is decoded as Base64 here whatever FIsBase64 holds.
  FPassword = PasswordFromStoredForm(value);
}
bool TFileTransferSettings::Debug() const {
  std::lock_guard lock(FCritSect);
  return FDebug;
}
void TFileTransferSettings::SetDebug(bool value) {
  std::lock_guard lock(FCritSect);
  FDebug = value;
}
bool TFileTransferSettings::NonSecure() const {
  std::lock_guard lock(FCritSect);
  return FNonSecure;
}
void TFileTransferSettings::SetNonSecure(bool value) {
  std::lock_guard lock(FCritSect);
  FNonSecure = value;
}
int32_t TFileTransferSettings::Timeout() const {
  std::lock_guard lock(FCritSect);
  return FTimeout;
}
void TFileTransferSettings::SetTimeout(int32_t value) {
  std::lock_guard lock(FCritSect);
  FTimeout = value;
}
std::shared_ptr<TPersistent> TFileTransferSettings::Custom() const {
  std::lock_guard lock(FCritSect);
  return FCustom;
}
void TFileTransferSettings::SetCustom(std::shared_ptr<TPersistent> value) {
  std::lock_guard lock(FCritSect);
  FCustom = std::move(value);
}
bool TFileTransferSettings::IsBase64() const {
  std::lock_guard lock(FCritSect);
  return FIsBase64;
}
void TFileTransferSettings::SetIsBase64(bool value) {
  std::lock_guard lock(FCritSect);
  FIsBase64 = value;
}
bool TFileTransferSettings::SavePassword() const {
  std::lock_guard lock(FCritSect);
  return FSavePassword;
}
void TFileTransferSettings::SetSavePassword(bool value) {
  std::lock_guard lock(FCritSect);
  FSavePassword = value;
  // PasswordEnc precedes SavePassword in the persisted order. Loading a file with SavePassword
  // false therefore first sets the stored form and then clears it, while the decoded plain
  // password stays in memory.
  if (!value) FPasswordEnc.clear();
}

std::vector<TPersistentProperty> TFileTransferSettings::PersistedProperties() {
  using P = TPersistentProperty;
  // Port and Timeout narrow the stored 64-bit integer by static_cast, so a stored 70000 becomes
  // port 4464. Custom has no setter.
  return {
      P::String("Server", [this] { return Server(); }, [this](const std::string& v) { SetServer(v); }),
      P::Integer("Port", [this] { return int64_t{Port()}; }, [this](int64_t v) { SetPort(static_cast<uint16_t>(v)); }),
      P::String("User", [this] { return User(); }, [this](const std::string& v) { SetUser(v); }),
      P::String("PasswordEnc", [this] { return PasswordEnc(); }, [this](const std::string& v) { SetPasswordEnc(v); }),
      P::Boolean("Debug", [this] { return Debug(); }, [this](bool v) { SetDebug(v); }),
      P::Boolean("NonSecure", [this] { return NonSecure(); }, [this](bool v) { SetNonSecure(v); }),
      P::Integer("Timeout", [this] { return int64_t{Timeout()}; },
                 [this](int64_t v) { SetTimeout(static_cast<int32_t>(v)); }),
      P::Object("Custom", [this] { return Custom(); }),
      P::Boolean("IsBase64", [this] { return IsBase64(); }, [this](bool v) { SetIsBase64(v); }),
      P::Boolean("SavePassword", [this] { return SavePassword(); }, [this](bool v) { SetSavePassword(v); }),
  };
}

}  // namespace kavro
