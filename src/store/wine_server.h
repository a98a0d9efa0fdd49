#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/registry.h"

namespace tl {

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

}  // namespace tl
