#include "app/cli/CommandLineClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "app/cli/CliConsole.h"
#include "app/cli/CliJson.h"
#include "app/cli/CliOptions.h"
#include "backends/ftp/FTPFileTransfer.h"
#include "backends/ftp/SSLFileTransfer.h"
#include "backends/webdav/WebDAVFileTransfer.h"
#include "core/FileTransferClassDictionary.h"
#include "core/TransferDisplay.h"
#include "core/TransferPaths.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/UiDispatcher.h"
#include "protocols/ftp/listing/FtpListParser.h"
#include "protocols/ftp/listing/ListingClock.h"
#include "settings/Configuration.h"
#include "worker/FileTransferWorker.h"

namespace kavro {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::atomic<bool> GCancelRequested{false};

// Progress rows are redrawn at most this often between begin and end events.
constexpr auto kProgressInterval = 200ms;

std::string EnvironmentValue(const std::string& option, const std::string& variable) {
  const char* value = std::getenv(variable.c_str());
  if (!value)
    throw ECliUsageError(
        Format("Die Umgebungsvariable %s (%s) ist nicht gesetzt.", variable.c_str(), option.c_str()));
  return value;
}

std::string ClassNameOf(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
  return "Exception";
}

// "[Class] message" as the status log writes a failure: the class of the
// transfer object that failed, else of the exception.
std::string StatusLine(const TObject* sender, const std::exception& e) {
  return Format("[%s] %s", sender ? sender->ClassName() : ClassNameOf(e).c_str(), e.what());
}

// The last component of a server or local path; trailing "/" do not count.
std::string BaseName(const std::string& path) { return ExtractFileName(ExcludeTrailingPathDelimiter(path)); }

// Status lines of the transfer objects, on standard error (--log).
class TConsoleLogger : public TLogger {
public:
  explicit TConsoleLogger(TCliConsole& console) : FConsole(console) {}
  void Add(const std::string& line) override { FConsole.Line(line); }

private:
  TCliConsole& FConsole;
};

class TCommandLineClient {
public:
  TCommandLineClient(const TCliOptions& options, std::ostream& out, TCliConsole& console)
      : FOptions(options), FOut(out), FConsole(console), FLogger(console) {}
  ~TCommandLineClient() {
    // The defaults point into this object.
    TSSLFileTransfer::SetDefaultTrustedCertificates(nullptr);
    TSSLFileTransfer::SetDefaultOnVerifyCertificate(nullptr);
  }

  int Run() {
    if (FOptions.Command == TCliCommand::ParseListing) return ParseListing();
    LoadSettings();
    const auto copies = PlanCopies();  // usage errors before connecting
    ConfigureCertificates();

    FWorker = std::make_unique<TFileTransferWorker>(FileTransferClasses().Items(FProtocol), &FSettings, &FProxy,
                                                    FOptions.Log ? &FLogger : nullptr, FUi);
    if (FOptions.Parallel) FWorker->SetMaxParallelTransfers(*FOptions.Parallel);
    FWorker->SetOnException([this](TObject* sender, const std::exception& e) {
      ++FFailures;
      FConsole.Line(StatusLine(sender, e));
    });

    // Every listing the control connection delivers is kept for ls: the one
    // that follows --cd already is the listing ls prints.
    FWorker->SetOnRefreshListing([this](TObject*, const std::string&, TFileListItems& listing) {
      FListing.clear();
      for (const TFileListItem& item : listing)
        if (item.FileName() != "." && item.FileName() != "..") FListing.push_back(ListingEntryJson(item));
      FListed = true;
    });

    FWorker->Connect();
    if (WaitIdle() && FFailures == 0 && FOptions.Cd) {
      FWorker->ChangeDir(*FOptions.Cd);
      WaitIdle();
    }
    if (FFailures == 0 && !FCanceled) RunCommand(copies);

    // A failed goodbye does not undo the work: it is logged, not counted.
    FWorker->SetOnException([this](TObject* sender, const std::exception& e) {
      if (FOptions.Log) FConsole.Line(StatusLine(sender, e));
    });
    FWorker->Disconnect();
    WaitIdle();
    FWorker.reset();
    FConsole.SetProgress({});
    if (FCertificateRefused)
      FConsole.Line("Hinweis: --trust-fingerprint mit dem SHA-256-Fingerabdruck nimmt das Zertifikat an.");
    return FFailures == 0 && !FCanceled ? 0 : 1;
  }

private:
  // --- Settings -------------------------------------------------------------

