// Finding the game's installs where the launchers keep them, reading their settings files, the
// cache of what was read, and telling a folder that is a prefix from one that is not.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install_layout.h"
#include "store/launcher_files.h"
#include "store/location.h"
#include "store/prefix_cache.h"
#include "store/steam_library.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// --- Each launcher's layout -----------------------------------------------------------------

struct Layout_Case {
    // Becomes the suffix of the test's name through the naming lambda of INSTANTIATE_TEST_SUITE_P,
    // so it must be unique among the cases and hold only letters, digits or underscores, as gtest
    // needs.
    const char* name;
    // Lays out the launcher in the home folder and returns the prefix that must be found.
    std::function<std::string(const std::string& home, const std::string& root)> make;
    // The launcher the one install found must be credited to.
    Install_Source source;
    const char* gameName;  // "" when the launcher gives none
    // Only the Steam cases set it, and it always equals the number of the compatdata folder that
    // holds the prefix; every other case expects "".
    const char* appId;
    // Defaults to 64 because Prefix writes the win64 header unless told otherwise; the cases that
    // pass win64 = false set 32 to match.
    int bits = 64;
};

// Fixes the file's age at 100 seconds back from now, so every case's prefix has a real, positive
// modification time.
std::string Prefix(const std::string& dir, bool game = true, bool win64 = true) {
    return Install_Layout::Make_Prefix(dir, game, 100, win64);
}

// Builds a manifest in the newer spelling: a lowercase appid, the name at the top level,
// StateFlags 4 (which Parse_App_Manifest reads as installed, as checked below), and an installdir
// equal to the name.
std::string Manifest(const std::string& appId, const std::string& name) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appId + "\"\n\t\"name\"\t\t\"" + name +
           "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + name + "\"\n}\n";
}

