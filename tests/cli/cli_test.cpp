// The command line, run as a real process on copies of a real Wine registry file: exit codes,
// what goes to standard output and standard error, and what reaches the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/catalogue.h"
#include "store/registry.h"
#include "support/test_support.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Full key paths as the commands take them: Users holds one subkey per player, and Install holds
// the install's values such as Version.
const std::string Users = std::string(Game_Key) + "\\Users";
const std::string Install = std::string(Game_Key) + "\\v1.0";

// In any order: the registry's enumeration order is its own.
std::vector<std::string> Sorted_Lines(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A home of its own for every test, so that no file of the person running the tests is
// chosen or touched; no display either, as on a server.
class Cli : public ::testing::Test, protected Program_Home {
  protected:
    // Starts the real binary with the fixture's environment; inChild, when given, is passed on to
    // Run_Program unchanged.
    Result Run(const std::vector<std::string>& args,
               const std::map<std::string, std::string>& extraEnv = {},
               const std::function<void()>& inChild = {}) const {
        std::map<std::string, std::string> env = Env();
        // Later assignment wins, so an extra variable replaces the fixture's value of the same
        // name, such as WINEPREFIX.
        for (const auto& [name, value] : extraEnv) env[name] = value;
        return Run_Program(TLCONFIG_BIN, args, env, inChild);
    }

    // A command on the test's file.
    Result Tl(std::vector<std::string> args) const {
        // The file goes before the command, so every command acts on the test's copy and never on
        // a registry found through the home or WINEPREFIX.
        args.insert(args.begin(), {"--registry", file});
        return Run(args);
    }

    // The shape every failure must have: the given exit code, nothing on standard output, and
    // standard error starting "tlconfig: ". Code 1 gives exactly one line of standard error; any
    // other code, usage errors among them, gives exactly two.
    static void Expect_Failure(const Result& result, int code) {
        EXPECT_EQ(result.exit, code) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(result.err).size(), code == 1 ? 1u : 2u) << result.err;
        // rfind with position 0 only looks for a match starting at the first character, so it
        // tests for a prefix.
        EXPECT_EQ(result.err.rfind("tlconfig: ", 0), 0u) << result.err;
    }
};

// Over ssh or on a console the window cannot open: a plain message, not Qt's abort.
TEST_F(Cli, WindowWithoutADisplayFailsWithAMessage) {
    const std::string before = Read_File(file);
    // With no arguments, and with only --registry, the program tries to open its window; with no
    // display each must exit 1 with a message that mentions the display.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--registry", file}}) {
        const Result result = Run(args);
        Expect_Failure(result, 1);
        EXPECT_NE(result.err.find("display"), std::string::npos) << result.err;
    }
    // A window that failed to open must not have touched the registry.
    EXPECT_EQ(Read_File(file), before);
}

TEST_F(Cli, HelpAndVersion) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: tlconfig", 0), 0u);
    // Each command's synopsis must appear in the help text, so a renamed or dropped command fails
    // here.
    for (const char* command : {"where", "keys KEY", "get KEY NAME", "set KEY NAME TEXT",
                                "create-key KEY", "delete-key KEY", "players", "activate NAME",
                                "create NAME KEYS_FROM MOUSE_FROM JOYSTICK_FROM", "delete NAME",
                                "values KEY", "delete-value KEY NAME", "--registry FILE",
                                "--prefix DIR", "--json", "-z, --null", "-- PROGRAM"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    // The help must not mention a screenshot command.
    EXPECT_EQ(help.out.find("screenshot"), std::string::npos);

    const Result version = Run({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out.rfind("tlconfig ", 0), 0u);
    // The version is exactly one line, starting with the program's name.
    EXPECT_EQ(Lines(version.out).size(), 1u);
}

TEST_F(Cli, UsageErrorsExitWithTwo) {
    // Each case is a usage error: --registry together with --prefix, an unknown command or option,
    // an option without its value, an empty registry path, a command with too few or too many
    // arguments, and an empty key.
    const std::vector<std::vector<std::string>> cases = {
        {"--registry", "a.reg", "--prefix", "/tmp", "where"},
        {"frobnicate"},
        {"--frobnicate", "where"},
        {"--registry"},
        {"--registry", "", "where"},
        {"get", "KEY"},
        {"keys"},
        {"set", "K", "N", "T", "extra"},
        {"players", "extra"},
        {"create", "Bob", "Default User", "Default User"},
        {"delete-key", ""},
    };
    const std::string before = Read_File(file);
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        Expect_Failure(Run(args), 2);
    }
    // A usage error is found before anything is written.
    EXPECT_EQ(Read_File(file), before);
}

TEST_F(Cli, WhereNamesTheFileAndWhy) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string file;
    };
    // The cases go through the choice of file: --registry wins even over WINEPREFIX; --prefix and
    // WINEPREFIX both give the prefix's system.reg; with neither and no install in the test's
    // home, the program's own file under the config folder.
    const std::vector<Case> cases = {
        {{"--registry", file, "where"}, {}, file},
        {{"--prefix", prefix, "where"}, {}, prefix + "/system.reg"},
        {{"where"}, {{"WINEPREFIX", prefix}}, prefix + "/system.reg"},
        {{"--registry", file, "where"}, {{"WINEPREFIX", dir.file("other")}}, file},
        {{"where"}, {}, dir.file("config") + "/tlconfig/system.reg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Result result = Run(c.args, c.env);
        EXPECT_EQ(result.exit, 0) << result.err;
        const std::vector<std::string> lines = Lines(result.out);
        // The first line is the file and the second the reason it was chosen, which must not be
        // empty.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.file);
        EXPECT_FALSE(lines[1].empty());
    }
}

