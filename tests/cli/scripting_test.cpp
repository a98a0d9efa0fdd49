// The command line as scripts use it, run as a real process on copies of a real Wine registry
// file: player names as the registry matches them, what `delete` leaves current, arguments
// that are not UTF-8, files that do not exist, output that cannot be written, output for
// machines (--json, -z) and for terminals, values of every type, and "-" as a file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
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

const std::string Users = std::string(Game_Key) + "\\Users";
const std::string Install = std::string(Game_Key) + "\\v1.0";
const std::string Config = Users + "\\Default User\\TLConfig";
const std::string Default_Keys = Users + "\\Default User\\Keys";

std::string Utf16(const std::u16string& text, bool terminated = true) {
    std::string bytes;
    for (const char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    if (terminated) bytes.append(2, '\0');
    return bytes;
}

QJsonObject Parse_Json(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << text;
    EXPECT_TRUE(document.isObject()) << text;
    return document.object();
}

std::string Str(const QJsonValue& value) {
    return value.toString().toStdString();
}

// NUL-ended items.
std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    for (const char c : text) {
        if (c == '\0') {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    EXPECT_EQ(item, "") << "the last item has no NUL";
    return items;
}

class Scripting : public ::testing::Test, protected Program_Home {
  protected:
    Result Run(const std::vector<std::string>& args,
               const std::map<std::string, std::string>& extraEnv = {},
               const std::function<void()>& inChild = {}) const {
        std::map<std::string, std::string> env = Env();
        for (const auto& [name, value] : extraEnv) env[name] = value;
        return Run_Program(TLCONFIG_BIN, args, env, inChild);
    }

    // A command on the test's file.
    Result Tl(std::vector<std::string> args, const std::function<void()>& inChild = {}) const {
        args.insert(args.begin(), {"--registry", file});
        return Run(args, {}, inChild);
    }

    void Ok(const std::vector<std::string>& args) const {
        const Result result = Tl(args);
        ASSERT_EQ(result.exit, 0) << args.front() << ": " << result.err;
    }

    void Create(const std::string& name) const {
        Ok({"create", name, "Default User", "Default User", "Default User"});
    }

    std::string Recorded_Current() const {
        Registry registry(file);
        return registry.ReadStringValue(HKEY_LOCAL_MACHINE, Config, "Default User", "");
    }

    // Refused with `code`, one message (and the hint on a usage error) that holds `needle`,
    // nothing on standard output, and the file as it was.
    void Expect_Refused(const std::vector<std::string>& args, int code, const std::string& needle,
                        bool withRegistry = true) const {
        std::string line;
        for (const std::string& arg : args) line += " [" + arg + "]";
        SCOPED_TRACE(line);
        const std::string before = Read_File(file);
        const Result result = withRegistry ? Tl(args) : Run(args);
        EXPECT_EQ(result.exit, code) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("tlconfig: ", 0), 0u) << result.err;
        EXPECT_EQ(Lines(result.err).size(), code == 2 ? 2u : 1u) << result.err;
        EXPECT_NE(result.err.find(needle), std::string::npos) << result.err;
        EXPECT_EQ(Read_File(file), before);
    }
};

// The registry finds "alice" when the key is "Alice"; the windows compare names exactly, so
// what the command line records must be the key's own spelling.
TEST_F(Scripting, PlayerNamesMatchTheKeyWithoutRegardToCaseAndKeepItsSpelling) {
    Create("Alice");
    Ok({"set", Users + "\\Alice\\Keys", "Jump", "Ctrl"});

    Ok({"activate", "alice"});
    EXPECT_EQ(Recorded_Current(), "Alice");
    EXPECT_EQ(Tl({"players"}).out, "* Alice\n  Default User\n");
    EXPECT_EQ(Tl({"get", Default_Keys, "Jump"}).out, "Ctrl\n");

    // Sources of a new player, whatever their case.
    Ok({"create", "Bob", "ALICE", "alice", "aLiCe"});
    EXPECT_EQ(Tl({"get", Users + "\\Bob\\Keys", "Jump"}).out, "Ctrl\n");

    // A name that differs only in case is that player, for create and import alike.
    Expect_Refused({"create", "BOB", "Default User", "Default User", "Default User"}, 1,
                   "\"Bob\" already exists");
    const Result exported = Tl({"export-player", "bob", "-"});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    EXPECT_NE(exported.out.find(Utf16(u"\\Users\\Bob]", false)), std::string::npos);
    Write_File(dir.file("bob.reg"), exported.out);
    Expect_Refused({"import-player", dir.file("bob.reg"), "BOB"}, 1, "\"Bob\" already exists");
    const Result imported = Tl({"import-player", dir.file("bob.reg"), "BOB", "--force"});
    EXPECT_EQ(imported.exit, 0) << imported.err;
    EXPECT_EQ(imported.out, "Bob\n");
    EXPECT_EQ(Tl({"keys", Users}).out, "Alice\nBob\nDefault User\n");

    // "default user" is "Default User", which cannot go.
    Expect_Refused({"delete", "default user"}, 1, "cannot be deleted");
    Ok({"delete", "BOB"});
    EXPECT_EQ(Tl({"keys", Users}).out, "Alice\nDefault User\n");
}

// From a script, deleting a player that is not the current one changes nothing else: the
// window's rule (the top player becomes current) applies only when the current player goes.
TEST_F(Scripting, DeleteKeepsTheCurrentPlayerUnlessItIsTheOneDeleted) {
    for (const char* name : {"Alice", "Bob", "Carol"}) Create(name);
    Ok({"set", Users + "\\Bob\\Keys", "Jump", "Bob's jump"});
    Ok({"activate", "Bob"});
    const std::string controls = Tl({"values", Default_Keys}).out;

    Result result = Tl({"delete", "Carol"});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Recorded_Current(), "Bob");
    EXPECT_EQ(Tl({"values", Default_Keys}).out, controls);
    EXPECT_EQ(Tl({"keys", Users}).out, "Alice\nBob\nDefault User\n");

    result = Tl({"delete", "bob"});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "tlconfig: \"Bob\" was the current player; \"Alice\" is now the current "
              "player\n");
    EXPECT_EQ(Recorded_Current(), "Alice");
    EXPECT_EQ(Tl({"get", Default_Keys, "Jump"}).out, "Space\n");
}

