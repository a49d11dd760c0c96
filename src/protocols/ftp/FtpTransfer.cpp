// Data transfers: passive negotiation, the data connection with TLS that
// resumes the control connection's session (RFC 4217 section 10.2), downloads,
// uploads, listings, the final replies and the abort of a running transfer.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "net/HttpTunnel.h"
#include "net/NetExceptions.h"
#include "protocols/ftp/FtpClient.h"
#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpPassive.h"
#include "protocols/ftp/FtpStrings.h"
#include "protocols/ftp/FtpTexts.h"

namespace kavro {

namespace {

std::vector<std::string> SplitListing(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// How long the answer to ABOR may take after the aborted command's reply.
constexpr int kAbortReplyWaitMs = 2000;

// The file-name part of a local path.
std::string LocalFileName(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

// ------------------------------------------------------------ negotiation

void TIdFTP::SendProtection() {
  // RFC 4217 section 8/9: PBSZ 0 then PROT, once per control connection,
  // before the first data connection.
  if (!FTLSActive || FDataProtectionSent) return;
  SendCmd("PBSZ 0");
  SendCmd(DataPortProtection == ftpdpsPrivate ? "PROT P" : "PROT C", {200});
  FDataProtectionSent = true;
}

TIdFTP::TDataTarget TIdFTP::NegotiatePassive(const std::string& command) {
  TConnection& c = Control();
  // PRET (draft-dd-pret): distributed servers pick the data node by command.
  if (IsExtSupported("PRET")) SendCmd("PRET " + command);
  TDataTarget target;
  bool found = false;
  if (FUsingExtDataPort) {
    SendProtection();
    int code = 0;
    // Through an FTP proxy, ask for IPv4 explicitly (RFC 2428 section 3).
    if (ProxySettings.ProxyType != fpcmNone) code = SendCmd("EPSV 1");
    if (code != 229) code = SendCmd("EPSV");
    if (code == 229) {
      try {
        auto parsed = ParseEPSVReply(FLastCmdResult.Text.empty() ? std::string() : FLastCmdResult.Text.front());
        target.Host = parsed.Host.empty() ? Host : parsed.Host;
        target.Port = parsed.Port;
      } catch (...) {
        try {
          SendCmd("ABOR");
        } catch (...) {
        }
        throw;
      }
      found = true;
    } else {
      // Remembered for this connection: the server does not do EPSV.
      FUsingExtDataPort = false;
    }
  }
  if (!found) {
    SendProtection();
    SendCmd("PASV", {227});
    auto parsed = ParsePASVReply(FLastCmdResult.Text.empty() ? std::string() : FLastCmdResult.Text.front());
    // A server behind NAT announces its private address; the address we
    // reached it at is the one that works.
    std::string peer = c.PeerAddress();
    if (!IsRoutableAddress(parsed.Host) && IsRoutableAddress(peer)) parsed.Host = peer;
    target.Host = parsed.Host;
    target.Port = parsed.Port;
  }
  if (PassiveUseControlHost) target.Host = c.PeerAddress();
  return target;
}

// ------------------------------------------------------------ data connection

void TIdFTP::OpenDataConnection(const TDataTarget& target) {
  TConnection& c = Control();
  std::unique_ptr<TConnection> data;
  if (FTLSActive && DataPortProtection == ftpdpsPrivate) {
    data = FIOHandler->Clone();  // starts in pass-through; TLS after the 150
  } else {
    data = std::make_unique<TConnection>();
    data->CopySettingsFrom(c);
    data->OnStatus = c.OnStatus;
  }
  data->SetRecvBufferSize(TConnection::kDefaultBufferSize);
  data->SetSendBufferSize(TConnection::kDefaultBufferSize);
  data->SetReadTimeout(TransferTimeout);
  data->SetHost(target.Host);
  data->SetPort(target.Port);
  data->OnWorkBegin = [this](TObject* s, TWorkMode m, int64_t max) { DataWorkBegin(s, m, max); };
  data->OnWork = [this](TObject* s, TWorkMode m, int64_t n) { DataWork(s, m, n); };
  data->OnWorkEnd = [this](TObject* s, TWorkMode m) { DataWorkEnd(s, m); };
  // NAT devices drop control connections that stay idle during a long
  // transfer; keep-alive probes keep the mapping.
  if (NATKeepAlive.UseKeepAlive) c.SetKeepAlive(true, NATKeepAlive.IdleTimeMS, NATKeepAlive.IntervalMS);
  FDataChannel = std::move(data);
  FDataChannel->Open();
}

void TIdFTP::StartDataTls() {
  if (!FTLSActive || DataPortProtection != ftpdpsPrivate) return;
  if (auto* tls = dynamic_cast<TTlsConnection*>(FDataChannel.get())) tls->SetPassThrough(false);
}

void TIdFTP::ReleaseDataConnection() noexcept {
  if (FDataChannel) {
    try {
      FDataChannel->Close();
    } catch (...) {
    }
    FDataChannel.reset();
    if (NATKeepAlive.UseKeepAlive && FIOHandler && FIOHandler->Opened()) {
      try {
        FIOHandler->SetKeepAlive(false);
      } catch (...) {
      }
    }
  }
  FWorkLevel[0] = FWorkLevel[1] = 0;
}

void TIdFTP::FinalReplies() {
  ReleaseDataConnection();
  // The transfer command was refused (or answered 450): nothing follows.
  if (FLastCmdResult.NumericCode() >= 300) return;
  if (!FAborted) {
    GetResponse({226, 225, 250});
    return;
  }
  // RFC 959 section 4.1.3 (ABOR): the server may first answer the aborted
  // command (226 when it had finished, 426/451 when cut) and then the ABOR.
  // pure-ftpd puts its transfer statistics under a 1xx code when the ABOR
  // meets a finished transfer; no 1xx reply can end anything, so they are
  // passed over.
  int code;
  do {
    code = GetResponse();
  } while (code >= 100 && code < 200);
  static const std::vector<int> kFirst = {225, 226, 250, 426, 450, 451, 425, 550, 552};
  if (std::find(kFirst.begin(), kFirst.end(), code) == kFirst.end()) RaiseExceptionForLastCmdResult();
  if (code == 226 || code == 426 || code == 450 || code == 451 || code == 425 || code == 550) {
    // The ABOR's own answer follows at once; a server that took the ABOR for
    // the end of a finished transfer (pure-ftpd) sends nothing more, and is
    // not waited for longer than this.
    if (!Control().WaitForData(kAbortReplyWaitMs)) return;
    // 451/426 as the ABOR's answer: pure-ftpd after a cut upload.
    GetResponse({226, 225, 426, 451});
    if (code == 226 && Control().WaitForData(10)) GetResponse({226, 426, 450, 451, 425, 550});
  }
}

void TIdFTP::CleanUpFailedTransfer(bool started) noexcept {
  ReleaseDataConnection();
  // The transfer was cut after the server started it: its final reply (426,
  // 451, ...) is read so the control connection stays in step; the caller
  // reports the original failure.
  if (started && !FAborted) {
    try {
      GetResponse();
    } catch (...) {
    }
  }
}

void TIdFTP::DataWorkBegin(TObject*, TWorkMode mode, int64_t max) {
  if (FWorkLevel[mode]++ == 0 && OnWorkBegin) OnWorkBegin(this, mode, max);
}

void TIdFTP::DataWork(TObject*, TWorkMode mode, int64_t count) {
  if (FWorkLevel[mode] > 0 && OnWork) OnWork(this, mode, count);
}

void TIdFTP::DataWorkEnd(TObject*, TWorkMode mode) {
  if (FWorkLevel[mode] > 0 && --FWorkLevel[mode] == 0 && OnWorkEnd) OnWorkEnd(this, mode);
}

// ------------------------------------------------------------ transfers

void TIdFTP::InternalGet(const std::string& command, TStream& dest, bool resume) {
  FAborted = false;
  TDataTarget target = NegotiatePassive(command);
  bool started = false;  // the server took the command: a final reply follows
  try {
    OpenDataConnection(target);
    if (resume) SendCmd("REST " + std::to_string(dest.Position()), {350});
    // 450 (RFC 959: file unavailable) is how some servers list an empty folder.
    int code = SendCmd(command, {125, 150, 154, 450});
    started = code != 450;
    if (started) {
      StartDataTls();
      FDataChannel->ReadStream(dest, -1);
    }
  } catch (...) {
    CleanUpFailedTransfer(started);
    throw;
  }
  FinalReplies();
}

void TIdFTP::InternalPut(const std::string& command, TStream& source, bool fromBeginning, int64_t restPos) {
  FAborted = false;
  TDataTarget target = NegotiatePassive(command);
  bool started = false;
  try {
    if (restPos >= 0) SendCmd("REST " + std::to_string(restPos), {350});
    WriteCmd(command);
    OpenDataConnection(target);
    GetResponse({110, 125, 150});
    started = true;
    StartDataTls();
    try {
      FDataChannel->WriteStream(source, fromBeginning);
    } catch (const ESocketError& e) {
      // The abort closed the data connection under the running send.
      if (!FAborted && e.ErrorCode() != ENOTSOCK) throw;
    } catch (const EConnectionError&) {
      if (!FAborted) throw;
    }
  } catch (...) {
    CleanUpFailedTransfer(started);
    throw;
  }
  FinalReplies();
}

void TIdFTP::Abort() {
  if (FIOHandler && FIOHandler->Opened()) WriteCmd("ABOR");
  if (FDataChannel) {
    try {
      FDataChannel->Close();
    } catch (...) {
    }
    FAborted = true;
  } else {
    GetResponse();
  }
}

void TIdFTP::Get(const std::string& sourceFile, TStream& dest, bool resume) {
  InternalGet("RETR " + sourceFile, dest, resume);
}

bool TIdFTP::ResumeSupported() {
  if (!FResumeTested) {
    FCanResume = SendCmd("REST 1") == 350;
    SendCmd("REST 0");
    FResumeTested = true;
  }
  return FCanResume;
}

void TIdFTP::Get(const std::string& sourceFile, const std::string& destFile, bool canOverwrite, bool resume) {
  namespace fs = std::filesystem;
  if (resume) resume = ResumeSupported();
  std::error_code ec;
  const bool exists = fs::exists(destFile, ec);
  if (canOverwrite && !resume && exists) {
    // Replacing a file: the new content goes to a file beside it that takes
    // the target's name only when the server confirmed the whole transfer.
    // A refused, failed or cancelled download leaves the original untouched.
    fs::path target(destFile);
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".kavro-part")).string();
    bool ok = false;
    try {
      {
        TFileStream stream(temp, TFileStream::Mode::Create);
        Get(sourceFile, stream, false);
        stream.Sync();
      }
      ok = !FAborted;
    } catch (...) {
      fs::remove(temp, ec);
      throw;
    }
    if (!ok) {
      fs::remove(temp, ec);
      return;
    }
    fs::rename(temp, target, ec);
    if (ec) {
      fs::remove(temp, ec);
      throw EInOutError(ftpstr::Format("%s: %s", destFile, ec.message()));
    }
    return;
  }
  std::unique_ptr<TFileStream> stream;
  if (canOverwrite && !resume) {
    stream = std::make_unique<TFileStream>(destFile, TFileStream::Mode::Create);
  } else if (resume && !canOverwrite) {
    stream = std::make_unique<TFileStream>(destFile, TFileStream::Mode::OpenOrCreate);
    stream->Seek(stream->Size());
  } else {
    if (exists) throw EIdFTPException(ftptexts::kDestFileExists);
    stream = std::make_unique<TFileStream>(destFile, TFileStream::Mode::Create);
  }
  Get(sourceFile, *stream, resume);
}

void TIdFTP::Put(TStream& source, const std::string& destFile, bool append, int64_t startPos) {
  if (destFile.empty()) throw EIdFTPException(ftptexts::kEmptyDestFileName);
  if (startPos >= 0) source.Seek(startPos);
  if (append) {
    InternalPut("APPE " + destFile, source, false, -1);
  } else {
    InternalPut("STOR " + destFile, source, startPos < 0, startPos);
  }
}

void TIdFTP::Put(const std::string& sourceFile, const std::string& destFile, bool append, int64_t startPos) {
  TFileStream stream(sourceFile, TFileStream::Mode::OpenRead);
  Put(stream, destFile.empty() ? LocalFileName(sourceFile) : destFile, append, startPos);
}

// ------------------------------------------------------------ listing

void TIdFTP::List() {
  TMemoryStream stream;
  bool mlsd = UseMLIS && FCanUseMLS;
  std::string text;
  if (mlsd) {
    InternalGet("MLSD", stream, false);
    // RFC 3659 section 2.2: MLSD names are UTF-8 octets whatever the control
    // encoding; they are kept as 8-bit text (one character per byte) and the
    // MLST parser decodes them.
    text = DecodeText(stream.DataString(), teLatin1);
  } else {
    // RFC 959: listings are text, sent in TYPE A; back to the previous type
    // afterwards whatever happened.
    TIdFTPTransferType previous = FTransferType;
    if (previous != ftASCII) SetTransferType(ftASCII);
    try {
      InternalGet("LIST", stream, false);
    } catch (...) {
      if (previous != ftASCII && Connected()) {
        try {
          SetTransferType(previous);
        } catch (...) {
        }
      }
      throw;
    }
    if (previous != ftASCII) SetTransferType(previous);
    text = DecodeText(stream.DataString(), FUTF8 ? teUTF8 : teLatin1);
  }
  FListing.SetRawListing(SplitListing(text), FSystemDesc, true, mlsd);
}

}  // namespace kavro