TEST_F(Cli, KeysListsSubkeysAndNothingForAMissingKey) {
    Result result = Tl({"keys", Users});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.out, "Default User\n");

    result = Tl({"keys", Users + "\\Default User"});
    EXPECT_EQ(result.exit, 0);
    // Sorted before comparing, because the registry lists subkeys in its own order.
    EXPECT_EQ(Sorted_Lines(result.out), (std::vector<std::string>{"Keys", "MOUSE", "TLConfig"}));

    // A key that does not exist lists nothing and still succeeds, with nothing on standard error.
    result = Tl({"keys", Users + "\\Nobody Here"});
    EXPECT_EQ(result.exit, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST_F(Cli, GetPrintsAStringAndFailsOnAnythingElse) {
    {
        Registry registry(file);
        Scope scope(registry);
        // Writes a REG_DWORD value directly through Registry and commits it inside its own block,
        // so the registry is closed before the program reads the file; the value is not a string,
        // so get must refuse it below.
        registry.Write_Value(Install, "Build", Reg_Value{REG_DWORD, std::string("\x2a\0\0\0", 4)});
        ASSERT_TRUE(scope.Commit());
    }
    Result result = Tl({"get", Install, "Version"});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.out, "1.0.3\n");

    result = Tl({"get", Users + "\\Default User\\Keys", "Say"});
    // The stored semicolon and quote come out as they are, with no quoting or escaping added.
    EXPECT_EQ(result.out, "Y;\"\n");

    // Names match without regard to case, as the registry matches them.
    result = Tl({"get", "software\\brightmoor entertainment company\\tolvane\\V1.0", "version"});
    EXPECT_EQ(result.out, "1.0.3\n");

    // A missing value, a missing key and a value that is not a string each fail with exit 1 and a
    // single line.
    Expect_Failure(Tl({"get", Install, "No Such Value"}), 1);
    Expect_Failure(Tl({"get", Install + "\\No Such Key", "Version"}), 1);
    Expect_Failure(Tl({"get", Install, "Build"}), 1);
}

TEST_F(Cli, SetWritesOneValueThatReadsBack) {
    const std::string key = Users + "\\Default User\\WinSock\\IP";
    Result result = Tl({"set", key, "Server Address", "10.0.0.7"});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Tl({"get", key, "Server Address"}).out, "10.0.0.7\n");

    // A text that starts with a dash is a text, not an option.
    EXPECT_EQ(Tl({"set", key, "Address #1", "-5"}).exit, 0);
    EXPECT_EQ(Tl({"get", key, "Address #1"}).out, "-5\n");
    // UTF-8 text is stored and read back byte for byte; the empty text below reads back as a bare
    // newline.
    EXPECT_EQ(Tl({"set", key, "Address #2", "J\xc3\xbcrgen \xe2\x82\xac"}).exit, 0);
    EXPECT_EQ(Tl({"get", key, "Address #2"}).out, "J\xc3\xbcrgen \xe2\x82\xac\n");
    EXPECT_EQ(Tl({"set", key, "Address #3", ""}).exit, 0);
    EXPECT_EQ(Tl({"get", key, "Address #3"}).out, "\n");

    // The game's keys of a 64-bit prefix are in its 32-bit view, where the game looks.
    EXPECT_NE(Read_File(file).find("[Software\\\\Wow6432Node\\\\Brightmoor Entertainment "
                                   "Company\\\\Tolvane\\\\Users\\\\Default User\\\\WinSock\\\\IP]"),
              std::string::npos);
}

TEST_F(Cli, CreateKeyAndDeleteKey) {
    // create-key makes every missing level, so Scratch lists only its direct child Deeper.
    const std::string key = std::string(Game_Key) + "\\Scratch\\Deeper\\Deepest";
    EXPECT_EQ(Tl({"create-key", key}).exit, 0);
    EXPECT_EQ(Tl({"keys", std::string(Game_Key) + "\\Scratch"}).out, "Deeper\n");
    EXPECT_EQ(Tl({"set", key, "Name", "text"}).exit, 0);

    // Deleting Scratch removes the whole subtree, so the value set under Deepest is gone; deleting
    // it again still succeeds, since a missing key is not an error.
    EXPECT_EQ(Tl({"delete-key", std::string(Game_Key) + "\\Scratch"}).exit, 0);
    EXPECT_EQ(Tl({"keys", std::string(Game_Key) + "\\Scratch"}).out, "");
    Expect_Failure(Tl({"get", key, "Name"}), 1);
    EXPECT_EQ(Tl({"delete-key", std::string(Game_Key) + "\\Scratch"}).exit, 0);
}

