// Players exported as .reg files and imported again, on copies of real Wine registry files; and,
// when Wine is installed, imported by Wine's own regedit.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "store/catalogue.h"
#include "store/hive.h"
#include "store/player_files.h"
#include "store/text16.h"
#include "support/test_support.h"

namespace tl {

// Failures show a value as its type and bytes.
void PrintTo(const Reg_Value& value, std::ostream* out) {
    *out << "type " << value.type << ":";
    // Each data byte is printed as a space and two lowercase hex digits, so a failed comparison
    // shows exactly which byte differs.
    for (unsigned char c : value.data) {
        char byte[4];
        // Four bytes hold the space, two digits and the terminating NUL.
        std::snprintf(byte, sizeof byte, " %02x", c);
        *out << byte;
    }
}

namespace {

namespace fs = std::filesystem;
using test::Read_File;
using test::TempDir;
using test::Write_File;

// Users is the player root as the store addresses it below HKEY_LOCAL_MACHINE; File_Users is the
// same key as a .reg key line spells it.
const std::string Users = std::string(Game_Key) + "\\Users";
const std::string File_Users = "HKEY_LOCAL_MACHINE\\" + Users;

using text16::To_Le_Bytes;

// The true flag appends the UTF-16 terminator: the export test expects To_Le_Bytes(u"%A%", true)
// as the eight bytes 25,00,41,00,25,00,00,00.
Reg_Value Sz(std::u16string_view text) {
    return {REG_SZ, To_Le_Bytes(text, true)};
}

// A .reg file as regedit writes it: the text is given as UTF-8 with LF line ends.
std::string Reg5(std::string_view text) {
    // Each LF becomes CR LF before conversion, so "a\nb" becomes the four units a, CR, LF, b,
    // which is eight bytes after the FF FE byte-order mark.
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return "\xFF\xFE" + To_Le_Bytes(text16::From_Utf8(crlf));
}

// Everything a key holds, its subkeys by their path below it.
using Tree = std::map<std::string, std::map<std::string, Reg_Value>>;

// Keys in the tree are relative to the player (for example "Keys\\Attack"), so the trees of two
// players with different names compare equal when their contents match.
void Snapshot(Registry& reg, const std::string& path, const std::string& below, Tree& tree) {
    auto& values = tree[below];
    for (const std::string& name : reg.List_Value_Names(path))
        values[name] = *reg.Read_Value(path, name);
    for (const std::string& sub : reg.ListSubkeys(HKEY_LOCAL_MACHINE, path))
        Snapshot(reg, path + "\\" + sub, below + "\\" + sub, tree);
}

// Only the three groups Keys, MOUSE and JOYSTICK are collected; other subkeys such as Other or
// Notes fall outside the tree, matching what an export carries.
Tree Player_Tree(Registry& reg, const std::string& player) {
    Tree tree;
    for (const char* group : {"Keys", "MOUSE", "JOYSTICK"})
        Snapshot(reg, Users + "\\" + player + "\\" + group, group, tree);
    return tree;
}

// One value to write below a player: key is the group path, an empty name is the key's default
// value, and value holds the raw type and bytes.
struct Value_Case {
    const char* key;  // below the player
    std::string name;
    Reg_Value value;
};

// Texts and types a player may hold; `wide` adds what only a Version 5.00 file can carry.
std::vector<Value_Case> Odd_Values(bool wide) {
    // The 100 bytes step by 7 and wrap modulo 256, for example b = 37 gives 259, stored as 0x03,
    // so most byte values and high bytes appear.
    std::string blob;
    for (int b = 0; b < 100; ++b) blob.push_back(static_cast<char>(b * 7));
    // Cases cover quotes and backslashes that need escaping, the default value, CR LF inside text,
    // a REG_DWORD with its top bit set, a type given only by number, and malformed data
    // (unterminated, embedded NUL, zero-length, two-byte dword) that must come back byte for byte.
    std::vector<Value_Case> values = {
        {"Keys", "Attack", Sz(u"Mouse1")},
        {"Keys", "Say \"hi\" \\ now", Sz(u"C:\\Games\\ \"q\" \\\\")},
        {"Keys", "Empty", Sz(u"")},
        {"Keys", "Umlaut", Sz(u"J\u00fcrgen \u00e9\u20ac \u2013 Gr\u00f6\u00dfe")},
        {"Keys", "Lines", Sz(u"one\r\ntwo\n")},
        {"Keys", "Tab; [x]", Sz(u"a\tb ; [not a key]")},
        {"Keys", "", Sz(u"the default value")},
        {"Keys", "Expand", {REG_EXPAND_SZ, To_Le_Bytes(u"%ProgramFiles%\\T\u00f6lvane", true)}},
        {"Keys", "Multi", {REG_MULTI_SZ, To_Le_Bytes(std::u16string(u"one\0two\0\0", 9))}},
        {"Keys", "Count", {REG_DWORD, std::string("\x2a\x00\x00\x80", 4)}},
        {"Keys", "Blob", {REG_BINARY, blob}},
        {"Keys", "Qword", {0xb, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}},
        {"Keys", "None", {REG_NONE, ""}},
        {"Keys", "Embedded NUL", {REG_SZ, To_Le_Bytes(std::u16string(u"a\0b\0", 4))}},
        {"Keys", "Unterminated", {REG_SZ, To_Le_Bytes(u"ab")}},
        {"Keys", "Zero length", {REG_SZ, ""}},
        {"Keys", "Short dword", {REG_DWORD, std::string("\x01\x02", 2)}},
        {"Keys\\Attack", "", Sz(u"")},
        {"MOUSE", "Invert Y", Sz(u"1")},
        {"JOYSTICK", "Active", Sz(u"N")},
        {"JOYSTICK\\Deep\\Deeper", "x", Sz(u"y")},
    };
    // The CJK text and the character above U+FFFF, which UTF-16 stores as a surrogate pair, have
    // no Windows-1252 form; the three-byte REG_SZ is not a whole number of UTF-16 units.
    if (wide) {
        values.push_back({"Keys", "Far \u65e5\u672c", Sz(u"\u65e5\u672c\u8a9e \U0001F600")});
        values.push_back({"Keys", "Odd length", {REG_SZ, std::string("a\0b", 3)}});
    }
    return values;
}

// Members initialize in declaration order, and each uses the one before: dir gives the path for
// the copied 64-bit prefix file, reg opens that copy, and store works over reg.
struct Share_Fixture : ::testing::Test {
    TempDir dir;
    std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
    Registry reg{file};
    Mdl_TL store{reg};

