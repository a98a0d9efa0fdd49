#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tl {

// What the user asked for on the command line.
struct Location_Request {
    std::optional<std::string> registryFile;  // --registry FILE
    std::optional<std::string> prefixDir;     // --prefix DIR
};

// The registry file in use and why it was chosen; one place decides it.
struct Registry_Choice {
    std::string file;    // absolute path of the registry file
    std::string reason;  // one line a person can read, e.g. "from --prefix /home/a/.wine"
    std::optional<std::string> prefix;  // the Wine prefix it belongs to; none for our own file
    std::vector<std::string> others;    // other prefixes that hold the game, for `where`
};

// Chooses the file from the request and the environment (STEAM_COMPAT_DATA_PATH, WINEPREFIX,
// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME). In order: --registry FILE; --prefix DIR;
// $STEAM_COMPAT_DATA_PATH/pfx; $WINEPREFIX; the prefix that holds
// the game, found by Find_Game_Prefixes() (the most recently changed; the rest go to `others`);
// ~/.wine/system.reg if it exists; the program's own $XDG_CONFIG_HOME/tlconfig/system.reg.
Registry_Choice Choose_Registry(const Location_Request& request);

// The folders the choice is made from, read from the environment at each call (so tests can
// lay out a home of their own): $HOME (else the password database), $XDG_CONFIG_HOME and
// $XDG_DATA_HOME (else ~/.config and ~/.local/share; relative values are ignored, as the XDG
// specification says).
std::string Home_Dir();
std::string Xdg_Config_Home();
std::string Xdg_Data_Home();

}  // namespace tl