// Turned into text, such an argument would hold U+FFFD where its bytes were, and be stored so.
TEST_F(Scripting, ArgumentsThatAreNotUtf8AreRefusedByName) {
    Create("Alice");
    const std::string bad = "caf\xe9";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"set", Install, "Version", bad}, "TEXT (argument 6) is not valid UTF-8: \"caf\\xe9\""},
        {{"set", Install, bad, "1"}, "NAME (argument 5)"},
        {{"set", Install + bad, "Version", "1"}, "KEY (argument 4)"},
        {{"keys", bad}, "KEY (argument 4)"},
        {{"values", bad}, "KEY (argument 4)"},
        {{"get", Install, bad}, "NAME (argument 5)"},
        {{"delete-value", Install, bad}, "NAME (argument 5)"},
        {{"activate", "Alic\xc3"}, "NAME (argument 4) is not valid UTF-8: \"Alic\\xc3\""},
        {{"create", "B\xff", "Alice", "Alice", "Alice"}, "NAME (argument 4)"},
        {{"delete", "\xed\xa0\x80"}, "NAME (argument 4)"},  // a surrogate
        {{"import-player", bad}, "FILE (argument 4)"},
        {{"export-player", "Alice", bad}, "FILE (argument 5)"},
        {{bad}, "argument 3 is not valid UTF-8"},
    };
    for (const auto& [args, message] : cases) Expect_Refused(args, 2, message);
    Expect_Refused({"--registry", file + bad, "players"}, 2, "the value of --registry (argument 2)",
                   false);
    Expect_Refused({"--prefix=" + prefix + bad, "players"}, 2, "the value of --prefix (argument 1)",
                   false);
    // An overlong form of '/' is not UTF-8 either.
    Expect_Refused({"set", Install, "Version", "\xc0\xaf"}, 2, "TEXT");
}