    // All values are written inside one Scope on `into` and committed together; CreateKeyPath is
    // called for each full path so nested groups such as JOYSTICK\\Deep\\Deeper get every level.
    void Put_Player(Registry& into, const std::string& player,
                    const std::vector<Value_Case>& values) {
        Scope scope(into);
        for (const auto& v : values) {
            const std::string path = Users + "\\" + player + "\\" + v.key;
            into.CreateKeyPath(HKEY_LOCAL_MACHINE, path);
            into.Write_Value(path, v.name, v.value);
        }
        ASSERT_TRUE(scope.Commit());
    }

    // Each call overwrites in.reg in the temp dir before importing; an empty newName keeps the
    // player name found in the file, and overwrite decides whether an existing player may be
    // replaced.
    Status Import_Text(const std::string& bytes, const std::string& newName = "",
                       bool overwrite = false) {
        const std::string path = dir.file("in.reg");
        Write_File(path, bytes);
        return Import_Player(store, path, newName, overwrite);
    }
};

// Each of the four format and target combinations exports from the 64-bit fixture and imports into
// a fresh 32-bit or 64-bit prefix.
TEST_F(Share_Fixture, PlayersRoundTripThroughBothFormatsIntoBothArchitectures) {
    struct Case {
        Reg_Format format;
        const char* target;
    } cases[] = {
        {Reg_Format::Version5, "win32-fresh-system.reg"},
        {Reg_Format::Version5, "win64-fresh-system.reg"},
        {Reg_Format::Regedit4, "win32-fresh-system.reg"},
        {Reg_Format::Regedit4, "win64-fresh-system.reg"},
    };
    // The counter gives every case its own player, "Jürgen 1" to "Jürgen 4", so players written
    // earlier in the shared reg do not clash.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.format == Reg_Format::Version5 ? "5.00 into " : "REGEDIT4 into ") +
            c.target);
        const std::string player = "J\u00fcrgen " + std::to_string(++n);
        // Only Version 5.00 gets the wide cases; REGEDIT4 is limited to what Windows-1252 text can
        // hold.
        Put_Player(reg, player, Odd_Values(c.format == Reg_Format::Version5));
        // A group outside Keys, MOUSE and JOYSTICK; the check below confirms that it is left out
        // of the export.
        Put_Player(reg, player, {{"Other", "not", Sz(u"exported")}});
        const std::string out = dir.file("player" + std::to_string(n) + ".reg");
        ASSERT_TRUE(Export_Player(store, player, out, c.format));