TEST_F(Cli, PlayersActivateCreateDelete) {
    Result result = Tl({"players"});
    EXPECT_EQ(result.exit, 0) << result.err;
    // "* " marks the active player, and two spaces mark the others.
    EXPECT_EQ(result.out, "* Default User\n");

    // The three names after "Alice" give the players whose keys, mouse and joystick settings are
    // copied, so Alice's Move Forward is Default User's.
    result = Tl({"create", "Alice", "Default User", "Default User", "Default User"});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(Tl({"get", Users + "\\Alice\\Keys", "Move Forward"}).out, "W;Up\n");
    EXPECT_EQ(Sorted_Lines(Tl({"players"}).out),
              (std::vector<std::string>{"  Alice", "* Default User"}));

    EXPECT_EQ(Tl({"set", Users + "\\Alice\\Keys", "Jump", "Ctrl"}).exit, 0);
    // After activate, the TLConfig value under Default User names Alice, and the Jump set on Alice
    // is read back through Default User's Keys.
    result = Tl({"activate", "Alice"});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(Sorted_Lines(Tl({"players"}).out),
              (std::vector<std::string>{"  Default User", "* Alice"}));
    EXPECT_EQ(Tl({"get", Users + "\\Default User\\TLConfig", "Default User"}).out, "Alice\n");
    EXPECT_EQ(Tl({"get", Users + "\\Default User\\Keys", "Jump"}).out, "Ctrl\n");

    // Deleting the active player removes her key and leaves Default User marked active again.
    result = Tl({"delete", "Alice"});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(Tl({"keys", Users}).out, "Default User\n");
    EXPECT_EQ(Tl({"players"}).out, "* Default User\n");
}

TEST_F(Cli, PlayerCommandsRefuseWhatTheWindowRefuses) {
    ASSERT_EQ(Tl({"create", "Alice", "Default User", "Default User", "Default User"}).exit, 0);
    const std::string before = Read_File(file);
    // Refused cases: activating or deleting a missing player, deleting Default User, creating a
    // name that exists, copying from a missing player, and an empty name or one holding a
    // backslash, the key separator.
    const std::vector<std::vector<std::string>> refused = {
        {"activate", "Nobody"},
        {"delete", "Default User"},
        {"delete", "Nobody"},
        {"create", "Alice", "Default User", "Default User", "Default User"},
        {"create", "Bob", "Nobody", "Default User", "Default User"},
        {"create", "Bob", "Default User", "Default User", "Nobody"},
        {"create", "", "Default User", "Default User", "Default User"},
        {"create", "Bad\\Name", "Default User", "Default User", "Default User"},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args.front() + " " + args[1]);
        Expect_Failure(Tl(args), 1);
    }
    // The file is unchanged, so each refusal happens before anything is written.
    EXPECT_EQ(Read_File(file), before);
}

TEST_F(Cli, FailedWriteSaysWhichFileAndWhy) {
    const std::string before = Read_File(file);
    // The process may not write a file as large as the registry: the save fails for real,
    // while the file stays readable.
    const auto small_files = [] {
        // With SIGXFSZ ignored, writing past the limit makes the write fail with an error instead
        // of killing the process; 4096 bytes is less than the registry needs, so saving fails
        // while reading still works.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const std::vector<std::vector<std::string>> writes = {
        {"set", Install, "Version", "2.0"},
        {"create-key", Install + "\\New"},
        {"delete-key", Users + "\\Default User\\MOUSE"},
        {"activate", "Default User"},
        {"create", "Bob", "Default User", "Default User", "Default User"},
    };
    for (const auto& args : writes) {
        SCOPED_TRACE(args.front());
        std::vector<std::string> full = {"--registry", file};
        full.insert(full.end(), args.begin(), args.end());
        // small_files is passed as inChild, and every write must fail while naming the file in its
        // message.
        const Result result = Run(full, {}, small_files);
        Expect_Failure(result, 1);
        EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
    }
    // No failed save may leave the file half written.
    EXPECT_EQ(Read_File(file), before);

    // A folder that is not a folder.
    fs::rename(prefix, dir.file("moved"));
    Write_File(prefix, "not a folder");
    const Result result = Tl({"set", Install, "Version", "2.0"});
    Expect_Failure(result, 1);
    EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
}

TEST_F(Cli, UnreadableFileIsAFailureNotAnEmptyAnswer) {
    // Only a header line with no keys: reading must fail and name the file, rather than print an
    // empty list or write anything.
    Write_File(file, "WINE REGISTRY Version 1\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"keys", Users}, {"players"}, {"set", Install, "V", "1"}}) {
        SCOPED_TRACE(args.front());
        const Result result = Tl(args);
        Expect_Failure(result, 1);
        EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
    }
    EXPECT_EQ(Read_File(file), "WINE REGISTRY Version 1\n");
}

}  // namespace
}  // namespace tl::test