  void LoadSettings() {
    const std::string fileName = FOptions.ConfigFile.value_or(DefaultConfigurationFileName());
    bool proxyRead = false;
    if (FOptions.ConfigFile && !FileExists(fileName))
      throw EInOutError(Format("Die Konfigurationsdatei %s existiert nicht.", fileName.c_str()));
    if (FileExists(fileName)) {
      TConfiguration configuration(fileName);
      // The command-line client reads the window's settings; it never saves them.
      configuration.XMLFileStorage().SetWriteOnDestroy(false);
      configuration.SetReadOnly(true);
      configuration.LoadConfiguration(FProtocol, FSettings, FProxy, &FTrusted);
      proxyRead = true;
    }
    if (FOptions.Protocol) FProtocol = *FOptions.Protocol;
    if (FProtocol.empty()) FProtocol = "FTP";
    if (!FileTransferClasses().ContainsKey(FProtocol))
      throw ECliUsageError(Format("Unbekanntes Protokoll: %s", FProtocol.c_str()));

    if (FOptions.Server) FSettings.SetServer(*FOptions.Server);
    if (FOptions.Port) FSettings.SetPort(*FOptions.Port);
    if (FOptions.User) FSettings.SetUser(*FOptions.User);
    if (FOptions.PasswordEnv) FSettings.SetPassword(EnvironmentValue("--password-env", *FOptions.PasswordEnv));
    if (FOptions.NonSecure) FSettings.SetNonSecure(true);
    if (FSettings.Server().empty())
      throw ECliUsageError("Kein Server angegeben (--server oder --config).");
    if (FSettings.Port() == 0) FSettings.SetPort(FProtocol == "WebDAV" ? 443 : 21);

    const bool proxyServers = FOptions.HttpProxy || FOptions.FtpProxy;
    if (proxyServers && FOptions.Proxy && *FOptions.Proxy != pcCustom)
      throw ECliUsageError("--http-proxy und --ftp-proxy gelten nur mit --proxy custom.");
    const TProxyConfig proxyConfig =
        FOptions.Proxy.value_or(proxyServers ? pcCustom : (proxyRead ? FProxy.ProxyConfig() : pcNone));
    if (!proxyRead || proxyConfig != FProxy.ProxyConfig()) FProxy.SetProxyConfig(proxyConfig);
    if (proxyServers) {
      // Proxies named on the command line replace those of the file, each
      // for its own kind of connection.
      FProxy.SetUseSameProxy(false);
      SetProxy(*FProxy.HttpProxy(), FOptions.HttpProxy, FOptions.HttpProxyUser, FOptions.HttpProxyPasswordEnv,
               "--http-proxy-password-env");
      SetProxy(*FProxy.FTPProxy(), FOptions.FtpProxy, FOptions.FtpProxyUser, FOptions.FtpProxyPasswordEnv,
               "--ftp-proxy-password-env");
    }
  }

  static void SetProxy(TProxy& proxy, const std::optional<TCliHostPort>& server,
                       const std::optional<std::string>& user, const std::optional<std::string>& passwordEnv,
                       const char* passwordOption) {
    if (!server) return;
    proxy.SetServer(server->Host);
    proxy.SetPort(server->Port);
    if (user) proxy.SetUsername(*user);
    if (passwordEnv) proxy.SetPassword(EnvironmentValue(passwordOption, *passwordEnv));
  }

  // Certificates that fail verification pass only when the file trusts them
  // for this server or a --trust-fingerprint names them. The refusal's
  // message shows the fingerprint; the client adds how to accept it.
  void ConfigureCertificates() {
    TSSLFileTransfer::SetDefaultTrustedCertificates(&FTrusted);
    TSSLFileTransfer::SetDefaultOnVerifyCertificate([this](TObject*, const TCertificateInfo& info) {
      const std::optional<std::string> fingerprint = TTrustedCertificates::NormaliseFingerprint(info.Fingerprint);
      const auto& trusted = FOptions.TrustFingerprints;
      if (fingerprint && std::find(trusted.begin(), trusted.end(), *fingerprint) != trusted.end())
        return cdAcceptOnce;
      FCertificateRefused = true;
      return cdRefuse;
    });
  }

  // --- Running --------------------------------------------------------------

  // Runs the UI loop until the worker is idle. False when a cancel was
  // requested (the copies are then cancelled and waited for).
  bool WaitIdle() {
    auto lastDraw = std::chrono::steady_clock::now();
    FUi->RunUntil(
        [&] {
          if (GCancelRequested.exchange(false)) {
            FCanceled = true;
            FWorker->CancelAll();
            FConsole.Line("Abgebrochen.");
          }
          if (FProgressDirty && std::chrono::steady_clock::now() - lastDraw >= kProgressInterval) {
            DrawProgress();
            lastDraw = std::chrono::steady_clock::now();
          }
          return FWorker->Idle();
        },
        std::chrono::hours(24 * 365));
    return !FCanceled;
  }

