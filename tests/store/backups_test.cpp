// Backups of registry files: made before the first change of a run, the first copy kept, no
// copy of a state the newest keeps, private, named in UTC order, rotated, listed and put back,
// on copies of real Wine registry files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "store/backups.h"
#include "store/catalogue.h"
#include "support/test_support.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Read_File;
using test::Scoped_Env;
using test::TempDir;
using test::Write_File;

// Parent key of the per-player keys; Set writes below Users\Ann\Keys, so every commit in these
// tests changes the same value in the game's tree.
const std::string Users = std::string(Game_Key) + "\\Users";

// Inner guard that only counts: the Begin and End tallies show whether the backup guard passes
// each commit through to it, and refuse makes Begin fail with a message the tests find by its
// "Wine is running" part.
struct Counting_Guard : Commit_Guard {
    int begins = 0, ends = 0;
    bool refuse = false;
    Status Begin() override {
        ++begins;
        return refuse ? Status::Failure("Wine is running for this prefix; close the game first.")
                      : Status::Success();
    }
    void End() override { ++ends; }
};

// Members initialise in declaration order, so dir exists before data points XDG_DATA_HOME into it
// and before file copies the 64-bit game fixture there; each test gets its own backup folder.
struct Backup_Fixture : ::testing::Test {
    TempDir dir;
    Scoped_Env data{"XDG_DATA_HOME", dir.file("data")};
    // Must equal what Backup_Folder derives from the absolute XDG_DATA_HOME set above, as in the
    // first case of FollowsXdgDataHomeElseHome.
    std::string folder = dir.file("data") + "/tlconfig/backups";
    std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));

    // One write; with a backup guard installed, each call is its own commit and so its own chance
    // to make a backup.
    void Set(Registry& reg, const std::string& text) {
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, Users + "\\Ann\\Keys", "Attack", text);
    }
};

// Only an absolute XDG_DATA_HOME is used; unset, empty and relative values all fall back to
// HOME/.local/share, and tlconfig/backups is appended either way.
TEST(Backup_Folder, FollowsXdgDataHomeElseHome) {
    struct Case {
        std::optional<std::string> data, home;
        std::string folder;
    } cases[] = {
        {"/x/data", "/home/a", "/x/data/tlconfig/backups"},
        {std::nullopt, "/home/a", "/home/a/.local/share/tlconfig/backups"},
        {"", "/home/a", "/home/a/.local/share/tlconfig/backups"},
        // A relative XDG_DATA_HOME is ignored.
        {"data", "/home/a", "/home/a/.local/share/tlconfig/backups"},
    };
    for (const Case& c : cases) {
        // Both variables are set or cleared for this case and put back when the loop body ends;
        // the failure message prints "(unset)" for the nullopt case.
        Scoped_Env data("XDG_DATA_HOME", c.data);
        Scoped_Env home("HOME", c.home);
        EXPECT_EQ(Backup_Folder(), c.folder) << c.data.value_or("(unset)");
    }
}

// One backup per run of the file, not per Registry object or per commit: three commits from two
// objects leave one copy, equal to the file before the first of them.
TEST_F(Backup_Fixture, TheFirstChangeOfARunKeepsTheFileAsItWas) {
    const std::string original = Read_File(file);
    auto inner = std::make_shared<Counting_Guard>();
    Registry reg(file);
    reg.Set_Commit_Guard(Make_Backup_Guard(file, inner));
    EXPECT_TRUE(List_Backups(file).empty());

    Set(reg, "one");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    Set(reg, "two");
    ASSERT_TRUE(reg.Last_Status());
    // Another registry object on the same file, in the same run: still no second backup.
    Registry again(file);
    again.Set_Commit_Guard(Make_Backup_Guard(file, nullptr));
    Set(again, "three");
    ASSERT_TRUE(again.Last_Status());

    const auto backups = List_Backups(file);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(Read_File(backups[0]), original);
    // Only parts of the name are checked, since the rest carries a sequence number and the time
    // the backup was made.
    const std::string name = fs::path(backups[0]).filename().string();
    EXPECT_EQ(name.rfind("tlconfig-test-", 0), 0u) << name;  // the folder, then the file name
    EXPECT_NE(name.find("-system-"), std::string::npos) << name;
    EXPECT_EQ(fs::path(backups[0]).parent_path(), fs::path(folder));
    // Two, not three: only reg's commits reach this inner guard, as again's guard has none, and
    // the guard is entered on every commit even when no backup is due.
    EXPECT_EQ(inner->begins, 2);
    EXPECT_EQ(inner->ends, 2);
}

