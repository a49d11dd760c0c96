#include "settings/Configuration.h"

#include <cstdio>

#include "platform/Format.h"
#include "platform/Strings.h"
#include "settings/SettingsTexts.h"

namespace kavro {

namespace {

// An integer element of the older layout: a missing element is 0, any text
// that is no integer (the empty one included) aborts the load.
int64_t OldInteger(TXMLFileStorage& old, const std::string& path) {
  if (!old.PathExists(path)) return 0;
  const std::string text = old.ReadString(path, "");
  int32_t value;
  if (!TryStrToInt(text, value)) throw EConvertError(Format(texts::kConvertInvalidInteger, text.c_str()));
  return value;
}

// A Boolean text of the older layout: true or false in any letter case, or a
// number (non-zero meaning true); anything else aborts the load.
bool OldBoolean(TXMLFileStorage& old, const std::string& path) {
  const std::string text = old.ReadString(path, "");
  if (SameTextAscii(text, "true")) return true;
  if (SameTextAscii(text, "false")) return false;
  int32_t value;
  if (!TryStrToInt(text, value)) throw EConvertError(Format(texts::kConvertInvalidBoolean, text.c_str()));
  return value != 0;
}

}  // namespace

TConfiguration::TConfiguration(std::string fileName)
    : FXMLFileStorage(std::move(fileName)), FMainStorage(FXMLFileStorage, MainSection) {}

bool TConfiguration::IsOldLayout() {
  TXMLFileStorage old(FileName());
  old.SetWriteOnDestroy(false);
  std::string root;
  try {
    root = old.RootElementName();
  } catch (const EConfigurationError&) {
    // Not readable as XML: taken as the current layout, whose own load
    // reports the fault.
    return false;
  }
  if (!SameTextAscii(root, TXMLFileStorage::RootName))
    throw EConfigurationError(Format(texts::kConfigWrongRoot, root.c_str()));
  return !old.ReadString("FTP\\Host", "").empty();
}

void TConfiguration::LoadConfiguration(std::string& protocol, TFileTransferSettings& settings,
                                       TProxySettings& proxy, TTrustedCertificates* trusted) {
  if (IsOldLayout()) {
    ConvertOldLayout(protocol, settings, proxy);
    return;
  }
  TXMLFileStorage& store = FXMLFileStorage;
  protocol = FMainStorage.ReadString("Protocol", "FTP");
  store.ReadPersistent(protocol, settings);
  store.ReadPersistent("Proxy", proxy);
  if (trusted) ReadTrustedCertificates(*trusted);

  const std::string isBase64 = protocol + "\\IsBase64";
  if (store.PathExists(isBase64) && store.ReadBoolean(isBase64, false)) return;

  // The file holds the password in the form used before Base64, which is
  // XorPassword of the password itself: Base64 of those bytes is the current
  // stored form of the same password. On a first start this creates the file.
  const std::string passwordEnc = protocol + "\\PasswordEnc";
  settings.SetPasswordEnc(EncodeStoredBase64(store.ReadString(passwordEnc, "")));
  if (FReadOnly) {
    settings.SetIsBase64(true);
    return;
  }
  store.WriteString(passwordEnc, settings.PasswordEnc());
  settings.SetIsBase64(true);
  store.WriteBoolean(isBase64, true);
  store.Flush();
}

void TConfiguration::ConvertOldLayout(std::string& protocol, TFileTransferSettings& settings,
                                      TProxySettings& proxy) {
  TXMLFileStorage old(FileName());
  old.SetWriteOnDestroy(false);

  protocol = "FTP";
  settings.SetServer(old.ReadString("FTP\\Host", ""));
  settings.SetPort(static_cast<uint16_t>(OldInteger(old, "FTP\\Port")));
  settings.SetUser(old.ReadString("FTP\\Username", ""));
  settings.SetPassword(old.ReadString("FTP\\Password", ""));
  settings.SetNonSecure(OldBoolean(old, "FTP\\NonSecure"));

  if (SameTextAscii(old.ReadString("HTTPProxy\\Enabled", ""), "TRUE")) {
    proxy.SetProxyConfig(pcCustom);
    const std::shared_ptr<TProxy> http = proxy.HttpProxy();
    http->SetServer(old.ReadString("HTTPProxy\\Host", ""));
    http->SetPort(static_cast<uint16_t>(OldInteger(old, "HTTPProxy\\Port")));
    http->SetUsername(old.ReadString("HTTPProxy\\Username", ""));
    http->SetPassword(old.ReadString("HTTPProxy\\Password", ""));
  } else if (SameTextAscii(old.ReadString("FTPProxy\\ProxyType", ""), "fpcmNone")) {
    proxy.SetProxyConfig(pcNone);
  } else {
    proxy.SetProxyConfig(pcCustom);
    const std::shared_ptr<TProxy> ftp = proxy.FTPProxy();
    ftp->SetServer(old.ReadString("FTPProxy\\Host", ""));
    ftp->SetPort(static_cast<uint16_t>(OldInteger(old, "FTPProxy\\Port")));
    ftp->SetUsername(old.ReadString("FTPProxy\\UserName", ""));
    ftp->SetPassword(old.ReadString("FTPProxy\\Password", ""));
  }

  if (FReadOnly) return;

  // rename() replaces an older backup. If the old file cannot be moved, the
  // new document must still replace it: reading it back would find the old
  // layout again and convert it at every start, undoing every later save.
  const std::string backup = FileName() + ".bak";
  if (std::rename(FileName().c_str(), backup.c_str()) == 0) FXMLFileStorage.Reload();
  else FXMLFileStorage.Clear();
  FXMLFileStorage.WritePersistent("FTP", settings);
  FXMLFileStorage.WritePersistent("Proxy", proxy);
  FXMLFileStorage.Flush();
}

bool TConfiguration::SaveConfiguration(const std::string& protocol, TFileTransferSettings& settings,
                                       TProxySettings& proxy, const TTrustedCertificates* trusted) {
  FMainStorage.WriteString("Protocol", protocol);
  FXMLFileStorage.WritePersistent(protocol, settings);
  FXMLFileStorage.WritePersistent("Proxy", proxy);
  if (trusted) WriteTrustedCertificates(*trusted);
  return FXMLFileStorage.Flush();
}

bool TConfiguration::SaveTrustedCertificates(const TTrustedCertificates& trusted) {
  WriteTrustedCertificates(trusted);
  return FXMLFileStorage.Flush();
}

void TConfiguration::ReadTrustedCertificates(TTrustedCertificates& trusted) {
  const std::string section = TrustedSection;
  for (const std::string& name : FXMLFileStorage.ChildNames(section)) {
    const std::string entry = section + "\\" + name;
    const int64_t port = FXMLFileStorage.ReadInteger(entry + "\\Port", -1);
    if (port < 0 || port > 65535) continue;
    try {
      trusted.Add(FXMLFileStorage.ReadString(entry + "\\Host", ""), static_cast<uint16_t>(port),
                  FXMLFileStorage.ReadString(entry + "\\Fingerprint", ""));
    } catch (const EArgumentException&) {
      // A damaged entry only means that certificate is asked about again.
    }
  }
}

void TConfiguration::WriteTrustedCertificates(const TTrustedCertificates& trusted) {
  FXMLFileStorage.DeletePath(TrustedSection);
  int index = 0;
  for (const TTrustedCertificate& c : trusted.Entries()) {
    const std::string entry = std::string(TrustedSection) + "\\Certificate" + std::to_string(++index);
    FXMLFileStorage.WriteString(entry + "\\Host", c.Host);
    FXMLFileStorage.WriteInteger(entry + "\\Port", c.Port);
    FXMLFileStorage.WriteString(entry + "\\Fingerprint", c.Fingerprint);
  }
}

}  // namespace kavro
