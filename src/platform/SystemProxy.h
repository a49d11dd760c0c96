#pragma once
// The per-user proxy setting of the desktop session.
//
// Callers expect the answer in the shape of an internet-settings query: an
// access type (direct or a named proxy) and a proxy list text, either one
// "host:port" for every protocol or space-separated "proto=host:port" items.
// On this platform the source is the usual environment variables
// http_proxy, https_proxy and ftp_proxy (lower case first, then the
// upper-case forms), which are turned into exactly that shape.
//
// Thread: any. Reads the environment only at the moment of the call.

#include <functional>
#include <optional>
#include <string>

namespace kavro {

// Numbers as the internet-settings query reports them.
enum class TProxyAccessType { patDirect = 1, patNamedProxy = 3 };

struct TSystemProxyInfo {
  TProxyAccessType AccessType = TProxyAccessType::patDirect;
  std::string ProxyList;  // empty unless AccessType is patNamedProxy
};

// Value of an environment variable; std::nullopt when it is not set.
using TEnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Looks names up in the environment of this process.
TEnvironmentLookup ProcessEnvironment();

// One proxy variable's value as "host:port", std::nullopt when the value is
// empty or not usable for an HTTP CONNECT proxy (see the source for the rules).
std::optional<std::string> ParseProxyVariable(const std::string& value);

TSystemProxyInfo QuerySystemProxy(const TEnvironmentLookup& environment = ProcessEnvironment());

}  // namespace kavro
