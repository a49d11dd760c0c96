#pragma once
// Connection settings: server, port, credentials and the stored password form.
//
// Two password forms exist. Password is the plain text used to log in and is
// never written to disk. PasswordEnc is the stored form the configuration
// file holds: XorPassword of the password, as UTF-8, in Base64 with CR LF
// after every 76 characters. The Password and PasswordEnc setters keep the
// two in step.
//
// Threads: one object is shared by reference between the settings dialog
// (user-interface thread) and every transfer object, which read Server, Port,
// User and Password on pool threads while connecting. Every field is guarded
// by FCritSect and getters return copies, so a read racing a dialog write sees
// either the old or the new value, never a torn string.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "settings/Persistent.h"

namespace kavro {

// Every UTF-16 code unit of text XORed with 0x00FF; text and result are
// UTF-8. Self-inverse; characters outside the basic plane stay valid pairs.
// Malformed UTF-8 in text reads as U+FFFD.
std::string XorPassword(const std::string& text);

// Base64 (RFC 4648, "=" padding) with CR LF after every 76 output characters,
// also after the last line when the length is an exact multiple of 76.
std::string EncodeStoredBase64(const std::string& bytes);
// Reverse of EncodeStoredBase64: every character outside the Base64 alphabet
// (line breaks, padding, stray characters) is skipped.
std::string DecodeStoredBase64(const std::string& text);

// Stored form of a plain password, and the plain password of a stored form.
std::string PasswordToStoredForm(const std::string& password);
std::string PasswordFromStoredForm(const std::string& stored);

class TFileTransferSettings : public TPersistent {
public:
  TFileTransferSettings() = default;
  TFileTransferSettings(const TFileTransferSettings&) = delete;
  TFileTransferSettings& operator=(const TFileTransferSettings&) = delete;

  std::string Server() const;
  void SetServer(const std::string& value);
  uint16_t Port() const;
  void SetPort(uint16_t value);
  std::string User() const;
  void SetUser(const std::string& value);

  std::string Password() const;
  // Unchanged value: nothing happens. Otherwise also sets PasswordEnc to the
  // stored form of value and IsBase64 to true.
  void SetPassword(const std::string& value);

  std::string PasswordEnc() const;
  // Unchanged value: nothing happens. Otherwise also sets Password to the
  // plain password of value; IsBase64 stays.
  void SetPasswordEnc(const std::string& value);

  // Carried and stored; no transfer consults these three.
  bool Debug() const;
  void SetDebug(bool value);
  bool NonSecure() const;
  void SetNonSecure(bool value);
  int32_t Timeout() const;
  void SetTimeout(int32_t value);

  // Optional nested settings object, stored only while one is assigned.
  std::shared_ptr<TPersistent> Custom() const;
  void SetCustom(std::shared_ptr<TPersistent> value);

  // The stored form is Base64 (older files held XorPassword text directly).
  bool IsBase64() const;
  void SetIsBase64(bool value);

  bool SavePassword() const;
  // False also clears PasswordEnc (the file then keeps no password); the
  // plain password and IsBase64 stay.
  void SetSavePassword(bool value);

  // Server, Port, User, PasswordEnc, Debug, NonSecure, Timeout, Custom,
  // IsBase64, SavePassword. Password is never persisted.
  std::vector<TPersistentProperty> PersistedProperties() override;

private:
  mutable std::mutex FCritSect;
  std::string FHost;
  uint16_t FPort = 0;
  std::string FUser;
  std::string FPassword;
  std::string FPasswordEnc;
  bool FDebug = false;
  bool FNonSecure = false;
  int32_t FTimeout = -1;
  std::shared_ptr<TPersistent> FCustom;
  bool FIsBase64 = false;
  bool FSavePassword = false;
};

}  // namespace kavro