  void RunCommand(const std::vector<std::pair<std::string, std::string>>& copies) {
    const std::vector<std::string>& args = FOptions.Arguments;
    switch (FOptions.Command) {
      case TCliCommand::Ls:
        if (!FListed) {
          FWorker->List();
          WaitIdle();
        }
        if (FFailures == 0)
          for (const std::string& line : FListing) FOut << line << '\n';
        FOut.flush();
        break;
      case TCliCommand::MkDir: FWorker->MkDir(args[0]); WaitIdle(); break;
      case TCliCommand::Rm: FWorker->DeleteFiles(args); WaitIdle(); break;
      case TCliCommand::RmDir: FWorker->RemoveDir(args[0]); WaitIdle(); break;
      case TCliCommand::Get:
      case TCliCommand::Put: RunCopies(copies); break;
      case TCliCommand::ParseListing:
      case TCliCommand::None: break;
    }
  }

  // (source, target) of each copy as the copy commands take them, checked before
  // anything connects:
  //   get R [L]            L an existing folder: into it; else the file name
  //   get R... LDIR        three or more: the last is a local folder
  //   get -r D [LDIR]      into LDIR (default: the current folder)
  //   get -r D... LDIR
  //   put L [R]            R the server name (default: L's file name)
  //   put L... RDIR        three or more: into the server folder RDIR ("." the current one)
  //   put -r LDIR...       each folder into the current server folder
  std::vector<std::pair<std::string, std::string>> PlanCopies() {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (FOptions.Command != TCliCommand::Get && FOptions.Command != TCliCommand::Put) return pairs;
    std::vector<std::string> sources = FOptions.Arguments;
    const bool get = FOptions.Command == TCliCommand::Get;
    std::string target;
    if (get || !FOptions.Recursive) {
      if (sources.size() >= 2) {
        target = sources.back();
        sources.pop_back();
      }
    }
    const bool many = sources.size() > 1;
    for (std::string source : sources) {
      if (get) {
        // "." and ".." name no server entry: the transfer would skip them
        // and report success for nothing copied.
        const std::string name = BaseName(source);
        if (name.empty() || IsDotName(name))
          throw ECliUsageError(Format("%s nennt keine Datei und kein Verzeichnis auf dem Server.", source.c_str()));
        // A folder is named as it is listed, without a trailing "/".
        if (FOptions.Recursive) source = ExcludeTrailingPathDelimiter(source);
      } else if (IsDotName(BaseName(source))) {
        // "." or ".." locally: the folder they stand for, under its own name.
        source = ExcludeTrailingPathDelimiter(fs::absolute(source).lexically_normal().string());
      }
      std::string destination;
      if (get && FOptions.Recursive) {
        destination = target.empty() ? GetCurrentFolder() : target;
      } else if (get) {
        const std::string name = BaseName(source);
        if (many && !DirectoryExists(target))
          throw ECliUsageError(Format("%s ist kein lokales Verzeichnis.", target.c_str()));
        if (target.empty()) destination = JoinPath(GetCurrentFolder(), name);
        else if (DirectoryExists(target)) destination = JoinPath(target, name);
        else destination = target;
      } else if (!FOptions.Recursive) {
        const std::string name = BaseName(source);
        if (target.empty() || (many && target == ".")) destination = name;
        else if (many) destination = ExcludeTrailingPathDelimiter(target) + "/" + name;
        else destination = target;
      } else {
        if (!DirectoryExists(source))
          throw ECliUsageError(Format("%s ist kein lokales Verzeichnis.", source.c_str()));
      }
      pairs.emplace_back(get || !FOptions.Recursive ? source : ExcludeTrailingPathDelimiter(source), destination);
    }
    return pairs;
  }

  void RunCopies(const std::vector<std::pair<std::string, std::string>>& copies) {
    if (FConsole.ShowsProgress()) WatchProgress();
    for (const auto& [source, destination] : copies) {
      if (FOptions.Command == TCliCommand::Get) {
        if (FOptions.Recursive) FWorker->Get(source, destination);
        else FWorker->Get(source, destination, true, false);
      } else {
        if (FOptions.Recursive) FWorker->Put(source);
        else FWorker->Put(source, destination, false, -1);
      }
    }
    WaitIdle();
  }

  // --- Progress -------------------------------------------------------------

  struct TProgressRow {
    TWorkMode Mode = wmRead;
    int64_t Count = 0;
  };