        // The target is copied again on each pass, so the first import never meets an existing
        // player of that name, and neither does "Copy".
        const std::string targetFile = test::Copy_Fixture(c.target, dir.file("target.reg"));
        Registry target(targetFile);
        Mdl_TL targetStore(target);
        Status imported = Import_Player(targetStore, out, "", false);
        ASSERT_TRUE(imported) << imported.message;
        // The whole relative tree must match, including default values, nested keys and malformed
        // data.
        EXPECT_EQ(Player_Tree(target, player), Player_Tree(reg, player));
        EXPECT_FALSE(target.Key_Exists(Users + "\\" + player + "\\Other"));

        // And once more under a new name, beside the original.
        imported = Import_Player(targetStore, out, "Copy", false);
        ASSERT_TRUE(imported) << imported.message;
        EXPECT_EQ(Player_Tree(target, "Copy"), Player_Tree(reg, player));
    }
}

TEST_F(Share_Fixture, ExportIsWrittenAsRegeditWritesIt) {
    std::string blob;
    // Sixty bytes 00 to 3b, enough to need three output lines.
    for (int b = 0; b < 60; ++b) blob.push_back(static_cast<char>(b));
    Put_Player(reg, "Bob",
               {{"Keys", "Attack", Sz(u"Mouse1")},
                {"Keys", "Say \"hi\"", Sz(u"C:\\x \"\u00e9\"\r\n")},
                {"Keys", "Blob", {REG_BINARY, blob}},
                {"Keys", "Count", {REG_DWORD, std::string("\x2a\x00\x00\x80", 4)}},
                {"Keys", "Path", {REG_EXPAND_SZ, To_Le_Bytes(u"%A%", true)}},
                {"MOUSE", "", Sz(u"d")}});
    // hex(from, to) writes the numbers from..to-1 as comma-separated two-digit hex, for example
    // hex(0, 3) gives "00,01,02".
    auto hex = [&](int from, int to) {
        std::string text;
        for (int b = from; b < to; ++b) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02x", b);
            text += std::string(b == from ? "" : ",") + byte;
        }
        return text;
    };
    // The first line breaks at the byte that takes it to 77 characters, then 25 bytes a line.
    const std::string blobLines =
        "\"Blob\"=hex:" + hex(0, 22) + ",\\\n  " + hex(22, 47) + ",\\\n  " + hex(47, 60) + "\n";
    // Values appear sorted by name (Attack, Blob, Count, Path, Say), not in the order they were
    // written; the player's own key line comes first, empty, then one block per group with a blank
    // line after each.
    auto expected = [&](const std::string& header, const std::string& pathHex) {
        return header + "\n\n[" + File_Users + "\\Bob]\n\n[" + File_Users + "\\Bob\\Keys]\n" +
               "\"Attack\"=\"Mouse1\"\n" + blobLines + "\"Count\"=dword:8000002a\n" +
               "\"Path\"=" + pathHex + "\n" +
               "\"Say \\\"hi\\\"\"=\"C:\\\\x \\\"\u00e9\\\"\\r\\n\"\n" + "\n[" + File_Users +
               "\\Bob\\MOUSE]\n@=\"d\"\n\n";
    };
    std::string bytes;
    // Version 5.00 text is UTF-16LE with a mark and CR LF; REG_EXPAND_SZ is written as hex(2) of
    // its UTF-16 bytes, and the dword bytes 2a 00 00 80 read little-endian as 8000002a.
    ASSERT_TRUE(Player_Reg_Text(store, "Bob", Reg_Format::Version5, bytes));
    EXPECT_EQ(bytes, Reg5(expected("Windows Registry Editor Version 5.00",
                                   "hex(2):25,00,41,00,25,00,00,00")));

    // REGEDIT4 output has no byte-order mark and one byte per character, so the same expand string
    // becomes hex(2):25,41,25,00.
    ASSERT_TRUE(Player_Reg_Text(store, "Bob", Reg_Format::Regedit4, bytes));
    std::string ansi;
    // The expected text is built with LF, so a CR is inserted before each LF to match the CR LF
    // line ends.
    for (char c : expected("REGEDIT4", "hex(2):25,41,25,00")) {
        if (c == '\n') ansi += '\r';
        ansi += c;
    }
    // The expected text holds é as UTF-8 c3 a9; it is the only non-ASCII character here, so
    // replacing the first match is enough.
    const std::size_t e = ansi.find("\xc3\xa9");
    ASSERT_NE(e, std::string::npos);
    ansi.replace(e, 2, "\xe9");  // é in Windows-1252
    EXPECT_EQ(bytes, ansi);
}