TEST_F(Scripting, ReadingAFileThatDoesNotExistFailsNamingIt) {
    const std::string missing = dir.file("missing.reg");
    const std::string emptyPrefix = dir.file("empty-prefix");
    fs::create_directories(emptyPrefix + "/drive_c");
    const std::vector<std::vector<std::string>> reads = {
        {"keys", Users},     {"get", Install, "Version"},
        {"values", Install}, {"players"},
        {"backups"},         {"export-player", "Default User", dir.file("out.reg")},
    };
    for (const auto& location :
         std::vector<std::vector<std::string>>{{"--registry", missing},
                                               {"--prefix", emptyPrefix},
                                               {"--json", "--registry", missing}}) {
        for (const auto& command : reads) {
            if (location.front() == "--json" && (command.front() == "export-player")) continue;
            std::vector<std::string> args = location;
            args.insert(args.end(), command.begin(), command.end());
            const std::string file =
                location.back() == emptyPrefix ? emptyPrefix + "/system.reg" : missing;
            Expect_Refused(args, 1, "cannot read " + file + ": there is no such file", false);
        }
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(emptyPrefix + "/system.reg"));
    EXPECT_FALSE(fs::exists(dir.file("out.reg")));

    // A prefix's system.reg is Wine's to make; a file named with --registry is made by a change.
    Expect_Refused({"--prefix", emptyPrefix, "set", Install, "Version", "2"}, 1, "winecfg", false);
    EXPECT_EQ(Run({"--registry", missing, "set", Install, "Version", "2"}).exit, 0);
    EXPECT_EQ(Run({"--registry", missing, "get", Install, "Version"}).out, "2\n");
}

// Before its first change the program's own file does not exist, and that is not an error.
TEST_F(Scripting, TheProgramsOwnFileReadsAsEmptyBeforeItIsMade) {
    fs::remove_all(prefix);  // no prefix anywhere: the program keeps its own file
    const std::string own = dir.file("config") + "/tlconfig/system.reg";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"keys", Users}, {"players"}, {"backups"}, {"-z", "players"}}) {
        const Result result = Run(args);
        EXPECT_EQ(result.exit, 0) << args.front() << ": " << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(Run({"get", Install, "Version"}).exit, 1);
    const Result where = Run({"where"});
    std::vector<std::string> lines = Lines(where.out);
    ASSERT_EQ(lines.size(), 4u) << where.out;
    // The last line tells the player that the game does not read this file.
    EXPECT_EQ(lines[3].rfind("note: No Wine prefix holds Tolvane's settings", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find(own + ", which the game does not read"), std::string::npos);
    lines.pop_back();
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  own, "no Wine prefix was named or found, so the program keeps its own file",
                  "the file does not exist yet: the first change makes it"}));
    const QJsonObject json = Parse_Json(Run({"--json", "where"}).out);
    EXPECT_EQ(Str(json["file"]), own);
    EXPECT_FALSE(json["exists"].toBool(true));
    EXPECT_TRUE(json["prefix"].isNull());
    EXPECT_FALSE(fs::exists(own));
}

// Results a script never got are a failure, not a success with nothing printed.
TEST_F(Scripting, OutputThatCannotBeWrittenIsAFailure) {
    const auto to_full_disk = [] {
        const int fd = ::open("/dev/full", O_WRONLY);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) _exit(125);
    };
    // No reader on the pipe, and SIGPIPE ignored (as some launchers and languages leave it):
    // the write fails with EPIPE instead of killing the process.
    const auto to_closed_pipe = [] {
        int fds[2];
        if (::pipe(fds) != 0 || ::dup2(fds[1], STDOUT_FILENO) < 0) _exit(125);
        ::close(fds[0]);
        std::signal(SIGPIPE, SIG_IGN);
    };
    struct Case {
        std::function<void()> inChild;
        std::string cause;
    };
    for (const Case& c :
         {Case{to_full_disk, "No space left on device"}, Case{to_closed_pipe, "Broken pipe"}}) {
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"--registry", file, "players"},
                 {"--registry", file, "--json", "values", Default_Keys},
                 {"--registry", file, "export-player", "Default User", "-"},
                 {"--help"},
                 {"--version"}}) {
            SCOPED_TRACE(args.back() + " " + c.cause);
            const Result result = Run(args, {}, c.inChild);
            EXPECT_EQ(result.exit, 1) << result.err;
            EXPECT_EQ(result.err, "tlconfig: cannot write to standard output: " + c.cause + "\n");
        }
    }
}