// Each case blocks the commit in its own way, then clears the block and retries the same value on
// the same Registry.
TEST_F(Backup_Fixture, NoChangeWithoutItsBackup) {
    struct Case {
        const char* what;
        bool innerRefuses;
        bool folderBlocked;
        const char* says;
    } cases[] = {
        {"Wine refuses", true, false, "Wine is running"},
        {"the backup cannot be written", false, true, "could not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        const std::string target =
            test::Copy_Fixture("win32-fresh-system.reg", own.file("system.reg"));
        // A file where the data folder should be: nothing can be made below it.
        Scoped_Env data("XDG_DATA_HOME", c.folderBlocked ? own.file("blocked") : own.file("data"));
        // XDG_DATA_HOME then names a regular file, so tlconfig/backups cannot be created below it
        // and the backup fails after the inner guard has accepted.
        if (c.folderBlocked) Write_File(own.file("blocked"), "");
        const std::string before = Read_File(target);
        auto inner = std::make_shared<Counting_Guard>();
        inner->refuse = c.innerRefuses;
        Registry reg(target);
        reg.Set_Commit_Guard(Make_Backup_Guard(target, inner));

        Set(reg, "x");
        EXPECT_FALSE(reg.Last_Status());
        EXPECT_NE(reg.Last_Status().message.find(c.says), std::string::npos)
            << reg.Last_Status().message;
        EXPECT_EQ(Read_File(target), before);
        EXPECT_TRUE(List_Backups(target).empty());
        // Begin is reached once in both cases; when the inner guard refuses, no backup is tried.
        EXPECT_EQ(inner->begins, 1);
        EXPECT_EQ(inner->ends, c.innerRefuses ? 0 : 1);  // every accepted begin() has its end()

        // Once the way is clear, the change is made, after its backup.
        inner->refuse = false;
        // With the file gone the backup folder can be made; the retry still makes a backup equal
        // to before, which shows the failed attempt did not count as the run's first change.
        if (c.folderBlocked) fs::remove(own.file("blocked"));
        Set(reg, "x");
        EXPECT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
        ASSERT_EQ(List_Backups(target).size(), 1u);
        EXPECT_EQ(Read_File(List_Backups(target)[0]), before);
    }
}

// The file's folder does not exist yet: the first commit creates the file with nothing before it
// to keep, and the second finds a file this run made, so neither makes a backup.
TEST_F(Backup_Fixture, ANewFileNeedsNoBackup) {
    const std::string fresh = dir.file("new/system.reg");
    Registry reg(fresh);
    reg.Set_Commit_Guard(Make_Backup_Guard(fresh, nullptr));
    Set(reg, "x");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    EXPECT_TRUE(fs::exists(fresh));
    // The file this run made is not "as it was before the first change".
    Set(reg, "y");
    EXPECT_TRUE(List_Backups(fresh).empty());
}

// Worked count: 13 copies hold versions 0 to 12; version 0 is the first copy and stays, the rest
// are trimmed to the newest Backups_Kept (ten), versions 3 to 12, so backups[k] holds version k +
// 2.
TEST_F(Backup_Fixture, TheFirstCopyAndTheNewestTenOthersAreKeptInOrder) {
    const std::string other = test::Copy_Fixture("win32-fresh-system.reg", dir.file("other.reg"));
    // This file's single backup shares the folder; the rotation below must leave it alone.
    ASSERT_TRUE(Make_Backup(other));
    for (int n = 0; n < 13; ++n) {
        Write_File(file, "version " + std::to_string(n));
        std::string made;
        ASSERT_TRUE(Make_Backup(file, &made));
        EXPECT_EQ(Read_File(made), "version " + std::to_string(n));
    }
    const auto backups = List_Backups(file);
    ASSERT_EQ(backups.size(), Backups_Kept + 1);
    // The first copy ever made stays, marked; the others are the newest ten, oldest first.
    EXPECT_EQ(Read_File(backups[0]), "version 0");
    EXPECT_TRUE(Is_First_Backup(backups[0])) << backups[0];
    for (std::size_t k = 1; k < backups.size(); ++k) {
        EXPECT_EQ(Read_File(backups[k]), "version " + std::to_string(k + 2)) << backups[k];
        EXPECT_FALSE(Is_First_Backup(backups[k])) << backups[k];
    }
    // Another file's backups are neither listed nor rotated away with these.
    ASSERT_EQ(List_Backups(other).size(), 1u);
    EXPECT_EQ(Read_File(List_Backups(other)[0]), Read_File(other));
    std::size_t inFolder = 0;
    for (const auto& entry : fs::directory_iterator(folder)) inFolder += entry.is_regular_file();
    // Eleven backups of file plus one of other; only regular files are counted.
    EXPECT_EQ(inFolder, Backups_Kept + 2);
}

// Only the newest copy is compared, byte for byte: the count runs 1, 1, 2, 3, 4, 4, so "twO" after
// "two" is copied despite equal size, and "one" after "twO" is copied although an older copy holds
// it.
TEST_F(Backup_Fixture, AStateTheNewestCopyKeepsIsNotCopiedAgain) {
    struct Step {
        const char* content;
        bool copied;
    } steps[] = {
        {"one", true},  {"one", false},  // as the newest copy
        {"two", true},  {"twO", true},   // same size, other bytes
        {"one", true},                   // as an older copy, not the newest
        {"one", false},
    };
    std::size_t count = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.content);
        Write_File(file, step.content);
        std::string made;
        ASSERT_TRUE(Make_Backup(file, &made));
        // made stays empty when no copy is made, which is how the two outcomes are told apart.
        EXPECT_EQ(!made.empty(), step.copied);
        count += step.copied;
        EXPECT_EQ(List_Backups(file).size(), count);
        // Either way the newest listed backup equals the current file.
        EXPECT_EQ(Read_File(List_Backups(file).back()), step.content);
    }
}

