#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tl {

// A Wine prefix that holds the game's key, as found by a scan.
struct Found_Prefix {
    std::string dir;           // the prefix folder (holds system.reg)
    std::string source;        // where it was found: "~/.wine", "Steam (appid 1234)", "Lutris"
    long long modifiedNs = 0;  // system.reg's modification time
};

// Looks through the prefixes a player is likely to have and returns those whose system.reg
// holds the game's key, most recently changed first. Reads only what it needs of each file.
// Looks in: ~/.wine; every Steam library's steamapps/compatdata/<appid>/pfx (the libraries of
// ~/.local/share/Steam, ~/.steam/steam, the Flatpak and Snap Steam, and those listed in their
// libraryfolders.vdf); Lutris ~/Games/*; Bottles (native and Flatpak); and
// $XDG_DATA_HOME/wineprefixes/*. A prefix reached by two paths (symlinks) is listed once,
// under the first path found. The files are read on a few threads.
std::vector<Found_Prefix> Find_Game_Prefixes();

// Whether a registry file holds the game's key "Software\Brightmoor Entertainment
// Company\Tolvane" in either view (also under Software\Wow6432Node), compared as Wine does:
// without regard to case, after undoing the file's escapes. Streams the file in chunks of
// `chunkBytes` and stops at the first hit. False when the file cannot be read.
bool Holds_Game_Key(const std::string& registryFile, std::size_t chunkBytes = 256 * 1024);

}  // namespace tl
