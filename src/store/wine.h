#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/registry.h"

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

// Every folder in which a wineserver for the prefix keeps its `lock` and `socket`:
// server-<dev>-<inode> (stat() of the prefix, lowercase hex) under /tmp/.wine-<uid>,
// /run/user/<uid>/wine and, on Debian, $TMPDIR (or /tmp) joined with the content of
// <prefix>/wineserver. <uid> is the prefix's owner (Wine runs only as the owner) and, when
// different, this process's user. Empty when the prefix does not exist.
std::vector<std::string> Wineserver_Dirs(const std::string& prefixDir);

// Refuses commits while a wineserver runs for the prefix, and holds Wine's own lock for the
// few milliseconds of a write. begin() tests every server `lock` file of the prefix with
// fcntl(F_GETLK) and takes a non-blocking fcntl(F_SETLK) write lock on its byte 0; end() lets
// go. A Wine that starts in between waits for the lock and then reads the new file.
// fcntl locks belong to the process: the guards of one process share one descriptor per lock
// file (counted), so that a second guard, or Running_Wineserver(), never drops a lock held.
std::shared_ptr<Commit_Guard> Make_Wine_Guard(const std::string& prefixDir);

// The pid of the wineserver running for the prefix, if any (0 when a server runs on a
// filesystem without locks, where only its socket shows it and the pid cannot be told).
std::optional<long> Running_Wineserver(const std::string& prefixDir);

// Maps a Windows path ("C:\Games\Tolvane\") to a Linux path through the prefix's dosdevices,
// matching each component without regard to case as Wine does. Without a prefix the text is
// taken as a Linux path. Components that do not exist are kept as written.
// With a prefix: the drive's dosdevices link is followed once (c: -> <prefix>/drive_c); a
// prefix without a dosdevices folder gets Wine's defaults (c: = drive_c, z: = /). "." and ".."
// are resolved as Windows does before the lookup. A path without a drive letter ("\Games",
// "Games", "/home/a") is taken on drive C:, where the game runs, as Wine would take it. UNC
// paths (\\server\share\x, \\?\UNC\...) go through <prefix>/dosdevices/unc/server/share
// as in Wine; \\?\ and \\.\ in front of a drive path are dropped. A trailing separator is
// kept as a trailing slash. 8.3 short names (PROGRA~1) are not resolved.
std::string Map_Windows_Path(const std::optional<std::string>& prefixDir,
                             const std::string& windowsPath);

}  // namespace tl
