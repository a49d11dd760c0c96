#pragma once
// Where the configuration file lives: beside the executable, as it always
// has, when that folder is writable; otherwise (a system-wide installation)
// in the per-user configuration folder, $XDG_CONFIG_HOME/kavro-transfer/,
// by default ~/.config/kavro-transfer/.

#include <string>

namespace kavro {

inline constexpr const char* ConfigurationFileBaseName = "zoveziru.cfg";

// The folder of the running executable (without a trailing "/"); empty when
// it cannot be determined.
std::string ExecutableFolder();

// Whether a file can be created in folder (tested by creating and removing
// one, which also catches read-only mounts and access rules).
bool IsFolderWritable(const std::string& folder);

// The file for an executable in exeFolder. xdgConfigHome and home are the
// values of the environment variables (empty when unset).
std::string ConfigurationFileName(const std::string& exeFolder, const std::string& xdgConfigHome,
                                  const std::string& home);

// The same for this process and its environment.
std::string DefaultConfigurationFileName();

}  // namespace kavro
