#include "store/wine_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "store/os_env.h"
#include "store/process_scan.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

using os::Entry_Exists;
using os::Env;
using os::Join;
using os::Without_Trailing_Slash;

using File_Id = std::pair<dev_t, ino_t>;

// The lock files this process holds, one descriptor each. POSIX drops every fcntl lock a
// process holds on a file as soon as it closes any descriptor of that file, so the file is
// opened once and shared by every guard, and a probe uses the same descriptor.
struct Held_Lock {
    int fd = -1;
    int users = 0;
};
std::mutex g_lockMutex;
std::map<File_Id, Held_Lock> g_heldLocks;

struct Lock_Test {
    bool running = false;
    long pid = 0;  // 0: running, but no pid to tell
};

// Asks the kernel who holds byte 0 of `fd` the way Wine's own tools do.
bool Held_By_Other(int fd, long* pid) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd, F_GETLK, &fl) != 0) return false;
    if (fl.l_type == F_UNLCK) return false;
    *pid = fl.l_pid;
    return true;
}

// Whether a wineserver holds the lock in one server folder. Called with g_lockMutex held.
Lock_Test Test_Server_Dir(const std::string& dir) {
    Lock_Test result;
    const std::string lock = dir + "/lock";
    struct stat st;
    if (::stat(lock.c_str(), &st) != 0) return result;  // no server has run here since cleanup
    if (auto held = g_heldLocks.find({st.st_dev, st.st_ino}); held != g_heldLocks.end()) {
        // Ours: no other process can hold a write lock on it now.
        result.running = Held_By_Other(held->second.fd, &result.pid);
        return result;
    }
    int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return result;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    if (::fcntl(fd, F_GETLK, &fl) == 0) {
        if (fl.l_type != F_UNLCK) {
            result.running = true;
            result.pid = fl.l_pid;
        }
    } else {
        // A filesystem without locks: Wine then takes its socket for the lock.
        result.running = Entry_Exists(dir + "/socket");
    }
    ::close(fd);
    return result;
}

// The prefix as Wine knows it: stat(), not lstat(), since Wine changes into the prefix and
// looks at ".".
struct Prefix_Id {
    bool exists = false;
    struct stat st {};
};

Prefix_Id Identify(const std::string& prefixDir) {
    Prefix_Id id;
    id.exists = !prefixDir.empty() && ::stat(prefixDir.c_str(), &id.st) == 0;
    return id;
}

// The process of a server of the prefix, where its lock did not show it (another TMPDIR, a
// sandbox's own /tmp). Called with g_lockMutex held or not: it touches no lock.
Wineserver_Check Scan_For(const Prefix_Id& prefix) {
    Wineserver_Check check;
    if (!prefix.exists) return check;
    const Server_Scan scan = Scan_Wineservers(prefix.st.st_dev, prefix.st.st_ino, prefix.st.st_uid);
    if (scan.servers.empty()) return check;
    const Server_Process& server = scan.servers.front();  // a certain one, if any
    check.found =
        server.certain ? Wineserver_Check::Found::Running : Wineserver_Check::Found::Maybe;
    check.pid = server.pid;
    check.uid = server.uid;
    return check;
}

Status Refusal(const std::string& prefix, const Wineserver_Check& check) {
    return Status::Failure(Wineserver_Message(prefix, check), Status::Cause::Wine_Running);
}

Wineserver_Check Running_Pid(long pid) {
    Wineserver_Check check;
    check.found = Wineserver_Check::Found::Running;
    check.pid = pid;
    return check;
}

class Wine_Guard : public Commit_Guard {
  public:
    explicit Wine_Guard(std::string prefix) : prefix_(Without_Trailing_Slash(std::move(prefix))) {}
    ~Wine_Guard() override { End(); }

    Status Begin() override {
        End();
        std::lock_guard<std::mutex> lock(g_lockMutex);
        for (const std::string& dir : Wineserver_Dirs(prefix_)) {
            Status status = Take(dir + "/lock", dir);
            if (!status) {
                Release_Locked();
                return status;
            }
        }
        // After the locks: a server that starts from now on in a folder known here waits.
        if (Wineserver_Check seen = Scan_For(Identify(prefix_)); seen) {
            Release_Locked();
            return Refusal(prefix_, seen);
        }
        return Status::Success();
    }

    void End() override {
        std::lock_guard<std::mutex> lock(g_lockMutex);
        Release_Locked();
    }

