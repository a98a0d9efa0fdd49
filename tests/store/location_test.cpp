// Which registry file the program uses, and the scan that finds the game's Wine prefix.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/location.h"
#include "store/prefix_scan.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tl::test::Scoped_Env;
using tl::test::TempDir;

const char Header_Text[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
const char Game_Block[] =
    "\n[Software\\\\Wow6432Node\\\\Brightmoor Entertainment Company\\\\Tolvane\\\\v1.0] "
    "1797118788\n"
    "#time=1dc1234abcd0000\n\"Install Path\"=\"C:\\\\Games\\\\Tolvane\\\\\"\n";
const char Other_Block[] =
    "\n[Software\\\\Wine\\\\Drives] 1797118788\n#time=1dc1234abcd0000\n\"a:\"=\"floppy\"\n";

// A home folder of the test's own: HOME points at it and the other variables the choice reads
// are cleared, so nothing of the machine's own Wine or Steam leaks in.
class Location_Test : public ::testing::Test {
  protected:
    Location_Test()
        : home_("HOME", temp_.path() + "/home"),
          configHome_("XDG_CONFIG_HOME", std::nullopt),
          dataHome_("XDG_DATA_HOME", std::nullopt),
          winePrefix_("WINEPREFIX", std::nullopt) {
        fs::create_directories(home());
    }

    std::string home() const { return temp_.path() + "/home"; }
    std::string root() const { return temp_.path(); }

    // Lays out a prefix as Wine makes it; `game` says whether its system.reg holds the game's
    // key. `age` seconds back from now is the file's modification time.
    std::string Make_Prefix(const std::string& dir, bool game, int age = 100) {
        fs::create_directories(dir + "/drive_c");
        fs::create_directories(dir + "/dosdevices");
        std::string text = Header_Text;
        text += Other_Block;
        if (game) text += Game_Block;
        tl::test::Write_File(dir + "/system.reg", text);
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

    static std::vector<std::string> Dirs(const std::vector<tl::Found_Prefix>& found) {
        std::vector<std::string> dirs;
        for (const auto& prefix : found) dirs.push_back(prefix.dir);
        return dirs;
    }

    TempDir temp_;
    Scoped_Env home_, configHome_, dataHome_, winePrefix_;
};

// --- The order of the rules -----------------------------------------------------------------

struct Precedence_Case {
    const char* name;
    bool registry, prefix, winePrefix, gamePrefix, dotWine;
    const char* expectedFile;  // relative to the test folder
    const char* reasonHas;
    const char* expectedPrefix;  // relative to the test folder; "" for none
};

class Precedence : public Location_Test, public ::testing::WithParamInterface<Precedence_Case> {};

TEST_P(Precedence, EachRuleWinsOverTheOnesAfterIt) {
    const Precedence_Case& c = GetParam();
    Make_Prefix(root() + "/named", false);
    Make_Prefix(root() + "/env", false);
    if (c.gamePrefix) Make_Prefix(home() + "/.local/share/wineprefixes/tolvane", true);
    if (c.dotWine) Make_Prefix(home() + "/.wine", false);
    Scoped_Env env("WINEPREFIX",
                   c.winePrefix ? std::optional<std::string>(root() + "/env") : std::nullopt);
    tl::Location_Request request;
    if (c.registry) request.registryFile = root() + "/custom.reg";
    if (c.prefix) request.prefixDir = root() + "/named";

    tl::Registry_Choice choice = tl::Choose_Registry(request);

    EXPECT_EQ(choice.file, root() + "/" + c.expectedFile);
    EXPECT_NE(choice.reason.find(c.reasonHas), std::string::npos) << choice.reason;
    EXPECT_EQ(choice.reason.find('\n'), std::string::npos);
    if (*c.expectedPrefix)
        EXPECT_EQ(choice.prefix, root() + "/" + c.expectedPrefix);
    else
        EXPECT_FALSE(choice.prefix) << *choice.prefix;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Precedence,
    ::testing::Values(Precedence_Case{"RegistryFirst", true, true, true, true, true, "custom.reg",
                                      "--registry", ""},
                      Precedence_Case{"PrefixSecond", false, true, true, true, true,
                                      "named/system.reg", "--prefix", "named"},
                      Precedence_Case{"WineprefixThird", false, false, true, true, true,
                                      "env/system.reg", "WINEPREFIX", "env"},
                      Precedence_Case{"GameFourth", false, false, false, true, true,
                                      "home/.local/share/wineprefixes/tolvane/system.reg",
                                      "wineprefixes/tolvane",
                                      "home/.local/share/wineprefixes/tolvane"},
                      Precedence_Case{"DotWineFifth", false, false, false, false, true,
                                      "home/.wine/system.reg", "~/.wine", "home/.wine"},
                      Precedence_Case{"OwnFileLast", false, false, false, false, false,
                                      "home/.config/tlconfig/system.reg", "own file", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Location_Test, OwnFileFollowsXdgConfigHome) {
    Scoped_Env config("XDG_CONFIG_HOME", root() + "/config/");
    tl::Registry_Choice choice = tl::Choose_Registry({});
    EXPECT_EQ(choice.file, root() + "/config/tlconfig/system.reg");
    EXPECT_FALSE(choice.prefix);

    // A relative XDG_CONFIG_HOME is not valid and is passed over.
    Scoped_Env relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(tl::Choose_Registry({}).file, home() + "/.config/tlconfig/system.reg");
}

TEST_F(Location_Test, DotWineWithoutSystemRegIsPassedOver) {
    fs::create_directories(home() + "/.wine/drive_c");
    EXPECT_EQ(tl::Choose_Registry({}).file, home() + "/.config/tlconfig/system.reg");
}

TEST_F(Location_Test, RelativeNamesAreMadeAbsolute) {
    Make_Prefix(root() + "/p", false);
    fs::path old = fs::current_path();
    fs::current_path(root());

    tl::Location_Request byFile;
    byFile.registryFile = "p/../p/./system.reg";
    tl::Registry_Choice file = tl::Choose_Registry(byFile);
    tl::Location_Request byPrefix;
    byPrefix.prefixDir = "p/";
    tl::Registry_Choice prefix = tl::Choose_Registry(byPrefix);
    tl::Registry_Choice env;
    {
        Scoped_Env wineprefix("WINEPREFIX", "p");
        env = tl::Choose_Registry({});
    }
    fs::current_path(old);

    EXPECT_EQ(file.file, root() + "/p/system.reg");
    EXPECT_EQ(prefix.file, root() + "/p/system.reg");
    EXPECT_EQ(prefix.prefix, root() + "/p");
    EXPECT_EQ(env.file, root() + "/p/system.reg");
    EXPECT_EQ(env.prefix, root() + "/p");
}

// --registry names a file; it belongs to a prefix only when it is a system.reg in a folder
// that Wine made.
TEST_F(Location_Test, RegistryFileBelongsToAPrefixOnlyWhenItLooksLikeOne) {
    Make_Prefix(root() + "/wine", false);
    fs::create_directories(root() + "/plain");
    tl::test::Write_File(root() + "/plain/system.reg", Header_Text);
    tl::test::Write_File(root() + "/wine/copy.reg", Header_Text);
    fs::create_directories(root() + "/onlydrive/drive_c");
    tl::test::Write_File(root() + "/onlydrive/system.reg", Header_Text);

    struct {
        std::string file;
        std::optional<std::string> prefix;
    } cases[] = {
        {root() + "/wine/system.reg", root() + "/wine"},
        {root() + "/onlydrive/system.reg", root() + "/onlydrive"},
        {root() + "/plain/system.reg", std::nullopt},
        {root() + "/wine/copy.reg", std::nullopt},
        {root() + "/missing/system.reg", std::nullopt},
    };
    for (const auto& c : cases) {
        tl::Location_Request request;
        request.registryFile = c.file;
        tl::Registry_Choice choice = tl::Choose_Registry(request);
        EXPECT_EQ(choice.file, c.file);
        EXPECT_EQ(choice.prefix, c.prefix) << c.file;
        EXPECT_NE(choice.reason.find(c.file), std::string::npos) << choice.reason;
    }
}

// --- Finding the game ----------------------------------------------------------------------

TEST_F(Location_Test, SeveralPrefixesNewestWinsAndTheOthersAreListed) {
    std::string old = Make_Prefix(home() + "/.wine", true, 3000);
    std::string newest = Make_Prefix(home() + "/Games/tolvane", true, 10);
    std::string middle = Make_Prefix(home() + "/.local/share/bottles/bottles/Tolvane", true, 500);
    Make_Prefix(home() + "/Games/other-game", false, 1);  // newer, but without the game

    tl::Registry_Choice choice = tl::Choose_Registry({});

    EXPECT_EQ(choice.file, newest + "/system.reg");
    EXPECT_EQ(choice.prefix, newest);
    EXPECT_EQ(choice.others, (std::vector<std::string>{middle, old}));
    EXPECT_NE(choice.reason.find("3 Wine prefixes"), std::string::npos) << choice.reason;
    EXPECT_NE(choice.reason.find("~/Games/tolvane"), std::string::npos) << choice.reason;
    EXPECT_NE(choice.reason.find("Lutris"), std::string::npos) << choice.reason;
}

TEST_F(Location_Test, EveryKindOfPlaceIsLookedThrough) {
    Scoped_Env data("XDG_DATA_HOME", root() + "/data");
    struct {
        std::string dir;
        const char* source;
    } places[] = {
        {home() + "/.wine", "~/.wine"},
        {home() + "/.local/share/Steam/steamapps/compatdata/400/pfx", "Steam (appid 400)"},
        {home() +
             "/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/401/pfx",
         "Steam (appid 401)"},
        {home() + "/.var/app/com.valvesoftware.Steam/data/Steam/steamapps/compatdata/402/pfx",
         "Steam (appid 402)"},
        {home() + "/Games/tolvane-gog", "Lutris"},
        {root() + "/data/bottles/bottles/Tolvane", "Bottles"},
        {root() + "/data/wineprefixes/tolvane", "wineprefixes"},
    };
    int age = 10;
    for (const auto& place : places) Make_Prefix(place.dir, true, age += 10);

    std::vector<tl::Found_Prefix> found = tl::Find_Game_Prefixes();

    ASSERT_EQ(found.size(), std::size(places));
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].dir, places[i].dir);
        EXPECT_EQ(found[i].source, places[i].source);
        if (i > 0) {
            EXPECT_GT(found[i - 1].modifiedNs, found[i].modifiedNs);
        }
    }
}

TEST_F(Location_Test, SteamLibrariesListedInLibraryfoldersVdf) {
    std::string steam = home() + "/.local/share/Steam";
    std::string library = root() + "/mnt/games/SteamLibrary";
    std::string older = root() + "/mnt/old library";
    fs::create_directories(steam + "/steamapps");
    tl::test::Write_File(
        steam + "/steamapps/libraryfolders.vdf",
        "\"libraryfolders\"\n{\n"
        "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
            steam +
            "\"\n"
            "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
            "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
            library +
            "\"\n"
            "\t\t\"apps\"\n\t\t{\n\t\t\t\"2000100\"\t\t\"3000000\"\n\t\t}\n\t}\n}\n");
    // The older layout: numbered paths directly under the root.
    std::string flatpak = home() + "/.var/app/com.valvesoftware.Steam/.local/share/Steam";
    fs::create_directories(flatpak + "/steamapps");
    tl::test::Write_File(flatpak + "/steamapps/libraryfolders.vdf",
                         "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                         "\t\"1\"\t\t\"" +
                             older + "\"\n}\n");
    std::string inLibrary = Make_Prefix(library + "/steamapps/compatdata/2000100/pfx", true, 50);
    std::string inOlder = Make_Prefix(older + "/steamapps/compatdata/2000200/pfx", true, 60);
    Make_Prefix(library + "/steamapps/compatdata/228980/pfx", false, 1);

    std::vector<tl::Found_Prefix> found = tl::Find_Game_Prefixes();

    ASSERT_EQ(Dirs(found), (std::vector<std::string>{inLibrary, inOlder}));
    EXPECT_EQ(found[0].source, "Steam (appid 2000100)");
    EXPECT_EQ(found[1].source, "Steam (appid 2000200)");
}

// A broken or hostile libraryfolders.vdf costs its extra libraries, nothing more.
TEST_F(Location_Test, BrokenLibraryfoldersVdf) {
    std::string steam = home() + "/.local/share/Steam";
    std::string prefix = Make_Prefix(steam + "/steamapps/compatdata/5/pfx", true);
    for (const std::string& text :
         {std::string(200000, '{'), std::string("\"libraryfolders\" { \"0\" { \"path\" "),
          std::string("}}}} \"path\" { \"path\" \"unterminated"), std::string("\0\xff[", 3)}) {
        tl::test::Write_File(steam + "/steamapps/libraryfolders.vdf", text);
        EXPECT_EQ(Dirs(tl::Find_Game_Prefixes()), (std::vector<std::string>{prefix}));
    }
}

// ~/.steam/steam is a link to the real Steam folder, and a library may list itself: each
// prefix is still reported once.
TEST_F(Location_Test, APrefixReachedTwiceIsListedOnce) {
    std::string steam = home() + "/.local/share/Steam";
    std::string prefix = Make_Prefix(steam + "/steamapps/compatdata/77/pfx", true);
    fs::create_directories(home() + "/.steam");
    fs::create_directory_symlink(steam, home() + "/.steam/steam");
    fs::create_directory_symlink(steam, home() + "/.steam/root");
    tl::test::Write_File(
        steam + "/steamapps/libraryfolders.vdf",
        "\"libraryfolders\" { \"0\" { \"path\" \"" + home() + "/.steam/steam\" } }");
    fs::create_directories(home() + "/Games");
    fs::create_directory_symlink(steam + "/steamapps/compatdata/77/pfx", home() + "/Games/linked");

    std::vector<tl::Found_Prefix> found = tl::Find_Game_Prefixes();

    EXPECT_EQ(Dirs(found), (std::vector<std::string>{prefix}));
}

TEST_F(Location_Test, NoneFoundFallsBack) {
    Make_Prefix(home() + "/Games/some-other-game", false);
    Make_Prefix(home() + "/.local/share/Steam/steamapps/compatdata/10/pfx", false);
    fs::create_directories(home() + "/Games/not-a-prefix");
    EXPECT_TRUE(tl::Find_Game_Prefixes().empty());

    tl::Registry_Choice choice = tl::Choose_Registry({});
    EXPECT_EQ(choice.file, home() + "/.config/tlconfig/system.reg");
    EXPECT_TRUE(choice.others.empty());
}

// The program's 3 MB fixtures, as Wine wrote them: the game's keys are near the end of one.
TEST_F(Location_Test, RealPrefixFilesAreTold) {
    struct {
        const char* fixture;
        bool game;
    } cases[] = {
        {"win64-tolvane-default-system.reg", true},
        {"win64-fresh-system.reg", false},
        {"win32-fresh-system.reg", false},
    };
    for (const auto& c : cases) {
        std::string dir = home() + "/Games/" + c.fixture;
        fs::create_directories(dir);
        tl::test::Copy_Fixture(c.fixture, dir + "/system.reg");
    }
    std::vector<tl::Found_Prefix> found = tl::Find_Game_Prefixes();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].dir, home() + "/Games/win64-tolvane-default-system.reg");
}

}  // namespace
