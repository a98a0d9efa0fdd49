#pragma once
// Before changing this project, read CONTRIBUTING.md at the root.

#include <optional>
#include <string>
#include <vector>

namespace tl {

// What the user asked for on the command line.
struct LocationRequest {
    std::optional<std::string> registryFile;  // --registry FILE
    std::optional<std::string> prefixDir;     // --prefix DIR
};

// The registry file in use and why it was chosen; one place decides it.
struct RegistryChoice {
    std::string file;    // absolute path of the registry file
    std::string reason;  // one line a person can read, e.g. "from --prefix /home/a/.wine"
    std::optional<std::string> prefix;  // the Wine prefix it belongs to; none for our own file
    std::vector<std::string> others;    // other prefixes that hold the game, for `where`
};

// Chooses the file from the request and the environment (WINEPREFIX, HOME, XDG_CONFIG_HOME).
RegistryChoice Choose_Registry(const LocationRequest& request);

}  // namespace tl
