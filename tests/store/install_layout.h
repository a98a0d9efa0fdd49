#pragma once
// A home folder of a test's own, laid out as launchers lay out theirs, for the tests of finding
// and choosing the game's install.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/installs.h"
#include "support/test_support.h"

namespace tl::test {

inline const char Header_Text[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
inline const char Header_Text_32[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n";
inline const char Game_Block[] =
    "\n[Software\\\\Wow6432Node\\\\Brightmoor Entertainment Company\\\\Tolvane\\\\v1.0] "
    "1797118788\n"
    "#time=1dc1234abcd0000\n\"Install Path\"=\"C:\\\\Games\\\\Tolvane\\\\\"\n";
inline const char Other_Block[] =
    "\n[Software\\\\Wine\\\\Drives] 1797118788\n#time=1dc1234abcd0000\n\"a:\"=\"floppy\"\n";

// HOME points at a folder of the test's own and the other variables the choice reads are
// cleared, so nothing of the machine's own Wine, Steam or settings leaks in.
class Install_Layout : public ::testing::Test {
  protected:
    Install_Layout()
        : home_("HOME", temp_.path() + "/home"),
          configHome_("XDG_CONFIG_HOME", std::nullopt),
          dataHome_("XDG_DATA_HOME", std::nullopt),
          cacheHome_("XDG_CACHE_HOME", std::nullopt),
          winePrefix_("WINEPREFIX", std::nullopt),
          winePrefixes_("WINE_PREFIXES", std::nullopt),
          compat_("STEAM_COMPAT_DATA_PATH", std::nullopt),
          compatApp_("STEAM_COMPAT_APP_ID", std::nullopt) {
        std::filesystem::create_directories(home());
    }

    std::string home() const { return temp_.path() + "/home"; }
    std::string root() const { return temp_.path(); }

  public:
    // Lays out a prefix as Wine makes it; `game` says whether its system.reg holds the game's
    // key. `age` seconds back from now is the file's modification time.
    static std::string Make_Prefix(const std::string& dir, bool game, int age = 100,
                                   bool win64 = true) {
        std::filesystem::create_directories(dir + "/drive_c");
        std::filesystem::create_directories(dir + "/dosdevices");
        std::string text = win64 ? Header_Text : Header_Text_32;
        text += Other_Block;
        if (game) text += Game_Block;
        Write_File(dir + "/system.reg", text);
        Set_Age(dir + "/system.reg", age);
        return dir;
    }

    static void Set_Age(const std::string& file, int seconds) {
        timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= seconds;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    static void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Write_File(path, text);
    }

    static std::vector<std::string> Dirs(const std::vector<Install>& installs) {
        std::vector<std::string> dirs;
        for (const Install& install : installs) dirs.push_back(install.dir);
        return dirs;
    }

  protected:
    // Everything below the test's folder, to tell that nothing was written.
    std::vector<std::string> Tree() const {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root()))
            entries.push_back(entry.path().string());
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    TempDir temp_;
    Scoped_Env home_, configHome_, dataHome_, cacheHome_, winePrefix_, winePrefixes_, compat_,
        compatApp_;
};

}  // namespace tl::test
