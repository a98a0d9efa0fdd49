#pragma once

#include <chrono>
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

// What is known of a wineserver for a prefix.
struct Wineserver_Check {
    enum class Found {
        None,
        Running,  // its lock or its working folder shows it
        Maybe,    // a server of the prefix's owner whose working folder this user cannot read
    };
    Found found = Found::None;
    long pid = 0;  // 0 when it cannot be told (a filesystem without locks)
    unsigned uid = 0;
    explicit operator bool() const { return found != Found::None; }
};

// Looks for a wineserver of the prefix: its lock in every folder of Wineserver_Dirs(), then its
// process among the running ones, which finds it whatever TMPDIR or sandbox it was started in.
// Cheap enough to call every second.
Wineserver_Check Check_Wineserver(const std::string& prefixDir);

// Why a change cannot be saved while that server runs, and what to quit; for a refusal.
std::string Wineserver_Message(const std::string& prefixDir, const Wineserver_Check& check);

// Waits until no wineserver runs for the prefix, looking four times a second; false when
// `limit` ran out first.
bool Wait_For_No_Wineserver(const std::string& prefixDir,
                            std::optional<std::chrono::milliseconds> limit);

// Refuses commits while a wineserver runs, or may run, for the prefix (the refusal's cause is
// Status::Cause::Wine_Running, so that the caller can offer to wait), and holds Wine's own
// lock for the few milliseconds of a write. begin() tests every server `lock` file of the
// prefix with fcntl(F_GETLK), takes a non-blocking fcntl(F_SETLK) write lock on its byte 0,
// then looks for the server's process; end() lets go. A Wine that starts in between waits for
// the lock and then reads the new file.
// fcntl locks belong to the process: the guards of one process share one descriptor per lock
// file (counted), so that a second guard, or Check_Wineserver(), never drops a lock held.
std::shared_ptr<Commit_Guard> Make_Wine_Guard(const std::string& prefixDir);

// The pid of the wineserver running, or perhaps running, for the prefix, if any (0 when a
// server runs on a filesystem without locks, where only its socket shows it).
std::optional<long> Running_Wineserver(const std::string& prefixDir);

}  // namespace tl