// Each case's make lays out one launcher under the test's home, putting folders meant to lie
// outside it under root, and returns the exact path string the scan must report; the path is
// compared as text, so it must be spelled as the scan spells it.
std::vector<Layout_Case> Layout_Cases() {
    using W = Install_Layout;
    return {
        {"SteamNative",
         [](const std::string& home, const std::string&) {
             // The manifest and the prefix share the id 123450, which is how the expected name
             // Tolvane reaches an install whose folder holds only a number.
             const std::string steam = home + "/.local/share/Steam";
             W::Write(steam + "/steamapps/appmanifest_123450.acf", Manifest("123450", "Tolvane"));
             return Prefix(steam + "/steamapps/compatdata/123450/pfx");
         },
         Install_Source::Steam, "Tolvane", "123450"},
        // The game in one library, its prefix in another, both listed in the newer layout.
        {"SteamSecondLibrary",
         [](const std::string& home, const std::string& root) {
             const std::string steam = home + "/.local/share/Steam";
             // Both extra libraries sit under root, outside home, so only the list in
             // libraryfolders.vdf can lead the scan to them.
             const std::string games = root + "/mnt/games/SteamLibrary";
             const std::string ssd = root + "/mnt/ssd/SteamLibrary";
             // Entry 0 lists the main folder with an empty apps block, entry 1 lists the games
             // library in the multi-line form with an empty label, and entry 2 uses the one-line
             // form with nothing but a path.
             W::Write(steam + "/steamapps/libraryfolders.vdf",
                      "\"libraryfolders\"\n{\n\t\"contentstatsid\"\t\"42\"\n"
                      "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                          steam +
                          "\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\"" +
                          games +
                          "\"\n\t\t\"label\"\t\"\"\n\t\t\"apps\" { \"123450\" \"9\" }\n\t}\n"
                          "\t\"2\" { \"path\" \"" +
                          ssd + "\" }\n}\n");
             // The manifest lives in one library and the prefix in another, so the expected name
             // shows that the manifest is matched by id across libraries.
             W::Write(games + "/steamapps/appmanifest_123450.acf", Manifest("123450", "Tolvane"));
             return Prefix(ssd + "/steamapps/compatdata/123450/pfx");
         },
         Install_Source::Steam, "Tolvane", "123450"},
        // The older layout, in config/: numbered paths, the main folder not listed.
        {"SteamOlderLibraryList",
         [](const std::string& home, const std::string& root) {
             // The older folder under ~/.steam, with no ~/.local/share/Steam beside it.
             const std::string steam = home + "/.steam/debian-installation";
             const std::string library = root + "/old library";
             // In this form, each numbered key maps straight to a path; TimeNextStatsReport and
             // ContentStatsID are not paths, as Vdf_Library_Paths is shown to skip them further
             // down.
             W::Write(steam + "/config/libraryfolders.vdf",
                      "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                      "\t\"ContentStatsID\"\t\t\"42\"\n\t\"1\"\t\t\"" +
                          library + "\"\n}\n");
             // Old manifests spell the id appID and keep the name under UserConfig.
             W::Write(library + "/SteamApps/appmanifest_2000.acf",
                      "\"AppState\" { \"appID\" \"2000\" \"UserConfig\" { \"name\" \"Tolvane "
                      "Gold\" } \"installdir\" \"Tolvane\" }");
             // The folder is spelt SteamApps here, and the prefix is 32-bit, so this case also
             // expects bits 32.
             return Prefix(library + "/SteamApps/compatdata/2000/pfx", true, false);
         },
         Install_Source::Steam, "Tolvane Gold", "2000", 32},
        {"SteamFlatpak",
         [](const std::string& home, const std::string&) {
             // Flatpak Steam with no manifest anywhere, so the id comes from the folder alone and
             // the name stays empty.
             return Prefix(home +
                           "/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/"
                           "compatdata/401/pfx");
         },
         Install_Source::Steam, "", "401"},
        {"SteamFlatpakOlderData",
         [](const std::string& home, const std::string&) {
             // The same with Flatpak Steam's older data folder in place of .local/share.
             return Prefix(home +
                           "/.var/app/com.valvesoftware.Steam/data/Steam/steamapps/compatdata/"
                           "402/pfx");
         },
         Install_Source::Steam, "", "402"},
        {"LutrisByFolder",
         [](const std::string& home, const std::string&) {
             // A prefix straight under ~/Games takes its folder's name.
             return Prefix(home + "/Games/tolvane-gog");
         },
         Install_Source::Lutris, "tolvane-gog", ""},
        {"LutrisInstallerPrefixFolder",
         [](const std::string& home, const std::string&) {
             // A game folder beside the prefix folder; the expected name is the parent, tolvane,
             // not prefix.
             fs::create_directories(home + "/Games/tolvane/game");
             return Prefix(home + "/Games/tolvane/prefix");
         },
         Install_Source::Lutris, "tolvane", ""},
        {"LutrisBySettingsFile",
         [](const std::string& home, const std::string& root) {
             // The prefix lies outside home and has a space in its path, so only the settings file
             // can lead to it.
             const std::string prefix = Prefix(root + "/elsewhere/tolvane prefix");
             // The prefix is single-quoted and followed by a comment, and the name is
             // double-quoted with a colon inside, so both must be unquoted for the name and path
             // to match.
             W::Write(home + "/.config/lutris/games/tolvane-1700000000.yml",
                      "game:\n  exe: " + prefix + "/drive_c/Tolvane/tolvane.exe\n  prefix: '" +
                          prefix +
                          "'  # set by hand\nwine:\n  version: wine-ge-8-26\nsystem: {}\n"
                          "name: \"Tolvane: Gold\"\ngame_slug: tolvane\n");
             return prefix;
         },
         Install_Source::Lutris, "Tolvane: Gold", ""},
        // Lutris' other settings folder, a "~" path, and no name: the slug of the file.
        {"LutrisDataFolderSettingsWithTilde",
         [](const std::string& home, const std::string&) {
             // The settings give "~/wine/tolvane", which must be expanded against HOME to equal
             // this path.
             const std::string prefix = Prefix(home + "/wine/tolvane");
             // With no name field, the expected name tolvane is the file's name without its
             // "-1700000001.yml" ending.
             W::Write(home + "/.local/share/lutris/games/tolvane-1700000001.yml",
                      "game:\n    prefix: ~/wine/tolvane\n    exe: tolvane.exe\n");
             return prefix;
         },
         Install_Source::Lutris, "tolvane", ""},
        {"LutrisFlatpakSettings",
         [](const std::string& home, const std::string& root) {
             // Here name is a top-level field and game.prefix is indented by two spaces.
             const std::string prefix = Prefix(root + "/flatpak-games/tolvane");
             W::Write(home + "/.var/app/net.lutris.Lutris/data/lutris/games/t-1.yml",
                      "name: Tolvane\ngame:\n  prefix: " + prefix + "\n");
             return prefix;
         },
         Install_Source::Lutris, "Tolvane", ""},
        {"HeroicPerGameFolder",
         [](const std::string& home, const std::string&) {
             // The folder below Prefixes is the name.
             return Prefix(home + "/Games/Heroic/Prefixes/Tolvane");
         },
         Install_Source::Heroic, "Tolvane", ""},
        {"HeroicBelowDefault",
         [](const std::string& home, const std::string&) {
             // Below default/, the name is the next folder down, not default.
             return Prefix(home + "/Games/Heroic/Prefixes/default/Tolvane Gold");
         },
         Install_Source::Heroic, "Tolvane Gold", ""},
        // winePrefix of the game's settings, Proton's pfx below it, the title from legendary.
        {"HeroicSettingsWithProton",
         [](const std::string& home, const std::string& root) {
             const std::string heroic = home + "/.config/heroic";
             // The file is named by the game's id, and the same id keys the object inside; type
             // proton means the real prefix is the pfx folder below winePrefix, which is what the
             // case returns.
             W::Write(heroic + "/GamesConfig/AbCd123.json",
                      "{ \"AbCd123\": { \"winePrefix\": \"" + root +
                          "/heroic-prefixes/T\", \"wineVersion\": { \"name\": \"GE-Proton9\", "
                          "\"type\": \"proton\" } }, \"version\": \"v0\", \"explicit\": true }");
             // The title is taken from legendary's list under the same id; install_path is the
             // game's files, not its prefix, and must not be reported.
             W::Write(heroic + "/legendaryConfig/legendary/installed.json",
                      "{ \"AbCd123\": { \"title\": \"Tolvane\", \"install_path\": \"/x\" } }");
             return Prefix(root + "/heroic-prefixes/T/pfx");
         },
         Install_Source::Heroic, "Tolvane", ""},
        // Flatpak Heroic: settings under ~/.var/app, the default prefix from config.json, and
        // the player's own title over the store's.
        {"HeroicFlatpakDefaultPrefix",
         [](const std::string& home, const std::string&) {
             const std::string heroic =
                 home + "/.var/app/com.heroicgameslauncher.hgl/config/heroic";
             // Written with "~", so it must be expanded against HOME to equal the returned prefix.
             W::Write(heroic + "/config.json",
                      "{ \"defaultSettings\": { \"winePrefix\": \"~/Games/Heroic/shared-t\" } }");
             // This game's settings have no winePrefix, so the prefix can come only from
             // config.json's defaultSettings.
             W::Write(heroic + "/GamesConfig/gog1.json", "{ \"gog1\": { \"language\": \"en\" } }");
             W::Write(heroic + "/store_cache/gog_library.json",
                      "{ \"games\": [ { \"app_name\": \"gog1\", \"title\": \"Tolvane GOG\" } ] }");
             // The override's title must win over the store cache's "Tolvane GOG".
             W::Write(heroic + "/store/game-overrides.json",
                      "{ \"overrides\": { \"gog1\": { \"title\": \"My Tolvane\" } } }");
             return Prefix(home + "/Games/Heroic/shared-t");
         },
         Install_Source::Heroic, "My Tolvane", ""},
        {"BottlesNative",
         [](const std::string& home, const std::string&) {
             const std::string bottle = home + "/.local/share/bottles/bottles/Games";
             // Name in bottle.yml wins over both the folder's name, Games, and the program names
             // under External_Programs.
             W::Write(bottle + "/bottle.yml",
                      "Name: My Games\nPath: Games\nCustom_Path: false\nEnvironment: Gaming\n"
                      "External_Programs:\n  0b6e: { name: Tolvane, executable: t.exe }\n");
             return Prefix(bottle);
         },
         Install_Source::Bottles, "My Games", ""},
        {"BottlesFlatpakPlaceholder",
         [](const std::string& home, const std::string& root) {
             const std::string base = home + "/.var/app/com.usebottles.bottles/data/bottles";
             const std::string real = root + "/big-disk/Tolvane";
             // The bottle in the Flatpak folder holds only a placeholder whose Path points at the
             // real folder under root.
             W::Write(base + "/bottles/Tolvane/placeholder.yml", "Path: " + real + "\n");
             W::Write(real + "/bottle.yml", "Name: Tolvane\n");
             // The expected prefix is the real folder the placeholder names, and its name comes
             // from the real bottle.yml.
             return Prefix(real);
         },
         Install_Source::Bottles, "Tolvane", ""},
        {"BottlesCustomFolder",
         [](const std::string& home, const std::string& root) {
             // Bottles kept somewhere else: data.yml names the folder, and with no bottle.yml the
             // name is the bottle's folder, T.
             W::Write(home + "/.local/share/bottles/data.yml",
                      "custom_bottles_path: " + root + "/my-bottles\n");
             return Prefix(root + "/my-bottles/T");
         },
         Install_Source::Bottles, "T", ""},
        {"PlayOnLinuxPrefix",
         [](const std::string& home, const std::string&) {
             // A 32-bit prefix, hence bits 32 for this case.
             return Prefix(home + "/.PlayOnLinux/wineprefix/Tolvane", true, false);
         },
         Install_Source::PlayOnLinux, "Tolvane", "", 32},
        // A shortcut's file name is the game's name; its path was written with "//".
        {"PlayOnLinuxShortcut",
         [](const std::string& home, const std::string&) {
             // The file's name, Tolvane Deluxe, must win over the prefix folder's TolvaneDeluxe.
             W::Write(home + "/.PlayOnLinux/shortcuts/Tolvane Deluxe",
                      "#!/usr/bin/env playonlinux-bash\nexport WINEPREFIX=\"" + home +
                          "/.PlayOnLinux//wineprefix/TolvaneDeluxe\"\nPOL_Wine \"t.exe\"\n");
             // Returned with a single slash: the "//" in the shortcut must be folded away for the
             // strings to compare equal.
             return Prefix(home + "/.PlayOnLinux/wineprefix/TolvaneDeluxe");
         },
         Install_Source::PlayOnLinux, "Tolvane Deluxe", ""},
        {"DotWine",
         [](const std::string& home, const std::string&) { return Prefix(home + "/.wine"); },
         Install_Source::Dot_Wine, "", ""},
        {"Winetricks",
         [](const std::string& home, const std::string&) {
             // Winetricks' folder name is the name.
             return Prefix(home + "/.local/share/wineprefixes/tolvane");
         },
         Install_Source::Winetricks, "tolvane", ""},
        // umu's pfx is a link back to the prefix itself: found once, never walked into.
        {"UmuSelfLink",
         [](const std::string& home, const std::string&) {
             const std::string prefix = Prefix(home + "/Games/umu/tolvane");
             // pfx inside the prefix is a directory link back to the prefix itself; the expected
             // list holds the prefix only once.
             fs::create_directory_symlink(prefix, prefix + "/pfx");
             return prefix;
         },
         Install_Source::Umu, "tolvane", ""},
    };
}