TEST_F(Share_Fixture, ExportRefusesWhatItCannotWrite) {
    // Windows-1252 has no Cyrillic, so REGEDIT4 can store neither this value nor the second
    // player's key name.
    Put_Player(reg, "Ivan", {{"Keys", "Name", Sz(u"\u0418\u0432\u0430\u043d")}});
    Put_Player(reg, "\u0418\u0432\u0430\u043d", {{"Keys", "Name", Sz(u"Ivan")}});
    const std::string out = dir.file("out.reg");
    // The output file already holds "old", so every failed export below must leave it unchanged.
    Write_File(out, "old");
    struct Case {
        std::string player, file;
        Reg_Format format;
        const char* says;
    } cases[] = {
        {"Nobody", out, Reg_Format::Version5, "no player named \"Nobody\""},
        {"Ivan", out, Reg_Format::Regedit4, "the value \"Name\""},
        {"\u0418\u0432\u0430\u043d", out, Reg_Format::Regedit4, "The name of the key"},
        {"Ivan", dir.file("missing/out.reg"), Reg_Format::Version5, "does not exist"},
        {"Ivan", file, Reg_Format::Version5, "registry file in use"},
    };
    // The registry file is also checked afterwards, because the last case names it as the output.
    const std::string before = Read_File(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Status status = Export_Player(store, c.player, c.file, c.format);
        EXPECT_FALSE(status);
        EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;
    }
    EXPECT_EQ(Read_File(out), "old");
    EXPECT_EQ(Read_File(file), before);
    // A failed export must not create the missing folder.
    EXPECT_FALSE(fs::exists(dir.file("missing")));
}

TEST_F(Share_Fixture, ImportReadsTheSpellingsAndLineEndsRegeditAccepts) {
    // The ordinary key line for Ann's Keys group, shared by most cases.
    const std::string key5 =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brightmoor Entertainment "
        "Company\\Tolvane\\Users\\Ann\\Keys]";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, Reg_Value>> expect;  // in Ann\Keys
    } cases[] = {
        {"LF only",
         Reg5("Windows Registry Editor Version 5.00\n\n" + key5 + "\n\"a\"=\"1\"\n"),
         {{"a", Sz(u"1")}}},
        {"CR only",
         "\xFF\xFE" +
             To_Le_Bytes(u"Windows Registry Editor Version 5.00\r\r[HKLM\\Software\\Brightmoor "
                         u"Entertainment Company\\Tolvane\\Users\\Ann\\Keys]\r\"a\"=\"1\"\r"),
         {{"a", Sz(u"1")}}},
        {"64-bit spelling, other case, comments, blanks",
         Reg5("Windows Registry Editor Version 5.00\n; a comment\n\n  "
              "[hkey_local_machine\\software\\"
              "WOW6432NODE\\brightmoor entertainment company\\TOLVANE\\users\\Ann\\Keys]\n"
              "  \"a\" = \"1\" ; trailing comment\n@=dword:ff\n"),
         {{"a", Sz(u"1")}, {"", {REG_DWORD, std::string("\xff\0\0\0", 4)}}}},
        {"hex continued over lines and comments",
         Reg5("Windows Registry Editor Version 5.00\n" + key5 +
              "\n\"h\"=hex(7):41,00,\\\n  ; between\n\n   00,00, \\\n  00,00\n"),
         {{"h", {REG_MULTI_SZ, std::string("A\0\0\0\0\0", 6)}}}},
        {"REGEDIT4 in Windows-1252",
         "REGEDIT4\r\n\r\n" + key5 + "\r\n\"\xe9\"=\"\x80\"\r\n\"x\"=hex(2):25,e9,00\r\n",
         {{"\u00e9", Sz(u"\u20ac")},
          {"x", {REG_EXPAND_SZ, To_Le_Bytes(std::u16string(u"%\u00e9\0", 3))}}}},
        {"Version 5.00 re-saved as UTF-8",
         "Windows Registry Editor Version 5.00\n" + key5 + "\n\"\xc3\xa9\"=\"\xe2\x82\xac\"\n",
         {{"\u00e9", Sz(u"\u20ac")}}},
        {"a last comment without a line break",
         Reg5("Windows Registry Editor Version 5.00\n" + key5 + "\n\"a\"=\"1\"\n; end"),
         {{"a", Sz(u"1")}}},
    };
    // Ann is removed before each case; otherwise the second import would be refused because the
    // player already exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg.DeleteKeyPath(HKEY_LOCAL_MACHINE, Users + "\\Ann");
        const Status status = Import_Text(c.bytes);
        ASSERT_TRUE(status) << status.message;
        for (const auto& [name, value] : c.expect) {
            const auto got = reg.Read_Value(Users + "\\Ann\\Keys", name);
            ASSERT_TRUE(got) << name;
            EXPECT_EQ(*got, value) << name;
        }
        // The count shows that no other value was created, for example from a comment or
        // continuation line.
        EXPECT_EQ(reg.List_Value_Names(Users + "\\Ann\\Keys").size(), c.expect.size());
    }
    // The file is a 64-bit prefix's: the player went where the 32-bit game looks.
    const std::string text = Read_File(file);
    // system.reg writes each backslash in a key name twice, hence the doubled backslashes in the
    // search text.
    EXPECT_NE(text.find("[Software\\\\Wow6432Node\\\\Brightmoor Entertainment "
                        "Company\\\\Tolvane\\\\Users\\\\Ann\\\\Keys]"),
              std::string::npos);
}

