#pragma once
// The game's installs: every Wine prefix that holds the game's settings, where it comes from,
// and how to tell a folder that is a prefix from one that is not.

#include <optional>
#include <string>
#include <vector>

namespace tl {

// Where an install was found, or what named it.
enum class Install_Source {
    Steam,          // <library>/steamapps/compatdata/<appid>/pfx
    Heroic,         // Heroic's per-game settings, or ~/Games/Heroic/Prefixes
    Lutris,         // a Lutris game's settings, or a folder of ~/Games
    Bottles,        // a bottle
    PlayOnLinux,    // ~/.PlayOnLinux/wineprefix, or a PlayOnLinux shortcut
    Winetricks,     // $WINE_PREFIXES (else $XDG_DATA_HOME/wineprefixes)
    Umu,            // ~/Games/umu
    Dot_Wine,       // ~/.wine, Wine's default prefix
    Wineprefix,     // $WINEPREFIX
    Steam_Compat,   // $STEAM_COMPAT_DATA_PATH/pfx, as Steam hands it to a launch option
    Prefix_Option,  // --prefix
    Chosen,         // a folder the player chose
};

// One place that holds the game's settings: a Wine prefix.
struct Install {
    std::string dir;  // the prefix: the folder that holds system.reg
    Install_Source source = Install_Source::Chosen;
    std::string name;   // the game's name as the launcher gives it (a bottle's name for Bottles)
    std::string appId;  // Steam's app id
    int bits = 0;       // 32 or 64, from the file's #arch line; 0 when unknown
    long long modifiedNs = 0;  // when system.reg last changed
    bool holdsGame = false;    // whether system.reg holds the game's key

    std::string Registry_File() const { return dir + "/system.reg"; }
    // Where it comes from, for people: "Steam, app 123450: Tolvane", "Lutris: Tolvane",
    // "WINEPREFIX".
    std::string Origin() const;
};

// The source's name as the settings file keeps it ("steam", "lutris"...), and back; an unknown
// word reads as Chosen.
std::string Source_Key(Install_Source source);
Install_Source Source_Of_Key(const std::string& key);

// What a scan found, and what it passed over and why.
struct Install_Scan {
    std::vector<Install> installs;     // those that hold the game, most recently changed first
    std::vector<std::string> skipped;  // one line each: a settings file that could not be read...
};

struct Scan_Options {
    bool useCache = true;
    std::string cacheFile;  // empty: Default_Prefix_Cache()
};

// Looks for the game in every prefix the launchers keep (HOME and the XDG folders are read at
// each call): Steam's compatdata in every library (native, Flatpak, Snap; both layouts of
// libraryfolders.vdf), Heroic's per-game settings and its prefix folders, Lutris' game settings
// and ~/Games, Bottles (native and Flatpak, custom folders and placeholders), PlayOnLinux's
// prefixes and shortcuts, winetricks' prefixes, ~/Games/umu and ~/.wine. A prefix reached by
// two ways is listed once, under the first: the order above. Nothing is written but the cache.
Install_Scan Find_Installs(const Scan_Options& options = {});

// What a scan would say of one prefix that was named rather than found (the cache is used).
Install Probe_Install(const std::string& dir, Install_Source source,
                      const Scan_Options& options = {});

// Whether a folder is a Wine prefix: one with a system.reg in it.
struct Prefix_Check {
    bool ok = false;
    std::string dir;               // the folder, absolute
    std::string problem;           // what is wrong: "cannot read /x/system.reg: ..."
    std::string nearest;           // the nearest folder that is a prefix (its pfx, or the one above
                                   // drive_c), when there is one
    bool looksLikePrefix = false;  // drive_c or dosdevices without system.reg: Wine not run yet
};
Prefix_Check Check_Prefix(const std::string& dir);

// "PROBLEM, so WHAT is not a Wine prefix", with the nearest prefix or what makes system.reg.
std::string Not_Prefix_Message(const std::string& what, const Prefix_Check& check);

// Whether two paths name the same folder (through links too).
bool Same_Folder(const std::string& a, const std::string& b);

// Absolute, without "." or ".." and without a trailing slash; links are kept as written, so
// the user recognises the path they typed.
std::string Absolute_Path(const std::string& path);

// "~/x" for a path under the home folder.
std::string Tilde_Path(const std::string& path);

}  // namespace tl