// Joins the fixture's private home and cleared environment with a Layout_Case parameter.
class Layout : public Install_Layout, public ::testing::WithParamInterface<Layout_Case> {};

TEST_P(Layout, TheGamesPrefixIsFoundAndNamed) {
    const Layout_Case& c = GetParam();
    // Runs after the fixture's constructor, so HOME already points into the temporary folder.
    const std::string expected = c.make(home(), root());
    // A prefix of another game beside it is not an install of this one.
    Make_Prefix(home() + "/.local/share/Steam/steamapps/compatdata/9/pfx", false, 1);

    // All the checks below hold in each of the three passes, so what the cache supplies must agree
    // with a fresh read.
    for (bool cache : {false, true, true}) {  // read afresh, then made, then from the cache
        SCOPED_TRACE(cache ? "with the cache" : "without");
        Scan_Options options;
        options.useCache = cache;
        const Install_Scan scan = Find_Installs(options);
        // ASSERT rather than EXPECT, so front() below is never reached on an empty list.
        ASSERT_EQ(Dirs(scan.installs), std::vector<std::string>{expected});
        const Install& found = scan.installs.front();
        EXPECT_EQ(found.source, c.source);
        EXPECT_EQ(found.name, c.gameName);
        EXPECT_EQ(found.appId, c.appId);
        EXPECT_EQ(found.bits, c.bits);
        EXPECT_TRUE(found.holdsGame);
        // The time is the system.reg file's, set 100 seconds back by Make_Prefix, so it is well
        // after the epoch.
        EXPECT_GT(found.modifiedNs, 0);
        // gtest only evaluates the streamed message when the check fails, so front() is only
        // called when skipped holds something.
        EXPECT_TRUE(scan.skipped.empty()) << scan.skipped.front();
    }
}