TEST_F(Backup_Fixture, ACommitOfAStateTheNewestCopyKeepsMakesNoCopy) {
    // A restore of the newest copy, then a change: the file as it was is that copy already.
    std::string made;
    // Afterwards the newest copy equals the file, so the commit's backup of the old file has
    // nothing new to keep.
    ASSERT_TRUE(Make_Backup(file, &made));
    Registry reg(file);
    reg.Set_Commit_Guard(Make_Backup_Guard(file, nullptr));
    Set(reg, "changed");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    EXPECT_EQ(List_Backups(file).size(), 1u);
}

// Folder and file start readable by others; after a commit's backup and a plain copy, the folder
// must be 0700 and both backups 0600.
TEST_F(Backup_Fixture, BackupsArePrivateWhoeverMadeTheFolder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
    fs::permissions(file, fs::perms(0644), fs::perm_options::replace);
    // A commit (a second name of the old file) and a copy.
    Registry reg(file);
    reg.Set_Commit_Guard(Make_Backup_Guard(file, nullptr));
    Set(reg, "x");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    Write_File(file, "copied");
    ASSERT_TRUE(Make_Backup(file));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0700));
    const auto backups = List_Backups(file);
    ASSERT_EQ(backups.size(), 2u);
    for (const std::string& backup : backups)
        EXPECT_EQ(fs::status(backup).permissions() & fs::perms::all, fs::perms(0600)) << backup;
}