// One item is one line, and no name can move the cursor, colour the terminal or pose as the
// current-player marker; -z and --json give every name exactly.
TEST_F(Scripting, NamesAreQuotedOnATerminalAndExactForMachines) {
    const std::vector<std::string> names = {"two\nlines",
                                            "  * fake",
                                            "\x1b[2J\x1b[31mred",
                                            "\"quoted\"",
                                            "tab\there",
                                            "J\xc3\xbcrgen \xe2\x82\xac",
                                            "Say \"hi\"",
                                            "c1\xc2\x9b"
                                            "6n",
                                            "trailing "};
    for (const std::string& name : names) Create(name);
    const Result plain = Tl({"players"});
    ASSERT_EQ(plain.exit, 0) << plain.err;
    std::vector<std::string> lines = Lines(plain.out);
    std::vector<std::string> shown = {
        "  \"  * fake\"",      "  \"\\\"quoted\\\"\"",         "  \"\\x1b[2J\\x1b[31mred\"",
        "  \"c1\\x9b6n\"",     "  \"tab\\x09here\"",           "  \"trailing \"",
        "  \"two\\x0alines\"", "  J\xc3\xbcrgen \xe2\x82\xac", "  Say \"hi\"",
        "* Default User",
    };
    std::sort(lines.begin(), lines.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(lines, shown);

    std::vector<std::string> items = Items(Tl({"-z", "players"}).out);
    std::vector<std::string> expected = {"* Default User"};
    for (const std::string& name : names) expected.push_back("  " + name);
    std::sort(items.begin(), items.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(items, expected);

    // The same rule for keys and for texts; a text keeps its spaces.
    std::vector<std::string> keys = Items(Tl({"-z", "keys", Users}).out);
    EXPECT_EQ(keys.size(), names.size() + 1);
    Ok({"set", Install, "Note", " spaced \x1b"});
    EXPECT_EQ(Tl({"get", Install, "Note"}).out, "\" spaced \\x1b\"\n");
    EXPECT_EQ(Tl({"-z", "get", Install, "Note"}).out, std::string(" spaced \x1b") + '\0');
    Ok({"set", Install, "Note", " C:\\Games\\ "});
    EXPECT_EQ(Tl({"get", Install, "Note"}).out, " C:\\Games\\ \n");
}

TEST_F(Scripting, PlayersAsJsonRoundTripEveryName) {
    const std::vector<std::string> names = {
        "two\nlines", "say \"hi\" o/", "J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x8e\xae", "\x1b[31m"};
    for (const std::string& name : names) Create(name);
    Ok({"activate", names[2]});
    const Result result = Tl({"--json", "players"});
    ASSERT_EQ(result.exit, 0) << result.err;
    const QJsonObject json = Parse_Json(result.out);
    EXPECT_EQ(Str(json["file"]), file);
    EXPECT_EQ(Str(json["current"]), names[2]);
    std::vector<std::string> listed, current;
    for (const QJsonValue& player : json["players"].toArray()) {
        listed.push_back(Str(player["name"]));
        if (player["current"].toBool()) current.push_back(Str(player["name"]));
    }
    std::vector<std::string> expected = names;
    expected.push_back("Default User");
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(current, std::vector<std::string>{names[2]});
    // What the listing gives back names the player exactly.
    for (const std::string& name : names) EXPECT_EQ(Tl({"activate", name}).exit, 0) << name;
}

TEST_F(Scripting, JsonOfEveryReadingCommand) {
    QJsonObject json = Parse_Json(Tl({"--json", "where"}).out);
    EXPECT_EQ(Str(json["file"]), file);
    EXPECT_TRUE(json["exists"].toBool());
    EXPECT_TRUE(json["prefix"].isNull());  // the folder does not look like a Wine prefix
    EXPECT_FALSE(Str(json["reason"]).empty());
    EXPECT_TRUE(json["others"].isArray());

    json = Parse_Json(Tl({"--json", "keys", Users + "\\Default User"}).out);
    EXPECT_EQ(Str(json["key"]), Users + "\\Default User");
    EXPECT_TRUE(json["exists"].toBool());
    EXPECT_EQ(json["subkeys"].toArray().size(), 3);
    json = Parse_Json(Tl({"--json", "keys", Users + "\\Nobody"}).out);
    EXPECT_FALSE(json["exists"].toBool(true));
    EXPECT_TRUE(json["subkeys"].toArray().isEmpty());

    json = Parse_Json(Tl({"--json", "get", Install, "Version"}).out);
    EXPECT_EQ(Str(json["key"]), Install);
    EXPECT_EQ(Str(json["name"]), "Version");
    EXPECT_EQ(Str(json["text"]), "1.0.3");

    json = Parse_Json(Tl({"--json", "values", Install}).out);
    EXPECT_EQ(Str(json["key"]), Install);
    bool found = false;
    for (const QJsonValue& value : json["values"].toArray()) {
        if (Str(value["name"]) != "Version") continue;
        found = true;
        EXPECT_EQ(Str(value["type"]), "REG_SZ");
        EXPECT_EQ(Str(value["text"]), "1.0.3");
        EXPECT_EQ(Str(value["data"]), "31002e0030002e0033000000");
    }
    EXPECT_TRUE(found);

    Ok({"set", Install, "Version", "2"});  // the first change keeps a backup
    json = Parse_Json(Tl({"--json", "backups"}).out);
    ASSERT_EQ(json["backups"].toArray().size(), 1);
    EXPECT_TRUE(fs::exists(Str(json["backups"].toArray().at(0))));
    EXPECT_EQ(Items(Tl({"-z", "backups"}).out), Lines(Tl({"backups"}).out));
}

// No argument can carry a NUL, but a name in the file can (Wine keeps a key name ending in
// one): plain output shows it, --json keeps it, and -z, which it would cut in two, refuses.
TEST_F(Scripting, ANameHoldingANulIsShownKeptOrRefused) {
    const std::string key = std::string(Game_Key) + "\\Nul";
    const std::string name("end\0", 4);
    {
        Registry registry(file);
        registry.CreateKeyPath(HKEY_LOCAL_MACHINE, key + "\\" + name);
        ASSERT_TRUE(registry.Last_Status()) << registry.Last_Status().message;
    }
    EXPECT_EQ(Tl({"keys", key}).out, "\"end\\x00\"\n");
    const QJsonObject json = Parse_Json(Tl({"--json", "keys", key}).out);
    EXPECT_EQ(Str(json["subkeys"].toArray().at(0)), name);
    Expect_Refused({"-z", "keys", key}, 1, "holds a NUL character, which -z cannot show");
}

// A current player recorded in another case than its key (as older versions could record it)
// is still the current player when it is deleted.
TEST_F(Scripting, DeletingTheCurrentPlayerRecordedInAnotherCase) {
    for (const char* name : {"Alice", "Bob"}) Create(name);
    Ok({"activate", "Bob"});
    Ok({"set", Config, "Default User", "BOB"});
    const Result result = Tl({"delete", "bob"});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_NE(result.err.find("\"Alice\" is now the current player"), std::string::npos)
        << result.err;
    EXPECT_EQ(Recorded_Current(), "Alice");
}

TEST_F(Scripting, OutputOptionsThatDoNotFitAreUsageErrors) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--json", "set", Install, "Version", "2"}, "'set' has no --json output"},
        {{"--json", "activate", "Default User"}, "'activate' has no --json output"},
        {{"-z", "values", Install}, "'values' has no -z output"},
        {{"-z", "where"}, "'where' has no -z output"},
        {{"--json", "-z", "players"}, "cannot be used together"},
        {{"--json"}, "--json goes with a command"},
        {{"players", "--json"}, "(--json goes before the command)"},
        {{"keys", Users, "-z"}, "(-z goes before the command)"},
    };
    for (const auto& [args, message] : cases) Expect_Refused(args, 2, message);
}

