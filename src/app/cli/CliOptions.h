#pragma once
// The command line of kavro-transfer-cli: options, command and arguments.
// Parsing only checks the form; values that need the environment (passwords
// from variables, local folders) are looked at when the command runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "settings/ProxySettings.h"

namespace kavro {

// A malformed command line; the client prints the message and the usage text
// and ends with exit status 2.
KAVRO_EXCEPTION(ECliUsageError, Exception);

// --help: the client prints the full usage text and ends with status 0.
KAVRO_EXCEPTION(ECliHelpRequested, Exception);

enum class TCliCommand { None, Ls, Get, Put, MkDir, Rm, RmDir, ParseListing };

// "HOST:PORT" of a proxy option.
struct TCliHostPort {
  std::string Host;
  uint16_t Port = 0;
};

struct TCliOptions {
  std::optional<std::string> ConfigFile;
  std::optional<std::string> Protocol;  // "FTP" or "WebDAV", as the registry spells them
  std::optional<std::string> Server;
  std::optional<uint16_t> Port;
  std::optional<std::string> User;
  std::optional<std::string> PasswordEnv;
  std::optional<TProxyConfig> Proxy;
  std::optional<TCliHostPort> HttpProxy;
  std::optional<std::string> HttpProxyUser;
  std::optional<std::string> HttpProxyPasswordEnv;
  std::optional<TCliHostPort> FtpProxy;
  std::optional<std::string> FtpProxyUser;
  std::optional<std::string> FtpProxyPasswordEnv;
  bool NonSecure = false;
  std::vector<std::string> TrustFingerprints;  // normalised
  std::optional<std::string> Cd;
  bool Log = false;
  std::optional<size_t> Parallel;

  TCliCommand Command = TCliCommand::None;
  bool Recursive = false;  // get -r, put -r
  std::vector<std::string> Arguments;

  // parse-listing
  std::string ListingSystem;
  bool ListingMlsd = false;
  std::optional<TDateTime> ListingNow;
};

// args without the program name. Throws ECliUsageError, or ECliHelpRequested
// for --help / -h.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);

// Every command and option (--help); and the two lines printed with a usage
// error. Both end with a line break.
extern const char* const CliUsageText;
extern const char* const CliShortUsageText;

}  // namespace kavro