// Names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(Launchers, Layout, ::testing::ValuesIn(Layout_Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Several at once ------------------------------------------------------------------------

class Installs : public Install_Layout {};

TEST_F(Installs, NewestFirstAndEachPrefixOnce) {
    const std::string steam = home() + "/.local/share/Steam";
    // Ages 3000, 10 and 500 seconds make the expected order newest, middle, old, the reverse of
    // the order made.
    const std::string old = Make_Prefix(home() + "/.wine", true, 3000);
    const std::string newest = Make_Prefix(steam + "/steamapps/compatdata/77/pfx", true, 10);
    const std::string middle = Make_Prefix(home() + "/.local/share/bottles/bottles/T", true, 500);
    // ~/.steam/steam links to the real folder, and a library lists itself; a Lutris game names
    // the Bottles prefix too: each is still one install, under the first way met.
    fs::create_directories(home() + "/.steam");
    // With this link, ~/.steam/steam reaches the same Steam folder as ~/.local/share/Steam.
    fs::create_directory_symlink(steam, home() + "/.steam/steam");
    // The library list names the linked path, so the compatdata folder can be reached by two
    // paths.
    Write(steam + "/steamapps/libraryfolders.vdf",
          "\"libraryfolders\" { \"0\" { \"path\" \"" + home() + "/.steam/steam\" } }");
    // This Lutris settings file names the Bottles prefix.
    Write(home() + "/.config/lutris/games/t-1.yml", "game:\n  prefix: " + middle + "\n");
    fs::create_directories(home() + "/Games");
    // A third route to the Steam prefix, through a link under ~/Games.
    fs::create_directory_symlink(newest, home() + "/Games/linked");

    const Install_Scan scan = Find_Installs();

    // Each prefix appears once, reported by its path under ~/.local/share/Steam rather than
    // through either link.
    EXPECT_EQ(Dirs(scan.installs), (std::vector<std::string>{newest, middle, old}));
    // The middle prefix is credited to Lutris, not Bottles, matching the "first way met" in the
    // comment above.
    EXPECT_EQ(scan.installs[1].source, Install_Source::Lutris);
    EXPECT_TRUE(scan.skipped.empty()) << scan.skipped.front();
}

// The program's 3 MB fixtures, as Wine wrote them: the game's keys are near the end of one.
TEST_F(Installs, RealPrefixFilesAreTold) {
    // Each fixture is copied as the only file of its own folder, with no drive_c or dosdevices
    // beside it.
    struct {
        const char* fixture;
        bool game;
    } cases[] = {
        {"win64-tolvane-default-system.reg", true},
        {"win64-fresh-system.reg", false},
        {"win32-fresh-system.reg", false},
    };
    for (const auto& c : cases) {
        // The folder is named after the fixture, so the expected directory below spells its name.
        const std::string dir = home() + "/Games/" + c.fixture;
        fs::create_directories(dir);
        Copy_Fixture(c.fixture, dir + "/system.reg");
    }
    const Install_Scan scan = Find_Installs();
    // Of the three, only the file holding the game's key yields an install; the two fresh ones,
    // 64-bit and 32-bit, do not.
    ASSERT_EQ(scan.installs.size(), 1u);
    EXPECT_EQ(scan.installs[0].dir, home() + "/Games/win64-tolvane-default-system.reg");
    // The 64-bit result is read from the fixture's own file.
    EXPECT_EQ(scan.installs[0].bits, 64);
}

// --- Bad input ------------------------------------------------------------------------------

