// Session set-up: greeting, HOST, explicit TLS, login (direct or through a
// user-at-site FTP proxy, with RFC 2289 one-time passwords), FEAT and what it
// switches on, SYST, SITE ZONE and the transfer type.

#include <cstdlib>

#include "net/NetExceptions.h"
#include "protocols/ftp/FtpClient.h"
#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpFeatures.h"
#include "protocols/ftp/FtpStrings.h"
#include "protocols/ftp/FtpTexts.h"
#include "protocols/ftp/Otp.h"

namespace kavro {

namespace {

// Servers that answer SITE ZONE without announcing it (their FEAT has no SITE
// line with ZONE): recognised by the greeting.
const char* const kZoneServers[] = {"Serv-U ", "BPFTP Server ", "TitanFTP server ", "Titan FTP Server "};

// "UTC-300" (minutes west of UTC as a signed number after "UTC").
bool ParseZone(const std::string& text, int& minutes) {
  size_t p = ftpstr::UpperCase(text).find("UTC");
  if (p == std::string::npos) return false;
  const char* start = text.c_str() + p + 3;
  char* end = nullptr;
  long value = std::strtol(start, &end, 10);
  if (end == start) return false;
  minutes = int(value);
  return true;
}

}  // namespace

void TIdFTP::Connect() {
  // A server that closes the connection after HOST (RFC 7151 is young, some
  // firewalls drop unknown commands by hanging up) gets one more try without
  // HOST; later connects use HOST again.
  bool useHost = UseHOST;
  for (;;) {
    if (!useHost) {
      ConnectOnce(false);
      return;
    }
    try {
      ConnectOnce(true);
      return;
    } catch (const EConnectionClosed&) {
      if (!FHostClosed) throw;
    }
    useHost = false;
  }
}

void TIdFTP::ConnectOnce(bool useHost) {
  FHostClosed = false;
  FTLSActive = false;
  FDataProtectionSent = false;
  FUsingExtDataPort = UseExtensionDataPort;
  FUsingNATFastTrack = false;
  FTZInfoAvailable = false;
  FCapabilities.clear();
  ReleaseDataConnection();

  if (!FIOHandler) Control();  // raises "Nicht verbunden"
  TTlsConnection& c = *FIOHandler;
  const bool viaProxy = ProxySettings.ProxyType != fpcmNone && ProxySettings.ProxyType != fpcmTransparent &&
                        !ProxySettings.Host.empty();
  c.SetPassThrough(true);
  c.SetHost(viaProxy ? ProxySettings.Host : Host);
  c.SetPort(viaProxy ? ProxySettings.Port : Port);
  c.SetIPVersion(IPVersion);
  c.SetReadTimeout(FReadTimeout);
  c.ClearInputBuffer();
  c.Open();
  c.DoStatus(csConnected);

  // Until the greeting is read there is nobody to say QUIT to.
  try {
    c.SetDefaultEncoding(teLatin1);
    FUTF8 = false;
    ReadReply();
    // RFC 959 section 5.4: 120 "service ready in nnn minutes" precedes the 220.
    if (FLastCmdResult.NumericCode() / 100 == 1) {
      CheckResponse({});
      ReadReply();
    }
    CheckResponse({220});
  } catch (...) {
    CloseWithoutQuit();
    throw;
  }

  try {
    FGreeting = FLastCmdResult;
    FServerDesc = FGreeting.Text.empty() ? std::string() : FGreeting.Text.front();

    if (useHost) {
      std::string name = ServerHOST.empty() ? Host : ServerHOST;
      // RFC 7151 section 3: an address literal goes in square brackets.
      if (name == c.PeerAddress()) name = "[" + name + "]";
      bool closed = false;
      try {
        closed = SendCmd("HOST " + name) != 220 && (c.CheckForDisconnect(), !c.Connected());
      } catch (const EConnectionClosed&) {
        closed = true;
      } catch (const ESocketError& e) {
        if (!e.IsConnectionLost()) throw;
        closed = true;
      }
      if (closed) {
        CloseWithoutQuit();
        FHostClosed = true;
        throw EConnectionClosed(ftptexts::kNotConnected);
      }
    }

    if (AutoLogin) Login();

    // "EPSV ALL" (RFC 2428 section 4) tells NAT devices that no PORT/EPRT
    // will follow; a server that took it for a plain EPSV opened a port.
    if (TryNATFastTrack && IsExtSupported("EPSV")) {
      if (SendCmd("EPSV ALL") == 229) SendCmd("ABOR");
      FUsingNATFastTrack = true;
    }

    int syst = SendCmd("SYST");
    FSystemDesc = syst == 500 ? std::string(ftptexts::kUnknownSystem)
                              : (FLastCmdResult.Text.empty() ? std::string() : FLastCmdResult.Text.front());

    bool zone = false;
    for (const char* server : kZoneServers) zone = zone || ftpstr::StartsWithText(FServerDesc, server);
    for (const auto& fact : CapabilityFacts(FCapabilities, "SITE")) zone = zone || ftpstr::SameText(fact, "ZONE");
    if (zone && SendCmd("SITE ZONE") == 210) {
      FTZInfoAvailable = ParseZone(FLastCmdResult.FormattedMessage(), FTimeZoneOffset);
    }

    SendTransferType();
  } catch (...) {
    if (!FHostClosed) DisconnectNotify();
    throw;
  }
}

void TIdFTP::Login() {
  if (UseTLS != utNoTLSSupport) NegotiateTLS();
  if (ProxySettings.ProxyType == fpcmUserSite) {
    LoginUserSite();
  } else {
    LoginDirect();
  }
  FLoginMsg = FLastCmdResult;
  if (AutoIssueFEAT) IssueFEAT();
  SendTransferType();
}

void TIdFTP::NegotiateTLS() {
  static const char* const kAll[] = {"TLS", "SSL", "TLS-C", "TLS-P"};
  std::vector<std::string> args;
  switch (AUTHCmd) {
    case tAuto: args.assign(std::begin(kAll), std::end(kAll)); break;
    case tAuthTLS: args = {"TLS"}; break;
    case tAuthSSL: args = {"SSL"}; break;
    case tAuthTLSC: args = {"TLS-C"}; break;
    case tAuthTLSP: args = {"TLS-P"}; break;
  }
  for (const auto& arg : args) {
    int code = SendCmd("AUTH " + arg);
    if (code == 234 || code == 334) {
      try {
        FIOHandler->SetPassThrough(false);
      } catch (const ECertificateRefused&) {
        // The user's own refusal of the certificate says what happened.
        DisconnectNotify();
        throw;
      } catch (const Exception& e) {
        DisconnectNotify();
        throw EIdFTPTLSError(ftptexts::kTLSNegFailed, e.Message());
      }
      FTLSActive = true;
      return;
    }
    // RFC 4217 section 6: a 5xx answer refuses this mechanism; try the next.
    if (code >= 500 && code <= 999) continue;
    DisconnectNotify();
    throw EIdFTPTLSError(ftptexts::kTLSNegCmdFailed);
  }
  // Nobody offered TLS. Logging in anyway would send the password in clear:
  // only when the owner explicitly allows it.
  if (UseTLS == utUseRequireTLS) {
    DisconnectNotify();
    throw EIdFTPNoEncryption(ftptexts::kNoEncryptionOffered);
  }
}

void TIdFTP::SendPassword(const std::string& password, const std::vector<int>& allowed) {
  std::string secret = password;
  // RFC 2289 section 6.0 / RFC 2444: the 331 text carries "otp-<hash> <seq>
  // <seed>"; the answer is the six-word one-time password of the pass phrase.
  if (auto challenge = otp::FindOtpChallenge(FLastCmdResult.FormattedMessage())) {
    secret = otp::OtpResponse(*challenge, password);
  }
  SendCmd("PASS " + secret, allowed);
}

void TIdFTP::AccountStep() {
  if (FLastCmdResult.NumericCode() != 332) return;
  if (Account.empty()) RaiseExceptionForLastCmdResult();
  SendCmd("ACCT " + Account, {202, 230});
}

void TIdFTP::LoginDirect() {
  // The WS_FTP XAUT login needs a key that is not public; USER/PASS works
  // with those servers as well.
  int code = SendCmd("USER " + Username, {230, 232, 331});
  if (code == 331) {
    SendPassword(Password, {230, 332});
    AccountStep();
  }
}

void TIdFTP::LoginUserSite() {
  if (!ProxySettings.UserName.empty()) {
    if (SendCmd("USER " + ProxySettings.UserName, {230, 331}) == 331) {
      SendCmd("PASS " + ProxySettings.Password, {230});
    }
    AccountStep();
  }
  std::string user = Username + "@" + Host;
  if (Port != 21) user += ":" + std::to_string(Port);
  if (SendCmd("USER " + user, {230, 232, 331}) == 331) {
    SendPassword(Password, {230, 331});
    AccountStep();
  }
}

void TIdFTP::IssueFEAT() {
  FCapabilities.clear();
  SendCmd("FEAT");
  FCapabilities = CapabilitiesFromFeatReply(FLastCmdResult);
  // EPSV is used only from servers that also know EPRT: the pair marks a
  // server that implemented RFC 2428 as a whole.
  if (!(IsExtSupported("EPRT") && IsExtSupported("EPSV"))) FUsingExtDataPort = false;
  FCanUseMLS = IsExtSupported("MLSD") || IsExtSupported("MLST");
  if (IsExtSupported("CLNT")) SendCmd("CLNT " + ClientInfo);
  // RFC 2640 section 3.2: a server announcing UTF8 speaks UTF-8 on the control
  // connection; no OPTS UTF8 is needed for that.
  if (IsExtSupported("UTF8")) {
    FUTF8 = true;
    Control().SetDefaultEncoding(teUTF8);
  }
}

}  // namespace kavro
