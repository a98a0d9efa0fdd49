// The command line about the game's installs, run as a real process in a home of its own:
// `installs`, `use`, what `where` says, and folders given as prefixes that are not prefixes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Program_Home supplies the test's own home, folder and environment, so the installs search sees
// only what each test builds.
class Installs_Cli : public ::testing::Test, protected Program_Home {
  protected:
    Result Run(const std::vector<std::string>& args,
               const std::map<std::string, std::string>& extraEnv = {}) const {
        // Later assignment wins, so an extra variable replaces the fixture's value of the same
        // name.
        std::map<std::string, std::string> env = Env();
        for (const auto& [name, value] : extraEnv) env[name] = value;
        return Run_Program(TLCONFIG_BIN, args, env);
    }

    // A prefix in the home folder holding a copy of the game's keys.
    std::string Game_Prefix(const std::string& relative) const {
        // The drive_c folder and the system.reg holding the game's keys make the folder look like
        // a Wine prefix; the folder's path is returned.
        const std::string dir = home + "/" + relative;
        fs::create_directories(dir + "/drive_c");
        Copy_Fixture(Game_Keys_Fixture, dir + "/system.reg");
        return dir;
    }

    // The file where `use` stores its choice; the tests check whether it exists to tell whether a
    // choice was saved.
    std::string Settings() const { return dir.file("config") + "/tlconfig/tlconfig.conf"; }

    // Every file below the test's folder with its contents, to tell that nothing was written.
    std::map<std::string, std::string> Snapshot() const {
        // Folders are recorded with empty contents, so a folder that was created or removed also
        // counts as a change.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            files[entry.path().string()] = entry.is_regular_file() ? Read_File(entry.path()) : "";
        return files;
    }

    static std::vector<std::string> With(std::vector<std::string> args, const std::string& more) {
        args.push_back(more);
        return args;
    }
};

// Every command the help lists, each with arguments of the right number.
std::vector<std::vector<std::string>> Every_Command(const std::string& help,
                                                    const std::string& folder) {
    // Reads the help text from after "Commands:\n" (ten characters) to the first empty line. A
    // command line starts with exactly two spaces, while a third space marks a continuation, which
    // is skipped. The synopsis ends at the next double space. The first word is the command and
    // optional parts from "[" on are dropped; KEY becomes the game's key, FILE, DIR and BACKUP
    // become paths under folder, and any other word becomes "Default User". For example "  get KEY
    // NAME  ..." gives {"get", key, "Default User"}.
    std::vector<std::vector<std::string>> commands;
    std::istringstream lines(help.substr(help.find("Commands:\n") + 10));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        if (line.size() < 3 || line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
        // When a line has no description, find returns npos and substr takes the rest of the line.
        std::istringstream words(line.substr(2, line.find("  ", 2) - 2));
        std::vector<std::string> command;
        for (std::string word; words >> word;) {
            if (command.empty())
                command.push_back(word);
            else if (word.front() == '[')
                break;
            else if (word == "KEY")
                command.push_back("Software\\Brightmoor Entertainment Company\\Tolvane");
            else if (word == "FILE" || word == "DIR" || word == "BACKUP")
                command.push_back(folder + "/" + word);
            else
                command.push_back("Default User");
        }
        commands.push_back(command);
    }
    return commands;
}

// --- A folder given as a prefix that is not one ---------------------------------------------

TEST_F(Installs_Cli, APathThatIsNotAPrefixFailsEveryCommand) {
    // compat is Steam's folder for the app, whose pfx folder is the prefix; three paths are tried
    // in turn: the parent, the drive_c inside the prefix, and the prefix's system.reg file.
    const std::string compat = home + "/.local/share/Steam/steamapps/compatdata/123450";
    const std::string pfx = Game_Prefix(".local/share/Steam/steamapps/compatdata/123450/pfx");
    const Result help = Run({"--help"});
    ASSERT_EQ(help.exit, 0);
    const std::vector<std::vector<std::string>> commands = Every_Command(help.out, dir.file("x"));
    // Requiring at least 18 commands catches a parse of the help that found too few of them.
    ASSERT_GE(commands.size(), 18u);
    for (const std::string& given : {compat, pfx + "/drive_c", pfx + "/system.reg"}) {
        const std::map<std::string, std::string> before = Snapshot();
        for (const std::vector<std::string>& command : commands) {
            std::vector<std::string> args = {"--prefix", given};
            args.insert(args.end(), command.begin(), command.end());
            SCOPED_TRACE(given + " " + command.front());
            // Every command must refuse before doing anything, with exit 1, one line naming the
            // path given and pointing to the nearest prefix, pfx.
            const Result result = Run(args);
            EXPECT_EQ(result.exit, 1) << result.err;
            EXPECT_EQ(result.out, "");
            ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
            EXPECT_EQ(result.err.rfind("tlconfig: ", 0), 0u) << result.err;
            EXPECT_NE(result.err.find("--prefix " + given + " is not a Wine prefix"),
                      std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find("the nearest Wine prefix is " + pfx), std::string::npos)
                << result.err;
        }
        // The snapshot comparison proves that no command wrote, created or removed anything.
        EXPECT_EQ(Snapshot(), before);
    }
}