  // Only assigned on a terminal: every event is a hand-over the copy waits for.
  void WatchProgress() {
    // A copy's own direction only: an upload also reads the server's answer.
    const TWorkMode copyMode = FOptions.Command == TCliCommand::Get ? wmRead : wmWrite;
    FWorker->SetOnWorkBegin([this, copyMode](TObject* sender, TWorkMode mode, int64_t) {
      if (mode != copyMode) return;
      FRowOrder.erase(std::remove(FRowOrder.begin(), FRowOrder.end(), sender), FRowOrder.end());
      FRowOrder.push_back(sender);
      FRows[sender] = {mode, 0};
      DrawProgress();
    });
    FWorker->SetOnWork([this](TObject* sender, TWorkMode, int64_t count) {
      if (const auto row = FRows.find(sender); row != FRows.end()) {
        row->second.Count = count;
        FProgressDirty = true;
      }
    });
    FWorker->SetOnWorkEnd([this](TObject* sender, TWorkMode) {
      FRows.erase(sender);
      FRowOrder.erase(std::remove(FRowOrder.begin(), FRowOrder.end(), sender), FRowOrder.end());
      DrawProgress();
    });
  }

  // One row per running copy, as the window's queue shows it.
  void DrawProgress() {
    FProgressDirty = false;
    std::vector<std::string> rows;
    for (const TObject* sender : FRowOrder) {
      TTransferStatus status;
      // Listings report progress too; only rows that copy a file are shown.
      if (!FWorker->QueryTransfer(sender, status) || status.CurrentFile.empty()) continue;
      const TProgressRow& row = FRows[sender];
      rows.push_back(Format("%s %s  %3d %%  %s/s  %s", row.Mode == wmWrite ? "Hochladen" : "Herunterladen",
                            status.CurrentFile.c_str(), TransferPercent(row.Count, status.CurrentFileSize),
                            FormatByteSize(status.TransferSpeed).c_str(),
                            FormatRemainingTime(status.TransferRemainingTime).c_str()));
    }
    FConsole.SetProgress(std::move(rows));
  }

  // --- parse-listing --------------------------------------------------------

  int ParseListing() {
    const std::string& fileName = FOptions.Arguments[0];
    std::ifstream file(fileName, std::ios::binary);
    if (!file) throw EInOutError(Format("Die Datei %s kann nicht gelesen werden.", fileName.c_str()));
    std::stringstream content;
    content << file.rdbuf();
    TFtpListLines lines;
    std::string line;
    while (std::getline(content, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    std::optional<TScopedListingNow> now;
    if (FOptions.ListingNow) now.emplace(*FOptions.ListingNow);
    TFileListItems listing;
    const std::string format = ParseFtpListing(lines, FOptions.ListingSystem, true, FOptions.ListingMlsd, listing);
    FOut << "{\"format\": " << (format.empty() ? "null" : JsonString(format)) << "}\n";
    for (const TFileListItem& item : listing) FOut << ListingEntryJson(item) << '\n';
    FOut.flush();
    return 0;
  }

  const TCliOptions& FOptions;
  std::ostream& FOut;
  TCliConsole& FConsole;
  TConsoleLogger FLogger;

  std::string FProtocol;
  TFileTransferSettings FSettings;
  TProxySettings FProxy;
  TTrustedCertificates FTrusted;
  std::atomic<bool> FCertificateRefused{false};

  std::shared_ptr<TEventLoopDispatcher> FUi = std::make_shared<TEventLoopDispatcher>();
  std::unique_ptr<TFileTransferWorker> FWorker;
  int FFailures = 0;
  bool FCanceled = false;
  std::vector<std::string> FListing;  // JSON lines of the last listing
  bool FListed = false;

  std::map<const TObject*, TProgressRow> FRows;
  std::vector<const TObject*> FRowOrder;
  bool FProgressDirty = false;
};

void RegisterBackends() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterFTPFileTransfer();
    RegisterWebDAVFileTransfer();
  });
}

}  // namespace

void RequestCliCancel() { GCancelRequested.store(true); }

int RunCommandLineClient(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                         bool errIsTerminal, size_t terminalWidth) {
  GCancelRequested.store(false);
  TCliConsole console(err, errIsTerminal, terminalWidth);
  TCliOptions options;
  try {
    options = ParseCliOptions(args);
    RegisterBackends();
    TCommandLineClient client(options, out, console);
    return client.Run();
  } catch (const ECliHelpRequested&) {
    out << CliUsageText;
    return 0;
  } catch (const ECliUsageError& e) {
    err << "kavro-transfer-cli: " << e.what() << "\n" << CliShortUsageText;
    return 2;
  } catch (const std::exception& e) {
    console.Line(StatusLine(nullptr, e));
    return 1;
  }
}

}  // namespace kavro
