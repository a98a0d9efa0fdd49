/*
 * These tests check that Registry reads and writes Wine's system.reg text through
 * HKEY_LOCAL_MACHINE paths, and that Hive parses and serializes that text byte for byte. Each test
 * works on a file inside a TempDir and checks it through the file's bytes, through reads on the
 * same Registry, or through a fresh Registry on the same path. A write made outside a Scope
 * reaches the file at once. Inside a Scope, writes stay in memory until the outermost Scope
 * commits. Last_Status reports how the latest operation went, and Commit returns the status of the
 * save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "store/hive.h"
#include "store/registry.h"
#include "store/text16.h"
#include "support/test_support.h"

namespace tl {
namespace {

using test::Read_File;
using test::TempDir;
using test::Write_File;
namespace fs = std::filesystem;

// This is the exact prefix Registry writes at the start of a new file, as the later starts_with
// checks show. Because the arch is win32, no 32-bit redirection applies to paths.
const char* const Header =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n";

// Values of every shape a reader meets, written the way Wine writes them.
const std::string Shapes = std::string(Header) +
                           "\n[Game\\\\Shapes] 1700000000\n#time=1da1747c66d0000\n"
                           "\"Dword\"=dword:0000002a\n"
                           "\"Empty\"=\"\"\n"
                           "\"Expand\"=str(2):\"%PATH%\"\n"
                           "\"Middle NUL\"=hex(1):61,00,00,00,62,00,00,00\n"
                           "\"No data\"=hex(1):\n"
                           "\"Plain\"=\"abc\"\n"
                           "\"Unterminated\"=hex(1):61,00,62,00,63,00\n";

// A value name to read under Game\Shapes and the string expected back. "<default>" marks values
// that ReadStringValue must not treat as strings.
struct Read_Case {
    const char* name;
    const char* expected;
};

// For string data, ReadStringValue stops at the first zero UTF-16 unit, so in "Middle NUL" the
// units after it are dropped. Without a zero unit, as in "Unterminated", all the data is used. "No
// data" gives the empty string. A dword, a str(2) value and a missing name all give the caller's
// default.
TEST(Registry, ReadsEveryShapeOfValueAsTheOriginalWould) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    Write_File(file, Shapes);
    Registry reg(file);
    const Read_Case cases[] = {
        {"Plain", "abc"},       {"PLAIN", "abc"},        {"Unterminated", "abc"},
        {"Middle NUL", "a"},    {"No data", ""},         {"Empty", ""},
        {"Dword", "<default>"}, {"Expand", "<default>"}, {"Missing", "<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", c.name, "<default>"),
                  c.expected)
            << c.name;
    // Missing parents along the path give the default rather than an error.
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Nowhere\\At all", "x", "d"), "d");
    EXPECT_TRUE(reg.ListSubkeys(HKEY_LOCAL_MACHINE, "Game\\Nowhere").empty());
    // A key that holds values but no subkeys lists as empty, the same as a key that does not
    // exist.
    EXPECT_TRUE(reg.ListSubkeys(HKEY_LOCAL_MACHINE, "Game\\Shapes").empty());
    // Reading changes nothing, and creates nothing.
    EXPECT_EQ(Read_File(file), Shapes);
    // Neither the reads nor ListSubkeys on the missing path left a key behind in memory.
    EXPECT_FALSE(reg.Key_Exists("Game\\Nowhere"));
}

// This check is what lets an unchanged save keep the file byte for byte, as
// ASaveThatChangesNothingLeavesTheFileAlone expects.
TEST(Registry, EveryFixtureSurvivesLoadAndSaveByteForByte) {
    for (const char* name :
         {"win32-fresh-system.reg", "win64-fresh-system.reg", "win64-tolvane-default-system.reg"}) {
        const std::string original = Read_File(test::Fixture(name));
        Status status;
        auto hive = Hive::Parse(original, status);
        ASSERT_TRUE(hive) << name << ": " << status.message;
        EXPECT_EQ(hive->Serialize(), original) << name;
    }
}

// Wine's own writer produced every value line in the fixtures; ours must produce the same.
TEST(Registry, ValueLinesMatchWhatWineWrote) {
    const std::string text = Read_File(test::Fixture("win64-fresh-system.reg"));
    Status status;
    auto hive = Hive::Parse(text, status);
    ASSERT_TRUE(hive);
    std::istringstream in(text);
    std::string line, key, pending;
    Key_Path path;
    int compared = 0;
    // check parses the quoted name, or keeps the name empty for '@'. It looks up the value under
    // the current key path and requires Value_Line to rebuild the raw text exactly, continuation
    // lines included.
    auto check = [&](const std::string& raw) {
        std::size_t p = raw[0] == '@' ? 1 : 1;
        std::u16string name;
        if (raw[0] == '"') {
            auto parsed = text16::Parse_Escaped(raw, p, '"');
            ASSERT_TRUE(parsed);
            name = *parsed;
        }
        const auto value = hive->Value(path, name);
        ASSERT_TRUE(value) << raw;
        EXPECT_EQ(hive_format::Value_Line(name, *value), raw);
        ++compared;
    };
    // pending gathers a value whose line ends in a backslash, joining the following lines with
    // "\n" until a line without one. This is the way Wine wraps long hex data.
    while (std::getline(in, line)) {
        if (!pending.empty()) {
            pending += "\n" + line;
            if (line.back() != '\\') {
                check(pending);
                pending.clear();
            }
            continue;
        }
        // On a key line, the name is unescaped up to ']' and split on backslashes into the parts
        // of path. The timestamp after ']' is ignored.
        if (line.starts_with("[")) {
            std::size_t p = 1;
            auto parsed = text16::Parse_Escaped(line, p, ']');
            ASSERT_TRUE(parsed);
            path.clear();
            std::u16string part;
            for (char16_t u : *parsed) {
                if (u == u'\\') {
                    path.push_back(part);
                    part.clear();
                } else {
                    part.push_back(u);
                }
            }
            path.push_back(part);
        } else if (line.starts_with("\"") || line.starts_with("@")) {
            if (line.back() == '\\')
                pending = line;
            else
                check(line);
        }
    }
    // A floor on the number of values compared catches a loop that quietly matched nothing.
    EXPECT_GT(compared, 10000);
}

// Only the deepest key gets a block; Game and Game\A only hold subkeys. In the value, the UTF-8
// character becomes a four-digit \x escape of its UTF-16 unit, quote and backslash gain a
// backslash, and the newline becomes \n. The read at the end uses other letter cases to reach the
// same value.
TEST(Registry, WritesNewKeysAsWineWould) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    Registry reg(file);
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, "Game\\A\\B", "Name",
                         "caf\xC3\xA9"
                         "a \"q\" \\ line\nend");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    const std::string text = Read_File(file);
    ASSERT_TRUE(text.starts_with(Header)) << text;
    // No block for the keys that only hold subkeys; the value escaped the Wine way.
    const std::string body = text.substr(std::string(Header).size());
    // The block follows a blank line, and the space after ']' leads into the key's timestamp.
    EXPECT_TRUE(body.starts_with("\n[Game\\\\A\\\\B] ")) << body;
    EXPECT_NE(body.find("\n#time="), std::string::npos);
    EXPECT_NE(body.find("\"Name\"=\"caf\\x00e9a \\\"q\\\" \\\\ line\\nend\"\n"), std::string::npos)
        << body;
    EXPECT_EQ(body.find("[Game]"), std::string::npos);
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "game\\a\\b", "NAME", "x"),
              "caf\xC3\xA9"
              "a \"q\" \\ line\nend");
}

// One Scope commits every text in one save. The texts cover empty data, control characters, CRLF,
// a character outside the BMP, brackets and a semicolon, and a 5000-character value. A fresh
// Registry must read each one back, and a Parse and Serialize of the saved bytes must reproduce
// them.
TEST(Registry, TextsSurviveTheRoundTrip) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    const std::string texts[] = {
        "",
        "plain",
        "tab\there",
        "quote \" and backslash \\",
        "\\\\server\\share\\",
        "line\r\nbreaks",
        "\xC3\xA9t\xC3\xA9 f",
        "emoji \xF0\x9F\x8E\xAE ok",
        "[brackets];semi",
        "\x01\x02"
        "7 control",
        std::string(5000, 'x'),
    };
    {
        Registry reg(file);
        Scope scope(reg);
        int i = 0;
        for (const auto& t : texts)
            reg.WriteStringValue(HKEY_LOCAL_MACHINE, "T", "v" + std::to_string(i++), t);
        ASSERT_TRUE(scope.Commit());
    }
    Registry again(file);
    int i = 0;
    for (const auto& t : texts)
        EXPECT_EQ(again.ReadStringValue(HKEY_LOCAL_MACHINE, "T", "v" + std::to_string(i++), "?"),
                  t);
    // And the file still parses to the same bytes.
    Status status;
    const std::string bytes = Read_File(file);
    auto hive = Hive::Parse(bytes, status);
    ASSERT_TRUE(hive);
    EXPECT_EQ(hive->Serialize(), bytes);
}

// The second write reaches the same key and value despite the different case. The key keeps the
// spelling ResearchTest and the value keeps "Mixed", while the data is replaced, so case1
// disappears from the file.
TEST(Registry, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    Registry reg(file);
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, "Soft\\ResearchTest", "Mixed", "case1");
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, "SOFT\\researchtest", "mixed", "case2");
    const std::string text = Read_File(file);
    EXPECT_NE(text.find("[Soft\\\\ResearchTest]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Mixed\"=\"case2\""), std::string::npos) << text;
    EXPECT_EQ(text.find("case1"), std::string::npos);
    EXPECT_EQ(reg.ListSubkeys(HKEY_LOCAL_MACHINE, "soft"),
              std::vector<std::string>{"ResearchTest"});
}

TEST(Registry, ListsSubkeysInWineOrder) {
    TempDir dir;
    Registry reg(dir.file("system.reg"));
    {
        Scope scope(reg);
        for (const char* name : {"Z", "B", "AB", "A B", "a", "_x", "^", "[y"})
            reg.CreateKeyPath(HKEY_LOCAL_MACHINE, std::string("K\\") + name);
        reg.CreateKeyPath(HKEY_LOCAL_MACHINE, "K\\a\\C");
        ASSERT_TRUE(scope.Commit());
    }
    // Names compare by their lowercased code units, and a name sorts before any longer name it
    // begins. The punctuation sorts below 'a' in that form, and "A B" sorts before "AB" because a
    // space is below 'b'. Uppercase folding would have put the letters before '['.
    EXPECT_EQ(reg.ListSubkeys(HKEY_LOCAL_MACHINE, "K"),
              (std::vector<std::string>{"[y", "^", "_x", "a", "A B", "AB", "B", "Z"}));
    // Blocks stand in Wine's order: a subtree before its longer-named siblings.
    const std::string text = Read_File(dir.file("system.reg"));
    EXPECT_LT(text.find("[K\\\\a\\\\C]"), text.find("[K\\\\A B]"));
    // In the file, a '[' at the start of a key-name part is written with a backslash before it.
    EXPECT_LT(text.find("[K\\\\\\[y]"), text.find("[K\\\\_x]"));
    EXPECT_EQ(text.find("[K\\\\a]"), std::string::npos) << "a key with only subkeys has no block";
}

// The middle name is 255 characters, a length that CreateKeyPath accepts. Listing ends at that
// name, so the short "c" after it is left out too.
TEST(Registry, ListingStopsAtANameTooLongForTheListingBuffer) {
    TempDir dir;
    Registry reg(dir.file("system.reg"));
    reg.CreateKeyPath(HKEY_LOCAL_MACHINE, "K\\a");
    reg.CreateKeyPath(HKEY_LOCAL_MACHINE, "K\\b" + std::string(254, 'x'));
    reg.CreateKeyPath(HKEY_LOCAL_MACHINE, "K\\c");
    EXPECT_EQ(reg.ListSubkeys(HKEY_LOCAL_MACHINE, "K"), std::vector<std::string>{"a"});
}

// Each group gets a value and a Sub child. The Bobby key, whose name begins with the deleted key's
// name, must survive the delete.
TEST(Registry, DeletesAWholeSubtree) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    Registry reg(file);
    {
        Scope scope(reg);
        for (const char* group : {"Keys", "JOYSTICK", "MOUSE"}) {
            reg.WriteStringValue(HKEY_LOCAL_MACHINE, std::string("U\\Bob\\") + group, "v", "1");
            reg.CreateKeyPath(HKEY_LOCAL_MACHINE, std::string("U\\Bob\\") + group + "\\Sub");
        }
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, "U\\Bobby\\Keys", "v", "keep");
        ASSERT_TRUE(scope.Commit());
    }
    // The lowercase path still reaches the key, and the delete removes its whole subtree.
    reg.DeleteKeyPath(HKEY_LOCAL_MACHINE, "u\\bob");
    ASSERT_TRUE(reg.Last_Status());
    EXPECT_EQ(reg.ListSubkeys(HKEY_LOCAL_MACHINE, "U"), std::vector<std::string>{"Bobby"});
    const std::string text = Read_File(file);
    EXPECT_EQ(text.find("Bob\\\\"), std::string::npos) << text;
    // A fresh Registry shows that the file, and not just memory, still holds the surviving key.
    EXPECT_EQ(Registry(file).ReadStringValue(HKEY_LOCAL_MACHINE, "U\\Bobby\\Keys", "v", ""),
              "keep");
    // Deleting what is not there changes nothing.
    reg.DeleteKeyPath(HKEY_LOCAL_MACHINE, "U\\Nobody");
    EXPECT_EQ(Read_File(file), text);
    // A key left without subkeys is written again, empty, as Wine does.
    reg.DeleteKeyPath(HKEY_LOCAL_MACHINE, "U\\Bobby");
    // U lost its last subkey, so it now gets its own empty block.
    EXPECT_NE(Read_File(file).find("\n[U] "), std::string::npos);
}

// A doubled, leading or trailing separator, or an empty path, is refused on write with a message
// about the empty part. On read, such a path just finds nothing. The file is untouched in both
// cases.
TEST(Registry, AnEmptyPartNamesNoKey) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    Write_File(file, Shapes);
    Registry reg(file);
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\\\Shapes", "Plain", "d"), "d");
    for (const char* path : {"Game\\\\Keys", "Game\\", "\\Game", ""}) {
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, path, "x", "y");
        EXPECT_FALSE(reg.Last_Status()) << path;
        EXPECT_NE(reg.Last_Status().message.find("empty part"), std::string::npos);
    }
    EXPECT_EQ(Read_File(file), Shapes);
}

// Dropping a Scope without Commit discards its writes, so reads go back to "abc". A nested inner
// Commit does not write the file; the outer Commit saves the writes of both scopes.
TEST(Registry, AScopeWritesOnceOrNotAtAll) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    Write_File(file, Shapes);
    Registry reg(file);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    {
        Scope scope(reg);
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Plain", "changed");
        reg.CreateKeyPath(HKEY_LOCAL_MACHINE, "Game\\New");
        // Inside the action, reads see its own writes; the file does not, yet.
        EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Plain", ""), "changed");
        EXPECT_EQ(Read_File(file), Shapes);
        // No commit: the action is dropped.
    }
    EXPECT_EQ(Read_File(file), Shapes);
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Plain", ""), "abc");
    {
        Scope outer(reg);
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Plain", "one");
        {
            Scope inner(reg);
            reg.WriteStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Other", "two");
            ASSERT_TRUE(inner.Commit());
            EXPECT_EQ(Read_File(file), Shapes) << "only the outermost scope writes";
        }
        ASSERT_TRUE(outer.Commit());
    }
    Registry fresh(file);
    EXPECT_EQ(fresh.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Plain", ""), "one");
    EXPECT_EQ(fresh.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Other", ""), "two");
    // No temporary file is left beside it.
    int entries = 0;
    // Only system.reg is left in the folder, so the save left no other file there.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

// The rewrite must keep the mode bits, 0640 here, rather than taking a default mode for the new
// file.
TEST(Registry, KeepsThePermissionsOfTheFile) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    Write_File(file, Shapes);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    Registry reg(file);
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Plain", "x");
    ASSERT_TRUE(reg.Last_Status());
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Opening and reading a missing file succeeds and creates nothing. The first write creates the
// missing folders and a file that begins with Header.
TEST(Registry, AFileThatDoesNotExistIsCreatedWithItsFolder) {
    TempDir dir;
    const std::string file = dir.file("deep/er/system.reg");
    Registry reg(file);
    EXPECT_TRUE(reg.Read_Status());
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "A", "b", "d"), "d");
    EXPECT_FALSE(fs::exists(file));
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, "A", "b", "c");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    EXPECT_TRUE(Read_File(file).starts_with(Header));
}

// make prepares the temp folder and returns the path to open. expect is text that the failure
// message must contain.
struct Failure_Case {
    const char* what;
    std::function<std::string(const TempDir&)> make;  // returns the registry path
    const char* expect;                               // a part of the message
};

// Each case needs the commit to fail with a message that names the cause and contains the folder's
// path. Any regular file already there must keep its bytes. The cases are a folder in the file's
// place, a version 1 header, the arch win128, and a path below a regular file.
TEST(Registry, AFailedCommitSaysWhyAndLeavesTheFileAlone) {
    const Failure_Case cases[] = {
        {"a folder where the file should be",
         [](const TempDir& d) {
             fs::create_directory(d.file("system.reg"));
             return d.file("system.reg");
         },
         "folder"},
        {"a file Wine would not read",
         [](const TempDir& d) {
             Write_File(d.file("system.reg"), "WINE REGISTRY Version 1\n\n[A]\n\"x\"=\"y\"\n");
             return d.file("system.reg");
         },
         "WINE REGISTRY Version 2"},
        {"an unknown architecture",
         [](const TempDir& d) {
             Write_File(d.file("system.reg"), "WINE REGISTRY Version 2\n#arch=win128\n");
             return d.file("system.reg");
         },
         "architecture"},
        {"a path below a regular file",
         [](const TempDir& d) {
             Write_File(d.file("plain"), "x");
             return d.file("plain/system.reg");
         },
         "plain"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = c.make(dir);
        const bool wasFile = fs::is_regular_file(file);
        const std::string before = wasFile ? Read_File(file) : std::string();
        Registry reg(file);
        {
            Scope scope(reg);
            reg.WriteStringValue(HKEY_LOCAL_MACHINE, "Game", "x", "y");
            const Status status = scope.Commit();
            EXPECT_FALSE(status) << c.what;
            EXPECT_NE(status.message.find(c.expect), std::string::npos)
                << c.what << ": " << status.message;
            EXPECT_NE(status.message.find(dir.path()), std::string::npos)
                << c.what << ": " << status.message;
        }
        if (wasFile) {
            EXPECT_EQ(Read_File(file), before) << c.what;
        }
        // Without a scope the same failure is reported too.
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, "Game", "x", "y");
        EXPECT_FALSE(reg.Last_Status()) << c.what;
    }
}

// Both Registry objects read the file before either writes, and their scopes commit in turn. After
// 20 rounds, every value from both writers, and the original Unterminated value, must still be in
// the file. So each commit keeps the other writer's committed values, even though its own copy was
// read earlier.
TEST(Registry, TwoWritersInTurnKeepEachOthersValues) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    Write_File(file, Shapes);
    Registry first(file), second(file);
    // Both have read the file before either writes.
    EXPECT_EQ(first.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Plain", ""), "abc");
    EXPECT_EQ(second.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Plain", ""), "abc");
    for (int i = 0; i < 20; ++i) {
        Scope one(first);
        first.WriteStringValue(HKEY_LOCAL_MACHINE, "Game\\First", "n" + std::to_string(i), "1");
        Scope two(second);
        second.WriteStringValue(HKEY_LOCAL_MACHINE, "Game\\Second", "n" + std::to_string(i), "2");
        ASSERT_TRUE(one.Commit());
        ASSERT_TRUE(two.Commit());
    }
    Registry check(file);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(
            check.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\First", "n" + std::to_string(i), ""),
            "1");
        EXPECT_EQ(
            check.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Second", "n" + std::to_string(i), ""),
            "2");
    }
    EXPECT_EQ(check.ReadStringValue(HKEY_LOCAL_MACHINE, "Game\\Shapes", "Unterminated", ""), "abc");
}

// Writing back the same data leaves every byte unchanged, timestamps included.
TEST(Registry, ASaveThatChangesNothingLeavesTheFileAlone) {
    TempDir dir;
    const std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
    const std::string before = Read_File(file);
    Registry reg(file);
    const std::string key =
        "SOFTWARE\\Brightmoor Entertainment Company\\Tolvane\\Users\\Default User\\Keys";
    const std::string jump = reg.ReadStringValue(HKEY_LOCAL_MACHINE, key, "Jump", "");
    EXPECT_EQ(jump, "Space");
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, key, "Jump", jump);
    ASSERT_TRUE(reg.Last_Status());
    EXPECT_EQ(Read_File(file), before);
}

// In a win64 file, Redirects_32 is true, so SOFTWARE paths land under the file's existing
// Software\Wow6432Node spelling and no SOFTWARE block appears. Non-ASCII data is read back as
// UTF-8.
TEST(Registry, AWin64FileIsSeenThroughThe32BitView) {
    TempDir dir;
    const std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
    const std::string before = Read_File(file);
    Registry reg(file);
    EXPECT_TRUE(reg.Redirects_32());
    const std::string game = "SOFTWARE\\Brightmoor Entertainment Company\\Tolvane";
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, game + "\\v1.0", "Install Path", ""),
              "C:\\Games\\Tolvane\\");
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, game + "\\Users\\Default User\\TLConfig",
                                  "Player Name", ""),
              "J\xC3\xBCrgen Gr\xC3\xB6\xC3\x9F"
              "e");
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, game + "\\Users\\Alice\\Keys", "Jump", "Space");
    ASSERT_TRUE(reg.Last_Status());
    const std::string after = Read_File(file);
    EXPECT_NE(after.find("\n[Software\\\\Wow6432Node\\\\Brightmoor Entertainment "
                         "Company\\\\Tolvane\\\\Users\\\\Alice\\\\Keys] "),
              std::string::npos);
    EXPECT_EQ(after.find("[SOFTWARE"), std::string::npos);
    EXPECT_EQ(after.find("[Software\\\\Brightmoor"), std::string::npos);
    // Everything else is as it was: only the new block was added.
    const std::size_t at = after.find(
        "\n[Software\\\\Wow6432Node\\\\Brightmoor Entertainment "
        "Company\\\\Tolvane\\\\Users\\\\Alice");
    // The new block runs to the next blank line. Cutting it out must give back the original file,
    // which shows that no other byte changed.
    const std::size_t end = after.find("\n\n", at + 1) + 1;
    EXPECT_EQ(after.substr(0, at) + after.substr(end), before);
    // The explicit path reaches the same key from this view too.
    EXPECT_EQ(
        reg.ReadStringValue(
            HKEY_LOCAL_MACHINE,
            "Software\\Wow6432Node\\Brightmoor Entertainment Company\\Tolvane\\Users\\Alice\\Keys",
            "Jump", ""),
        "Space");
}

// Read_Value returns the type and the raw bytes, so a dword reads back as its four little-endian
// bytes. The 40-byte binary value wraps after 23 entries on its first line, and its raw bytes read
// back unchanged.
TEST(Registry, AValueThatIsNotAStringIsNeverChangedByARead) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    Write_File(file, Shapes);
    Registry reg(file);
    EXPECT_EQ(reg.Read_Value("Game\\Shapes", "Dword"),
              (Reg_Value{REG_DWORD, std::string("\x2a\0\0\0", 4)}));
    reg.Write_Value("Game\\Shapes", "Bin", Reg_Value{REG_BINARY, std::string(40, '\x7f')});
    const std::string text = Read_File(file);
    // Wrapped at Wine's column, continuation lines indented by two spaces.
    EXPECT_NE(text.find("\"Bin\"=hex:" +
                        [] {
                            std::string s;
                            for (int i = 0; i < 23; ++i) s += "7f,";
                            return s;
                        }() +
                        "\\\n  7f,"),
              std::string::npos)
        << text;
    EXPECT_EQ(reg.Read_Value("Game\\Shapes", "Bin")->data, std::string(40, '\x7f'));
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// 255 characters is the longest part accepted. A 256-character part is refused anywhere in the
// path, for both CreateKeyPath and WriteStringValue, and the message mentions 255. The file keeps
// its earlier bytes.
TEST(Registry, KeyNamesLongerThanWindowsAllowsAreRefused) {
    test::TempDir dir;
    const std::string file = dir.file("system.reg");
    Registry reg(file);
    reg.CreateKeyPath(HKEY_LOCAL_MACHINE, "K\\" + std::string(255, 'k'));
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    const std::string before = test::Read_File(file);
    reg.CreateKeyPath(HKEY_LOCAL_MACHINE, "K\\" + std::string(256, 'k'));
    EXPECT_FALSE(reg.Last_Status());
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, std::string(256, 'k') + "\\K", "v", "t");
    EXPECT_FALSE(reg.Last_Status());
    EXPECT_NE(reg.Last_Status().message.find("255"), std::string::npos);
    EXPECT_EQ(test::Read_File(file), before);
}

// With createIfMissing false, a read still gives the default. A write fails with a message naming
// the file's path, and neither the folder nor the file is created.
TEST(Registry, APrefixFileThatDoesNotExistIsNotCreated) {
    test::TempDir dir;
    const std::string file = dir.file("mistyped-prefix/system.reg");
    Registry reg(file, Registry_Options{.createIfMissing = false});
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "A", "b", "d"), "d");
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, "A", "b", "c");
    EXPECT_FALSE(reg.Last_Status());
    EXPECT_NE(reg.Last_Status().message.find(file), std::string::npos) << reg.Last_Status().message;
    EXPECT_FALSE(std::filesystem::exists(dir.file("mistyped-prefix")));
}

}  // namespace
}  // namespace tl
