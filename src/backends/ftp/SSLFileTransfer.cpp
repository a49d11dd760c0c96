/*
 * Holds the process-wide certificate defaults and builds the transport that each backend's
 * protocol client runs on. The constructor creates the protocol log first and the TLS handler
 * second, wires the handler to the log, sets the TLS options and copies the certificate defaults
 * into the handler. SetProxy and SetSettings pass the proxy entry and the port on to the handler.
 * Status events from the handler, the tunnel and the log arrive at the virtual log methods and
 * become formatted logger lines.
 */
#include "backends/ftp/SSLFileTransfer.h"

#include <mutex>

#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"

namespace kavro {

namespace {

// One lock guards both defaults, and the constructor reads them under the same lock, so a new
// object gets a matching pair even while a setter runs on another thread.
std::mutex gDefaultsLock;
// Null means new handlers get no trusted set, so only the verification listener can accept a
// certificate that fails.
TTrustedCertificates* gDefaultTrusted = nullptr;
TVerifyCertificateEvent gDefaultVerify;

}  // namespace

void TSSLFileTransfer::SetDefaultTrustedCertificates(TTrustedCertificates* value) {
  std::lock_guard<std::mutex> lock(gDefaultsLock);
  gDefaultTrusted = value;
}

void TSSLFileTransfer::SetDefaultOnVerifyCertificate(TVerifyCertificateEvent value) {
  std::lock_guard<std::mutex> lock(gDefaultsLock);
  gDefaultVerify = std::move(value);
}

TSSLFileTransfer::TSSLFileTransfer()
    : FLogEvent(std::make_unique<TProtocolLog>()), FOpenSSL(std::make_unique<TTlsConnection>()) {
  // The tunnel belongs to FOpenSSL, which the initialiser list has already created; it stays off
  // until SetProxy finds an enabled HTTP entry.
  HTTPProxy().SetEnabled(false);
  HTTPProxy().OnStatus = [this](TObject* s, TConnectionStatus c, const std::string& t) { ComponentStatus(s, c, t); };

  FLogEvent->SetLogTime(true);
  FLogEvent->OnReceived = [this](TObject* s, const std::string& t, const std::string& d) { LogReceived(s, t, d); };
  FLogEvent->OnSent = [this](TObject* s, const std::string& t, const std::string& d) { LogSent(s, t, d); };
  FLogEvent->OnStatus = [this](TObject* s, const std::string& t) { LogStatus(s, t); };
  // The trace stays off: it would copy every command, USER and PASS
  // included, into the status log.
  FLogEvent->SetActive(false);

  // The log becomes the handler's intercept, so whatever it reports ends up in LogSent,
  // LogReceived and LogStatus, though only while it is active.
  FOpenSSL->SetIntercept(FLogEvent.get());
  TTlsOptions options;
  options.Method = tmVersionFlexible;
  options.Versions = {tvSSLv2, tvSSLv3, tvTLSv1, tvTLSv1_1, tvTLSv1_2};
  options.Mode = tlsModeClient;
  options.VerifyPeer = true;
  FOpenSSL->SetOptions(options);
  FOpenSSL->SetPassThrough(false);  // HTTPS speaks TLS from the first byte
  FOpenSSL->OnStatus = [this](TObject* s, TConnectionStatus c, const std::string& t) { ComponentStatus(s, c, t); };
  FOpenSSL->OnStatusInfo = [this](const std::string& m) { TLSStatusInfo(m); };

  // Defaults are copied here and not shared. Objects created before a later default change keep
  // the values they copied, and the per-object setters override them.
  std::lock_guard<std::mutex> lock(gDefaultsLock);
  FOpenSSL->SetTrustedCertificates(gDefaultTrusted);
  FOpenSSL->OnVerifyCertificate = gDefaultVerify;
}

TSSLFileTransfer::~TSSLFileTransfer() {
  // The handler may still report its closing; the protocol log goes after it.
  FOpenSSL.reset();
  FLogEvent.reset();
}

void TSSLFileTransfer::SetProxy(TProxySettings* value) {
  TFileTransfer::SetProxy(value);
  // Null only disables the tunnel: the host, port and credentials from an earlier call stay in it.
  if (!value) {
    HTTPProxy().SetEnabled(false);
    return;
  }
  std::shared_ptr<TProxy> entry = value->HttpProxy();
  HTTPProxy().SetEnabled(entry->Enabled());
  HTTPProxy().SetHost(entry->Server());
  HTTPProxy().SetPort(entry->Port());
  HTTPProxy().SetUsername(entry->Username());
  HTTPProxy().SetPassword(entry->Password());
}

void TSSLFileTransfer::SetSettings(TFileTransferSettings* value) {
  TFileTransfer::SetSettings(value);
  // The port is copied only for non-null settings; null leaves the handler's previous port.
  if (value) FOpenSSL->SetPort(value->Port());
}

void TSSLFileTransfer::SetTrustedCertificates(TTrustedCertificates* value) { FOpenSSL->SetTrustedCertificates(value); }

void TSSLFileTransfer::SetOnVerifyCertificate(TVerifyCertificateEvent value) {
  FOpenSSL->OnVerifyCertificate = std::move(value);
}

void TSSLFileTransfer::ComponentStatus(TObject* ASender, TConnectionStatus, const std::string& AText) {
  // For example, the sender TTlsConnection with the text "Connected" gives "[TTlsConnection]
  // Connected", and a null sender gives "[] Connected".
  LogFmt("[%s] %s", ASender ? ASender->ClassName() : "", AText.c_str());
}

void TSSLFileTransfer::TLSStatusInfo(const std::string& AMessage) { Log(AMessage); }

void TSSLFileTransfer::LogSent(TObject* ASender, const std::string& AText, const std::string& AData) {
  LogFmt("[%s] <- %s: %s", ASender ? ASender->ClassName() : "", AText.c_str(), AData.c_str());
}

void TSSLFileTransfer::LogReceived(TObject* ASender, const std::string& AText, const std::string& AData) {
  LogFmt("[%s] -> %s: %s", ASender ? ASender->ClassName() : "", AText.c_str(), AData.c_str());
}

void TSSLFileTransfer::LogStatus(TObject* ASender, const std::string& AText) {
  LogFmt("[%s] %s", ASender ? ASender->ClassName() : "", AText.c_str());
}

}  // namespace kavro
