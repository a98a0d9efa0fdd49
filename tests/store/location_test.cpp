// Which registry file the program uses: the order of the rules, the install the player chose,
// what the player is told, and pointing the store at another install while it runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install_layout.h"
#include "store/install_choice.h"
#include "store/location.h"
#include "store/prefix_scan.h"
#include "store/workspace.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

class Location_Test : public Install_Layout {
  protected:
    // Path of the settings file that should hold a remembered install. Tests compare its text, or
    // check whether it exists, to show whether Remember_Install, Forget_Install or Use wrote
    // anything.
    std::string Settings() const { return home() + "/.config/tlconfig/tlconfig.conf"; }

    // Builds an Install that names only a folder, which is all Remember_Install and Workspace::Use
    // are given in these tests; every other field keeps its default.
    static Install At(const std::string& dir) {
        Install install;
        install.dir = dir;
        return install;
    }
};

// --- The order of the rules -----------------------------------------------------------------

struct Precedence_Case {
    // Also the name of the generated test, through the lambda at the end of the instantiation
    // below.
    const char* name;
    // Each flag turns on one source before the choice. registry and prefix fill the request's
    // options. steamCompat and winePrefix set the two environment variables. remembered stores
    // root()/chosen. gamePrefix makes a prefix that holds the game under wineprefixes/tolvane.
    // dotWine makes ~/.wine.
    bool registry, prefix, steamCompat, winePrefix, remembered, gamePrefix, dotWine;
    Choice_Rule rule;
    const char* expectedFile;  // relative to the test folder
    // A piece the reason text must contain, such as the option or variable that won.
    const char* reasonHas;
    const char* expectedPrefix;  // relative to the test folder; "" for none
};

// Each case turns on its rule and every rule after it, so the expected rule must beat all the
// later ones at once.
class Precedence : public Location_Test, public ::testing::WithParamInterface<Precedence_Case> {};

TEST_P(Precedence, EachRuleWinsOverTheOnesAfterIt) {
    const Precedence_Case& c = GetParam();
    // Every folder an option or variable might name is made in every case, so that a rule can only
    // lose to an earlier rule, never to a missing folder. The false keeps the game's settings out
    // of these prefixes.
    Make_Prefix(root() + "/named", false);
    Make_Prefix(root() + "/env", false);
    Make_Prefix(root() + "/compat/pfx", false);
    Make_Prefix(root() + "/chosen", false);
    // The last argument is an age. SeveralInstalls below shows that a smaller age is the newer
    // file, so 10 is recent.
    if (c.gamePrefix) Make_Prefix(home() + "/.local/share/wineprefixes/tolvane", true, 10);
    if (c.dotWine) Make_Prefix(home() + "/.wine", false);
    // This must succeed, or the RememberedFifth case would pass without testing anything.
    if (c.remembered) {
        ASSERT_TRUE(Remember_Install(At(root() + "/chosen")));
    }
    // A flag that is off gives std::nullopt, so that case runs without the variable.
    Scoped_Env env("WINEPREFIX",
                   c.winePrefix ? std::optional<std::string>(root() + "/env") : std::nullopt);
    // The variable names root()/compat, not its pfx folder. The expected compat/pfx/system.reg
    // shows that the choice looks one folder down.
    Scoped_Env compat("STEAM_COMPAT_DATA_PATH", c.steamCompat
                                                    ? std::optional<std::string>(root() + "/compat")
                                                    : std::nullopt);
    Location_Request request;
    if (c.registry) request.registryFile = root() + "/custom.reg";
    if (c.prefix) request.prefixDir = root() + "/named";

    // Only the request is passed in. The environment, the settings file and the folders under
    // home() reach the choice by other means.
    const Registry_Choice choice = Choose_Registry(request);

    EXPECT_EQ(choice.rule, c.rule);
    EXPECT_EQ(choice.file, root() + "/" + c.expectedFile);
    EXPECT_NE(choice.reason.find(c.reasonHas), std::string::npos) << choice.reason;
    // The reason must fit on a single line.
    EXPECT_EQ(choice.reason.find('\n'), std::string::npos);
    // An empty expectedPrefix means the choice belongs to no prefix. Only RegistryFirst
    // (custom.reg is not a system.reg) and OwnFileLast expect that.
    if (*c.expectedPrefix)
        EXPECT_EQ(choice.prefix, root() + "/" + c.expectedPrefix);
    else
        EXPECT_FALSE(choice.prefix) << *choice.prefix;
    // No case is refused, because every folder named here was made as a prefix.
    EXPECT_FALSE(choice.refused);
}

