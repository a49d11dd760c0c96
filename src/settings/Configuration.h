#pragma once
// The configuration file of the program: loading it at start-up (with the
// one-time conversion of the older file layout and of the password form used
// before Base64) and saving it after the settings dialog. Used the same way
// by the desktop window and by the command-line client.
//
// File content:
//   MainFTPForm\Protocol               protocol name (a key of the registry)
//   MainFTPForm\...                    window placement (WindowPlacement.h)
//   <protocol>\Server ... SavePassword connection settings, one section per
//                                      protocol ("FTP", "WebDAV")
//   Proxy\...                          proxy settings
//   TrustedCertificates\CertificateN\Host, Port, Fingerprint
//                                      certificates accepted for good
//
// Threads: the user-interface thread (or the command-line client's main
// thread) only.

#include <string>

#include "settings/ConfigurationPath.h"
#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"
#include "settings/TrustedCertificates.h"
#include "settings/XMLFileStorage.h"

namespace kavro {

class TConfiguration {
public:
  // The window's section, the prefix of MainStorage.
  static constexpr const char* MainSection = "MainFTPForm";
  static constexpr const char* TrustedSection = "TrustedCertificates";

  // Nothing is read yet. The store writes the file once more when this
  // object is destroyed (program end), unless told otherwise through
  // XMLFileStorage().SetWriteOnDestroy(false).
  explicit TConfiguration(std::string fileName = DefaultConfigurationFileName());
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  TXMLFileStorage& XMLFileStorage() { return FXMLFileStorage; }
  TXMLStorageSection& MainStorage() { return FMainStorage; }
  const std::string& FileName() const { return FXMLFileStorage.FileName(); }

  // Fills protocol, settings, proxy and (when given) trusted from the file.
  // A file in the older layout is converted: its values go into the "FTP"
  // and "Proxy" sections of a new file, the old file is kept as
  // "zoveziru.cfg.bak" beside it, and protocol is set to "FTP". A password
  // in the form used before Base64 is converted and the file rewritten.
  // Throws on failure (malformed file, EConvertError in an old-layout file,
  // EProgrammerNotFound from a proxy lookup); the objects then hold what was
  // read so far and the old file stays in place.
  void LoadConfiguration(std::string& protocol, TFileTransferSettings& settings, TProxySettings& proxy,
                         TTrustedCertificates* trusted = nullptr);

  // Writes the protocol name, the connection settings under the protocol's
  // section (the other protocol's section stays), the proxy settings and
  // (when given) the trusted certificates, then flushes. Returns the flush
  // result; a failed write is not an error (the settings stay in memory).
  // Throws only for values the file cannot hold (a protocol name with white
  // space) and EProgrammerNotFound from a proxy lookup.
  bool SaveConfiguration(const std::string& protocol, TFileTransferSettings& settings, TProxySettings& proxy,
                         const TTrustedCertificates* trusted = nullptr);

  // Writes only the trusted certificates and flushes (after the user chose
  // to trust a certificate for good).
  bool SaveTrustedCertificates(const TTrustedCertificates& trusted);

  // Read-only use (the command-line client): LoadConfiguration converts an
  // older layout or password form in memory only; the file is neither
  // renamed nor written. Saving is left to the caller not to do.
  void SetReadOnly(bool value) { FReadOnly = value; }

private:
  // True when the file exists in the older layout; throws EConfigurationError
  // when its root element is not "zoveziru".
  bool IsOldLayout();
  void ConvertOldLayout(std::string& protocol, TFileTransferSettings& settings, TProxySettings& proxy);
  void ReadTrustedCertificates(TTrustedCertificates& trusted);
  void WriteTrustedCertificates(const TTrustedCertificates& trusted);

  TXMLFileStorage FXMLFileStorage;
  TXMLStorageSection FMainStorage;
  bool FReadOnly = false;
};

}  // namespace kavro
