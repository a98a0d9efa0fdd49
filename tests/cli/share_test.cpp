// Sharing and keeping players from the command line, run as a real process on copies of a real
// Wine registry file: export-player, import-player, backups and restore.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/catalogue.h"
#include "store/wine_server.h"
#include "support/test_support.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Parent key of every player; the tests build a player's key as Users, a backslash, the name,
// another backslash, then a group such as Keys or MOUSE.
const std::string Users = std::string(Game_Key) + "\\Users";

// Holds a wineserver's lock on the prefix, as a running Wine does, for as long as it lives.
class Wine_Running {
  public:
    // Uses the first folder Wineserver_Dirs gives for the prefix; if it gives none, or the open or
    // the lock fails, held_ stays false, so tests assert on held() before relying on the lock.
    explicit Wine_Running(const std::string& prefix) {
        const auto dirs = Wineserver_Dirs(prefix);
        if (dirs.empty()) return;
        dir_ = dirs.front();
        fs::create_directories(dir_);
        // O_CLOEXEC keeps this descriptor out of the tlconfig processes the test starts while the
        // lock is held.
        fd_ = ::open((dir_ + "/lock").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // With l_start left zero by the {} initialiser, this locks just byte 0 of the file.
        lock.l_len = 1;
        // F_SETLK returns at once with an error instead of waiting when another process already
        // holds a conflicting lock.
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLK, &lock) == 0;
    }
    // Closing the descriptor drops the lock; the folder is removed with an error_code so a failure
    // cannot throw from the destructor.
    ~Wine_Running() {
        if (fd_ >= 0) ::close(fd_);
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    bool held() const { return held_; }

  private:
    std::string dir_;
    int fd_ = -1;
    bool held_ = false;
};

// The helpers check exit codes with EXPECT rather than ASSERT, so a failing call is reported and
// the test goes on with whatever output it got.
class Share_Cli : public ::testing::Test, protected Program_Home {
  protected:
    Result Run(std::vector<std::string> args) const {
        // The prefix goes in front of the command so every run targets this test's prefix.
        args.insert(args.begin(), {"--prefix", prefix});
        // Relative file names are taken from the test's own folder.
        return Run_Program(TLCONFIG_BIN, args, Env(), [this] {
            // A failing chdir ends the started process with status 126 instead of letting it
            // resolve relative names from the wrong folder.
            if (chdir(dir.path().c_str()) != 0) _exit(126);
        });
    }

    // Returns stdout as printed, trailing newline included, so callers compare against values such
    // as "Mouse1\n".
    std::string Get(const std::string& key, const std::string& name) const {
        const Result result = Run({"get", key, name});
        EXPECT_EQ(result.exit, 0) << result.err;
        return result.out;
    }

    // One backup path per line; the tests read index 0 as the oldest copy.
    std::vector<std::string> Backups() const {
        const Result result = Run({"backups"});
        EXPECT_EQ(result.exit, 0) << result.err;
        return Lines(result.out);
    }
};

// The first case's expected start needs its explicit length of 8 because it holds NUL bytes: 2
// bytes FF FE, then three letters of two bytes each.
TEST_F(Share_Cli, ExportAndImportCarryAPlayerInBothFormats) {
    struct Case {
        std::vector<std::string> flag;
        std::string starts;
    } cases[] = {
        {{},
         std::string("\xFF\xFE"
                     "W\0i\0n\0",
                     8)},
        {{"--regedit4"}, "REGEDIT4\r\n"},
    };
    // Numbers both the output file and the imported name: player0.reg becomes "Copy 0",
    // player1.reg becomes "Copy 1".
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starts);
        const std::string out = "player" + std::to_string(n) + ".reg";  // relative to the cwd
        std::vector<std::string> args = {"export-player", "Default User", out};
        args.insert(args.end(), c.flag.begin(), c.flag.end());
        Result result = Run(args);
        ASSERT_EQ(result.exit, 0) << result.err;
        EXPECT_EQ(result.out, "");
        // rfind with position 0 matches only at the start, so this is a starts-with check.
        EXPECT_EQ(Read_File(dir.file(out)).rfind(c.starts, 0), 0u);

        const std::string name = "Copy " + std::to_string(n++);
        // The export used a bare file name and the import an absolute path; both reach the same
        // file only because Run changes into the test's folder.
        result = Run({"import-player", dir.file(out), name});
        ASSERT_EQ(result.exit, 0) << result.err;
        EXPECT_EQ(result.out, name + "\n");
        for (const auto& [group, value] : {std::pair{"Keys", "Attack"}, {"MOUSE", "Sensitivity"}})
            EXPECT_EQ(Get(Users + "\\" + name + "\\" + group, value),
                      Get(Users + "\\Default User\\" + group, value));
    }
    // Nothing but the imports changed the file: exports make no backup.
    EXPECT_EQ(Backups().size(), 2u);
}