// --- installs and use -----------------------------------------------------------------------

TEST_F(Installs_Cli, InstallsListsThemAndUseRemembersOne) {
    const std::string steam = Game_Prefix(".local/share/Steam/steamapps/compatdata/123450/pfx");
    // The manifest gives the app's name, which appears in the Steam origin as "Tolvane".
    Write_File(home + "/.local/share/Steam/steamapps/appmanifest_123450.acf",
               "\"AppState\" { \"appid\" \"123450\" \"name\" \"Tolvane\" }");
    const std::string lutris = Game_Prefix("Games/tolvane");
    // The Steam registry is made an hour older, so the Lutris install is the most recently changed
    // and gets the star while no choice is stored.
    fs::last_write_time(steam + "/system.reg",
                        fs::last_write_time(lutris + "/system.reg") - std::chrono::hours(1));

    Result installs = Run({"installs"});
    ASSERT_EQ(installs.exit, 0) << installs.err;
    // Each line holds the marker, the prefix, a tab and where the install came from, newest first.
    EXPECT_EQ(Lines(installs.out),
              (std::vector<std::string>{"* " + lutris + "\tLutris: tolvane",
                                        "  " + steam + "\tSteam, app 123450: Tolvane"}));
    Result json = Run({"--json", "installs"});
    ASSERT_EQ(json.exit, 0) << json.err;
    EXPECT_NE(json.out.find("\"origin\": \"Steam, app 123450: Tolvane\""), std::string::npos);
    EXPECT_NE(json.out.find("\"bits\": 64"), std::string::npos) << json.out;

    // Several installs and no choice: where says so.
    Result where = Run({"where"});
    EXPECT_NE(where.out.find("was changed most recently"), std::string::npos) << where.out;
    EXPECT_NE(where.out.find("also found: " + steam), std::string::npos) << where.out;

    // use prints nothing and saves the choice; where then names the Steam file and says it was
    // chosen.
    Result use = Run({"use", steam});
    EXPECT_EQ(use.exit, 0) << use.err;
    EXPECT_EQ(use.out, "");
    EXPECT_TRUE(fs::exists(Settings()));
    where = Run({"where"});
    EXPECT_EQ(Lines(where.out).at(0), steam + "/system.reg");
    EXPECT_NE(where.out.find("the install you chose"), std::string::npos) << where.out;
    installs = Run({"installs"});
    // The Steam install stays second in the list; only the star moves to it.
    EXPECT_EQ(Lines(installs.out).at(1), "* " + steam + "\tSteam, app 123450: Tolvane");
    // The players are read from it.
    EXPECT_EQ(Run({"players"}).out, "* Default User\n");

    // WINEPREFIX still wins, and `use` says so.
    use = Run({"use", lutris}, {{"WINEPREFIX", steam}});
    EXPECT_EQ(use.exit, 0);
    EXPECT_NE(use.err.find("WINEPREFIX is set"), std::string::npos) << use.err;
    EXPECT_EQ(Lines(Run({"where"}, {{"WINEPREFIX", steam}}).out).at(0), steam + "/system.reg");
    EXPECT_EQ(Lines(Run({"where"}).out).at(0), lutris + "/system.reg");

    // "auto" drops the choice, so where goes back to the most recently changed install.
    use = Run({"use", "auto"});
    EXPECT_EQ(use.exit, 0) << use.err;
    EXPECT_NE(Run({"where"}).out.find("was changed most recently"), std::string::npos);
}