TEST_F(Backup_Fixture, ANameTakenMeanwhileIsNeverReplaced) {
    std::string made;
    ASSERT_TRUE(Make_Backup(file, &made));
    // Another program took the next name, in this second and the next ones, after this one
    // listed the folder: a folder of that name stands for it, as the listing skips it.
    const std::string name = fs::path(made).filename().string();
    // Keeps everything before the sequence, through its underscore: a name tag_000001_time yields
    // tag_, the prefix every backup of this file shares.
    const std::string tag = name.substr(0, name.find("_000001_") + 1);
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    // Names for three seconds, since the later backups may be named in a later second than now.
    for (std::time_t t = now; t < now + 3; ++t) {
        std::tm utc{};
        gmtime_r(&t, &utc);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d_%H-%M-%SZ", &utc);
        // Sequences 2 and 4 are taken, so the copy gets 3 and the commit after it skips 4 and gets
        // 5.
        for (const char* sequence : {"000002_", "000004_"}) {
            taken.push_back(folder + "/" + tag + sequence + date + ".reg");
            fs::create_directory(taken.back());
            Write_File(taken.back() + "/theirs", "theirs");
        }
    }
    const std::string original = Read_File(file);
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "a commit" : "a copy");
        if (commit) {
            // With the original back, the commit's backup differs from the newest copy ("mine"),
            // so it is made rather than skipped.
            Write_File(file, original);
            Registry reg(file);
            reg.Set_Commit_Guard(Make_Backup_Guard(file, nullptr));
            Set(reg, "mine");
            ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
        } else {
            Write_File(file, "mine");
            ASSERT_TRUE(Make_Backup(file));
        }
        for (const std::string& path : taken) EXPECT_EQ(Read_File(path + "/theirs"), "theirs");
    }
    const auto backups = List_Backups(file);
    ASSERT_EQ(backups.size(), 3u);
    // Listed by sequence: the first copy (000001), the copy (000003), then the commit's backup of
    // the original (000005).
    EXPECT_NE(backups[1].find("_000003_"), std::string::npos) << backups[1];
    EXPECT_EQ(Read_File(backups[1]), "mine");
    EXPECT_NE(backups[2].find("_000005_"), std::string::npos) << backups[2];
    EXPECT_EQ(Read_File(backups[2]), original);
}

// Old-style names carry local time and no sequence; they are listed first, and new backups keep
// their creation order even when the zone changes between them.
TEST_F(Backup_Fixture, OrderIsTheSequenceWhateverTheTimeZone) {
    // Backups of older versions, named in local time, come first, in their own order.
    const std::string name = [&] {
        std::string made;
        EXPECT_TRUE(Make_Backup(file, &made));
        return fs::path(made).filename().string();
    }();
    const std::string tag = name.substr(0, name.find("_000001_") + 1);
    Write_File(folder + "/" + tag + "2030-01-01_10-00-00.reg", "old b");
    Write_File(folder + "/" + tag + "2020-01-01_10-00-00_1.reg", "old a2");
    Write_File(folder + "/" + tag + "2020-01-01_10-00-00.reg", "old a1");
    const char* zones[] = {"Pacific/Kiritimati", "Etc/GMT+12", "UTC", "Asia/Kolkata"};
    std::vector<std::string> expected = {"old a1", "old a2", "old b", Read_File(file)};
    for (int n = 0; n < 14; ++n) {
        Scoped_Env zone("TZ", zones[n % 4]);
        // tzset makes the C library take up the TZ just set.
        tzset();
        Write_File(file, "state " + std::to_string(n));
        ASSERT_TRUE(Make_Backup(file));
        const auto backups = List_Backups(file);
        EXPECT_EQ(Read_File(backups.back()), "state " + std::to_string(n)) << zones[n % 4];
    }
    // TZ is back to its earlier value here, and tzset applies it for the rest of the process.
    tzset();
    const auto backups = List_Backups(file);
    // The first copy, then the newest ten; the old names were rotated away as the oldest.
    ASSERT_EQ(backups.size(), Backups_Kept + 1);
    EXPECT_TRUE(Is_First_Backup(backups[0]));
    EXPECT_EQ(Read_File(backups[0]), expected[3]);
    // Worked count: three old names, the first copy and 14 states; all but the first copy are
    // trimmed to the newest ten, states 4 to 13, so backups[k] holds state k + 3, and the old
    // names went first as the oldest.
    for (std::size_t k = 1; k < backups.size(); ++k)
        EXPECT_EQ(Read_File(backups[k]), "state " + std::to_string(k + 3)) << backups[k];
    EXPECT_NE(backups[1].find("Z.reg"), std::string::npos) << backups[1];
}

// The old names are written newest first yet listed by date, with a _1 suffix after the same date
// without it, and all come before the sequenced backup made above.
TEST_F(Backup_Fixture, OlderNamesAreListedBeforeNewOnes) {
    std::string made;
    ASSERT_TRUE(Make_Backup(file, &made));
    const std::string name = fs::path(made).filename().string();
    const std::string tag = name.substr(0, name.find("_000001_") + 1);
    Write_File(folder + "/" + tag + "2030-01-01_10-00-00.reg", "old b");
    Write_File(folder + "/" + tag + "2020-01-01_10-00-00_1.reg", "old a2");
    Write_File(folder + "/" + tag + "2020-01-01_10-00-00.reg", "old a1");
    std::vector<std::string> contents;
    for (const std::string& backup : List_Backups(file)) contents.push_back(Read_File(backup));
    EXPECT_EQ(contents, (std::vector<std::string>{"old a1", "old a2", "old b", Read_File(file)}));
}

