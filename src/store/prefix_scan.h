#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tl {

// A Wine prefix that holds the game's key, as found by a scan.
struct Found_Prefix {
    std::string dir;           // the prefix folder (holds system.reg)
    std::string source;        // where it was found, as Install::Origin() says it
    long long modifiedNs = 0;  // system.reg's modification time
};

// Every install that Find_Installs() finds, read afresh (no cache), most recently changed first.
std::vector<Found_Prefix> Find_Game_Prefixes();

// What a prefix's system.reg says of it, read without loading it.
struct Prefix_Facts {
    bool readable = false;   // a regular file that could be read to its end or to the game's key
    bool holdsGame = false;  // Holds_Game_Key
    int bits = 32;           // 64 for "#arch=win64"; Wine takes a file without #arch for 32-bit
};

// Reads the #arch line and looks for the game's key in one pass, as Holds_Game_Key does.
Prefix_Facts Read_Prefix_Facts(const std::string& registryFile,
                               std::size_t chunkBytes = 256 * 1024);

// Whether a registry file holds the game's key "Software\Brightmoor Entertainment
// Company\Tolvane" in either view (also under Software\Wow6432Node), compared as Wine does:
// without regard to case, after undoing the file's escapes. Streams the file in chunks of
// `chunkBytes` and stops at the first hit. False when the file cannot be read.
bool Holds_Game_Key(const std::string& registryFile, std::size_t chunkBytes = 256 * 1024);

}  // namespace tl