// Rows run from first rule to last. Each row clears the flag of the rule above it, so the next
// rule should win.
INSTANTIATE_TEST_SUITE_P(
    Rules, Precedence,
    ::testing::Values(
        Precedence_Case{"RegistryFirst", true, true, true, true, true, true, true,
                        Choice_Rule::Registry_Option, "custom.reg", "--registry", ""},
        Precedence_Case{"PrefixSecond", false, true, true, true, true, true, true,
                        Choice_Rule::Prefix_Option, "named/system.reg", "--prefix", "named"},
        // Proton takes STEAM_COMPAT_DATA_PATH over the WINEPREFIX that Heroic sets beside it.
        Precedence_Case{"SteamCompatThird", false, false, true, true, true, true, true,
                        Choice_Rule::Steam_Compat, "compat/pfx/system.reg",
                        "STEAM_COMPAT_DATA_PATH", "compat/pfx"},
        Precedence_Case{"WineprefixFourth", false, false, false, true, true, true, true,
                        Choice_Rule::Wineprefix, "env/system.reg", "WINEPREFIX", "env"},
        Precedence_Case{"RememberedFifth", false, false, false, false, true, true, true,
                        Choice_Rule::Remembered, "chosen/system.reg", "you chose", "chosen"},
        Precedence_Case{"GameSixth", false, false, false, false, false, true, true,
                        Choice_Rule::Found, "home/.local/share/wineprefixes/tolvane/system.reg",
                        "wineprefixes/tolvane", "home/.local/share/wineprefixes/tolvane"},
        Precedence_Case{"DotWineSeventh", false, false, false, false, false, false, true,
                        Choice_Rule::Dot_Wine, "home/.wine/system.reg", "~/.wine", "home/.wine"},
        Precedence_Case{"OwnFileLast", false, false, false, false, false, false, false,
                        Choice_Rule::Own_File, "home/.config/tlconfig/system.reg", "own file", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Location_Test, OwnFileFollowsXdgConfigHome) {
    // The trailing slash must not double: root()/config/ plus tlconfig/system.reg is expected as
    // root()/config/tlconfig/system.reg.
    Scoped_Env config("XDG_CONFIG_HOME", root() + "/config/");
    Registry_Choice choice = Choose_Registry({});
    EXPECT_EQ(choice.file, root() + "/config/tlconfig/system.reg");
    EXPECT_FALSE(choice.prefix);

    // A relative XDG_CONFIG_HOME is not valid and is passed over.
    Scoped_Env relative("XDG_CONFIG_HOME", "relative/config");
    // The inner Scoped_Env overrides the first. The fallback is the usual ~/.config under home().
    EXPECT_EQ(Choose_Registry({}).file, home() + "/.config/tlconfig/system.reg");
}

TEST_F(Location_Test, DotWineWithoutSystemRegIsPassedOver) {
    // drive_c without a system.reg is not enough, so the choice falls past ~/.wine to the
    // program's own file.
    fs::create_directories(home() + "/.wine/drive_c");
    EXPECT_EQ(Choose_Registry({}).file, home() + "/.config/tlconfig/system.reg");
}

TEST_F(Location_Test, RelativeNamesAreMadeAbsolute) {
    Make_Prefix(root() + "/p", false);
    fs::path old = fs::current_path();
    // The working directory belongs to the whole process. It is set here and put back at 366,
    // before any ASSERT could return early and leave it changed for later tests.
    fs::current_path(root());

    Location_Request byFile;
    // The . and .. parts must be folded away, giving root()/p/system.reg.
    byFile.registryFile = "p/../p/./system.reg";
    Registry_Choice file = Choose_Registry(byFile);
    Location_Request byPrefix;
    byPrefix.prefixDir = "p/";
    Registry_Choice prefix = Choose_Registry(byPrefix);
    Registry_Choice env;
    {
        Scoped_Env wineprefix("WINEPREFIX", "p");
        env = Choose_Registry({});
    }
    const Status remembered = Remember_Install(At("p"));
    fs::current_path(old);

    EXPECT_EQ(file.file, root() + "/p/system.reg");
    EXPECT_EQ(prefix.file, root() + "/p/system.reg");
    EXPECT_EQ(prefix.prefix, root() + "/p");
    EXPECT_EQ(env.file, root() + "/p/system.reg");
    EXPECT_EQ(env.prefix, root() + "/p");
    ASSERT_TRUE(remembered) << remembered.message;
    // The working directory is back to old here. Finding root()/p therefore shows that "p" was
    // stored as an absolute path.
    EXPECT_EQ(Choose_Registry({}).file, root() + "/p/system.reg");
}

// --registry names a file; it belongs to a prefix only when it is a system.reg in a folder
// that Wine made.
TEST_F(Location_Test, RegistryFileBelongsToAPrefixOnlyWhenItLooksLikeOne) {
    // The cases set out below are: wine is a full prefix; plain holds only a system.reg; copy.reg
    // sits in a prefix under another name; onlydrive has drive_c and system.reg; missing does not
    // exist.
    Make_Prefix(root() + "/wine", false);
    fs::create_directories(root() + "/plain");
    Write_File(root() + "/plain/system.reg", Header_Text);
    Write_File(root() + "/wine/copy.reg", Header_Text);
    fs::create_directories(root() + "/onlydrive/drive_c");
    Write_File(root() + "/onlydrive/system.reg", Header_Text);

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
    // The named file is always the one chosen, even when it is missing. Only the prefix it belongs
    // to varies, and the reason quotes the file.
    for (const auto& c : cases) {
        Location_Request request;
        request.registryFile = c.file;
        Registry_Choice choice = Choose_Registry(request);
        EXPECT_EQ(choice.file, c.file);
        EXPECT_EQ(choice.prefix, c.prefix) << c.file;
        EXPECT_NE(choice.reason.find(c.file), std::string::npos) << choice.reason;
    }
}

// --- Several installs, and the one the player chose -----------------------------------------

TEST_F(Location_Test, SeveralInstallsNewestWinsUntilThePlayerChooses) {
    // Ages 3000, 10 and 500 make three game installs, so the newest one is at ~/Games/tolvane.
    const std::string old = Make_Prefix(home() + "/.wine", true, 3000);
    const std::string newest = Make_Prefix(home() + "/Games/tolvane", true, 10);
    const std::string middle =
        Make_Prefix(home() + "/.local/share/bottles/bottles/Tolvane", true, 500);
    // Age 1 would be the newest of all, but a prefix without the game is not counted.
    Make_Prefix(home() + "/Games/other-game", false, 1);  // newer, but without the game

    const Registry_Choice choice = Choose_Registry({});

    EXPECT_EQ(choice.rule, Choice_Rule::Found_Newest);
    EXPECT_EQ(choice.file, newest + "/system.reg");
    // The others come newest first: middle (500) before old (3000).
    EXPECT_EQ(choice.others, (std::vector<std::string>{middle, old}));
    EXPECT_TRUE(choice.askToChoose);
    EXPECT_EQ(choice.found.size(), 3u);
    EXPECT_NE(choice.reason.find("3 Wine prefixes"), std::string::npos) << choice.reason;
    // Home is shown as ~, followed by where the install was found.
    EXPECT_NE(choice.reason.find("~/Games/tolvane (Lutris: tolvane)"), std::string::npos)
        << choice.reason;
    EXPECT_NE(Choice_Warning(choice).find("until you choose"), std::string::npos);

    // One install alone needs no choosing.
    fs::remove_all(home() + "/.wine");
    fs::remove_all(home() + "/.local/share/bottles");
    const Registry_Choice one = Choose_Registry({});
    EXPECT_EQ(one.rule, Choice_Rule::Found);
    EXPECT_FALSE(one.askToChoose);
    EXPECT_EQ(Choice_Warning(one), "");
}

// Wine rewrites a prefix's system.reg whenever anything runs in it: the player's choice must
// not follow the newest file.
TEST_F(Location_Test, TheChoiceSurvivesAnotherInstallBecomingNewer) {
    // A Steam prefix for app 5. The manifest written at 443 names the game Tolvane, which is what
    // Origin reports later.
    const std::string chosen =
        Make_Prefix(home() + "/.local/share/Steam/steamapps/compatdata/5/pfx", true, 500);
    const std::string other = Make_Prefix(home() + "/Games/tolvane", true, 300);
    Write(home() + "/.local/share/Steam/steamapps/appmanifest_5.acf",
          "\"AppState\" { \"appid\" \"5\" \"name\" \"Tolvane\" }");
    const Install_Scan scan = Find_Installs();
    // Newest first: other (300) comes before chosen (500), so installs[1] is the Steam prefix that
    // gets remembered.
    ASSERT_EQ(Dirs(scan.installs), (std::vector<std::string>{other, chosen}));
    ASSERT_TRUE(Remember_Install(scan.installs[1]));

    // The other file is made newer step by step, down to age 0. The remembered choice must hold
    // every time, with no prompt.
    for (int age : {200, 5, 0}) {
        Set_Age(other + "/system.reg", age);
        const Registry_Choice choice = Choose_Registry({});
        EXPECT_EQ(choice.rule, Choice_Rule::Remembered);
        EXPECT_EQ(choice.file, chosen + "/system.reg");
        EXPECT_FALSE(choice.askToChoose);
        EXPECT_TRUE(choice.holdsGame);
        ASSERT_TRUE(choice.install);
        EXPECT_EQ(choice.install->Origin(), "Steam, app 5: Tolvane");
        EXPECT_EQ(Choice_Warning(choice), "");
    }
    // "use auto": the newest again.
    ASSERT_TRUE(Forget_Install());
    EXPECT_EQ(Choose_Registry({}).file, other + "/system.reg");
}

// A remembered install that is gone is passed over with its reason, the player is asked again,
// and nothing is written: the choice stays for when the drive comes back.
TEST_F(Location_Test, AChosenInstallThatIsGoneIsPassedOver) {
    // The chosen prefix is under root()/mnt, outside home(), so the scan can only find the other
    // one.
    const std::string chosen = Make_Prefix(root() + "/mnt/tolvane", true, 500);
    const std::string found = Make_Prefix(home() + "/Games/tolvane", true, 300);
    struct {
        const char* name;
        std::function<void()> make;
        const char* reasonHas;
    } cases[] = {
        {"its file deleted", [&] { fs::remove(chosen + "/system.reg"); }, "no such file"},
        {"its folder gone", [&] { fs::remove_all(chosen); }, "there is no folder"},
        {"a file in its place",
         [&] {
             fs::remove_all(chosen);
             Write_File(chosen, "x");
         },
         "is a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round rebuilds and remembers the chosen prefix, because the last round's make()
        // broke it.
        fs::remove_all(chosen);
        Make_Prefix(chosen, true, 500);
        ASSERT_TRUE(Remember_Install(At(chosen)));
        c.make();
        // Read after remembering. Comparing it after the choice proves the choice wrote nothing
        // back.
        const std::string settings = Read_File(Settings());

        const Registry_Choice choice = Choose_Registry({});

        EXPECT_EQ(choice.file, found + "/system.reg");
        EXPECT_TRUE(choice.askToChoose);
        EXPECT_NE(choice.rememberedGone.find(chosen), std::string::npos) << choice.rememberedGone;
        EXPECT_NE(choice.rememberedGone.find(c.reasonHas), std::string::npos)
            << choice.rememberedGone;
        EXPECT_NE(Choice_Warning(choice).find(chosen), std::string::npos);
        EXPECT_EQ(Read_File(Settings()), settings);
    }
}

TEST_F(Location_Test, ASettingsFileThatCannotBeReadIsPassedOverWithItsReason) {
    const std::string found = Make_Prefix(home() + "/Games/tolvane", true);
    // A folder stands where the settings file should be, so it cannot be read. The choice goes on
    // and lists the reason in skipped.
    fs::create_directories(Settings());
    const Registry_Choice choice = Choose_Registry({});
    EXPECT_EQ(choice.file, found + "/system.reg");
    ASSERT_EQ(choice.skipped.size(), 1u);
    EXPECT_NE(choice.skipped[0].find("tlconfig.conf is not a regular file"), std::string::npos);
    // Nor can a choice be written there.
    const Status status = Remember_Install(At(found));
    EXPECT_FALSE(status);
    EXPECT_NE(status.message.find("tlconfig.conf"), std::string::npos) << status.message;
    // The failed Remember_Install leaves the folder as it was.
    EXPECT_TRUE(fs::is_directory(Settings()));
}

TEST_F(Location_Test, OnlyAPrefixCanBeRemembered) {
    // root()/compat has drive_c but no system.reg, while a real prefix sits in compat/pfx. The
    // refusal must name both the missing file and the nearby prefix.
    fs::create_directories(root() + "/compat/drive_c");
    Make_Prefix(root() + "/compat/pfx", true);
    const Status status = Remember_Install(At(root() + "/compat"));
    EXPECT_FALSE(status);
    EXPECT_NE(status.message.find(root() + "/compat/system.reg"), std::string::npos);
    EXPECT_NE(status.message.find(root() + "/compat/pfx"), std::string::npos) << status.message;
    EXPECT_FALSE(fs::exists(Settings()));
    // With nothing stored, forgetting succeeds and still creates no settings file.
    EXPECT_TRUE(Forget_Install());  // nothing to forget: nothing written
    EXPECT_FALSE(fs::exists(Settings()));
}

// --- What the player is told ----------------------------------------------------------------

struct Without_Game_Case {
    const char* name;
    // WINEPREFIX is given other itself. STEAM_COMPAT_DATA_PATH is given other-game-compat, whose
    // pfx is the prefix without the game.
    const char* variable;  // set to the prefix without the game; "" for none
    bool option, remembered;
    const char* warningHas;
};

class Without_Game : public Location_Test,
                     public ::testing::WithParamInterface<Without_Game_Case> {};

// A prefix named in any way that does not hold the game: the player hears where the game's
// settings are instead.
TEST_P(Without_Game, ThePlayerIsToldWhereTheGameIs) {
    const Without_Game_Case& c = GetParam();
    const std::string other = Make_Prefix(root() + "/other-game", false);
    Make_Prefix(root() + "/other-game-compat/pfx", false);
    const std::string game = Make_Prefix(home() + "/Games/tolvane", true);
    // Kept in an optional so the variable is set only in cases that name one, and cleared when the
    // test ends.
    std::optional<Scoped_Env> env;
    if (*c.variable)
        env.emplace(c.variable, std::string(c.variable) == "WINEPREFIX"
                                    ? other
                                    : root() + "/other-game-compat");
    if (c.remembered) {
        ASSERT_TRUE(Remember_Install(At(other)));
    }
    Location_Request request;
    if (c.option) request.prefixDir = other;

    const Registry_Choice choice = Choose_Registry(request);

    EXPECT_FALSE(choice.holdsGame);
    // The scan still runs and finds the one game prefix, which the warning offers as the place to
    // look.
    EXPECT_EQ(Dirs(choice.found), std::vector<std::string>{game});
    EXPECT_EQ(choice.others, std::vector<std::string>{game});
    const std::string warning = Choice_Warning(choice);
    EXPECT_NE(warning.find(c.warningHas), std::string::npos) << warning;
    EXPECT_NE(warning.find("does not hold Tolvane's settings"), std::string::npos) << warning;
    EXPECT_NE(warning.find("~/Games/tolvane (Lutris: tolvane)"), std::string::npos) << warning;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Without_Game,
    ::testing::Values(Without_Game_Case{"Wineprefix", "WINEPREFIX", false, false, "WINEPREFIX"},
                      Without_Game_Case{"SteamCompat", "STEAM_COMPAT_DATA_PATH", false, false,
                                        "STEAM_COMPAT_DATA_PATH"},
                      Without_Game_Case{"PrefixOption", "", true, false, "--prefix"},
                      Without_Game_Case{"Remembered", "", false, true, "you chose"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Location_Test, NoInstallSaysThatTheOwnFileIsNotReadByTheGame) {
    Make_Prefix(home() + "/Games/some-other-game", false);
    const Registry_Choice choice = Choose_Registry({});
    EXPECT_EQ(choice.rule, Choice_Rule::Own_File);
    // scanned shows the folders were searched before falling back to the own file.
    EXPECT_TRUE(choice.scanned);
    const std::string warning = Choice_Warning(choice);
    EXPECT_NE(warning.find("No Wine prefix holds Tolvane's settings"), std::string::npos);
    EXPECT_NE(warning.find("~/.config/tlconfig/system.reg, which the game does not read"),
              std::string::npos)
        << warning;

    // ~/.wine without the game: it is used, and the player told so.
    Make_Prefix(home() + "/.wine", false);
    EXPECT_NE(Choice_Warning(Choose_Registry({})).find("~/.wine does not hold"), std::string::npos);
}

// A folder on the command line that is not a prefix stops everything; one in the environment
// may be a prefix Wine has yet to make, and is only told about.
TEST_F(Location_Test, AFolderThatIsNotAPrefix) {
    const std::string compat = root() + "/compatdata/123450";
    const std::string pfx = Make_Prefix(compat + "/pfx", true);
    // One folder above the prefix and one inside it. For both, the nearest prefix reported is pfx.
    for (const std::string& dir : {compat, pfx + "/drive_c"}) {
        SCOPED_TRACE(dir);
        Location_Request request;
        request.prefixDir = dir;
        const Registry_Choice option = Choose_Registry(request);
        // A --prefix naming a folder without system.reg stops the choice, and notPrefix explains
        // why.
        EXPECT_TRUE(option.refused);
        EXPECT_NE(option.notPrefix.find("cannot read " + dir + "/system.reg"), std::string::npos)
            << option.notPrefix;
        EXPECT_NE(option.notPrefix.find("--prefix " + dir + " is not a Wine prefix"),
                  std::string::npos);
        EXPECT_NE(option.notPrefix.find("the nearest Wine prefix is " + pfx), std::string::npos)
            << option.notPrefix;

        // The same folder, given by WINEPREFIX, is used anyway. The scoped variable ends with this
        // loop round.
        Scoped_Env env("WINEPREFIX", dir);
        const Registry_Choice variable = Choose_Registry({});
        EXPECT_FALSE(variable.refused);
        EXPECT_EQ(variable.file, dir + "/system.reg");
        EXPECT_NE(Choice_Warning(variable).find("WINEPREFIX=" + dir + " is not a Wine prefix"),
                  std::string::npos)
            << Choice_Warning(variable);
    }
}

// --- Another install while the program runs -------------------------------------------------

TEST_F(Location_Test, UseRepointsTheStoreThatOthersHold) {
    const std::string first = home() + "/Games/first";
    const std::string second = home() + "/Games/second";
    fs::create_directories(first);
    fs::create_directories(second);
    // Both folders start from the same fixture. Only second gets the player Alice, from inside the
    // block.
    Copy_Fixture(Game_Keys_Fixture, first + "/system.reg");
    Copy_Fixture(Game_Keys_Fixture, second + "/system.reg");
    {
        Registry registry(second + "/system.reg");
        Mdl_TL store(registry);
        store.Fill_Catalogue();
        ASSERT_TRUE(store.Create_Player("Alice", "Default User", "Default User", "Default User"));
        ASSERT_TRUE(store.Activate_Player("Alice"));
    }
    // Ages are set after the block has finished writing, so first (10) is newer than second (100)
    // and is chosen at start.
    Set_Age(first + "/system.reg", 10);
    Set_Age(second + "/system.reg", 100);
    Workspace workspace(Location_Request{});
    ASSERT_EQ(workspace.choice.file, first + "/system.reg");
    // What the window keeps: references to the store and the registry.
    Mdl_TL& store = workspace.store;
    Registry& registry = workspace.registry;
    store.Fill_Catalogue();
    store.Load_Current_Player();
    EXPECT_EQ(store.Current_Player, "Default User");

    // Not a prefix: refused, nothing changed.
    Status refused = workspace.Use(At(second + "/drive_c"));
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.message.find(second), std::string::npos) << refused.message;
    EXPECT_EQ(registry.File_Path(), first + "/system.reg");
    EXPECT_FALSE(fs::exists(Settings()));

    const Install_Scan scan = Find_Installs();
    const auto chosen = std::find_if(scan.installs.begin(), scan.installs.end(),
                                     [&](const Install& i) { return i.dir == second; });
    ASSERT_NE(chosen, scan.installs.end());
    // The scanned Install for second is used, so the choice is remembered and the store now shows
    // Alice.
    ASSERT_TRUE(workspace.Use(*chosen));
    EXPECT_EQ(registry.File_Path(), second + "/system.reg");
    EXPECT_EQ(workspace.choice.rule, Choice_Rule::Remembered);
    EXPECT_EQ(store.Wine_Prefix, second);
    store.Fill_Catalogue();
    store.Load_Current_Player();
    EXPECT_EQ(store.Current_Player, "Alice");
    // The next start uses it too.
    EXPECT_EQ(Choose_Registry({}).file, second + "/system.reg");
}

TEST_F(Location_Test, UseRefusesWhatCannotBeRemembered) {
    const std::string first = Make_Prefix(home() + "/Games/first", true, 10);
    const std::string second = Make_Prefix(home() + "/Games/second", true, 100);
    Workspace workspace(Location_Request{});
    // The settings path is blocked only after the Workspace is built. Use must then fail, because
    // it cannot remember the install, and keep the registry on first.
    fs::create_directories(Settings());
    const Status status = workspace.Use(At(second));
    EXPECT_FALSE(status);
    EXPECT_NE(status.message.find(Settings()), std::string::npos) << status.message;
    EXPECT_EQ(workspace.registry.File_Path(), first + "/system.reg");
}

// The scan's older interface, kept for the benchmarks, answers as the new one does.
TEST_F(Location_Test, FindGamePrefixesListsTheInstalls) {
    const std::string newest = Make_Prefix(home() + "/Games/tolvane", true, 10);
    const std::string old = Make_Prefix(home() + "/.wine", true, 3000);
    // Newest first, each with a label for where it was found.
    const std::vector<Found_Prefix> found = Find_Game_Prefixes();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].dir, newest);
    EXPECT_EQ(found[0].source, "Lutris: tolvane");
    EXPECT_EQ(found[1].dir, old);
    EXPECT_EQ(found[1].source, "Wine's default prefix");
    // The scan must not leave a cache folder under home().
    EXPECT_FALSE(fs::exists(home() + "/.cache"));
}

}  // namespace
}  // namespace tl::test