struct Bad_Input_Case {
    const char* name;
    // Returns nothing: the install each case must still find is always the ~/Games/tolvane prefix
    // that the test makes itself.
    std::function<void(const std::string& home, const std::string& root)> make;
    // The reason is matched as a substring of the one skipped entry.
    const char* skippedHas;  // what the reason names; "" when passing over is silent
};

std::vector<Bad_Input_Case> Bad_Input_Cases() {
    using W = Install_Layout;
    // Relative to home; each lambda captures it by value and joins it to the home it is given.
    const std::string steam = "/.local/share/Steam";
    return {
        {"LibraryListNamesAMissingFolder",
         [steam](const std::string& home, const std::string& root) {
             // The listed folder does not exist under root.
             W::Write(home + steam + "/steamapps/libraryfolders.vdf",
                      "\"libraryfolders\" { \"1\" { \"path\" \"" + root + "/gone\" } }");
         },
         "/gone (listed by"},
        {"LibraryListNamesAFile",
         [steam](const std::string& home, const std::string& root) {
             W::Write(root + "/a-file", "x");
             // The older list form, in config/, naming a plain file.
             W::Write(home + steam + "/config/libraryfolders.vdf",
                      "\"LibraryFolders\" { \"1\" \"" + root + "/a-file\" }");
         },
         "is not a folder"},
        {"LibraryIsASymlinkLoop",
         [steam](const std::string& home, const std::string& root) {
             // Two links that point at each other, so resolving either one never ends.
             fs::create_directory_symlink(root + "/loop-b", root + "/loop-a");
             fs::create_directory_symlink(root + "/loop-a", root + "/loop-b");
             W::Write(home + steam + "/steamapps/libraryfolders.vdf",
                      "\"libraryfolders\" { \"1\" { \"path\" \"" + root + "/loop-a\" } }");
         },
         "symbolic links"},
        {"LibraryListIsAFolder",
         [steam](const std::string& home, const std::string&) {
             // The list's path exists but is a folder.
             fs::create_directories(home + steam + "/steamapps/libraryfolders.vdf");
         },
         "libraryfolders.vdf: not a regular file"},
        {"LibraryListIsBroken",
         [steam](const std::string& home, const std::string&) {
             // 200000 unmatched opening braces and an unterminated string: the reader must give up
             // without a reason and without failing the scan.
             W::Write(home + steam + "/steamapps/libraryfolders.vdf",
                      std::string(200000, '{') + "}}}} \"path\" { \"path\" \"unterminated");
         },
         ""},
        {"LibraryNotMounted",
         [steam](const std::string& home, const std::string& root) {
             // A prefix that would hold the game, in a library listed with mounted 0: it must not
             // be reported, and no reason is given.
             Prefix(root + "/usb/steamapps/compatdata/5/pfx");
             W::Write(home + steam + "/steamapps/libraryfolders.vdf",
                      "\"libraryfolders\" { \"1\" { \"path\" \"" + root +
                          "/usb\" \"mounted\" \"0\" } }");
         },
         ""},
        {"HeroicSettingsAreAFolder",
         [](const std::string& home, const std::string&) {
             // The settings path exists as a folder.
             fs::create_directories(home + "/.config/heroic/GamesConfig/x.json");
         },
         "GamesConfig/x.json: not a regular file"},
        {"HeroicSettingsAreNotJson",
         [](const std::string& home, const std::string&) {
             // The JSON is cut off after the key.
             W::Write(home + "/.config/heroic/GamesConfig/x.json", "{ \"x\": ");
         },
         "x.json are not JSON"},
        {"HeroicSettingsLoop",
         [](const std::string& home, const std::string&) {
             fs::create_directories(home + "/.config/heroic/GamesConfig");
             // A relative link to its own name, so opening it loops.
             fs::create_symlink("x.json", home + "/.config/heroic/GamesConfig/x.json");
         },
         "symbolic links"},
        {"HeroicPrefixMissing",
         [](const std::string& home, const std::string& root) {
             // The winePrefix it names does not exist.
             W::Write(home + "/.config/heroic/GamesConfig/x.json",
                      "{ \"x\": { \"winePrefix\": \"" + root + "/nowhere\" } }");
         },
         "nowhere, which does not exist"},
        {"LutrisSettingsTooLarge",
         [](const std::string& home, const std::string&) {
             // 2 << 20 is 2097152 '#' characters after a valid prefix line; the one reason must be
             // the size, so the file is refused before its prefix /x is followed.
             W::Write(home + "/.config/lutris/games/t-1.yml",
                      "game:\n  prefix: /x\n" + std::string(2 << 20, '#'));
         },
         "larger than"},
        {"LutrisPrefixIsAFile",
         [](const std::string& home, const std::string& root) {
             // The prefix named is a plain file.
             W::Write(root + "/plain", "x");
             W::Write(home + "/.config/lutris/games/t-1.yml",
                      "game:\n  prefix: " + root + "/plain\n");
         },
         "plain, which is not a folder"},
        {"LutrisPrefixNotMadeYet",
         [](const std::string& home, const std::string& root) {
             // drive_c exists but no system.reg, so the folder has not yet been made into a
             // prefix.
             fs::create_directories(root + "/fresh/drive_c");
             W::Write(home + "/.config/lutris/games/t-1.yml",
                      "game:\n  prefix: " + root + "/fresh\n");
         },
         "fresh, which has no system.reg"},
        {"LutrisSettingsBroken",
         [](const std::string& home, const std::string&) {
             // Bad YAML; passed over with no reason.
             W::Write(home + "/.config/lutris/games/t-1.yml",
                      "game: [\n  prefix: {{\n\t- \"unterminated\n:::\n");
         },
         ""},
        {"BottleSettingsBroken",
         [](const std::string& home, const std::string&) {
             // The bottle's settings are cut off, and the prefix below holds no game, so nothing
             // is found there and nothing is said.
             W::Write(home + "/.local/share/bottles/bottles/B/bottle.yml", "Name: [\n  - x: {");
             Prefix(home + "/.local/share/bottles/bottles/B", false);
         },
         ""},
        {"RegistryFileIsAFolder",
         [](const std::string& home, const std::string&) {
             // .wine exists, but its system.reg is a folder; passed over silently.
             fs::create_directories(home + "/.wine/system.reg");
         },
         ""},
    };
}