// No single spelling of the key serves every regedit, so an export says which one it is for,
// and an import takes all of them to the key the game reads.
TEST_F(Share_Fixture, EachSpellingOfTheKeyLandsWhereTheGameReads) {
    // One player exported in each spelling, then three spellings imported, each into a fresh
    // prefix.
    Put_Player(reg, "Ann", {{"Keys", "Attack", Sz(u"Q")}});
    struct Case {
        Reg_Spelling spelling;
        const char* key;
    } exports[] = {
        {Reg_Spelling::Plain, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brightmoor Entertainment Company"},
        {Reg_Spelling::Wow6432Node,
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brightmoor Entertainment Company"},
    };
    // For each spelling, the REGEDIT4 text must name the player's key that way, and a Version 5.00
    // file in that spelling must read back as player "Ann".
    for (const Case& c : exports) {
        SCOPED_TRACE(c.key);
        std::string bytes;
        ASSERT_TRUE(Player_Reg_Text(store, "Ann", Reg_Format::Regedit4, bytes, c.spelling));
        EXPECT_NE(bytes.find(std::string(c.key) + "\\Tolvane\\Users\\Ann]\r\n"), std::string::npos)
            << bytes;
        const std::string out = dir.file("ann.reg");
        ASSERT_TRUE(Export_Player(store, "Ann", out, Reg_Format::Version5, c.spelling));
        Player_File parsed;
        ASSERT_TRUE(Read_Player_File(out, parsed));
        EXPECT_EQ(parsed.player, "Ann");
    }
    // The third spelling repeats Wow6432Node in mixed case and must still land on the single key
    // the game reads.
    const char* imports[] = {"SOFTWARE", "SOFTWARE\\Wow6432Node",
                             "Software\\WOW6432NODE\\wow6432node"};
    for (const char* software : imports) {
        SCOPED_TRACE(software);
        // Each import gets its own TempDir and fixture copy, so player Bo is new every time.
        TempDir own;
        const std::string target =
            test::Copy_Fixture("win64-tolvane-default-system.reg", own.file("system.reg"));
        Registry targetReg(target);
        Mdl_TL targetStore(targetReg);
        const std::string text = std::string("Windows Registry Editor Version 5.00\n\n") +
                                 "[HKEY_LOCAL_MACHINE\\" + software +
                                 "\\Brightmoor Entertainment Company\\Tolvane\\Users\\Bo"
                                 "\\Keys]\n\"Attack\"=\"W\"\n";
        const std::string path = own.file("bo.reg");
        Write_File(path, Reg5(text));
        const Status status = Import_Player(targetStore, path, "", false);
        ASSERT_TRUE(status) << status.message;
        EXPECT_EQ(
            targetReg.ReadStringValue(HKEY_LOCAL_MACHINE, Users + "\\Bo\\Keys", "Attack", "-"),
            "W");
        // Nothing of it anywhere else: the 64-bit view and a doubled Wow6432Node stay empty.
        const std::string saved = Read_File(target);
        EXPECT_EQ(saved.find("[Software\\\\Brightmoor"), std::string::npos);
        EXPECT_EQ(saved.find("Wow6432Node\\\\Wow6432Node"), std::string::npos);
    }
}

TEST_F(Share_Fixture, ImportRefusesWholeFilesThatAreNotOnePlayerAndWritesNothing) {
    const std::string ann =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brightmoor Entertainment Company\\Tolvane\\Users\\Ann";
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    // A valid one-player file ending in a blank line, so any text appended starts on the sixth
    // line: header 1, blank 2, key 3, value 4, blank 5.
    const std::string good = header + ann + "\\Keys]\n\"a\"=\"1\"\n\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"plain text", "hello\nworld\n", "not a .reg file"},
        {"empty", "", "not a .reg file"},
        {"binary",
         std::string("\x7f"
                     "ELF\0\0\x01",
                     7),
         "not a .reg file"},
        {"Windows 3.1 file", "REGEDIT\r\nHKEY_CLASSES_ROOT\\x = y\r\n", "not a .reg file"},
        {"no player", Reg5(header + "; nothing\n"), "holds no player"},
        {"another program's key",
         Reg5(good + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]"
                     "\n\"x\"=\"evil.exe\"\n"),
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]"},
        {"another root",
         Reg5(header + "[HKEY_CURRENT_USER\\SOFTWARE\\Brightmoor Entertainment "
                       "Company\\Tolvane\\Users\\Ann\\Keys]\n"),
         "line 3 names the key [HKEY_CURRENT_USER"},
        {"the Users key itself",
         Reg5(header +
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brightmoor Entertainment Company\\Tolvane\\Users]\n"),
         "reaches outside"},
        {"the game's own settings",
         Reg5(good +
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brightmoor Entertainment Company\\Tolvane\\v1.0]\n"),
         "Tolvane\\v1.0]"},
        {"an empty part", Reg5(good + ann + "\\\\Keys]\n"), "empty part"},
        {"two players",
         Reg5(good + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brightmoor Entertainment "
                     "Company\\Tolvane\\Users\\Bob\\Keys]\n"),
         "more than one player"},
        {"key deletion", Reg5(good + "[-" + ann.substr(1) + "\\MOUSE]\n"), "deletes a key"},
        {"value deletion", Reg5(good + "\"a\"=-\n"), "deletes the value \"a\""},
        {"value before any key", Reg5(header + "\"a\"=\"1\"\n" + ann + "]\n"), "before any key"},
        {"cut in a text", Reg5(good + "\"b\"=\"Mou"), "cut short"},
        {"cut in a dword", Reg5(good + "\"b\"=dword:0000"), "cut short"},
        {"cut in hex data", Reg5(good + "\"b\"=hex:01,02,\\\n"), "cut short"},
        {"cut in a character", Reg5(good).substr(0, Reg5(good).size() - 1), "cut short"},
        {"cut in a key line", Reg5(good + ann.substr(0, 30)), "cut short"},
        {"unfinished text", Reg5(good + "\"b\"=\"Mou\n"), "line 6"},
        {"NUL in a text", Reg5(good + "\"b\"=\"a\\0b\"\n"), "line 6"},
        {"long dword", Reg5(good + "\"b\"=dword:123456789\n"), "dword"},
        {"bad hex", Reg5(good + "\"b\"=hex:01,1zz\n"), "line 6"},
        {"hex above ff", Reg5(good + "\"b\"=hex:100\n"), "above ff"},
        {"unknown type", Reg5(good + "\"b\"=str(2):\"x\"\n"), "cannot read"},
        {"stray line", Reg5(good + "Attack=Mouse1\n"), "line 6 is not a key"},
    };
    // Every refused file must leave the registry file byte for byte as before, and the message
    // must say that nothing was imported.
    const std::string before = Read_File(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Status status = Import_Text(c.bytes);
        EXPECT_FALSE(status);
        EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;
        EXPECT_NE(status.message.find("Nothing was imported"), std::string::npos) << status.message;
        EXPECT_EQ(Read_File(file), before);
    }
    // The valid part naming Ann never landed, even in cases where it came before the error.
    EXPECT_FALSE(store.Player_Exists("Ann"));
}

