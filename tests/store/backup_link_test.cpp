// How a commit keeps its backup: the old file itself, given a second name in the backup folder
// just before the new file replaces it (a copy where that cannot be done), and only when the
// commit writes. Real files, real links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/backups.h"
#include "support/test_support.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Read_File;
using test::Scoped_Env;
using test::TempDir;

const char* const Key = "Software\\Brightmoor Entertainment Company\\Tolvane\\v1.0";

struct stat Stat_Of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

std::size_t Entries(const std::string& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

struct Link_Fixture : ::testing::Test {
    TempDir dir;
    Scoped_Env data{"XDG_DATA_HOME", dir.file("data")};
    std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
};

TEST_F(Link_Fixture, TheBackupIsTheOldFileAndTheRegistryFileHasOneName) {
    const std::string before = Read_File(file);
    const struct stat old = Stat_Of(file);
    Registry reg(file);
    reg.Set_Commit_Guard(Make_Backup_Guard(file, nullptr));
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", "D:\\Tolvane\\");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;

    const auto backups = List_Backups(file);
    ASSERT_EQ(backups.size(), 1u);
    const struct stat kept = Stat_Of(backups[0]);
    EXPECT_EQ(kept.st_ino, old.st_ino) << "the backup is the old file itself, not a copy";
    EXPECT_EQ(kept.st_nlink, 1u);
    EXPECT_EQ(Read_File(backups[0]), before);
    // Wine writes a file with more than one name in place; the registry file must have one.
    const struct stat now = Stat_Of(file);
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_nlink, 1u);
}

TEST_F(Link_Fixture, AnActionThatChangesNothingLeavesTheBackupFolderAlone) {
    Registry reg(file);
    reg.Set_Commit_Guard(Make_Backup_Guard(file, nullptr));
    const std::string path = reg.ReadStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", "");
    ASSERT_FALSE(path.empty());
    {
        Scope scope(reg);
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", path);
        ASSERT_TRUE(scope.Commit());
    }
    EXPECT_FALSE(fs::exists(Backup_Folder()));
    // With the folder there, it stays as it is too.
    fs::create_directories(Backup_Folder());
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", path);
    ASSERT_TRUE(reg.Last_Status());
    EXPECT_EQ(Entries(Backup_Folder()), 0u);
}

// Where a second name cannot be given (another file system), or should not be (the file has
// other names already, which Wine would write through), the backup is a copy.
TEST_F(Link_Fixture, WhereALinkWillNotDoTheBackupIsACopy) {
    struct Case {
        const char* what;
        bool otherName;
        bool otherFileSystem;
    } cases[] = {
        {"the file has another name", true, false},
        {"the backup folder is on another file system", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        const std::string target =
            test::Copy_Fixture("win32-fresh-system.reg", own.file("system.reg"));
        std::string dataHome = own.file("data");
        if (c.otherFileSystem) {
            const std::string shm = "/dev/shm";
            if (!fs::is_directory(shm) || Stat_Of(shm).st_dev == Stat_Of(own.path()).st_dev)
                GTEST_SKIP() << "no second file system at " << shm;
            dataHome = shm + "/tlconfig-link-test-" + std::to_string(::getpid());
        }
        Scoped_Env data("XDG_DATA_HOME", dataHome);
        if (c.otherName) {
            ASSERT_EQ(::link(target.c_str(), own.file("other.reg").c_str()), 0);
        }
        const std::string before = Read_File(target);
        const struct stat old = Stat_Of(target);

        Registry reg(target);
        reg.Set_Commit_Guard(Make_Backup_Guard(target, nullptr));
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, "Software\\TLConfig Test", "x", "y");
        ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
        const auto backups = List_Backups(target);
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_NE(Stat_Of(backups[0]).st_ino, old.st_ino);
        EXPECT_EQ(Read_File(backups[0]), before);
        EXPECT_EQ(Stat_Of(target).st_nlink, 1u);
        if (c.otherName) {
            EXPECT_EQ(Read_File(own.file("other.reg")), before);
        }
        if (c.otherFileSystem) fs::remove_all(dataHome);
    }
}

// A replace that fails after the backup was made takes the backup back: nothing changed, and
// the old file must not keep a second name.
TEST_F(Link_Fixture, AFailedReplaceLeavesNoBackup) {
    const std::string before = Read_File(file);
    Registry reg(file);
    reg.Set_Commit_Guard(Make_Backup_Guard(file, nullptr));
    EXPECT_FALSE(reg.ReadStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", "").empty());
    // An immutable file cannot be replaced (nor linked: the backup falls back to a copy).
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
        (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)) {
        ::close(fd);
        GTEST_SKIP() << "cannot make a file immutable here (needs root on ext4 or alike)";
    }
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", "E:\\");
    const Status status = reg.Last_Status();
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);

    EXPECT_FALSE(status);
    EXPECT_EQ(Read_File(file), before);
    EXPECT_EQ(Stat_Of(file).st_nlink, 1u);
    EXPECT_TRUE(List_Backups(file).empty());
    // Once the file can be replaced, the same change lands with its backup.
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", "E:\\");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    ASSERT_EQ(List_Backups(file).size(), 1u);
    EXPECT_EQ(Read_File(List_Backups(file)[0]), before);
}

}  // namespace
}  // namespace tl
