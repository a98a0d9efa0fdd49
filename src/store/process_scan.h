#pragma once
// Finding a running wineserver by its process, wherever it keeps its lock: a wineserver works in
// its server folder, server-<dev>-<inode> of the prefix it serves, whatever TMPDIR, /run/user or
// sandbox chose the folder's parent.

#include <string>
#include <vector>

namespace tl {

// The name Wine gives the server folder of the prefix with this device and inode (stat() of
// the prefix): lowercase hex, no leading zeros.
std::string Server_Folder_Name(unsigned long long dev, unsigned long long ino);

// A wineserver process that serves, or may serve, a prefix.
struct Server_Process {
    long pid = 0;
    unsigned uid = 0;
    // Its working folder shows that it serves the prefix. When false, its working folder could
    // not be read (another user's process), and it may serve any prefix of its user.
    bool certain = false;
};

struct Server_Scan {
    std::vector<Server_Process> servers;  // the certain ones first
    bool complete = true;                 // false when the list of processes could not be read
};

// One pass over `procDir`: the `comm` of each process, and the working folder only of those
// whose name starts with "wineserver". Returns those working in the prefix's server folder (or
// in the prefix itself, where a server goes to load and save), and those of `owner` (the
// prefix's owner, the only user Wine serves it for) whose working folder cannot be read.
// A process that ends during the pass is left out.
Server_Scan Scan_Wineservers(unsigned long long dev, unsigned long long ino, unsigned owner,
                             const std::string& procDir = "/proc");

}  // namespace tl
