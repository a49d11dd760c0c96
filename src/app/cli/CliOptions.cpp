/*
 * Parses the client's arguments into TCliOptions in a single pass. Valued options ("--name value"
 * or "--name=value") go through a table of setters and flags through a table of actions. The first
 * word that is not an option picks the command, and later words become its arguments. Numbers,
 * HOST:PORT, dates and fingerprints are checked as each option is read, and failures throw
 * ECliUsageError with a German message. Argument counts and options valid only for parse-listing
 * are checked after the loop.
 */
#include "app/cli/CliOptions.h"

#include <functional>
#include <map>

#include "platform/Format.h"
#include "platform/Strings.h"
#include "settings/TrustedCertificates.h"

namespace kavro {

const char* const CliUsageText =
    "Aufruf: kavro-transfer-cli [Optionen] BEFEHL [Argumente]\n"
    "\n"
    "Befehle:\n"
    "  ls                               Inhalt des Serververzeichnisses (JSON, ein Eintrag je Zeile)\n"
    "  get ENTFERNT [LOKAL]             Datei herunterladen\n"
    "  get ENTFERNT... LOKALES_VERZ     mehrere Dateien parallel herunterladen\n"
    "  get -r VERZ... [LOKALES_VERZ]    Verzeichnisse mit Inhalt herunterladen\n"
    "  put LOKAL [ENTFERNT]             Datei hochladen\n"
    "  put LOKAL... SERVER_VERZ         mehrere Dateien parallel hochladen (\".\": aktuelles Verzeichnis)\n"
    "  put -r LOKALES_VERZ...           Verzeichnisse mit Inhalt hochladen\n"
    "  mkdir NAME                       Verzeichnis anlegen\n"
    "  rm NAME...                       Dateien löschen\n"
    "  rmdir NAME                       Verzeichnis mit Inhalt löschen\n"
    "  parse-listing [--system TEXT] [--mlsd] [--now JJJJ-MM-TTTHH:MM:SS] DATEI\n"
    "                                   gespeicherte FTP-Verzeichnisliste auswerten\n"
    "\n"
    "Optionen:\n"
    "  --config DATEI                   Einstellungen aus dieser Konfigurationsdatei\n"
    "  --protocol FTP|WebDAV            --server HOST   --port N   --user NAME\n"
    "  --password-env VAR               Passwort aus der Umgebungsvariablen VAR\n"
    "  --proxy none|system|custom       --http-proxy HOST:PORT   --ftp-proxy HOST:PORT\n"
    "  --http-proxy-user NAME           --http-proxy-password-env VAR\n"
    "  --ftp-proxy-user NAME            --ftp-proxy-password-env VAR\n"
    "  --non-secure                     unverschlüsselte Anmeldung erlauben\n"
    "  --trust-fingerprint SHA256       diesem Serverzertifikat vertrauen (mehrfach möglich)\n"
    "  --cd VERZ                        zuerst in dieses Serververzeichnis wechseln\n"
    "  --log                            Statusprotokoll auf der Standardfehlerausgabe\n"
    "  --parallel N                     gleichzeitige Übertragungen (Standard 3)\n"
    "\n"
    "Exit-Status: 0 Erfolg, 1 ein Vorgang ist fehlgeschlagen, 2 falscher Aufruf.\n";

const char* const CliShortUsageText =
    "Aufruf: kavro-transfer-cli [Optionen] BEFEHL [Argumente]\n"
    "\"kavro-transfer-cli --help\" zeigt alle Befehle und Optionen.\n";

namespace {

// Because it never returns, a failed check needs no return path after it.
[[noreturn]] void Usage(const std::string& message) { throw ECliUsageError(message); }

// Digits only, so signs and spaces are rejected before conversion. The range is inclusive: "0"
// fails for a port (1 to 65535), and so does "70000".
uint32_t ParseNumber(const std::string& option, const std::string& text, uint32_t low, uint32_t high) {
  int32_t value = 0;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(text, value) ||
      value < static_cast<int32_t>(low) || value > static_cast<int32_t>(high))
    Usage(Format("%s erwartet eine Zahl von %u bis %u, nicht \"%s\".", option.c_str(), low, high, text.c_str()));
  return static_cast<uint32_t>(value);
}

TCliHostPort ParseHostPort(const std::string& option, const std::string& text) {
  const size_t colon = text.rfind(':');
  // Exactly one colon, and not the first character. "proxy:8080" passes, ":8080" fails, and
  // "[::1]:8080" fails because its first and last colons differ. An empty port after the colon
  // fails in ParseNumber.
  if (colon == std::string::npos || colon == 0 || text.find(':') != colon)
    Usage(Format("%s erwartet HOST:PORT, nicht \"%s\".", option.c_str(), text.c_str()));
  return {text.substr(0, colon), static_cast<uint16_t>(ParseNumber(option, text.substr(colon + 1), 1, 65535))};
}

std::optional<TDateTime> ParseLocalDateTime(const std::string& text) {
  // YYYY-MM-DDTHH:MM:SS
  static const char layout[] = "dddd-dd-ddTdd:dd:dd";
  // In the layout, 'd' stands for any digit and every other character must match literally. The
  // length must be 19 characters, the array size without its terminator.
  if (text.size() != sizeof(layout) - 1) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (layout[i] == 'd' ? !digit : text[i] != layout[i]) return std::nullopt;
  }
  // std::stoi only ever sees digits here, because every 'd' position was checked above.
  const auto part = [&](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
  TDateTime value = 0;
  // Calendar ranges such as a month of 13 are left to TryEncodeDateTime, and its failure becomes
  // nullopt.
  if (!TryEncodeDateTime(part(0, 4), part(5, 2), part(8, 2), part(11, 2), part(14, 2), part(17, 2), 0, value))
    return std::nullopt;
  return value;
}

const std::map<std::string, TCliCommand>& Commands() {
  static const std::map<std::string, TCliCommand> commands = {
      {"ls", TCliCommand::Ls},       {"get", TCliCommand::Get},     {"put", TCliCommand::Put},
      {"mkdir", TCliCommand::MkDir}, {"rm", TCliCommand::Rm},       {"rmdir", TCliCommand::RmDir},
      {"parse-listing", TCliCommand::ParseListing}};
  return commands;
}

void CheckArgumentCount(const TCliOptions& o, const std::string& name) {
  const size_t n = o.Arguments.size();
  bool ok = true;
  switch (o.Command) {
    case TCliCommand::Ls: ok = n == 0; break;
    case TCliCommand::Get:
    case TCliCommand::Put:
    case TCliCommand::Rm: ok = n >= 1; break;
    case TCliCommand::MkDir:
    case TCliCommand::RmDir:
    case TCliCommand::ParseListing: ok = n == 1; break;
    // Usage throws, so this case needs no break.
    case TCliCommand::None: Usage("Kein Befehl angegeben.");
  }
  if (!ok) Usage(Format("Falsche Anzahl von Argumenten für %s.", name.c_str()));
}

}  // namespace

