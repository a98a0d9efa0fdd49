#pragma once
// A process that stands in for a running wineserver as /proc shows it: named like one, and
// working in a folder named like the server folder of a prefix. It holds no lock, so only a
// look at the running processes finds it, as with a Wine started with another TMPDIR or in a
// sandbox with a /tmp of its own.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tl::test {

// The folder Wine's server for `prefix` works in, below `parent`: server-<dev>-<inode> of the
// prefix, in lowercase hex.
inline std::string Server_Folder_Below(const std::string& parent, const std::string& prefix) {
    struct stat st {};
    ::stat(prefix.c_str(), &st);
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return parent + "/" + name;
}

class Stand_In_Wineserver {
  public:
    // Starts it in `folder`, made (with its parents) when missing. With `uid` >= 0 (root only)
    // it runs as that user.
    explicit Stand_In_Wineserver(const std::string& folder, int uid = -1) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls from here on: the parent may have threads.
            ::close(ready[0]);
            ::prctl(PR_SET_NAME, "wineserver64", 0, 0, 0);
            bool ok =
                (uid < 0 || ::setuid(static_cast<uid_t>(uid)) == 0) && ::chdir(folder.c_str()) == 0;
            // setuid() makes the process not dumpable only when ids change; say it is, as
            // wineserver is.
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            const char answer = ok ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1 || !ok) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 'n';
        if (pid_ < 0 || ::read(ready[0], &answer, 1) != 1) answer = 'n';
        ::close(ready[0]);
        started_ = answer == 'y';
    }
    ~Stand_In_Wineserver() { Stop(); }
    Stand_In_Wineserver(const Stand_In_Wineserver&) = delete;
    Stand_In_Wineserver& operator=(const Stand_In_Wineserver&) = delete;

    // Ends it and collects it.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Ends it but leaves it in the process table, as a process whose parent has not collected
    // it yet; Stop() collects it.
    void End_Uncollected() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace tl::test
