// "tlconfig [COMMAND] -- PROGRAM [ARGS...]", as launchers run it before the game: the window
// or the command first, then PROGRAM in its place with its arguments untouched, its exit
// status the run's; and the Wine prefix that the launcher's environment names.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/catalogue.h"
#include "support/test_support.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

const std::string Install = std::string(Game_Key) + "\\v1.0";

// Prints its arguments, one per line between brackets, then exits with 7.
const std::vector<std::string> Show_Then_7 = {
    "/bin/sh", "-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; exit 7", "sh"};

class Launch : public ::testing::Test, protected Program_Home {
  protected:
    Result Run(std::vector<std::string> before, const std::vector<std::string>& program,
               const std::map<std::string, std::string>& extraEnv = {}) const {
        before.push_back("--");
        before.insert(before.end(), program.begin(), program.end());
        std::map<std::string, std::string> env = Env();
        for (const auto& [name, value] : extraEnv) env[name] = value;
        return Run_Program(TLCONFIG_BIN, before, env);
    }
};

TEST_F(Launch, TheProgramRunsAfterTheCommandWithItsArgumentsAndItsExitStatus) {
    // Its arguments as given: options of ours, a second "--", bytes that are not UTF-8.
    std::vector<std::string> program = Show_Then_7;
    program.insert(program.end(), {"--registry", "", "-- x", "--", "caf\xe9", "-z"});
    const Result result = Run({"--registry", file, "get", Install, "Version"}, program);
    EXPECT_EQ(result.exit, 7) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "1.0.3\n[--registry]\n[]\n[-- x]\n[--]\n[caf\xe9]\n[-z]\n");
}

// The game starts whatever happened before it; what went wrong is on standard error.
TEST_F(Launch, AFailureBeforeTheProgramStillStartsIt) {
    struct Case {
        std::vector<std::string> before;
        std::string message;
    };
    const std::string before = Read_File(file);
    const std::vector<Case> cases = {
        {{}, "there is no display"},
        {{"--registry", file, "activate", "Nobody"}, "no player named \"Nobody\""},
        {{"--registry", file, "set", Install, "Version", "caf\xe9"}, "TEXT (argument 6)"},
        {{"--registry", file, "frobnicate"}, "unknown command 'frobnicate'"},
        {{"--registry", dir.file("missing.reg"), "players"}, "there is no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Result result = Run(c.before, {"/bin/sh", "-c", "echo started; exit 7"});
        EXPECT_EQ(result.exit, 7);
        EXPECT_EQ(result.out, "started\n");
        EXPECT_EQ(result.err.rfind("tlconfig: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(Read_File(file), before);
}

TEST_F(Launch, AProgramThatCannotStartOrIsMissingIsAFailure) {
    Result result = Run({"--registry", file, "where"}, {"no-such-program-here"});
    EXPECT_EQ(result.exit, 127);
    EXPECT_EQ(Lines(result.out).front(), file);
    EXPECT_EQ(result.err,
              "tlconfig: cannot start no-such-program-here: No such file or directory\n");

    result = Run({"--registry", file, "where"}, {dir.path()});
    EXPECT_EQ(result.exit, 126);
    EXPECT_NE(result.err.find("cannot start " + dir.path()), std::string::npos) << result.err;

    // Nothing after "--" is a usage error, and nothing runs.
    result = Run_Program(TLCONFIG_BIN, {"--registry", file, "where", "--"}, Env());
    EXPECT_EQ(result.exit, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("\"--\" must be followed by the program to start"), std::string::npos)
        << result.err;
}

// Steam and Heroic hand what they start before a Proton game STEAM_COMPAT_DATA_PATH, whose pfx
// folder is the prefix; Lutris and Heroic with Wine hand it WINEPREFIX.
TEST_F(Launch, TheLaunchersEnvironmentNamesThePrefix) {
    const std::string compat = dir.file("compatdata/4242");
    fs::create_directories(compat + "/pfx");
    Copy_Fixture("win64-tolvane-default-system.reg", compat + "/pfx/system.reg");
    const std::string other = dir.file("other-prefix");
    fs::create_directories(other);

    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> options;
        std::string file;
    };
    const std::vector<Case> cases = {
        {{{"STEAM_COMPAT_DATA_PATH", compat}}, {}, compat + "/pfx/system.reg"},
        {{{"STEAM_COMPAT_DATA_PATH", compat}, {"WINEPREFIX", other}},
         {},
         compat + "/pfx/system.reg"},
        {{{"WINEPREFIX", other}}, {}, other + "/system.reg"},
        {{{"STEAM_COMPAT_DATA_PATH", ""}, {"WINEPREFIX", other}}, {}, other + "/system.reg"},
        {{{"STEAM_COMPAT_DATA_PATH", compat}}, {"--prefix", prefix}, file},
        {{{"STEAM_COMPAT_DATA_PATH", compat}}, {"--registry", file}, file},
    };
    for (const Case& c : cases) {
        std::vector<std::string> before = c.options;
        before.push_back("where");
        const Result result = Run(before, {"/bin/sh", "-c", "exit 0"}, c.env);
        EXPECT_EQ(result.exit, 0) << result.err;
        ASSERT_FALSE(Lines(result.out).empty());
        EXPECT_EQ(Lines(result.out).front(), c.file);
    }
    const Result players = Run({"players"}, {"/bin/true"}, {{"STEAM_COMPAT_DATA_PATH", compat}});
    EXPECT_EQ(players.out, "* Default User\n");
}

}  // namespace
}  // namespace tl::test