TCliOptions ParseCliOptions(const std::vector<std::string>& args) {
  TCliOptions o;
  std::string commandName;

  // Options taking a value: the value goes to the setter.
  using TSetter = std::function<void(const std::string& option, const std::string& value)>;
  // The setters capture o by reference, so the table is only valid within this call.
  const std::map<std::string, TSetter> valued = {
      {"--config", [&](auto&, auto& v) { o.ConfigFile = v; }},
      {"--protocol",
       [&](auto& opt, auto& v) {
         if (SameTextAscii(v, "FTP")) o.Protocol = "FTP";
         else if (SameTextAscii(v, "WebDAV")) o.Protocol = "WebDAV";
         else Usage(Format("%s erwartet FTP oder WebDAV, nicht \"%s\".", opt.c_str(), v.c_str()));
       }},
      {"--server", [&](auto&, auto& v) { o.Server = v; }},
      {"--port", [&](auto& opt, auto& v) { o.Port = static_cast<uint16_t>(ParseNumber(opt, v, 1, 65535)); }},
      {"--user", [&](auto&, auto& v) { o.User = v; }},
      {"--password-env", [&](auto&, auto& v) { o.PasswordEnv = v; }},
      {"--proxy",
       [&](auto& opt, auto& v) {
         if (v == "none") o.Proxy = pcNone;
         else if (v == "system") o.Proxy = pcSystem;
         else if (v == "custom") o.Proxy = pcCustom;
         else Usage(Format("%s erwartet none, system oder custom, nicht \"%s\".", opt.c_str(), v.c_str()));
       }},
      {"--http-proxy", [&](auto& opt, auto& v) { o.HttpProxy = ParseHostPort(opt, v); }},
      {"--http-proxy-user", [&](auto&, auto& v) { o.HttpProxyUser = v; }},
      {"--http-proxy-password-env", [&](auto&, auto& v) { o.HttpProxyPasswordEnv = v; }},
      {"--ftp-proxy", [&](auto& opt, auto& v) { o.FtpProxy = ParseHostPort(opt, v); }},
      {"--ftp-proxy-user", [&](auto&, auto& v) { o.FtpProxyUser = v; }},
      {"--ftp-proxy-password-env", [&](auto&, auto& v) { o.FtpProxyPasswordEnv = v; }},
      {"--trust-fingerprint",
       [&](auto& opt, auto& v) {
         const std::optional<std::string> fingerprint = TTrustedCertificates::NormaliseFingerprint(v);
         if (!fingerprint)
           Usage(Format("%s erwartet einen SHA-256-Fingerabdruck (64 Hexadezimalziffern), nicht \"%s\".",
                        opt.c_str(), v.c_str()));
         // The fingerprint is kept normalised so it can be compared directly with the normalised
         // fingerprint of the server's certificate.
         o.TrustFingerprints.push_back(*fingerprint);
       }},
      {"--cd", [&](auto&, auto& v) { o.Cd = v; }},
      {"--parallel", [&](auto& opt, auto& v) { o.Parallel = ParseNumber(opt, v, 1, 64); }},
      // parse-listing only
      {"--system", [&](auto&, auto& v) { o.ListingSystem = v; }},
      {"--now",
       [&](auto& opt, auto& v) {
         o.ListingNow = ParseLocalDateTime(v);
         if (!o.ListingNow)
           Usage(Format("%s erwartet JJJJ-MM-TTTHH:MM:SS, nicht \"%s\".", opt.c_str(), v.c_str()));
       }},
  };
  // Flags take no value. "--log=x" finds the flag, but because of the "=" it falls through to the
  // valued table and ends as an unknown option.
  const std::map<std::string, std::function<void()>> flags = {
      {"--non-secure", [&] { o.NonSecure = true; }},
      {"--log", [&] { o.Log = true; }},
      {"--mlsd", [&] { o.ListingMlsd = true; }},
  };

  // After "--", every word is a command or an argument, even one that starts with "-".
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      // Options before it were already parsed and may have thrown. Those after it are not checked.
      throw ECliHelpRequested("--help");
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      // "--port=21" splits into the name "--port" and the value "21". "--server=" gives an empty
      // value.
      const size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      if (const auto flag = flags.find(name); flag != flags.end() && equals == std::string::npos) {
        flag->second();
      } else if (const auto option = valued.find(name); option != valued.end()) {
        if (equals != std::string::npos) {
          option->second(name, arg.substr(equals + 1));
        } else {
          if (i + 1 >= args.size()) Usage(Format("%s erwartet einen Wert.", name.c_str()));
          // The next word is taken as the value as it stands, so "--user --log" sets the user to
          // "--log".
          option->second(name, args[++i]);
        }
      } else {
        Usage(Format("Unbekannte Option: %s", arg.c_str()));
      }
    } else if (!optionsEnded && arg == "-r" && (o.Command == TCliCommand::Get || o.Command == TCliCommand::Put)) {
      o.Recursive = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      Usage(Format("Unbekannte Option: %s", arg.c_str()));
    } else if (o.Command == TCliCommand::None) {
      const auto command = Commands().find(arg);
      if (command == Commands().end()) Usage(Format("Unbekannter Befehl: %s", arg.c_str()));
      o.Command = command->second;
      commandName = arg;
    } else {
      o.Arguments.push_back(arg);
    }
  }

  CheckArgumentCount(o, commandName);
  // This is checked after the loop, so it does not matter whether these options came before or
  // after the command.
  if (o.Command != TCliCommand::ParseListing && (!o.ListingSystem.empty() || o.ListingMlsd || o.ListingNow))
    Usage("--system, --mlsd und --now gelten nur für parse-listing.");
  return o;
}

}  // namespace kavro