  private:
    Status Take(const std::string& lockPath, const std::string& dir) {
        struct stat st;
        if (::stat(lockPath.c_str(), &st) != 0) return Status::Success();  // no server ran here
        if (auto held = g_heldLocks.find({st.st_dev, st.st_ino}); held != g_heldLocks.end()) {
            ++held->second.users;
            mine_.push_back(held->first);
            return Status::Success();
        }
        // No O_CREAT or O_TRUNC: the file is Wine's, and is only locked.
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            int error = errno;
            // The lock cannot be held, but it can still tell whether Wine runs.
            Lock_Test test = Test_Server_Dir(dir);
            if (test.running) return Refusal(prefix_, Running_Pid(test.pid));
            if (error == EACCES || error == EPERM) return Status::Success();
            return Status::Failure("Cannot tell whether Wine is running in " + prefix_ +
                                   ": cannot open " + lockPath + " (" + std::strerror(error) +
                                   "). Check that folder, then try again.");
        }
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1;
        if (::fcntl(fd, F_SETLK, &fl) == 0) {
            struct stat own;
            File_Id id = ::fstat(fd, &own) == 0 ? File_Id{own.st_dev, own.st_ino}
                                                : File_Id{st.st_dev, st.st_ino};
            g_heldLocks[id] = {fd, 1};
            mine_.push_back(id);
            return Status::Success();
        }
        int error = errno;
        if (error == EAGAIN || error == EACCES) {
            long pid = 0;
            Held_By_Other(fd, &pid);
            ::close(fd);
            return Refusal(prefix_, Running_Pid(pid));
        }
        ::close(fd);
        // A filesystem without locks: Wine then takes its socket for the lock.
        if (Entry_Exists(dir + "/socket")) return Refusal(prefix_, Running_Pid(0));
        return Status::Success();
    }

    void Release_Locked() {
        for (const File_Id& id : mine_) {
            auto held = g_heldLocks.find(id);
            if (held == g_heldLocks.end()) continue;
            if (--held->second.users > 0) continue;
            struct flock fl {};
            fl.l_type = F_UNLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            ::fcntl(held->second.fd, F_SETLK, &fl);
            ::close(held->second.fd);
            g_heldLocks.erase(held);
        }
        mine_.clear();
    }

    std::string prefix_;
    std::vector<File_Id> mine_;
};

}  // namespace

std::vector<std::string> Wineserver_Dirs(const std::string& prefixDir) {
    std::vector<std::string> dirs;
    const Prefix_Id prefix = Identify(prefixDir);
    if (!prefix.exists) return dirs;
    const struct stat& st = prefix.st;
    const std::string name = Server_Folder_Name(st.st_dev, st.st_ino);
    auto add = [&dirs](const std::string& dir) {
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    };
    std::vector<uid_t> uids{st.st_uid};
    if (::getuid() != st.st_uid) uids.push_back(::getuid());
    for (uid_t uid : uids) {
        add("/tmp/.wine-" + std::to_string(uid) + "/" + name);
        add("/run/user/" + std::to_string(uid) + "/wine/" + name);
    }
    // Debian's Wine keeps the server under a random folder of $TMPDIR and writes its name
    // into <prefix>/wineserver.
    std::string relative = os::Read_Small_File(Join(prefixDir, "wineserver"), 4096);
    while (!relative.empty() &&
           (std::isspace(static_cast<unsigned char>(relative.back())) || relative.back() == '\0'))
        relative.pop_back();
    if (!relative.empty() && relative.find('\0') == std::string::npos) {
        std::vector<std::string> bases;
        if (std::string tmp = Env("TMPDIR"); !tmp.empty()) bases.push_back(tmp);
        bases.push_back("/tmp");
        for (const std::string& base : bases)
            add(Without_Trailing_Slash((fs::path(base) / relative).lexically_normal().string()) +
                "/" + name);
    }
    return dirs;
}

std::shared_ptr<Commit_Guard> Make_Wine_Guard(const std::string& prefixDir) {
    return std::make_shared<Wine_Guard>(prefixDir);
}

Wineserver_Check Check_Wineserver(const std::string& prefixDir) {
    {
        std::lock_guard<std::mutex> lock(g_lockMutex);
        for (const std::string& dir : Wineserver_Dirs(prefixDir)) {
            Lock_Test test = Test_Server_Dir(dir);
            if (test.running) return Running_Pid(test.pid);
        }
    }
    return Scan_For(Identify(prefixDir));
}

std::string Wineserver_Message(const std::string& prefixDir, const Wineserver_Check& check) {
    const std::string prefix = Without_Trailing_Slash(prefixDir);
    const std::string pid = check.pid > 0 ? "pid " + std::to_string(check.pid) : "";
    const std::string after =
        ", and Wine would write its own copy of the settings over this change when it quits, "
        "so nothing was written. ";
    if (check.found == Wineserver_Check::Found::Maybe)
        return "A Wine server of another user (uid " + std::to_string(check.uid) +
               (pid.empty() ? "" : ", " + pid) +
               ") is running, and TLConfig cannot tell whether it serves the Wine install " +
               prefix + after + "Try again once that user's Windows programs have quit.";
    return "Tolvane or another Windows program is running in the Wine install " + prefix +
           (pid.empty() ? "" : " (wineserver " + pid + ")") + after +
           "Quit the game and every other Windows program of that install, then try again.";
}

bool Wait_For_No_Wineserver(const std::string& prefixDir,
                            std::optional<std::chrono::milliseconds> limit) {
    using Clock = std::chrono::steady_clock;
    constexpr auto Pause = std::chrono::milliseconds(250);
    const auto start = Clock::now();
    while (Check_Wineserver(prefixDir)) {
        if (limit) {
            const auto left = *limit - (Clock::now() - start);
            if (left <= Clock::duration::zero()) return false;
            std::this_thread::sleep_for(std::min<Clock::duration>(left, Pause));
        } else {
            std::this_thread::sleep_for(Pause);
        }
    }
    return true;
}

std::optional<long> Running_Wineserver(const std::string& prefixDir) {
    const Wineserver_Check check = Check_Wineserver(prefixDir);
    if (!check) return std::nullopt;
    return check.pid;
}

}  // namespace tl
