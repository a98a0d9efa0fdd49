/*
 * Checks the setting catalogue class Mdl_TL against a registry file. It covers each table's row
 * count and row names, the fixed key paths, turning a character number into a name, and how
 * loading, saving, activating, creating and deleting players change the file. Most tests use
 * Store_Fixture, which copies a prepared system.reg into a temporary folder and builds a Registry
 * and an Mdl_TL on it. Saves run inside a Scope whose Commit returns a status that tests as false
 * when the write is refused. Several tests compare the whole file text before and after, to show
 * that a refused or read-only action left it unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "store/catalogue.h"
#include "support/test_support.h"

namespace tl {
namespace {

using test::Read_File;
using test::TempDir;

// Root key of the game under HKEY_LOCAL_MACHINE, from which the expected paths below are built.
const std::string Game = "SOFTWARE\\Brightmoor Entertainment Company\\Tolvane";
// Parent key of the players: each direct subkey is one player, and the fixture already holds
// "Default User".
const std::string Users = Game + "\\Users";

// The members are set up in declaration order. dir must exist before file is copied into it, the
// copy must exist before reg reads it, and store is built on reg. Reordering them would build on a
// missing file.
struct Store_Fixture : ::testing::Test {
    TempDir dir;
    std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
    Registry reg{file};
    Mdl_TL store{reg};

    std::string Read(const std::string& key, const std::string& name, const char* def = "<none>") {
        return reg.ReadStringValue(HKEY_LOCAL_MACHINE, key, name, def);
    }
    // Writes straight to the registry, outside any Scope. It stops the test at once on a failed
    // status, so later checks never run against a value that was not written.
    void Write(const std::string& key, const std::string& name, const std::string& text) {
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, key, name, text);
        ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    }
};

// The Registry is given a file that does not exist yet, so the names and paths checked here come
// from the class itself, not from any file contents.
TEST(Catalogue, NamesAndPathsAreTheGames) {
    TempDir dir;
    Registry reg(dir.file("system.reg"));
    Mdl_TL store(reg);
    // One entry per table: its row count and the names of its first and last rows, which pins both
    // ends of each table's order.
    struct Size_Case {
        const Setting_Table& table;
        int rows;
        const char* first;
        const char* last;
    } sizes[] = {
        {store.Tbl_Sound, 7, "Master Volume", "Taunts Volume"},
        {store.Tbl_Music, 1, "Volume", "Volume"},
        {store.Tbl_Cheats, 1, "Invincibility", "Invincibility"},
        {store.Tbl_Options, 6, "MapPreference", "Crosshair"},
        {store.Tbl_Multiplayer, 9, "End Game After N Minutes", "Start Options"},
        {store.Tbl_Taunts, 10, "Taunt 1", "Taunt 10"},
        {store.Tbl_IP, 11, "Server Address", "Address #10"},
        {store.Tbl_Keys, 69, "Move Forward", "Quick Taunt 10"},
        {store.Tbl_JoyStick, 40, "Active", "Frag Table Toggle"},
        {store.Tbl_Mouse, 23, "Crouch / Dive", "Turn Right"},
        {store.Tbl_Install, 26, "Team Chat Header Char", "Gamma"},
        {store.Tbl_RCP, 1, "Module Mode", "Module Mode"},
    };
    // ASSERT stops a short table before Name(c.rows - 1) reads past its end, and c.first names the
    // table that failed.
    for (const auto& c : sizes) {
        ASSERT_EQ(c.table.Size(), c.rows) << c.first;
        EXPECT_EQ(c.table.Name(0), c.first);
        EXPECT_EQ(c.table.Name(c.rows - 1), c.last);
    }
    // Spot checks of inner rows. For example, Install row 5 is Install Path and row 25, the last
    // of its 26 rows, is Gamma; a later test uses both by index.
    EXPECT_EQ(store.Tbl_Multiplayer.Name(5), "Character");
    EXPECT_EQ(store.Tbl_Keys.Name(41), "Chat");
    EXPECT_EQ(store.Tbl_Keys.Name(49), "Taunt 1");
    EXPECT_EQ(store.Tbl_Install.Name(5), "Install Path");
    EXPECT_EQ(store.Tbl_Install.Name(23), "Internal Backswitching");
    EXPECT_EQ(store.Tbl_Mouse.Name(15), "Flip Y Axis");
    // Keys, Mouse and JoyStick each have a fixed Default User path, separate from the Reg_Paths
    // entries that follow the current player.
    EXPECT_EQ(store.Users_Path, Users);
    EXPECT_EQ(store.Default_Keys_Path, Users + "\\Default User\\Keys");
    EXPECT_EQ(store.Default_Mouse_Path, Users + "\\Default User\\MOUSE");
    EXPECT_EQ(store.Default_JoyStick_Path, Users + "\\Default User\\JOYSTICK");
    // At construction, these Reg_Paths point under Default User.
    EXPECT_EQ(store.Reg_Paths.Config, Users + "\\Default User\\TLConfig");
    EXPECT_EQ(store.Reg_Paths.IP, Users + "\\Default User\\WinSock\\IP");
    EXPECT_EQ(store.Reg_Paths.Sound, Users + "\\Default User\\SOUND");
    // Install and RCP sit under the game's version key, not under Users.
    EXPECT_EQ(store.Reg_Paths.Install, Game + "\\v1.0");
    EXPECT_EQ(store.Reg_Paths.RCP, Game + "\\v1.0\\RCP");
    // Char_Names is indexed by character number, and 6 is the highest number Character_Name
    // accepts.
    EXPECT_EQ(store.Char_Names[3], "Marcus Hale");
    EXPECT_EQ(store.Char_Names[6], "Sally Crane");
}

TEST(Catalogue, CharacterNumbersAreWholeNumbersZeroToSix) {
    TempDir dir;
    Registry reg(dir.file("system.reg"));
    Mdl_TL store(reg);
    // Input text paired with the expected name. Besides 0 to 6, the texts 2.5 and 3.5 also give a
    // name. Empty, out-of-range, negative, non-numeric, trailing-junk, leading-space and
    // overflowing texts all give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"3", "Marcus Hale"},
        {"0", "Nobody"},
        {"6", "Sally Crane"},
        {"2.5", "Wade Holloway"},
        {"3.5", "Victor Lusk"},
        {"", ""},
        {"7", ""},
        {"-1", ""},
        {"abc", ""},
        {"3x", ""},
        {" 3", ""},
        {"1e400", ""},
    };
    // The input text is streamed on failure so the failing case is visible.
    for (const auto& [text, name] : cases) EXPECT_EQ(store.Character_Name(text), name) << text;
}

TEST_F(Store_Fixture, LoadingAMissingKeyCreatesNothingAndSavingCreatesEveryRow) {
    // Snapshot of the file, to show that loading keys absent from the fixture writes nothing.
    const std::string before = Read_File(file);
    store.Load_RCP();
    store.Load_Taunts();
    // A row whose key is absent loads as empty text.
    EXPECT_EQ(store.Tbl_RCP.Text(0), "");
    EXPECT_EQ(Read_File(file), before);
    {
        // The Scope gathers the save, and Commit returns a status that must be true for the write
        // to count.
        Scope scope(reg);
        store.Save_Taunts();
        ASSERT_TRUE(scope.Commit());
    }
    // All 10 taunt rows become values even though none was ever loaded, each holding an empty
    // text.
    EXPECT_EQ(reg.List_Value_Names(store.Reg_Paths.Taunts).size(), 10u);
    EXPECT_EQ(Read(store.Reg_Paths.Taunts, "Taunt 10"), "");
}

TEST_F(Store_Fixture, SavingATableWritesEveryRowAsLoaded) {
    // Row 5 is Install Path; only row 25 (Gamma) is changed before the save.
    store.Load_Install();
    EXPECT_EQ(store.Tbl_Install.Text(5), "C:\\Games\\Tolvane\\");
    store.Tbl_Install.Set_Text(25, "2");
    {
        Scope scope(reg);
        // The save writes every row with its loaded text, so Version and Install Path keep their
        // fixture values and Display Driver reads back as empty.
        store.Save_Install();
        ASSERT_TRUE(scope.Commit());
    }
    EXPECT_EQ(Read(store.Reg_Paths.Install, "Install Path"), "C:\\Games\\Tolvane\\");
    EXPECT_EQ(Read(store.Reg_Paths.Install, "Version"), "1.0.3");
    EXPECT_EQ(Read(store.Reg_Paths.Install, "Gamma"), "2");
    EXPECT_EQ(Read(store.Reg_Paths.Install, "Display Driver"), "");
}

TEST_F(Store_Fixture, LoadSoundAlsoLoadsTheMusicVolume) {
    // The music volume lives under its own key, yet Load_Sound also fills Tbl_Music from it.
    Write(store.Reg_Paths.Music, "Volume", "77");
    store.Load_Sound();
    EXPECT_EQ(store.Tbl_Music.Text(0), "77");
    // The value is changed behind the store's back after loading. The saved 77 shows that
    // Save_Sound also writes Tbl_Music, over any outside change.
    Write(store.Reg_Paths.Music, "Volume", "12");
    {
        Scope scope(reg);
        store.Save_Sound();
        ASSERT_TRUE(scope.Commit());
    }
    EXPECT_EQ(Read(store.Reg_Paths.Music, "Volume"), "77");
}

TEST_F(Store_Fixture, ATableSaveKeepsAValueItCouldNotReadAsText) {
    // A value of a non-string type, which the table cannot read as text, so its row loads empty.
    reg.Write_Value(store.Reg_Paths.RCP, "Module Mode",
                    Reg_Value{REG_DWORD, std::string("\1\0\0\0", 4)});
    store.Load_RCP();
    EXPECT_EQ(store.Tbl_RCP.Text(0), "");
    {
        Scope scope(reg);
        // Saving the untouched row must keep the stored value and its type, not replace it with
        // empty text.
        store.Save_RCP();
        ASSERT_TRUE(scope.Commit());
    }
    EXPECT_EQ(reg.Read_Value(store.Reg_Paths.RCP, "Module Mode")->type, REG_DWORD);
    // A text the user gave does replace it.
    store.Tbl_RCP.Set_Text(0, "1");
    store.Save_RCP();
    EXPECT_EQ(Read(store.Reg_Paths.RCP, "Module Mode"), "1");
}

TEST_F(Store_Fixture, WithoutAStoredPlayerThePathsHaveAnEmptyPart) {
    // An empty "Default User" value in Config means no player is stored.
    Write(store.Reg_Paths.Config, "Default User", "");
    store.Load_Current_Player();
    EXPECT_EQ(store.Current_Player, "");
    // The empty player name lands between two separators: Users + "\\" + "" + "\\Keys" gives the
    // doubled backslash.
    EXPECT_EQ(store.Reg_Paths.Keys, Users + "\\\\Keys");
    // Loading through that path finds nothing, so every key row is empty.
    store.Load_Keys();
    for (const auto& row : store.Tbl_Keys.rows) EXPECT_EQ(row.text, "");
    // Saving through such a path is refused, not written somewhere else.
    Scope scope(reg);
    store.Save_Keys();
    EXPECT_FALSE(scope.Commit());
}

TEST_F(Store_Fixture, ActivatingAPlayerCopiesItsCatalogueValuesIntoDefaultUser) {
    const std::string alice = Users + "\\Alice";
    // The player's own values: one catalogue name per group, plus one name that is not in the
    // catalogue.
    Write(alice + "\\Keys", "Move Forward", "Up");
    Write(alice + "\\MOUSE", "Fast", "Mouse2");
    Write(alice + "\\MOUSE", "Not In Catalogue", "secret");
    Write(alice + "\\JOYSTICK", "Fire", "B1");
    Write(store.Default_Mouse_Path, "Smoothing", "1");  // not a catalogue name: stays
    // Default User's Jump starts with a value, so the empty read after activation shows it was
    // overwritten.
    EXPECT_EQ(Read(store.Default_Keys_Path, "Jump"), "Space");

    // Activation stores the player in Config and points Reg_Paths at the player's key. It then
    // copies every catalogue row of Keys, MOUSE and JOYSTICK from the player into Default User.
    ASSERT_TRUE(store.Activate_Player("Alice"));
    EXPECT_EQ(Read(store.Reg_Paths.Config, "Default User"), "Alice");
    EXPECT_EQ(store.Current_Player, "Alice");
    EXPECT_EQ(store.Reg_Paths.Mouse, alice + "\\MOUSE");
    EXPECT_EQ(Read(store.Default_Keys_Path, "Move Forward"), "Up");
    EXPECT_EQ(Read(store.Default_Keys_Path, "Jump"), "") << "missing in Alice: copied as empty";
    EXPECT_EQ(Read(store.Default_Mouse_Path, "Fast"), "Mouse2");
    // Names outside the catalogue are not copied, so the read falls back to the default.
    EXPECT_EQ(Read(store.Default_Mouse_Path, "Not In Catalogue"), "<none>");
    EXPECT_EQ(Read(store.Default_Mouse_Path, "Smoothing"), "1");
    EXPECT_EQ(Read(store.Default_JoyStick_Path, "Fire"), "B1");
    // 40 is the JoyStick row count: every row is written, including those the player lacks.
    EXPECT_EQ(reg.List_Value_Names(store.Default_JoyStick_Path).size(), 40u);

    // A fresh store on the same registry reads the player back from Config, so activation outlives
    // the object that did it.
    Mdl_TL again(reg);
    again.Load_Current_Player();
    EXPECT_EQ(again.Current_Player, "Alice");
    EXPECT_EQ(again.Reg_Paths.Keys, alice + "\\Keys");
}

TEST_F(Store_Fixture, ActivatingDefaultUserOnlyFillsWhatIsMissing) {
    // Activating Default User copies it onto itself. Texts already there stay as they were, and
    // Weapon 9 reads back empty.
    ASSERT_TRUE(store.Activate_Player("Default User"));
    EXPECT_EQ(Read(store.Default_Keys_Path, "Jump"), "Space");
    EXPECT_EQ(Read(store.Default_Keys_Path, "Move Forward"), "W;Up");
    EXPECT_EQ(Read(store.Default_Keys_Path, "Weapon 9"), "");
    EXPECT_EQ(Read(store.Default_Keys_Path, "Attack"), "Mouse1");
}

TEST_F(Store_Fixture, ActivatingAPlayerWithoutAKeyChangesNothing) {
    const std::string before = Read_File(file);
    // An unknown player, an empty name, a path that climbs back with "..", and a name holding a
    // separator. Each must fail with a message and leave both the file and Current_Player
    // unchanged.
    for (const char* name : {"Ghost", "", "Default User\\Keys\\..", "a\\b"}) {
        const Status status = store.Activate_Player(name);
        EXPECT_FALSE(status) << name;
        EXPECT_FALSE(status.message.empty());
    }
    EXPECT_EQ(Read_File(file), before);
    // Empty because this fixture never called Load_Current_Player.
    EXPECT_EQ(store.Current_Player, "");
}

TEST_F(Store_Fixture, CreatingAPlayerTakesEachGroupFromItsOwnSource) {
    Write(Users + "\\Alice\\MOUSE", "Fast", "Mouse2");
    Write(Users + "\\Alice\\Keys", "Jump", "Alice jumps");
    // Remembered, to show that Create_Player does not switch the current player.
    store.Load_Current_Player();
    const std::string current = store.Current_Player;

    // The three arguments after the new name are the sources for Keys, MOUSE and JOYSTICK, in that
    // order. The reads below show Jump taken from Default User, Fast from the second player, and
    // empty joystick texts from the absent "Nobody".
    ASSERT_TRUE(store.Create_Player("Bob", "Default User", "Alice", "Nobody"));
    const std::string bob = Users + "\\Bob";
    EXPECT_EQ(Read(bob + "\\Keys", "Jump"), "Space");
    EXPECT_EQ(Read(bob + "\\MOUSE", "Fast"), "Mouse2");
    EXPECT_EQ(Read(bob + "\\JOYSTICK", "Fire"), "")
        << "a source that does not exist gives empty texts";
    // Every catalogue row becomes a value: 69, 23 and 40 are the row counts of Keys, Mouse and
    // JoyStick.
    EXPECT_EQ(reg.List_Value_Names(bob + "\\Keys").size(), 69u);
    EXPECT_EQ(reg.List_Value_Names(bob + "\\MOUSE").size(), 23u);
    EXPECT_EQ(reg.List_Value_Names(bob + "\\JOYSTICK").size(), 40u);
    // Each Keys row also gets a subkey of the same name, 69 in all, and JOYSTICK rows get one too.
    EXPECT_EQ(reg.ListSubkeys(HKEY_LOCAL_MACHINE, bob + "\\Keys").size(), 69u);
    EXPECT_TRUE(reg.Key_Exists(bob + "\\Keys\\Move Forward"));
    EXPECT_TRUE(reg.Key_Exists(bob + "\\JOYSTICK\\Frag Table Toggle"));
    EXPECT_EQ(store.Current_Player, current);
    // The player list comes back in name order, with the new player among the existing ones.
    EXPECT_EQ(reg.ListSubkeys(HKEY_LOCAL_MACHINE, Users),
              (std::vector<std::string>{"Alice", "Bob", "Default User"}));

    // Creating over an existing player replaces its catalogue values only.
    Write(bob + "\\Keys", "Custom", "kept");
    // All three groups now come from the second player, while Custom, not a catalogue name,
    // survives.
    ASSERT_TRUE(store.Create_Player("Bob", "Alice", "Alice", "Alice"));
    EXPECT_EQ(Read(bob + "\\Keys", "Jump"), "Alice jumps");
    EXPECT_EQ(Read(bob + "\\Keys", "Custom"), "kept");
}

TEST_F(Store_Fixture, PlayerNamesThatCannotBeKeysAreRefused) {
    const std::string before = Read_File(file);
    // Refused names: empty, holding a backslash, only a backslash, 255 characters, and one with an
    // embedded NUL. The explicit length of 8 keeps the bytes after the NUL.
    const std::string names[] = {"", "a\\b", "\\", std::string(255, 'n'),
                                 std::string("nul\0name", 8)};
    for (const auto& name : names) {
        const Status status =
            store.Create_Player(name, "Default User", "Default User", "Default User");
        EXPECT_FALSE(status) << name;
        EXPECT_FALSE(status.message.empty());
    }
    EXPECT_EQ(Read_File(file), before);
    // Leading, trailing and doubled spaces are accepted as part of the name.
    EXPECT_TRUE(
        store.Create_Player(" spaced  name ", "Default User", "Default User", "Default User"));
    // 254 characters is accepted, while 255 was refused above.
    EXPECT_TRUE(
        store.Create_Player(std::string(254, 'n'), "Default User", "Default User", "Default User"));
    const auto players = reg.ListSubkeys(HKEY_LOCAL_MACHINE, Users);
    // A leading space sorts before capital letters and lowercase 'n' after them, so the two new
    // players land at the two ends of the list.
    EXPECT_EQ(players.front(), " spaced  name ");
    EXPECT_EQ(players.back(), std::string(254, 'n'));
}

TEST_F(Store_Fixture, DeletingTheCurrentPlayerMakesTheFirstRemainingOneCurrent) {
    ASSERT_TRUE(store.Create_Player("Aaron", "Default User", "Default User", "Default User"));
    ASSERT_TRUE(store.Create_Player("Zed", "Default User", "Default User", "Default User"));
    Write(Users + "\\Aaron\\Keys", "Jump", "Aaron jumps");
    // Aaron is first in name order, ahead of Default User and Zed.
    ASSERT_TRUE(store.Activate_Player("Aaron"));

    // The top player is the one deleted: the next one takes over, never the deleted one.
    ASSERT_TRUE(store.Delete_Player("Aaron"));
    // With Aaron gone, Default User is first, so it becomes current and is written to Config.
    EXPECT_EQ(store.Current_Player, "Default User");
    EXPECT_EQ(Read(store.Reg_Paths.Config, "Default User"), "Default User");
    EXPECT_FALSE(reg.Key_Exists(Users + "\\Aaron"));
    EXPECT_EQ(reg.ListSubkeys(HKEY_LOCAL_MACHINE, Users),
              (std::vector<std::string>{"Default User", "Zed"}));

    // Deleting Default User is refused, as is deleting a player that no longer exists, and neither
    // touches the file.
    const std::string before = Read_File(file);
    EXPECT_FALSE(store.Delete_Player("Default User"));
    EXPECT_FALSE(store.Delete_Player("Aaron"));
    EXPECT_EQ(Read_File(file), before);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// A folder at the file's path makes the registry unreadable. Each player action must then fail
// with a message containing the word "folder", instead of acting.
TEST(Players, ActionsOnAFileThatCannotBeReadTellTheReadProblem) {
    test::TempDir dir;
    const std::string file = dir.file("system.reg");
    std::filesystem::create_directory(file);
    Registry reg(file);
    Mdl_TL store(reg);
    // The three calls run while the list is built, before the loop checks their statuses.
    for (const Status& status : {store.Activate_Player("Alice"), store.Delete_Player("Alice"),
                                 store.Create_Player("Bob", "Alice", "Alice", "Alice")}) {
        EXPECT_FALSE(status);
        EXPECT_NE(status.message.find("folder"), std::string::npos) << status.message;
    }
}

}  // namespace
}  // namespace tl