TEST_F(Share_Fixture, AnExistingPlayerIsReplacedOnlyWithAgreement) {
    // Ann has an extra value in Keys, a MOUSE value and a Notes group, none of which the file
    // mentions.
    Put_Player(reg, "Ann",
               {{"Keys", "Stale", Sz(u"old")},
                {"Keys", "Attack", Sz(u"old")},
                {"MOUSE", "Invert Y", Sz(u"0")},
                {"Notes", "keep", Sz(u"me")}});
    const std::string bytes = Reg5("Windows Registry Editor Version 5.00\n\n[" + File_Users +
                                   "\\Ann\\Keys]\n\"Attack\"=\"new\"\n");
    const std::string before = Read_File(file);
    // Without overwrite, an existing player is refused and the file is not touched.
    Status status = Import_Text(bytes);
    EXPECT_FALSE(status);
    EXPECT_NE(status.message.find("already exists"), std::string::npos) << status.message;
    EXPECT_EQ(Read_File(file), before);

    // With overwrite, the file's Keys group replaces the player's Keys; MOUSE and Notes are not in
    // the file and keep their values.
    ASSERT_TRUE(Import_Text(bytes, "", true));
    const std::string ann = Users + "\\Ann";
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, ann + "\\Keys", "Attack", "-"), "new");
    // The file's Keys replace the player's whole; what the file does not hold stays.
    EXPECT_FALSE(reg.Read_Value(ann + "\\Keys", "Stale"));
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, ann + "\\MOUSE", "Invert Y", "-"), "0");
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, ann + "\\Notes", "keep", "-"), "me");
}

