// Windows paths mapped to Linux paths through a prefix's dosdevices.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "store/dos_paths.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tl::test::TempDir;

// --- Windows paths --------------------------------------------------------------------------

// A prefix as Wine lays it out, with folders of unusual case and one more drive.
class Windows_Path_Test : public ::testing::Test {
  protected:
    // Builds the prefix: drive_c with Games beside a lowercase games, a folder with accented
    // letters, and a share under dosdevices/unc. It also links c:, z: and d:, the last pointing
    // outside the prefix. No e: link is made.
    Windows_Path_Test() {
        fs::create_directories(prefix() + "/drive_c/Games/Tolvane/Wave");
        fs::create_directories(prefix() + "/drive_c/games");  // differs only in case
        fs::create_directories(prefix() + "/drive_c/Jeux/\xc3\xa9l\xc3\xa9ments");  // éléments
        fs::create_directories(prefix() + "/dosdevices/unc/FileServer/Share");
        fs::create_directories(temp_.path() + "/cdrom/Data");
        // A real file, so that case-insensitive matching is checked right down to a file name.
        tl::test::Write_File(prefix() + "/drive_c/Games/Tolvane/Wave/Taunt1.wav", "RIFF");
        fs::create_directory_symlink("../drive_c", prefix() + "/dosdevices/c:");
        fs::create_directory_symlink("/", prefix() + "/dosdevices/z:");
        fs::create_directory_symlink(temp_.path() + "/cdrom", prefix() + "/dosdevices/d:");
    }
    std::string prefix() const { return temp_.path() + "/pfx"; }
    std::string root() const { return temp_.path(); }

    TempDir temp_;
};

TEST_F(Windows_Path_Test, MapsThroughDosdevicesAsWineDoes) {
    const std::string c = prefix() + "/drive_c";
    // Each Windows text with the Linux path it must give. A case-insensitive match takes the
    // on-disk spelling, and missing parts keep their own. "." and ".." are resolved but never
    // climb above a drive root or a share. Text without a drive counts as C:, a drive with no link
    // maps under dosdevices, "\\?\" and "\\.\" are stripped, and UNC names go under
    // dosdevices/unc.
    struct {
        const char* windows;
        std::string linux;
    } cases[] = {
        {"C:\\Games\\Tolvane\\", c + "/Games/Tolvane/"},
        {"C:\\Games\\Tolvane", c + "/Games/Tolvane"},
        {"c:\\GAMES\\tOLVANE\\", c + "/Games/Tolvane/"},
        {"C:\\games\\", c + "/games/"},  // the exact spelling wins over another case
        {"C:\\Games\\Tolvane\\WAVE\\TAUNT1.WAV", c + "/Games/Tolvane/Wave/Taunt1.wav"},
        {"C:/Games/Tolvane/Wave", c + "/Games/Tolvane/Wave"},
        {"C:\\Games\\\\.\\Tolvane\\..\\Tolvane\\", c + "/Games/Tolvane/"},
        {"C:\\..\\Games", c + "/Games"},
        {"C:\\Games\\Missing\\Sub\\", c + "/Games/Missing/Sub/"},
        {"C:\\GAMES\\TOLVANE\\Missing\\wave", c + "/Games/Tolvane/Missing/wave"},
        {"C:\\JEUX\\\xc3\x89L\xc3\x89MENTS", c + "/Jeux/\xc3\xa9l\xc3\xa9ments"},  // ÉLÉMENTS
        {"C:\\", c},
        {"C:", c},
        {"D:\\DATA\\x.txt", root() + "/cdrom/Data/x.txt"},
        {"z:\\", "/"},
        {"E:\\Tolvane\\", prefix() + "/dosdevices/e:/Tolvane/"},
        {"\\Games\\Tolvane", c + "/Games/Tolvane"},
        {"Games\\Tolvane", c + "/Games/Tolvane"},
        {"\\\\?\\C:\\Games", c + "/Games"},
        {"\\\\.\\c:\\games\\TOLVANE", c + "/games/TOLVANE"},
        {"\\\\fileserver\\share\\Tolvane\\",
         prefix() + "/dosdevices/unc/FileServer/Share/Tolvane/"},
        {"\\\\?\\UNC\\FILESERVER\\Share", prefix() + "/dosdevices/unc/FileServer/Share"},
        {"\\\\other\\share\\..\\..\\x", prefix() + "/dosdevices/unc/other/share/x"},
        {"", ""},
    };
    for (const auto& item : cases)
        EXPECT_EQ(tl::Map_Windows_Path(prefix(), item.windows), item.linux) << item.windows;
    // A trailing slash on the prefix gives the same result.
    EXPECT_EQ(tl::Map_Windows_Path(prefix() + "/", "C:\\Games"), c + "/Games");
}

// With no prefix, the text comes back unchanged, even when it looks like a Windows path.
TEST_F(Windows_Path_Test, WithoutAPrefixTheTextIsALinuxPath) {
    for (const char* text : {"/home/player/Tolvane/", "C:\\Games\\Tolvane\\", " spaced ", ""})
        EXPECT_EQ(tl::Map_Windows_Path(std::nullopt, text), text);
}

// Wine makes c: and z: itself when it finds no dosdevices folder.
TEST_F(Windows_Path_Test, PrefixWithoutDosdevices) {
    // A prefix holding only drive_c, with no dosdevices folder.
    std::string bare = root() + "/bare";
    fs::create_directories(bare + "/drive_c/Games");
    // c: falls back to drive_c and z: to the root, while any other drive still maps under the
    // absent dosdevices folder.
    EXPECT_EQ(tl::Map_Windows_Path(bare, "c:\\GAMES\\Tolvane\\"), bare + "/drive_c/Games/Tolvane/");
    EXPECT_EQ(tl::Map_Windows_Path(bare, "Z:\\tmp"), "/tmp");
    EXPECT_EQ(tl::Map_Windows_Path(bare, "D:\\x"), bare + "/dosdevices/d:/x");
}

}  // namespace
