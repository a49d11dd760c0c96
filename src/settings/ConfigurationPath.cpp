/*
 * Chooses the configuration file path: beside the executable when a probe file can be created
 * there, otherwise in the per-user XDG folder or ~/.config. DefaultConfigurationFileName reads the
 * environment and falls back to the password database for the home folder.
 */
#include "settings/ConfigurationPath.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/FileSystem.h"

namespace kavro {

std::string ExecutableFolder() {
  try {
    return GetExecutableFolder();
  } catch (const EInOutError&) {
    // An empty result makes IsFolderWritable return false, so the per-user location is chosen.
    return {};
  }
}

bool IsFolderWritable(const std::string& folder) {
  if (folder.empty()) return false;
  std::string probe = folder + "/.kavro-write-test.XXXXXX";
  // mkstemp replaces the six X characters with a unique suffix and creates the file exclusively,
  // so no existing file is touched.
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::string ConfigurationFileName(const std::string& exeFolder, const std::string& xdgConfigHome,
                                  const std::string& home) {
  if (IsFolderWritable(exeFolder)) {
    // The root folder gives "/zoveziru.cfg" rather than a doubled slash.
    return (exeFolder == "/" ? std::string() : exeFolder) + "/" + ConfigurationFileBaseName;
  }
  // The XDG base directory rules ignore a relative $XDG_CONFIG_HOME.
  std::string base = (!xdgConfigHome.empty() && xdgConfigHome[0] == '/') ? xdgConfigHome : home + "/.config";
  return base + "/kavro-transfer/" + ConfigurationFileBaseName;
}

std::string DefaultConfigurationFileName() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string homeDir = home ? home : "";
  if (homeDir.empty()) {
    // Used only when HOME is unset or empty.
    if (const passwd* pw = ::getpwuid(::getuid())) homeDir = pw->pw_dir;
  }
  return ConfigurationFileName(ExecutableFolder(), xdg ? xdg : "", homeDir);
}

}  // namespace kavro
