#include "store/process_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tl {

namespace {

constexpr std::string_view Server_Name = "wineserver";

bool All_Digits(const char* name) {
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// Reads a small file below the /proc folder; -1 when it is gone or unreadable.
ssize_t Read_At(int dirFd, const std::string& path, char* buffer, std::size_t size) {
    int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n;
}

// Whether the process has ended and only waits for its parent: it serves nobody any more.
bool Is_Zombie(int procFd, const std::string& pid) {
    char stat[512];
    ssize_t n = Read_At(procFd, pid + "/stat", stat, sizeof stat - 1);
    if (n <= 0) return true;  // gone
    stat[n] = '\0';
    // "pid (comm) S ...": the name may hold anything, the state follows its last ')'.
    const char* close = std::strrchr(stat, ')');
    return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

}  // namespace

std::string Server_Folder_Name(unsigned long long dev, unsigned long long ino) {
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx", dev, ino);
    return name;
}

Server_Scan Scan_Wineservers(unsigned long long dev, unsigned long long ino, unsigned owner,
                             const std::string& procDir) {
    Server_Scan scan;
    DIR* dir = ::opendir(procDir.c_str());
    if (!dir) {
        scan.complete = false;
        return scan;
    }
    const int procFd = ::dirfd(dir);
    const std::string folder = Server_Folder_Name(dev, ino);
    while (const dirent* entry = ::readdir(dir)) {
        if (!All_Digits(entry->d_name)) continue;
        const std::string pid = entry->d_name;
        char comm[32];
        const ssize_t length = Read_At(procFd, pid + "/comm", comm, sizeof comm);
        if (length < static_cast<ssize_t>(Server_Name.size()) ||
            std::string_view(comm, Server_Name.size()) != Server_Name)
            continue;  // gone, or another program

        struct stat process;
        if (::fstatat(procFd, pid.c_str(), &process, 0) != 0) continue;  // gone
        Server_Process found{std::atol(pid.c_str()), static_cast<unsigned>(process.st_uid), true};
        const std::string cwd = pid + "/cwd";
        // The link leads to the folder even across mount namespaces, where its text would not.
        struct stat where;
        if (::fstatat(procFd, cwd.c_str(), &where, 0) == 0 && where.st_dev == dev &&
            where.st_ino == ino) {
            scan.servers.push_back(found);
            continue;
        }
        char target[4096];
        const ssize_t size = ::readlinkat(procFd, cwd.c_str(), target, sizeof target - 1);
        if (size >= 0) {
            std::string_view path(target, static_cast<std::size_t>(size));
            // A server whose folder was removed under it still serves its prefix.
            constexpr std::string_view Deleted = " (deleted)";
            if (path.ends_with(Deleted)) path.remove_suffix(Deleted.size());
            const std::size_t slash = path.rfind('/');
            if (path.substr(slash == std::string_view::npos ? 0 : slash + 1) == folder)
                scan.servers.push_back(found);
            continue;
        }
        if (errno == ENOENT || errno == ESRCH) continue;  // gone, or ended: no folder any more
        // Another user's process: only its user can run Wine in the prefix.
        if (found.uid != owner || Is_Zombie(procFd, pid)) continue;
        found.certain = false;
        scan.servers.push_back(found);
    }
    ::closedir(dir);
    std::stable_partition(scan.servers.begin(), scan.servers.end(),
                          [](const Server_Process& p) { return p.certain; });
    return scan;
}

}  // namespace tl