TEST_F(Share_Fixture, ImportingOverTheCurrentPlayerReachesTheGame) {
    // Ann is created and made the active player before the import that replaces her keys.
    store.Fill_Catalogue();
    ASSERT_TRUE(store.Create_Player("Ann", "Default User", "Default User", "Default User"));
    ASSERT_TRUE(store.Activate_Player("Ann"));
    ASSERT_TRUE(Import_Text(Reg5("Windows Registry Editor Version 5.00\n\n[" + File_Users +
                                 "\\Ann\\Keys]\n\"Move Forward\"=\"Key Q\"\n"),
                            "", true));
    // The game reads the active player's keys from Default_Keys_Path, so the imported value must
    // appear there as well.
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, store.Default_Keys_Path, "Move Forward", "-"),
              "Key Q");
    // The config still names Ann as the active player after the import.
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, store.Reg_Paths.Config, "Default User", "-"),
              "Ann");
}

TEST_F(Share_Fixture, ImportUnderANewNameRenamesEveryKey) {
    // The wide cases include nested keys such as Keys\\Attack and JOYSTICK\\Deep\\Deeper, so every
    // key line in the file needs the new name, not just the top one.
    Put_Player(reg, "Ann", Odd_Values(true));
    std::string bytes;
    ASSERT_TRUE(Player_Reg_Text(store, "Ann", Reg_Format::Version5, bytes));
    Write_File(dir.file("ann.reg"), bytes);
    const Tree ann = Player_Tree(reg, "Ann");

    ASSERT_TRUE(Import_Player(store, dir.file("ann.reg"), "Ann's twin", false));
    EXPECT_EQ(Player_Tree(reg, "Ann's twin"), ann);
    // The original player is unchanged next to the renamed copy.
    EXPECT_EQ(Player_Tree(reg, "Ann"), ann);

    const std::string before = Read_File(file);
    // A backslash would add a key level, and an empty name falls back to Ann, who exists; both
    // must fail without writing.
    for (const char* bad : {"a\\b", ""}) {
        // An empty name means the file's own, which exists.
        const Status status = Import_Player(store, dir.file("ann.reg"), bad, false);
        EXPECT_FALSE(status) << bad;
    }
    EXPECT_EQ(Read_File(file), before);
}

// Counts the commits that reach the file, and can refuse them.
struct Counting_Guard : Commit_Guard {
    int begins = 0;
    bool refuse = false;
    Status Begin() override {
        ++begins;
        return refuse ? Status::Failure("Wine is running for this prefix.") : Status::Success();
    }
    void End() override {}
};

TEST_F(Share_Fixture, ImportIsOneCommitAndARefusedCommitWritesNothing) {
    Put_Player(reg, "Ann", Odd_Values(true));
    std::string bytes;
    ASSERT_TRUE(Player_Reg_Text(store, "Ann", Reg_Format::Version5, bytes));
    auto guard = std::make_shared<Counting_Guard>();
    // The guard is set after Put_Player, so that setup's commit is not counted.
    reg.Set_Commit_Guard(guard);

    guard->refuse = true;
    const std::string before = Read_File(file);
    Status status = Import_Text(bytes, "Bea");
    EXPECT_FALSE(status);
    // The guard's refusal message is returned as it is.
    EXPECT_EQ(status.message, "Wine is running for this prefix.");
    EXPECT_EQ(Read_File(file), before);
    EXPECT_FALSE(store.Player_Exists("Bea"));

    guard->refuse = false;
    guard->begins = 0;
    // Exactly one Begin for a file with many keys and values shows that the whole import is
    // written in one commit.
    ASSERT_TRUE(Import_Text(bytes, "Bea"));
    EXPECT_EQ(guard->begins, 1);
}

// ---- Wine's own regedit, when Wine is installed ---------------------------------------------

