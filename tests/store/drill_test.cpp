// Crash and concurrency drills: real writer processes killed at random moments, or racing.
// TLCONFIG_DRILL_KILLS (default 30) sets the number of kills; TLCONFIG_DRILL_COMMITS (default
// 200) the commits of each racing writer; TLCONFIG_DRILL_SEED repeats a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/registry.h"
#include "support/test_support.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The checks below expect this key and Twin_Key to hold the same Counter after every kill, so a
// mismatch means a commit landed only in part.
constexpr const char* Drill_Key = "Software\\TLConfig Drill";
constexpr const char* Twin_Key = "Software\\TLConfig Drill\\Twin";
// The racing writers add values here, named after the writer and the commit number.
constexpr const char* Writers_Key = "Software\\TLConfig Drill\\Writers";
// A fixture value that no drill writes. Reading it back after each run shows the rest of the file
// survived.
constexpr const char* Game_Install_Key =
    "Software\\Brightmoor Entertainment Company\\Tolvane\\v1.0";
constexpr const char* Game_Install_Path = "C:\\Games\\Tolvane\\";

// A missing or empty variable gives the fallback, and atoi turns non-numeric text into 0.
int Env_Int(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// A child process whose standard output comes back through a pipe.
struct Child {
    // pid -1 marks a child that could not be started.
    pid_t pid = -1;
    int out = -1;
};

// Forks and executes args[0] with its standard output on a pipe. O_CLOEXEC keeps both pipe ends
// out of the new program except the copy dup2 makes its stdout. A failed pipe2 returns pid -1, and
// a failed exec exits with 127.
Child Spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent closes its write end so that a read reports end of output once the child's copy
    // closes.
    return {pid, fds[0]};
}

// Reads what is there, waiting at most `timeoutMs` for the first byte; false at end of output.
bool Read_Some(int fd, std::string& into, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or poll error returns true with nothing read, meaning "maybe more later".
    if (::poll(&p, 1, timeoutMs) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // 0 means end of output; a read error also ends the caller's loop.
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

int Wait(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts waitpid, and the caller decodes the raw status with
    // WIFSIGNALED or WIFEXITED.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::vector<std::string> Temp_Files(const std::string& file) {
    std::vector<std::string> found;
    const std::string prefix = fs::path(file).filename().string() + ".tlconfig-";
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        if (entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path().string());
    return found;
}

// A missing Counter gives the default text "0", and so 0.
long Counter_Of(Registry& registry, const char* key) {
    return std::atol(registry.ReadStringValue(HKEY_LOCAL_MACHINE, key, "Counter", "0").c_str());
}

class Drill : public ::testing::Test {
  protected:
    // TLCONFIG_COMMIT_LOOP is the build-time path of the writer program; without it or its file,
    // each drill is skipped.
    void SetUp() override {
#ifdef TLCONFIG_COMMIT_LOOP
        loop_ = TLCONFIG_COMMIT_LOOP;
#endif
        if (loop_.empty() || !fs::exists(loop_))
            GTEST_SKIP() << "the drill writer (tests/drill) is not built";
    }
    std::string loop_;
};

TEST_F(Drill, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    const int kills = Env_Int("TLCONFIG_DRILL_KILLS", 30);
    unsigned seed = static_cast<unsigned>(Env_Int("TLCONFIG_DRILL_SEED", 0));
    // Seed 0, the default, draws a fresh seed; the trace prints it so a failing run can be
    // repeated.
    if (seed == 0) seed = std::random_device{}();
    std::mt19937 random(seed);
    // The kill comes up to 150 ms after the writer reports its first begin.
    std::uniform_int_distribution<int> delayUs(0, 150000);
    SCOPED_TRACE("TLCONFIG_DRILL_SEED=" + std::to_string(seed));

    TempDir dir;
    const std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
    const std::string original = test::Read_File(file);
    long committed = 0;  // the counter the file held after the last kill
    int midCommit = 0, midWrite = 0;
    std::size_t mostTemps = 0;
    std::set<std::string> tempsSeen;

    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k + 1));
        // In "crash" mode the writer commits in a loop, printing "begin N" and "done N" lines that
        // the parsing below reads.
        Child child = Spawn({loop_, "crash", file});
        ASSERT_GT(child.pid, 0);
        std::string said;
        // Let it load and start committing, then kill it at a random moment.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits up to 30 seconds for the first "begin", reading in 100 ms slices, and stops early
        // if the output ends.
        bool open = true;
        while (open && said.find("begin") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            open = Read_Some(child.out, said, 100);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child.pid, SIGKILL);
        // Drains the output to its end, so the last lines printed before the kill are parsed too.
        while (Read_Some(child.out, said, 5000)) {
        }
        ::close(child.out);
        const int status = Wait(child.pid);
        // A writer that exited on its own was not killed mid-work, so this round would prove
        // nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << said;

        // Starting both from the last committed counter covers a writer killed before printing any
        // line.
        long begun = committed, done = committed;
        for (std::size_t at = 0; at < said.size();) {
            const auto nl = said.find('\n', at);
            if (nl == std::string::npos) break;  // a line cut by the kill
            const std::string line = said.substr(at, nl - at);
            if (line.starts_with("begin ")) begun = std::atol(line.c_str() + 6);
            if (line.starts_with("done ")) done = std::atol(line.c_str() + 5);
            at = nl + 1;
        }
        // A begin without a matching done means the kill hit during that commit. For example,
        // "begin 5", "done 5", "begin 6" gives begun 6 and done 5, so the counter must read 5 or
        // 6.
        if (begun > done) ++midCommit;

        Registry registry(file);
        ASSERT_TRUE(registry.Read_Status()) << registry.Read_Status().message;
        const long counter = Counter_Of(registry, Drill_Key);
        EXPECT_TRUE(counter == done || counter == begun)
            << "the file holds commit " << counter << "; the writer had finished " << done
            << " and begun " << begun;
        EXPECT_EQ(Counter_Of(registry, Twin_Key), counter) << "a commit landed in part";
        // The Pad length follows from the counter as counter * 37 % 4096; for example, 6 gives
        // 222, so a torn value shows a wrong length.
        EXPECT_EQ(registry.ReadStringValue(HKEY_LOCAL_MACHINE, Drill_Key, "Pad", "").size(),
                  static_cast<std::size_t>(counter * 37 % 4096));
        EXPECT_EQ(
            registry.ReadStringValue(HKEY_LOCAL_MACHINE, Game_Install_Key, "Install Path", ""),
            Game_Install_Path);
        // Stops at the first bad file, since later rounds would start from a wrong committed
        // value.
        if (HasFailure()) return;
        committed = counter;
        // Each temporary file not seen before counts once as a kill during file writing, even if
        // it survives several rounds.
        const auto temps = Temp_Files(file);
        mostTemps = std::max(mostTemps, temps.size());
        // A new temporary file: the kill came while the new file was being written.
        for (const auto& temp : temps) midWrite += tempsSeen.insert(temp).second;
    }
    std::printf(
        "%d kills: %d during a commit, %d of them while writing the file; %ld commits "
        "landed; at most %zu temporary files at once\n",
        kills, midCommit, midWrite, committed, mostTemps);
    // At least one commit must have landed across all the kills.
    EXPECT_GT(committed, 0);

    // Leftovers of killed writers go at the next commit once they are clearly stale.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // After the 2.5 second wait, "clean" mode commits once. That commit must remove the stale
    // temporary files and the drill's key, leaving a file equal to the original.
    Child clean = Spawn({loop_, "clean", file});
    ::close(clean.out);
    const int status = Wait(clean.pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Temp_Files(file), std::vector<std::string>{});
    EXPECT_TRUE(test::Read_File(file) == original)
        << "removing the drill's key did not give back the original file";
}