// The change goes through a Registry with no guard and so makes no backup; the restore then copies
// the current file first, leaving two backups, with one Begin and End around it.
TEST_F(Backup_Fixture, RestorePutsABackBackByteForByteAfterBackingUpTheCurrentFile) {
    const std::string original = Read_File(file);
    std::string made;
    ASSERT_TRUE(Make_Backup(file, &made));
    Registry reg(file);
    Set(reg, "changed");
    ASSERT_TRUE(reg.Last_Status());
    const std::string changed = Read_File(file);
    ASSERT_NE(changed, original);

    auto guard = std::make_shared<Counting_Guard>();
    // The backup is named by its file name alone; the second restore below takes a full path.
    const Status status = Restore_Backup(file, fs::path(made).filename().string(), guard);
    ASSERT_TRUE(status) << status.message;
    EXPECT_EQ(Read_File(file), original);
    // The restore's copy of the changed file is newest and sits last; the "-" read below shows reg
    // sees the restored file, without the value Set wrote.
    const auto backups = List_Backups(file);
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(Read_File(backups[1]), changed);
    EXPECT_EQ(guard->begins, 1);
    EXPECT_EQ(guard->ends, 1);
    // The store sees the restored file.
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, Users + "\\Ann\\Keys", "Attack", "-"), "-");

    // A full path works too, and the restore was this run's first change: a commit after it
    // makes no further backup.
    reg.Set_Commit_Guard(Make_Backup_Guard(file, nullptr));
    ASSERT_TRUE(Restore_Backup(file, backups[1], nullptr));
    EXPECT_EQ(Read_File(file), changed);
    // Counted after the restore, so only the commit's own effect is measured.
    const std::size_t count = List_Backups(file).size();
    Set(reg, "again");
    ASSERT_TRUE(reg.Last_Status());
    EXPECT_EQ(List_Backups(file).size(), count);
}

// Every case must fail with its message part, leave the file and its single backup as they were,
// and never reach the guard's End.
TEST_F(Backup_Fixture, RestoreRefusesAndChangesNothing) {
    std::string made;
    ASSERT_TRUE(Make_Backup(file, &made));
    const std::string name = fs::path(made).filename().string();
    const std::string notRegistry = dir.file("notes.reg");
    // The Windows regedit header rather than "WINE REGISTRY Version 2", so this is no Wine
    // registry file.
    Write_File(notRegistry, "Windows Registry Editor Version 5.00\r\n");
    const std::string win32 = test::Copy_Fixture("win32-fresh-system.reg", dir.file("win32.reg"));
    const std::string otherFile = test::Copy_Fixture("win64-fresh-system.reg", dir.file("o.reg"));
    std::string otherBackup;
    // The backup exists in the same folder, yet asked for as a backup of file it is not found:
    // names are matched among file's own backups only.
    ASSERT_TRUE(Make_Backup(otherFile, &otherBackup));

    struct Case {
        const char* what;
        std::string backup;
        bool guardRefuses;
        const char* says;
    } cases[] = {
        {"Wine is running", name, true, "Wine is running"},
        {"no such backup", "pfx-system-00000000_2020-01-01_00-00-00.reg", false, "no backup named"},
        {"another file's backup by name", fs::path(otherBackup).filename().string(), false,
         "no backup named"},
        {"no such file", dir.file("gone.reg"), false, "no file"},
        {"not a Wine registry file", notRegistry, false, "not a Wine registry file"},
        {"the other architecture", win32, false, "32-bit prefix"},
    };
    const std::string before = Read_File(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto guard = std::make_shared<Counting_Guard>();
        guard->refuse = c.guardRefuses;
        const Status status = Restore_Backup(file, c.backup, guard);
        EXPECT_FALSE(status);
        EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;
        EXPECT_EQ(Read_File(file), before);
        EXPECT_EQ(List_Backups(file).size(), 1u);
        // Since each accepted Begin has its End, zero ends means no case got an accepted Begin.
        EXPECT_EQ(guard->ends, 0);
    }
}

}  // namespace
}  // namespace tl