TEST_F(Scripting, ValuesShowsEveryTypeAsWinesRegQueryDoes) {
    const std::string key = std::string(Game_Key) + "\\Typed";
    {
        Registry registry(file);
        Scope scope(registry);
        registry.Write_Value(key, "", Reg_Value{REG_SZ, Utf16(u"default")});
        registry.Write_Value(key, "Text", Reg_Value{REG_SZ, Utf16(u"J\u00fcrgen")});
        registry.Write_Value(key, "Empty", Reg_Value{REG_SZ, Utf16(u"")});
        registry.Write_Value(key, "Path", Reg_Value{REG_EXPAND_SZ, Utf16(u"%SystemRoot%\\x")});
        registry.Write_Value(key, "Number", Reg_Value{REG_DWORD, std::string("\x2a\0\0\0", 4)});
        registry.Write_Value(key, "Big", Reg_Value{REG_DWORD, std::string("\xff\xff\xff\xff", 4)});
        registry.Write_Value(key, "Bytes", Reg_Value{REG_BINARY, std::string("\x01\xab\x00", 3)});
        registry.Write_Value(
            key, "List",
            Reg_Value{REG_MULTI_SZ, Utf16(std::u16string(u"a\0b c", 5)) + std::string(2, '\0')});
        registry.Write_Value(key, "Line", Reg_Value{REG_SZ, Utf16(u"one\ntwo")});
        registry.Write_Value(key, "(Default)", Reg_Value{REG_SZ, Utf16(u"named so")});
        ASSERT_TRUE(scope.Commit());
    }
    const Result result = Tl({"values", key});
    ASSERT_EQ(result.exit, 0) << result.err;
    // In the registry's name order.
    EXPECT_EQ(result.out,
              "    (Default)    REG_SZ    default\n"
              "    \"(Default)\"    REG_SZ    named so\n"
              "    Big    REG_DWORD    0xffffffff\n"
              "    Bytes    REG_BINARY    01AB00\n"
              "    Empty    REG_SZ    \n"
              "    Line    REG_SZ    \"one\\x0atwo\"\n"
              "    List    REG_MULTI_SZ    a\\0b c\n"
              "    Number    REG_DWORD    0x2a\n"
              "    Path    REG_EXPAND_SZ    %SystemRoot%\\x\n"
              "    Text    REG_SZ    J\xc3\xbcrgen\n");

    Expect_Refused({"values", key + "\\Missing"}, 1, "there is no key " + key + "\\Missing");
    Expect_Refused({"get", key, "Number"}, 1, "is a REG_DWORD, not a string");
}