TEST_F(Drill, TwoWritersAtOnceKeepEveryValue) {
    const int commits = Env_Int("TLCONFIG_DRILL_COMMITS", 200);
    TempDir dir;
    const std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
    const std::string count = std::to_string(commits);
    // Two writers race, each adding `commits` values named A_k or B_k with the value k.
    Child a = Spawn({loop_, "write", file, "A", count});
    Child b = Spawn({loop_, "write", file, "B", count});
    ::close(a.out);
    ::close(b.out);
    for (pid_t pid : {a.pid, b.pid}) {
        const int status = Wait(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a writer failed (its message is above)";
    }
    Registry registry(file);
    ASSERT_TRUE(registry.Read_Status()) << registry.Read_Status().message;
    int missing = 0;
    // Every value of both writers must be present with its number, and an update lost between the
    // processes shows up as missing.
    for (const char* writer : {"A", "B"})
        for (int k = 0; k < commits; ++k) {
            const std::string name = std::string(writer) + "_" + std::to_string(k);
            if (registry.ReadStringValue(HKEY_LOCAL_MACHINE, Writers_Key, name, "") !=
                std::to_string(k))
                ++missing;
        }
    EXPECT_EQ(missing, 0) << "values lost of " << 2 * commits;
    EXPECT_EQ(registry.ReadStringValue(HKEY_LOCAL_MACHINE, Game_Install_Key, "Install Path", ""),
              Game_Install_Path);
}

TEST_F(Drill, TwoCommandLinesAtOnceKeepEveryValue) {
    // TLCONFIG_BIN is the build-time path of the command-line program.
    if (!fs::exists(TLCONFIG_BIN)) GTEST_SKIP() << "tlconfig is not built";
    const int commits = Env_Int("TLCONFIG_DRILL_CLI_COMMITS", 40);
    TempDir dir;
    const std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
    // Each run of the command line keeps a backup; keep them out of the tester's home.
    const test::Scoped_Env data("XDG_DATA_HOME", dir.file("data"));
    auto writer = [&](const std::string& name) {
        // Runs "--registry FILE set KEY NAME_i i" for i from 0 to commits - 1, exiting with status
        // 1 at the first failure. $0, $1 and $2 are the program, the file and the key passed after
        // the script.
        const std::string script = "i=0; while [ $i -lt " + std::to_string(commits) +
                                   " ]; do \"$0\" --registry \"$1\" set \"$2\" " + name +
                                   "_$i $i || exit 1; i=$((i+1)); done";
        return Spawn({"/bin/sh", "-c", script, TLCONFIG_BIN, file, Writers_Key});
    };
    Child a = writer("A"), b = writer("B");
    ::close(a.out);
    ::close(b.out);
    for (pid_t pid : {a.pid, b.pid}) {
        const int status = Wait(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a tlconfig set failed (its message is above)";
    }
    Registry registry(file);
    int missing = 0;
    // Same check as for the writer processes, here across separate command-line runs.
    for (const char* name : {"A", "B"})
        for (int k = 0; k < commits; ++k)
            if (registry.ReadStringValue(HKEY_LOCAL_MACHINE, Writers_Key,
                                         std::string(name) + "_" + std::to_string(k),
                                         "") != std::to_string(k))
                ++missing;
    EXPECT_EQ(missing, 0) << "values lost of " << 2 * commits;
}

}  // namespace
}  // namespace tl
