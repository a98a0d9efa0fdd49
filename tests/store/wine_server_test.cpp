// A running wineserver and its lock: where Wine keeps them, telling a running server, and the
// guard that refuses commits while one runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/registry.h"
#include "store/wine_server.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tl::test::Scoped_Env;
using tl::test::TempDir;

// --- A process that plays wineserver --------------------------------------------------------

// A child process that holds the lock file the way wineserver does: opened with O_CREAT and
// O_TRUNC, and an fcntl write lock on byte 0 for as long as it lives. It has to be another
// process: F_GETLK never reports a lock of the asking process itself.
class Fake_Wineserver {
  public:
    explicit Fake_Wineserver(const std::string& lockPath) {
        int ready[2], quit[2];
        if (::pipe(ready) != 0 || ::pipe(quit) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(quit[1]);
            int fd = ::open(lockPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            char byte;
            while (::read(quit[0], &byte, 1) < 0) {
            }  // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(quit[0]);
        quit_ = quit[1];
        char ok = 'n';
        if (::read(ready[0], &ok, 1) != 1) ok = 'n';
        ::close(ready[0]);
        held_ = ok == 'y';
    }
    ~Fake_Wineserver() { stop(); }
    Fake_Wineserver(const Fake_Wineserver&) = delete;
    Fake_Wineserver& operator=(const Fake_Wineserver&) = delete;

    void stop() {
        if (pid_ <= 0) return;
        ::close(quit_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int quit_ = -1;
    bool held_ = false;
};

// Who holds byte 0 of the lock file, as another process sees it (0: nobody).
long Lock_Owner_Seen_From_Outside(const std::string& lockPath) {
    int answer[2];
    if (::pipe(answer) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        long owner = -1;
        int fd = ::open(lockPath.c_str(), O_RDONLY);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        if (fd >= 0 && ::fcntl(fd, F_GETLK, &fl) == 0) owner = fl.l_type == F_UNLCK ? 0 : fl.l_pid;
        if (::write(answer[1], &owner, sizeof owner) != sizeof owner) ::_exit(1);
        ::_exit(0);
    }
    ::close(answer[1]);
    long owner = -1;
    if (::read(answer[0], &owner, sizeof owner) != sizeof owner) owner = -1;
    ::close(answer[0]);
    ::waitpid(child, nullptr, 0);
    return owner;
}

std::string Hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

// A prefix in a temporary folder whose wineserver folder is Debian's kind: a random name under
// $TMPDIR, written into <prefix>/wineserver. TMPDIR points into the test's folder, so nothing
// outside it is touched.
class Wineserver_Test : public ::testing::Test {
  protected:
    Wineserver_Test() : tmpdir_("TMPDIR", temp_.path() + "/tmp") {
        fs::create_directories(prefix());
        fs::create_directories(prefix() + "/drive_c");
        fs::create_directories(temp_.path() + "/tmp");
        tl::test::Write_File(prefix() + "/wineserver", "wine-Ab12Cd");
        ::chmod((prefix() + "/wineserver").c_str(), 0400);
        struct stat st;
        ::stat(prefix().c_str(), &st);
        serverDir_ =
            temp_.path() + "/tmp/wine-Ab12Cd/server-" + Hex(st.st_dev) + "-" + Hex(st.st_ino);
        fs::create_directories(serverDir_);
        ::chmod(serverDir_.c_str(), 0700);
    }

    std::string prefix() const { return temp_.path() + "/My Prefix"; }
    std::string lock() const { return serverDir_ + "/lock"; }

    TempDir temp_;
    Scoped_Env tmpdir_;
    std::string serverDir_;
};

TEST_F(Wineserver_Test, ServerFoldersAreWhereWineKeepsThem) {
    struct stat st;
    ASSERT_EQ(::stat(prefix().c_str(), &st), 0);
    std::string name = "server-" + Hex(st.st_dev) + "-" + Hex(st.st_ino);
    std::string uid = std::to_string(::getuid());

    std::vector<std::string> dirs = tl::Wineserver_Dirs(prefix());

    for (const std::string& expected :
         {"/tmp/.wine-" + uid + "/" + name, "/run/user/" + uid + "/wine/" + name, serverDir_,
          "/tmp/wine-Ab12Cd/" + name})
        EXPECT_NE(std::find(dirs.begin(), dirs.end(), expected), dirs.end()) << expected;

    // Wine looks at the prefix through its links: a link to the prefix has the same server.
    fs::create_directory_symlink(prefix(), temp_.path() + "/link");
    EXPECT_EQ(tl::Wineserver_Dirs(temp_.path() + "/link"), dirs);
    EXPECT_TRUE(tl::Wineserver_Dirs(temp_.path() + "/missing").empty());
}

TEST_F(Wineserver_Test, NoServerNoLockFile) {
    EXPECT_FALSE(tl::Running_Wineserver(prefix()));
    auto guard = tl::Make_Wine_Guard(prefix());
    tl::Status status = guard->Begin();
    EXPECT_TRUE(status) << status.message;
    guard->End();
}

TEST_F(Wineserver_Test, RunningServerIsDetectedAndRefused) {
    Fake_Wineserver server(lock());
    ASSERT_TRUE(server.held());

    EXPECT_EQ(tl::Running_Wineserver(prefix()), server.pid());
    auto guard = tl::Make_Wine_Guard(prefix());
    tl::Status status = guard->Begin();
    EXPECT_FALSE(status);
    EXPECT_EQ(status.cause, tl::Status::Cause::Wine_Running);
    // Says what to quit; killing the server would kill the game, and Steam's Proton has no
    // wineserver on PATH.
    EXPECT_NE(status.message.find("running in the Wine install " + prefix() + " (wineserver pid " +
                                  std::to_string(server.pid()) + ")"),
              std::string::npos)
        << status.message;
    EXPECT_NE(status.message.find("Quit the game"), std::string::npos) << status.message;
    EXPECT_EQ(status.message.find("wineserver -k"), std::string::npos) << status.message;

    // Checked at each commit: once the server is gone, the next one goes through.
    server.stop();
    EXPECT_FALSE(tl::Running_Wineserver(prefix()));
    status = guard->Begin();
    EXPECT_TRUE(status) << status.message;
    guard->End();
}

TEST_F(Wineserver_Test, LeftoverLockFileAndSocketWithoutServer) {
    tl::test::Write_File(lock(), "");
    tl::test::Write_File(serverDir_ + "/socket", "");
    EXPECT_FALSE(tl::Running_Wineserver(prefix()));
    auto guard = tl::Make_Wine_Guard(prefix());
    EXPECT_TRUE(guard->Begin());
    guard->End();
}

// Between begin() and end() the guard holds Wine's lock, so that a Wine starting meanwhile
// waits; end() lets it go.
TEST_F(Wineserver_Test, GuardHoldsWinesLockUntilEnd) {
    tl::test::Write_File(lock(), "");
    auto guard = tl::Make_Wine_Guard(prefix());
    ASSERT_TRUE(guard->Begin());
    EXPECT_EQ(Lock_Owner_Seen_From_Outside(lock()), ::getpid());
    {
        Fake_Wineserver late(lock());
        EXPECT_FALSE(late.held());
    }
    guard->End();
    EXPECT_EQ(Lock_Owner_Seen_From_Outside(lock()), 0);
}

// POSIX drops all of a process's fcntl locks on a file when it closes any descriptor of it.
// Asking whether Wine runs, or a second guard that ends first, must not let go of the lock.
TEST_F(Wineserver_Test, LockIsKeptAcrossProbesAndOtherGuards) {
    tl::test::Write_File(lock(), "");
    auto first = tl::Make_Wine_Guard(prefix());
    auto second = tl::Make_Wine_Guard(prefix() + "/");
    ASSERT_TRUE(first->Begin());

    EXPECT_FALSE(tl::Running_Wineserver(prefix()));
    EXPECT_EQ(Lock_Owner_Seen_From_Outside(lock()), ::getpid());

    ASSERT_TRUE(second->Begin());
    second->End();
    EXPECT_EQ(Lock_Owner_Seen_From_Outside(lock()), ::getpid());

    first->End();
    EXPECT_EQ(Lock_Owner_Seen_From_Outside(lock()), 0);
}

// The upstream place, /tmp/.wine-<uid>, which is outside the test's folder: created with the
// mode Wine demands when missing, and only what the test made is removed.
TEST_F(Wineserver_Test, UpstreamServerFolderIsChecked) {
    Scoped_Env noDebian("TMPDIR", std::nullopt);
    fs::remove(prefix() + "/wineserver");
    struct stat st;
    ASSERT_EQ(::stat(prefix().c_str(), &st), 0);
    std::string base = "/tmp/.wine-" + std::to_string(::getuid());
    bool madeBase = ::mkdir(base.c_str(), 0700) == 0;
    std::string dir = base + "/server-" + Hex(st.st_dev) + "-" + Hex(st.st_ino);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
    {
        Fake_Wineserver server(dir + "/lock");
        ASSERT_TRUE(server.held());
        EXPECT_EQ(tl::Running_Wineserver(prefix()), server.pid());
        EXPECT_FALSE(tl::Make_Wine_Guard(prefix())->Begin());
    }
    EXPECT_FALSE(tl::Running_Wineserver(prefix()));
    fs::remove_all(dir);
    if (madeBase) ::rmdir(base.c_str());
}

// A write through the store while Wine runs: refused with the message, and the file on disk
// is left exactly as it was.
TEST_F(Wineserver_Test, CommitThroughTheStoreLeavesTheFileUntouched) {
    std::string file =
        tl::test::Copy_Fixture("win64-tolvane-default-system.reg", prefix() + "/system.reg");
    const std::string before = tl::test::Read_File(file);
    const char* key = "Software\\Brightmoor Entertainment Company\\Tolvane\\v1.0";
    tl::Registry registry(file);
    registry.Set_Commit_Guard(tl::Make_Wine_Guard(prefix()));
    {
        Fake_Wineserver server(lock());
        ASSERT_TRUE(server.held());

        registry.WriteStringValue(tl::HKEY_LOCAL_MACHINE, key, "Install Path", "D:\\Tolvane\\");
        EXPECT_FALSE(registry.Last_Status());
        EXPECT_NE(registry.Last_Status().message.find("running in the Wine install " + prefix()),
                  std::string::npos)
            << registry.Last_Status().message;

        tl::Scope scope(registry);
        registry.CreateKeyPath(tl::HKEY_LOCAL_MACHINE, std::string(key) + "\\Extra");
        registry.WriteStringValue(tl::HKEY_LOCAL_MACHINE, key, "Install Path", "E:\\");
        tl::Status status = scope.Commit();
        EXPECT_FALSE(status);
        EXPECT_EQ(status.cause, tl::Status::Cause::Wine_Running);
        EXPECT_EQ(tl::test::Read_File(file), before);
    }
    // Wine has gone: the same write now lands.
    registry.WriteStringValue(tl::HKEY_LOCAL_MACHINE, key, "Install Path", "D:\\Tolvane\\");
    EXPECT_TRUE(registry.Last_Status()) << registry.Last_Status().message;
    EXPECT_NE(tl::test::Read_File(file), before);
    EXPECT_EQ(registry.ReadStringValue(tl::HKEY_LOCAL_MACHINE, key, "Install Path", ""),
              "D:\\Tolvane\\");
}

// With Wine on the machine: a real wineserver in a temporary prefix is seen, and the guard
// refuses while it runs.
TEST(Real_Wineserver, IsDetected) {
    std::string wineserver;
    for (const char* candidate : {"/usr/bin/wineserver", "/usr/lib/wine/wineserver64",
                                  "/usr/lib/wine/wineserver", "/usr/local/bin/wineserver"})
        if (::access(candidate, X_OK) == 0) {
            wineserver = candidate;
            break;
        }
    if (wineserver.empty()) GTEST_SKIP() << "Wine is not installed: no wineserver to start";

    TempDir temp;
    std::string prefix = temp.path() + "/prefix";
    fs::create_directories(prefix);
    std::string env = "WINEPREFIX='" + prefix + "' WINEDEBUG=-all ";
    // -p: stays alive without clients until it is told to stop.
    ASSERT_EQ(std::system((env + "'" + wineserver + "' -p").c_str()), 0);
    std::optional<long> pid;
    for (int i = 0; i < 100 && !pid; ++i) {
        pid = tl::Running_Wineserver(prefix);
        if (!pid) ::usleep(50 * 1000);
    }
    ASSERT_TRUE(pid) << "no server found in "
                     << ::testing::PrintToString(tl::Wineserver_Dirs(prefix));
    EXPECT_GT(*pid, 0);
    tl::Status status = tl::Make_Wine_Guard(prefix)->Begin();
    EXPECT_FALSE(status);
    EXPECT_NE(status.message.find(std::to_string(*pid)), std::string::npos) << status.message;

    const std::vector<std::string> dirs = tl::Wineserver_Dirs(prefix);
    EXPECT_NE(std::system((env + "'" + wineserver + "' -k").c_str()), -1);
    EXPECT_NE(std::system((env + "'" + wineserver + "' -w").c_str()), -1);
    EXPECT_FALSE(tl::Running_Wineserver(prefix));

    // Wine leaves its server folder behind; this one was the test's own.
    for (const std::string& dir : dirs) {
        std::error_code ignored;
        if (!fs::exists(dir, ignored)) continue;
        fs::remove_all(dir, ignored);
        std::string parent = fs::path(dir).parent_path().string();
        if (parent.find("/wine-") != std::string::npos) fs::remove(parent, ignored);  // if empty
    }
}

}  // namespace