// Every refusal must exit 1, print nothing on stdout and give one stderr line that starts with
// "tlconfig: " and contains the expected words; mine.reg holds Default User, who already exists,
// so a plain import asks for --force.
TEST_F(Share_Cli, ImportRefusesWhatItMayNotDo) {
    ASSERT_EQ(Run({"export-player", "Default User", dir.file("mine.reg")}).exit, 0);
    Write_File(dir.file("evil.reg"),
               "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brightmoor Entertainment "
               "Company\\Tolvane\\Users\\Eve\\Keys]\r\n\"Attack\"=\"x\"\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
               "\"x\"=\"evil.exe\"\r\n");
    Write_File(dir.file("notes.txt"), "shopping list\n");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"import-player", dir.file("mine.reg")}, "--force"},
        {{"import-player", dir.file("evil.reg")}, "CurrentVersion\\Run]"},
        {{"import-player", dir.file("notes.txt"), "Notes"}, "not a .reg file"},
        {{"import-player", dir.file("missing.reg")}, "no such file"},
        {{"import-player", dir.file("mine.reg"), "a\\b"}, "backslash"},
        {{"import-player", dir.file("mine.reg"), ""}, "needs a name"},
        {{"import-player", dir.file("mine.reg"), "--replace"}, "unknown option '--replace'"},
        {{"export-player", "Nobody", dir.file("x.reg")}, "no player named \"Nobody\""},
    };
    const std::string before = Read_File(file);
    for (const Case& c : cases) {
        // args[1] is the file or the player, which tells the cases apart in a failure.
        SCOPED_TRACE(c.args[1]);
        const Result result = Run(c.args);
        EXPECT_EQ(result.exit, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("tlconfig: ", 0), 0u) << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    // No refused command may touch the registry file, keep a backup or create the export target.
    EXPECT_EQ(Read_File(file), before);
    EXPECT_TRUE(Backups().empty());
    EXPECT_FALSE(fs::exists(dir.file("x.reg")));

    // With --force the player is replaced.
    ASSERT_EQ(Run({"set", Users + "\\Default User\\Keys", "Attack", "Key Z"}).exit, 0);
    // mine.reg was exported before Attack became "Key Z", so getting Mouse1 back shows that the
    // existing player was overwritten.
    const Result forced = Run({"import-player", "--force", dir.file("mine.reg")});
    ASSERT_EQ(forced.exit, 0) << forced.err;
    EXPECT_EQ(Get(Users + "\\Default User\\Keys", "Attack"), "Mouse1\n");
}

TEST_F(Share_Cli, EachRunThatChangesTheFileKeepsItFirstAndRestoreBringsItBack) {
    const std::string original = Read_File(file);
    // A command that only reads keeps no backup.
    ASSERT_EQ(Run({"players"}).exit, 0);
    EXPECT_TRUE(Backups().empty());

    ASSERT_EQ(Run({"set", Users + "\\Default User\\Keys", "Attack", "one"}).exit, 0);
    const std::string afterOne = Read_File(file);
    ASSERT_EQ(Run({"set", Users + "\\Default User\\Keys", "Attack", "two"}).exit, 0);
    std::vector<std::string> backups = Backups();
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(Read_File(backups[0]), original);
    EXPECT_EQ(Read_File(backups[1]), afterOne);
    EXPECT_EQ(fs::path(backups[0]).parent_path(), fs::path(dir.file("data/tlconfig/backups")));

    const std::string changed = Read_File(file);
    // Restore accepts a backup's bare file name; the other test passes a full path.
    const Result restored = Run({"restore", fs::path(backups[0]).filename().string()});
    ASSERT_EQ(restored.exit, 0) << restored.err;
    EXPECT_EQ(Read_File(file), original);
    backups = Backups();
    // Restoring changes the file too, so it first keeps the state it replaces as a third backup.
    ASSERT_EQ(backups.size(), 3u);
    EXPECT_EQ(Read_File(backups[2]), changed);

    // Ten runs later the first copy and the newest ten others remain, the oldest of those from
    // the first of these runs.
    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(Run({"set", Users + "\\Default User\\Keys", "Attack", std::to_string(n)}).exit,
                  0);
    // Trace: 3 backups plus 10 runs make 13, and keeping the first plus the newest ten leaves 11;
    // the loop's first run saved the restored file, hence original twice, then the state after
    // "0".
    backups = Backups();
    ASSERT_EQ(backups.size(), 11u);
    EXPECT_EQ(Read_File(backups[0]), original);
    EXPECT_EQ(Read_File(backups[1]), original);
    EXPECT_NE(Read_File(backups[2]).find("\"Attack\"=\"0\""), std::string::npos);
}

TEST_F(Share_Cli, NoRestoreWhileWineRuns) {
    ASSERT_EQ(Run({"set", Users + "\\Default User\\Keys", "Attack", "one"}).exit, 0);
    const std::vector<std::string> backups = Backups();
    ASSERT_EQ(backups.size(), 1u);
    const std::string before = Read_File(file);
    {
        // The inner block ends the lock's lifetime before the second restore, which must then
        // succeed.
        Wine_Running wine(prefix);
        ASSERT_TRUE(wine.held());
        const Result result = Run({"restore", backups[0]});
        EXPECT_EQ(result.exit, 1);
        EXPECT_NE(result.err.find("Wine"), std::string::npos) << result.err;
        EXPECT_EQ(Read_File(file), before);
        // A refused restore keeps no backup, so the count stays at 1.
        EXPECT_EQ(Backups().size(), 1u);
    }
    const Result result = Run({"restore", backups[0]});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(Read_File(file), Read_File(backups[0]));
}

}  // namespace
}  // namespace tl::test