std::string Find_On_Path(const std::string& program) {
    // When PATH is unset, the search falls back to /usr/bin and /bin.
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The loop bound start <= size also tries the empty entry after a trailing colon; an empty
    // entry is tried as "/program".
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        // The first entry holding an executable file of that name is returned; an empty string
        // means none was found.
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Z: is the Linux root in every prefix; a path starting with "/" would read as a switch.
std::string Windows_Path(std::string path) {
    // For example /tmp/d/wide.reg becomes Z:\tmp\d\wide.reg.
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

int Run_Wine(const std::string& prefix, const std::vector<std::string>& args) {
    // The environment is changed only in the child after fork, so the test process keeps its own.
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("WINEPREFIX", prefix.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        // No Mono or Gecko installer, no window.
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // execvp searches PATH for argv[0]; it returns only on failure.
        execvp(argv[0], argv.data());
        // _exit leaves the parent's atexit handlers and the child's copy of the stdio buffers
        // alone; 127 is returned as the exit code.
        _exit(127);
    }
    int status = 0;
    // The result is the child's exit code, or -1 if it did not exit normally, for example when
    // killed by a signal.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Share_Fixture, WineRegeditImportsOurExportsToTheSameValues) {
    if (Find_On_Path("wine").empty() || Find_On_Path("wineserver").empty())
        GTEST_SKIP() << "Wine is not installed; the check against Wine's regedit is skipped.";
    const std::string prefix = dir.file("prefix");
    // wineboot -i creates the prefix; wineserver -w waits for the server to exit, by which point
    // system.reg has been written.
    Run_Wine(prefix, {"wine", "wineboot", "-i"});
    Run_Wine(prefix, {"wineserver", "-w"});
    if (!fs::exists(prefix + "/system.reg"))
        GTEST_SKIP() << "Wine is installed but could not make a prefix in " << prefix;

    // What Wine's regedit carries exactly: it adds a terminator to hex string data without one.
    std::vector<Value_Case> values;
    // Five cases are dropped for Version 5.00 and four for REGEDIT4, which has no Odd length case.
    for (Value_Case& v : Odd_Values(true))
        if (v.name != "Embedded NUL" && v.name != "Unterminated" && v.name != "Zero length" &&
            v.name != "Odd length" && v.name != "Short dword")
            values.push_back(std::move(v));
    std::vector<Value_Case> ansiValues;
    for (const Value_Case& v : Odd_Values(false))
        if (v.name != "Embedded NUL" && v.name != "Unterminated" && v.name != "Zero length" &&
            v.name != "Short dword")
            ansiValues.push_back(v);
    // Both player names contain é, so key names are tested in UTF-16 and in Windows-1252.
    Put_Player(reg, "Wide \u00e9", values);
    Put_Player(reg, "Ansi \u00e9", ansiValues);
    ASSERT_TRUE(Export_Player(store, "Wide \u00e9", dir.file("wide.reg"), Reg_Format::Version5));
    ASSERT_TRUE(Export_Player(store, "Ansi \u00e9", dir.file("ansi.reg"), Reg_Format::Regedit4));
    // /S imports without a prompt; a nonzero exit code fails that file.
    for (const char* name : {"wide.reg", "ansi.reg"})
        ASSERT_EQ(Run_Wine(prefix, {"wine", "regedit", "/S", Windows_Path(dir.file(name))}), 0)
            << name;
    // Waiting again ensures regedit's changes are in system.reg before it is parsed.
    Run_Wine(prefix, {"wineserver", "-w"});

    Status parsed;
    // The file is read with Hive::Parse rather than Registry, so the check does not depend on the
    // code under test reading back its own output.
    const auto hive = Hive::Parse(Read_File(prefix + "/system.reg"), parsed);
    ASSERT_TRUE(parsed && hive) << parsed.message;
    auto check = [&](const std::string& player, const std::vector<Value_Case>& expected) {
        for (const Value_Case& v : expected) {
            SCOPED_TRACE(player + "\\" + v.key + " : " + v.name);
            // A 64-bit regedit writes the plain path, a 32-bit one lands below Wow6432Node.
            std::optional<Reg_Value> got;
            // Both views are tried, and the first value found is kept.
            for (const char* view : {"Software", "Software\\Wow6432Node"}) {
                Key_Path path;
                const std::string full = std::string(view) +
                                         "\\Brightmoor Entertainment Company\\Tolvane\\Users\\" +
                                         player + "\\" + v.key;
                // The path is split at each backslash into UTF-16 parts, for example
                // "Software\\Wow6432Node\\..." gives "Software", "Wow6432Node" and so on; group
                // keys such as Keys\\Attack split too.
                for (std::size_t s = 0, e; s <= full.size(); s = e + 1) {
                    e = full.find('\\', s);
                    if (e == std::string::npos) e = full.size();
                    path.push_back(text16::From_Utf8(full.substr(s, e - s)));
                }
                if (!got) got = hive->Value(path, text16::From_Utf8(v.name));
            }
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, v.value);
        }
    };
    check("Wide \u00e9", values);
    check("Ansi \u00e9", ansiValues);
    // wineserver -k stops the server, so no Wine process for this prefix outlives the test.
    Run_Wine(prefix, {"wineserver", "-k"});
}

}  // namespace
}  // namespace tl