TEST_F(Installs_Cli, UseRefusesAFolderThatIsNotAPrefix) {
    const std::string compat = home + "/.local/share/Steam/steamapps/compatdata/9";
    const std::string pfx = Game_Prefix(".local/share/Steam/steamapps/compatdata/9/pfx");
    // fresh has a drive_c but no system.reg, which gives the case whose message mentions winecfg.
    fs::create_directories(dir.file("fresh/drive_c"));
    // compat appears twice so that two parts of the same message are checked.
    struct {
        std::string dir;
        std::string errHas;
    } cases[] = {
        {compat, "cannot read " + compat + "/system.reg: there is no such file"},
        {compat, "the nearest Wine prefix is " + pfx},
        {pfx + "/drive_c", "the nearest Wine prefix is " + pfx},
        {dir.file("missing"), "there is no folder " + dir.file("missing")},
        {dir.file("fresh"), "winecfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        const Result result = Run({"use", c.dir});
        EXPECT_EQ(result.exit, 1);
        EXPECT_EQ(result.out, "");
        ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.dir + " is not a Wine prefix"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
        // A refused folder saves no choice.
        EXPECT_FALSE(fs::exists(Settings()));
    }
    // use without a folder is a usage error.
    EXPECT_EQ(Run({"use"}).exit, 2);
}

// --- What where says ------------------------------------------------------------------------

TEST_F(Installs_Cli, WhereTellsWhenTheNamedPrefixIsNotTheGames) {
    const std::string game = Game_Prefix("Games/tolvane");
    const std::string other = dir.file("other-game");
    fs::create_directories(other);
    // A real prefix whose registry does not hold the game's keys, so where must warn that it is
    // not the game's.
    Copy_Fixture("win64-fresh-system.reg", other + "/system.reg");
    struct {
        std::map<std::string, std::string> env;
        std::vector<std::string> options;
        std::string noteHas;
    } cases[] = {
        {{{"WINEPREFIX", other}}, {}, "WINEPREFIX names " + other},
        {{}, {"--prefix", other}, "--prefix names " + other},
        {{{"WINEPREFIX", other + "/drive_c"}}, {}, "WINEPREFIX=" + other + "/drive_c is not"},
    };
    // Makes other look like a prefix, while the third case names its drive_c folder, which where
    // reports as not being a prefix.
    fs::create_directories(other + "/drive_c");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noteHas);
        const Result where = Run(With(c.options, "where"), c.env);
        EXPECT_EQ(where.exit, 0) << where.err;
        const std::vector<std::string> lines = Lines(where.out);
        const auto note = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("note: ", 0) == 0;
        });
        ASSERT_NE(note, lines.end()) << where.out;
        EXPECT_NE(note->find(c.noteHas), std::string::npos) << *note;
        // The note points to the game's prefix, with the home shortened to "~" and the install's
        // origin added.
        EXPECT_NE(note->find("~/Games/tolvane (Lutris: tolvane)"), std::string::npos) << *note;
        EXPECT_NE(where.out.find("also found: " + game), std::string::npos) << where.out;
    }
    // In JSON the choice appears as the rule "wineprefix" with holdsGame false.
    const Result json = Run({"--json", "where"}, {{"WINEPREFIX", other}});
    EXPECT_NE(json.out.find("\"rule\": \"wineprefix\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"holdsGame\": false"), std::string::npos) << json.out;
}

TEST_F(Installs_Cli, WhereWithoutAnyInstallSaysTheGameDoesNotReadTheOwnFile) {
    // In an empty home where falls back to the program's own file and warns that the game does not
    // read it.
    const Result where = Run({"where"});
    EXPECT_EQ(where.exit, 0);
    EXPECT_NE(where.out.find("note: No Wine prefix holds Tolvane's settings"), std::string::npos)
        << where.out;
    EXPECT_NE(where.out.find("which the game does not read"), std::string::npos);
}

TEST_F(Installs_Cli, WhereShowsWhatTheSearchPassedOver) {
    Game_Prefix("Games/tolvane");
    fs::create_directories(home + "/.local/share/Steam/steamapps");
    // The library list names a folder that does not exist, and where reports it as skipped.
    Write_File(home + "/.local/share/Steam/steamapps/libraryfolders.vdf",
               "\"libraryfolders\" { \"1\" { \"path\" \"" + dir.file("unplugged") + "\" } }");
    const Result where = Run({"where"});
    EXPECT_EQ(where.exit, 0);
    EXPECT_NE(where.out.find("skipped: the Steam library " + dir.file("unplugged")),
              std::string::npos)
        << where.out;
}

// Steam hands a launch option the game's STEAM_COMPAT_DATA_PATH: its pfx is the prefix.
TEST_F(Installs_Cli, SteamCompatDataPathNamesThePrefix) {
    const std::string compat = home + "/.local/share/Steam/steamapps/compatdata/77";
    Game_Prefix(".local/share/Steam/steamapps/compatdata/77/pfx");
    Game_Prefix("Games/tolvane");
    // The pfx folder under STEAM_COMPAT_DATA_PATH wins over the Lutris install found in the home,
    // and since it holds the game no note follows.
    const Result where = Run({"where"}, {{"STEAM_COMPAT_DATA_PATH", compat}});
    EXPECT_EQ(Lines(where.out).at(0), compat + "/pfx/system.reg");
    EXPECT_EQ(where.out.find("note:"), std::string::npos) << where.out;
}

}  // namespace
}  // namespace tl::test