// Joins the fixture with a Bad_Input_Case parameter.
class Launcher_Bad_Input : public Install_Layout,
                           public ::testing::WithParamInterface<Bad_Input_Case> {};

// Each costs what it names, is passed over with a reason where one helps, and nothing is written
// but the cache.
TEST_P(Launcher_Bad_Input, IsPassedOverWithoutHarm) {
    const Bad_Input_Case& c = GetParam();
    // The one real install, which every case must leave found.
    const std::string game = Make_Prefix(home() + "/Games/tolvane", true);
    c.make(home(), root());
    Scan_Options options;
    // With the cache off, the scan has no reason to write anything, so the tree must match
    // exactly.
    options.useCache = false;
    // Taken after the layout is made and before the scan, so any file the scan writes shows up as
    // a difference.
    const std::vector<std::string> before = Tree();

    const Install_Scan scan = Find_Installs(options);

    EXPECT_EQ(Dirs(scan.installs), std::vector<std::string>{game});
    // True when skippedHas is not the empty string.
    if (*c.skippedHas) {
        // Exactly one reason: the bad input, with nothing said about the good install.
        ASSERT_EQ(scan.skipped.size(), 1u);
        EXPECT_NE(scan.skipped[0].find(c.skippedHas), std::string::npos) << scan.skipped[0];
    } else {
        // As above, front() only runs when this check fails.
        EXPECT_TRUE(scan.skipped.empty()) << scan.skipped.front();
    }
    EXPECT_EQ(Tree(), before);
}

// Names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(Files, Launcher_Bad_Input, ::testing::ValuesIn(Bad_Input_Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The cache ------------------------------------------------------------------------------

class Cache : public Install_Layout {
  protected:
    // The fixture clears XDG_CACHE_HOME, so the cache falls under HOME's .cache folder.
    std::string Cache_File() const { return home() + "/.cache/tlconfig/prefixes.cache"; }
};

TEST_F(Cache, ASecondScanReadsOnlyWhatChanged) {
    const std::string game = Make_Prefix(home() + "/.wine", true);
    const std::string other = home() + "/Games/other";
    Make_Prefix(other, true);
    // The other prefix's file, the game's key misspelt: the same size, without the game.
    const std::string file = other + "/system.reg";
    std::string text = Read_File(file);
    // at is the index of the first "Tolvane", which lies inside the game's key.
    const std::size_t at = text.find("Tolvane");
    // at + 6 is the key's last letter, e; with x in its place the file keeps its size but no
    // longer holds the game.
    text[at + 6] = 'x';
    Write_File(file, text);
    Set_Age(file, 100);
    // This scan stores "no game" for the other prefix in the cache, which must now exist.
    ASSERT_EQ(Dirs(Find_Installs().installs), std::vector<std::string>{game});
    ASSERT_TRUE(fs::exists(Cache_File()));

    // The key put right in place, its time put back: device, inode, size and time are as they
    // were, so the cache answers and the file is not read.
    struct stat st;
    // The file's times are read before rewriting, so they can be restored afterwards.
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    text[at + 6] = 'e';
    Write_File(file, text);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // Restores both the access time and the modification time that the rewrite just moved.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // The cache still says "no game" for the other prefix, so only .wine is found, even though the
    // file now holds the key.
    EXPECT_EQ(Dirs(Find_Installs().installs), std::vector<std::string>{game});
    Scan_Options fresh;
    fresh.useCache = false;
    // Read afresh, both prefixes hold the game, which shows the answer above came from the cache.
    EXPECT_EQ(Find_Installs(fresh).installs.size(), 2u);

    // Its time moves: it is read again.
    Set_Age(file, 50);
    // The other file is now 50 seconds old and .wine 100, so the other comes first once it is read
    // again.
    EXPECT_EQ(Dirs(Find_Installs().installs), (std::vector<std::string>{other, game}));
}

