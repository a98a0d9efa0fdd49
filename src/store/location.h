#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/installs.h"

namespace tl {

// What the user asked for on the command line.
struct Location_Request {
    std::optional<std::string> registryFile;  // --registry FILE
    std::optional<std::string> prefixDir;     // --prefix DIR
};

// The rule that chose the file, first to last.
enum class Choice_Rule {
    Registry_Option,  // --registry FILE
    Prefix_Option,    // --prefix DIR
    Steam_Compat,     // $STEAM_COMPAT_DATA_PATH/pfx
    Wineprefix,       // $WINEPREFIX
    Remembered,       // the install the player chose ("Game install…", `tlconfig use DIR`)
    Found,            // the one install found
    Found_Newest,     // several were found and none chosen: the most recently changed
    Dot_Wine,         // ~/.wine, which does not hold the game
    Own_File,         // the program's own file, which the game does not read
};

// The registry file in use and why it was chosen; one place decides it.
struct Registry_Choice {
    std::string file;    // absolute path of the registry file
    std::string reason;  // one line a person can read, e.g. "from --prefix /home/a/.wine"
    std::optional<std::string> prefix;  // the Wine prefix it belongs to; none for our own file
    std::vector<std::string> others;    // other prefixes that hold the game, for `where`

    Choice_Rule rule = Choice_Rule::Own_File;
    // The install in use; none for the program's own file and a --registry file outside a prefix.
    std::optional<Install> install;
    bool holdsGame = false;            // whether the file holds the game's settings
    bool scanned = false;              // whether the installs were looked for
    std::vector<Install> found;        // when scanned: the installs that hold the game
    std::vector<std::string> skipped;  // what was passed over and why, one line each
    // A folder named as the prefix (--prefix, STEAM_COMPAT_DATA_PATH, WINEPREFIX) that is not
    // one: what is wrong, and the nearest prefix when there is one.
    std::string notPrefix;
    // Whether nothing may be done with it: a folder given on the command line is a mistake to
    // stop at, while the environment may name a prefix that Wine has yet to make.
    bool refused = false;
    // The remembered install, passed over because it is gone: why.
    std::string rememberedGone;
    // Whether the player should pick the install: several hold the game and none was chosen,
    // or the chosen one is gone.
    bool askToChoose = false;
};

// Chooses the file from the request, the environment (STEAM_COMPAT_DATA_PATH, WINEPREFIX, HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME) and the remembered choice. In order:
// --registry FILE; --prefix DIR; $STEAM_COMPAT_DATA_PATH/pfx (as Proton takes it, over
// WINEPREFIX, which Heroic and umu set beside it); $WINEPREFIX; the install the player chose,
// while it still has a system.reg; the install found by Find_Installs() (the most recently
// changed of several; the rest go to `others`); ~/.wine/system.reg if it exists; the program's
// own $XDG_CONFIG_HOME/tlconfig/system.reg. The installs are looked for only when the rules
// need them: for the last four, or when the prefix in use does not hold the game.
Registry_Choice Choose_Registry(const Location_Request& request);

// The choice for an install the player has just picked: the rule Remembered.
Registry_Choice Choice_For(const Install& install);

// What the player should be told about the choice, as one paragraph; empty when the file in
// use is a prefix that holds the game. Said the same by the window and by `where`.
std::string Choice_Warning(const Registry_Choice& choice);

// The folders the choice is made from, read from the environment at each call (so tests can
// lay out a home of their own): $HOME (else the password database), $XDG_CONFIG_HOME,
// $XDG_DATA_HOME and $XDG_CACHE_HOME (else ~/.config, ~/.local/share and ~/.cache; relative
// values are ignored, as the XDG specification says).
std::string Home_Dir();
std::string Xdg_Config_Home();
std::string Xdg_Data_Home();
std::string Xdg_Cache_Home();

}  // namespace tl