TEST_F(Scripting, DeleteValueRemovesOneValueWhereSetWouldWriteIt) {
    const std::string key = Users + "\\Default User\\WinSock\\IP";
    Ok({"set", key, "Server Address", "10.0.0.7"});
    Ok({"set", key, "Address #1", "10.0.0.8"});
    Ok({"set", key, "", "the default"});
    {
        Registry registry(file);
        registry.Write_Value(key, "Port", Reg_Value{REG_DWORD, std::string("\x50\0\0\0", 4)});
    }
    const std::vector<std::string> before = Lines(Tl({"values", key}).out);
    ASSERT_EQ(before.size(), 4u);

    struct Case {
        std::string name;  // as given
        std::string line;  // the line of `values` that goes
    };
    for (const Case& c : {Case{"server address", "    Server Address    REG_SZ    10.0.0.7"},
                          Case{"Port", "    Port    REG_DWORD    0x50"},
                          Case{"", "    (Default)    REG_SZ    the default"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected = Lines(Tl({"values", key}).out);
        std::erase(expected, c.line);
        const Result result = Tl({"delete-value", key, c.name});
        EXPECT_EQ(result.exit, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(Tl({"values", key}).out), expected);
    }
    // In a 64-bit prefix the game's keys are in the 32-bit view: that is where it went.
    const std::string text = Read_File(file);
    EXPECT_EQ(text.find("10.0.0.7"), std::string::npos);
    EXPECT_NE(text.find("\"Address #1\"=\"10.0.0.8\""), std::string::npos);

    Expect_Refused(
        {"delete-value", key, "Server Address"}, 1,
        "there is no value \"Server Address\" in " + key + " in " + file + "; nothing was changed");
    Expect_Refused({"delete-value", key + "\\Nowhere", "Address #1"}, 1, "there is no value");
    Expect_Refused({"delete-value", key}, 2, "usage: tlconfig delete-value KEY NAME");
    Expect_Refused({"delete-value"}, 2, "usage: tlconfig delete-value KEY NAME");
    Expect_Refused({"delete-value", "", "Address #1"}, 2, "KEY must not be empty");
    Expect_Refused({"delete-value", key, "Address #1", "extra"}, 2, "usage:");
    Expect_Refused({"values"}, 2, "usage: tlconfig values KEY");
    Expect_Refused({"values", ""}, 2, "KEY must not be empty");
    Expect_Refused({"values", Install, "extra"}, 2, "usage:");
}

// The last value of a key that has subkeys takes the key's block with it, as Wine writes such
// a key; the key itself and its subkeys stay.
TEST_F(Scripting, DeletingTheLastValueKeepsTheKey) {
    const std::string key = std::string(Game_Key) + "\\Lonely";
    Ok({"create-key", key + "\\Child"});
    Ok({"set", key, "Only", "x"});
    Ok({"delete-value", key, "Only"});
    EXPECT_EQ(Tl({"values", key}).out, "");
    EXPECT_EQ(Tl({"keys", key}).out, "Child\n");
    Ok({"set", key, "Again", "y"});
    EXPECT_EQ(Tl({"get", key, "Again"}).out, "y\n");
}

TEST_F(Scripting, DashIsStandardOutputForExportAndStandardInputForImport) {
    Create("Alice");
    Ok({"set", Users + "\\Alice\\Keys", "Jump", "Ctrl"});
    for (const std::vector<std::string>& flag :
         {std::vector<std::string>{}, std::vector<std::string>{"--regedit4"}}) {
        std::vector<std::string> toFile = {"export-player", "Alice", dir.file("alice.reg")};
        toFile.insert(toFile.end(), flag.begin(), flag.end());
        Ok(toFile);
        std::vector<std::string> toOut = {"export-player", "Alice", "-"};
        toOut.insert(toOut.end(), flag.begin(), flag.end());
        // Relative names are taken from the test's own folder, where no "-" may appear.
        const Result result = Tl(toOut, [this] {
            if (chdir(dir.path().c_str()) != 0) _exit(126);
        });
        EXPECT_EQ(result.exit, 0) << result.err;
        EXPECT_EQ(result.out, Read_File(dir.file("alice.reg")));
        EXPECT_FALSE(fs::exists(dir.file("-")));
    }

    // Standard input: the exported file, under a new name.
    const std::string exported = dir.file("alice.reg");
    const Result imported = Tl({"import-player", "-", "Carol"}, [exported] {
        const int fd = ::open(exported.c_str(), O_RDONLY);
        if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) _exit(125);
    });
    EXPECT_EQ(imported.exit, 0) << imported.err;
    EXPECT_EQ(imported.out, "Carol\n");
    EXPECT_EQ(Tl({"get", Users + "\\Carol\\Keys", "Jump"}).out, "Ctrl\n");

    // What is not a player file is refused, naming standard input.
    const std::string junk = dir.file("junk");
    Write_File(junk, "not a registry file\n");
    const std::string before = Read_File(file);
    const Result refused = Tl({"import-player", "-"}, [junk] {
        const int fd = ::open(junk.c_str(), O_RDONLY);
        if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) _exit(125);
    });
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("standard input"), std::string::npos) << refused.err;
    EXPECT_EQ(Read_File(file), before);
}

}  // namespace
}  // namespace tl::test