// A cache that is not wholly this program's is ignored, whatever its lines claim.
TEST_F(Cache, ADamagedOrForeignCacheIsNotTrusted) {
    // Made without the game, so only a cache line can claim it holds one.
    const std::string prefix = Make_Prefix(home() + "/Games/other", false);
    struct stat st;
    ASSERT_EQ(::stat((prefix + "/system.reg").c_str(), &st), 0);
    // A line in the cache's own form: device, inode, size and modification time in nanoseconds,
    // the values 1 and 64, then the file's path; the fields match the real file, and the last test
    // below shows the line makes the prefix count as holding the game.
    const std::string lie = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                            std::to_string(st.st_size) + " " +
                            std::to_string(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec) +
                            " 1 64 " + prefix + "/system.reg\n";
    // The stamp that this program's cache begins with.
    const std::string header = "TLConfig prefix cache 1\n";
    struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"another version", "TLConfig prefix cache 0\n" + lie},
        {"a damaged line after it", header + lie + "12 x 3 4 1 64 /a\n"},
        {"a cut last line", header + lie + "1 2 3"},
        {"an impossible value", header + lie + "1 2 3 4 7 64 /a\n"},
        {"a relative path", header + lie + "1 2 3 4 1 64 a\n"},
        {"binary", std::string("\0\xff\n", 3)},
    };
    // In each case the good line is present, yet the whole file is rejected: it gives a reason and
    // no install is found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(Cache_File(), c.text);
        // Built directly, so its reason for ignoring the file can be checked.
        Prefix_Cache cache(Cache_File());
        EXPECT_FALSE(cache.Ignored_Because().empty());
        EXPECT_TRUE(Find_Installs().installs.empty());
    }
    // The same line alone is taken at its word: the stamp is all a cache can check.
    Write(Cache_File(), header + lie);
    // The claim is believed, so a prefix without the game is reported as an install.
    EXPECT_EQ(Dirs(Find_Installs().installs), std::vector<std::string>{prefix});
}

TEST_F(Cache, AFileChangedJustNowIsNotKept) {
    // Age 0 sets the file's time to the present moment.
    Make_Prefix(home() + "/.wine", true, 0);
    Find_Installs();
    Prefix_Cache cache(Cache_File());
    // The scan kept no entry for a file whose time is the present, so the next scan will read it
    // again.
    EXPECT_FALSE(cache.Find(hive_file::Stat(home() + "/.wine/system.reg")));
}

// --- Folders that are not prefixes ----------------------------------------------------------

TEST_F(Installs, AFolderThatIsNotAPrefixNamesTheMissingFileAndTheNearestPrefix) {
    const std::string compat = home() + "/.local/share/Steam/steamapps/compatdata/123450";
    // The real prefix, holding the game.
    const std::string pfx = Make_Prefix(compat + "/pfx", true);
    // A folder deep inside the prefix, to be checked as if it were one.
    fs::create_directories(pfx + "/drive_c/Games/Tolvane");
    // drive_c but no system.reg.
    fs::create_directories(root() + "/fresh/drive_c");
    Write(root() + "/a-file", "x");
    struct {
        std::string dir;
        bool ok;
        std::string problemHas, nearest;
    } cases[] = {
        {pfx, true, "", ""},
        {pfx + "/", true, "", ""},
        {compat, false, "cannot read " + compat + "/system.reg: there is no such file", pfx},
        {pfx + "/drive_c", false, pfx + "/drive_c/system.reg", pfx},
        {pfx + "/drive_c/Games/Tolvane", false, "Tolvane/system.reg", pfx},
        {pfx + "/system.reg", false, "is a file, not a folder", pfx},
        {root() + "/missing", false, "there is no folder " + root() + "/missing", ""},
        {root() + "/a-file", false, "a-file is a file", ""},
        {root() + "/fresh", false, "fresh/system.reg", ""},
    };
    // problemHas may be empty, and an empty string is found in any text, so those cases check only
    // ok and nearest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        // nearest is the prefix found inside or above the folder checked: for compat it is the pfx
        // below, for drive_c and deeper it is pfx above, and outside both it is empty.
        const Prefix_Check check = Check_Prefix(c.dir);
        EXPECT_EQ(check.ok, c.ok);
        EXPECT_NE(check.problem.find(c.problemHas), std::string::npos) << check.problem;
        EXPECT_EQ(check.nearest, c.nearest);
    }
    // The first argument is how the user named the folder; the message must repeat it and point at
    // the nearest prefix.
    const std::string message = Not_Prefix_Message("--prefix " + compat, Check_Prefix(compat));
    EXPECT_NE(message.find("--prefix " + compat + " is not a Wine prefix"), std::string::npos);
    EXPECT_NE(message.find(pfx), std::string::npos) << message;
    // A folder with drive_c and no system.reg gets a message that mentions winecfg.
    EXPECT_NE(Not_Prefix_Message("x", Check_Prefix(root() + "/fresh")).find("winecfg"),
              std::string::npos);
}

// --- The settings files' readers ------------------------------------------------------------

