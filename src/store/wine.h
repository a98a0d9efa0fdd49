#pragma once
// Before changing this project, read CONTRIBUTING.md at the root.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/registry.h"

namespace tl {

// A Wine prefix that holds the game's key, as found by a scan.
struct Found_Prefix {
    std::string dir;            // the prefix folder (holds system.reg)
    std::string source;         // where it was found: "~/.wine", "Steam (appid 1234)", "Lutris"
    long long modifiedNs = 0;   // system.reg's modification time
};

// Looks through the prefixes a player is likely to have and returns those whose system.reg
// holds the game's key, most recently changed first. Reads only what it needs of each file.
std::vector<Found_Prefix> Find_Game_Prefixes();

// Refuses commits while a wineserver runs for the prefix, and holds Wine's own lock for the
// few milliseconds of a write.
std::shared_ptr<CommitGuard> Make_Wine_Guard(const std::string& prefixDir);

// The pid of the wineserver running for the prefix, if any.
std::optional<long> Running_Wineserver(const std::string& prefixDir);

// Maps a Windows path ("C:\Games\Tolvane\") to a Linux path through the prefix's dosdevices,
// matching each component without regard to case as Wine does. Without a prefix the text is
// taken as a Linux path. Components that do not exist are kept as written.
std::string Map_Windows_Path(const std::optional<std::string>& prefixDir,
                             const std::string& windowsPath);

}  // namespace tl