TEST(Launcher_Files, YamlFieldsTwoLevelsDeep) {
    struct {
        const char* name;
        std::string text;
        // Keys of the second level are joined to their parent with a dot, as in game.prefix.
        std::map<std::string, std::string> fields;
    } cases[] = {
        {"plain",
         "game:\n  prefix: /a b\n  exe: x.exe\nname: Tolvane\n",
         {{"game.prefix", "/a b"}, {"game.exe", "x.exe"}, {"name", "Tolvane"}}},
        {"quoted",
         "name: \"T: \\\"Gold\\\"\"\ngame:\n    prefix: 'it''s # here'\n",
         {{"name", "T: \"Gold\""}, {"game.prefix", "it's # here"}}},
        {"comments and a document marker",
         "---\n# top\ngame: # the game\n  # inside\n  prefix: /p # trailing\nname: a#b\n",
         {{"game.prefix", "/p"}, {"name", "a#b"}}},
        {"deeper levels and lists are passed over",
         "game:\n  args:\n    prefix: /wrong\n  prefix: /right\nsystem:\n  - prefix: /list\n",
         {{"game.prefix", "/right"}}},
        {"flow, block texts and anchors are passed over",
         "system: {}\nnote: |\n  prefix: /no\nwine: &w\n  version: x\nname: *alias\n",
         {{"wine.version", "x"}}},
        {"the first of repeated keys", "name: one\nname: two\n", {{"name", "one"}}},
        {"CRLF line ends", "game:\r\n  prefix: /p\r\n", {{"game.prefix", "/p"}}},
        {"a value with a colon", "url: http://x/y\n", {{"url", "http://x/y"}}},
        {"not YAML at all", std::string("\0\xff{[:\n\t- x", 10), {}},
    };
    // Each case states every field expected, so a field read from a nested level, a list, a block
    // text or an alias fails the comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read_Yaml_Fields(c.text), c.fields);
    }
}

TEST(Launcher_Files, SteamLibraryListsAndManifests) {
    // Entry 0 is kept, entry 1 is dropped for mounted 0, and entry 2's PATH key is accepted in
    // capitals; the doubled backslash in the file comes out as one.
    EXPECT_EQ(Vdf_Library_Paths("\"libraryfolders\" { \"contentstatsid\" \"1\" \"0\" { \"path\" "
                                "\"/a\" } \"1\" { \"path\" \"/b\" \"mounted\" \"0\" } \"2\" { "
                                "\"PATH\" \"/c\\\\d\" \"mounted\" \"1\" } }"),
              (std::vector<std::string>{"/a", "/c\\d"}));
    // The older form: numbered keys map straight to paths, and the stats key is skipped.
    EXPECT_EQ(Vdf_Library_Paths("\"LibraryFolders\" { \"TimeNextStatsReport\" \"9\" \"1\" \"/x\" "
                                "\"2\" \"/y\" }"),
              (std::vector<std::string>{"/x", "/y"}));
    // 100000 unmatched braces give an empty list rather than a failure.
    EXPECT_TRUE(Vdf_Library_Paths(std::string(100000, '{')).empty());

    // StateFlags 4 reads as installed.
    std::optional<Steam_App> app = Parse_App_Manifest(
        "\"AppState\" { \"appid\" \"5\" \"name\" \"Tolvane\" \"StateFlags\" \"4\" }");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->appId, "5");
    EXPECT_EQ(app->name, "Tolvane");
    EXPECT_FALSE(app->uninstalled);
    // The older appID spelling is accepted, and StateFlags 1 reads as uninstalled.
    app = Parse_App_Manifest("\"AppState\" { \"appID\" \"6\" \"StateFlags\" \"1\" }");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->appId, "6");
    EXPECT_TRUE(app->uninstalled);
    // A root key other than AppState gives no app.
    EXPECT_FALSE(Parse_App_Manifest("\"Other\" { }"));
}

TEST(Launcher_Files, HeroicAndPlayOnLinux) {
    // Only the object under the given id, a, is read; the other id and the version field are
    // passed over.
    std::optional<Heroic_Game> game = Parse_Heroic_Game(
        "{ \"other\": {}, \"a\": { \"winePrefix\": \"~/p\", \"wineVersion\": { \"type\": \"wine\" "
        "} }, \"version\": \"v0\" }",
        "a");
    ASSERT_TRUE(game);
    // The path comes back as written, with "~" not yet expanded.
    EXPECT_EQ(game->winePrefix, "~/p");
    // A wineVersion type of wine is not Proton.
    EXPECT_FALSE(game->proton);
    // A top-level array has no game to find.
    EXPECT_FALSE(Parse_Heroic_Game("[1, 2]", "a"));
    EXPECT_EQ(Expand_Home("~/p", "/h"), "/h/p");
    EXPECT_EQ(Expand_Home("~", "/h"), "/h");
    // Only a "~" that stands alone or is followed by "/" at the very start is expanded; "~other"
    // and a "~" in the middle are left as they are.
    EXPECT_EQ(Expand_Home("~other/p", "/h"), "~other/p");
    EXPECT_EQ(Expand_Home("/x/~/p", "/h"), "/x/~/p");
    // Leading spaces before export are allowed and single quotes are removed.
    EXPECT_EQ(Shortcut_Wine_Prefix("#!/bin/sh\n  export WINEPREFIX='/a b'\n"), "/a b");
    // An unquoted value ends at the semicolon.
    EXPECT_EQ(Shortcut_Wine_Prefix("export WINEPREFIX=/a;x\n"), "/a");
    // Without export the assignment is not taken, and the result is an empty string.
    EXPECT_EQ(Shortcut_Wine_Prefix("WINEPREFIX=/no\n"), "");
}

}  // namespace
}  // namespace tl::test
