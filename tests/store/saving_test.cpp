// Saving as one action: a save that cannot land leaves the file as it was and puts the store's
// memory back (tables, current player, player list, key paths), and the same save works once the
// problem is gone. Failures are real: a commit guard that refuses, or a file turned into a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "store/catalogue.h"
#include "store/saving.h"
#include "support/test_support.h"

namespace tl {
namespace {

const std::string Users = std::string(Game_Key) + "\\Users";
std::string Group_Of(const std::string& player, const char* group) {
    return Users + "\\" + player + "\\" + group;
}

// Players Alice and Bob, Bob current, each with bindings that tell them apart; the store loaded
// as the dialogs leave it.
struct World {
    World() {
        {
            Scope scope(reg);
            for (const char* player : {"Alice", "Bob"}) {
                const std::string name = player;
                Write(Group_Of(name, "Keys"), "Jump", "Space:" + name);
                Write(Group_Of(name, "MOUSE"), "Shoot", "Sel: 1  Sens: 0:" + name);
                Write(Group_Of(name, "JOYSTICK"), "Fire", "Button 1:" + name);
            }
            Write(Users + "\\Default User\\TLConfig", "Default User", "Bob");
            EXPECT_TRUE(scope.Commit());
        }
        store.Fill_Catalogue();
        store.Load_Current_Player();
        store.Load_Multiplayer();
        store.Load_IP();
        store.Load_Keys();
        // As the mouse dialog leaves it after showing Alice.
        store.Reg_Paths.Mouse = Group_Of("Alice", "MOUSE");
        store.Load_Mouse();
    }
    void Write(const std::string& key, const std::string& name, const std::string& text) {
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, key, name, text);
    }
    std::string On_Disk(const std::string& key, const std::string& name) {
        Registry reader(file);
        return reader.ReadStringValue(HKEY_LOCAL_MACHINE, key, name, "<missing>");
    }

    test::TempDir dir;
    std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
    Registry reg{file};
    Mdl_TL store{reg};
};

// Everything of the store's memory that a save may touch.
struct Memory {
    explicit Memory(const Mdl_TL& s)
        : current(s.Current_Player),
          list(s.Player_List),
          paths(s.Reg_Paths),
          tables{s.Tbl_Sound,       s.Tbl_Music,  s.Tbl_Cheats,  s.Tbl_Options,
                 s.Tbl_Multiplayer, s.Tbl_Taunts, s.Tbl_IP,      s.Tbl_Keys,
                 s.Tbl_JoyStick,    s.Tbl_Mouse,  s.Tbl_Install, s.Tbl_RCP} {}
    std::string current;
    std::vector<std::string> list;
    Reg_Paths_Table paths;
    std::vector<Setting_Table> tables;
};

void Expect_Same(const Memory& now, const Memory& before) {
    EXPECT_EQ(now.current, before.current);
    EXPECT_EQ(now.list, before.list);
    EXPECT_TRUE(now.paths == before.paths)
        << "Keys " << now.paths.Keys << ", Mouse " << now.paths.Mouse;
    for (std::size_t t = 0; t < before.tables.size(); ++t)
        EXPECT_TRUE(now.tables[t] == before.tables[t]) << "table " << before.tables[t].Name(0);
}

struct Save_Case {
    const char* name;
    std::function<Status(World&)> save;
    // What the save left on disk and in memory when it worked.
    std::function<void(World&)> check;
};

const Save_Case Cases[] = {
    {"Tables",
     [](World& w) {
         Mdl_TL& s = w.store;
         return Save_Tables(s, {&s.Tbl_IP, &s.Tbl_Multiplayer}, [&s] {
             s.Tbl_IP.Set_Text(0, "10.9.9.9");
             s.Tbl_Multiplayer.Set_Text(5, "4");
         });
     },
     [](World& w) {
         EXPECT_EQ(w.On_Disk(w.store.Reg_Paths.IP, "Server Address"), "10.9.9.9");
         EXPECT_EQ(w.On_Disk(w.store.Reg_Paths.Multiplayer, "Character"), "4");
         EXPECT_EQ(w.store.Tbl_Multiplayer.Text(5), "4");
     }},
    // The current player's table goes to "Default User" too; the activation re-points the key
    // paths, which must come back when the save fails.
    {"Current_Players_Table",
     [](World& w) {
         Mdl_TL& s = w.store;
         return Save_Player_Table(s, "Bob", s.Tbl_Keys, [&s] { s.Tbl_Keys.Set_Text(6, "J"); });
     },
     [](World& w) {
         EXPECT_EQ(w.On_Disk(Group_Of("Bob", "Keys"), "Jump"), "J");
         EXPECT_EQ(w.On_Disk(Group_Of("Default User", "Keys"), "Jump"), "J");
         EXPECT_EQ(w.store.Reg_Paths.Mouse, Group_Of("Bob", "MOUSE"));
     }},
    {"One_Row", [](World& w) { return Save_Row(w.store, w.store.Tbl_IP, 0, "10.1.1.1"); },
     [](World& w) {
         EXPECT_EQ(w.On_Disk(w.store.Reg_Paths.IP, "Server Address"), "10.1.1.1");
         EXPECT_EQ(w.store.Tbl_IP.Text(0), "10.1.1.1");
     }},
    // Deleting the current player makes the top one current inside the action.
    {"Player_Action",
     [](World& w) {
         return Save_Action(w.store, {}, [&w] { return w.store.Delete_Player("Bob"); });
     },
     [](World& w) {
         EXPECT_EQ(w.On_Disk(Users + "\\Default User\\TLConfig", "Default User"), "Alice");
         EXPECT_EQ(w.store.Current_Player, "Alice");
         EXPECT_EQ(w.store.Reg_Paths.Keys, Group_Of("Alice", "Keys"));
     }},
};

enum class Failure { Refusing_Guard, File_Is_Folder };

class Saving : public ::testing::TestWithParam<std::tuple<int, Failure>> {};

TEST_P(Saving, AFailedSaveLeavesFileAndMemoryAsTheyWere) {
    const auto [index, failure] = GetParam();
    const Save_Case& c = Cases[index];
    SCOPED_TRACE(c.name);
    World world;
    const std::string good = test::Read_File(world.file);
    const Memory before(world.store);

    if (failure == Failure::Refusing_Guard)
        world.reg.Set_Commit_Guard(std::make_shared<test::Refusing_Guard>());
    else
        test::Turn_Into_Folder(world.file);
    const Status failed = c.save(world);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.message.find(failure == Failure::Refusing_Guard ? "wineserver" : "folder"),
              std::string::npos)
        << failed.message;
    Expect_Same(Memory(world.store), before);

    if (failure == Failure::Refusing_Guard) {
        EXPECT_EQ(test::Read_File(world.file), good);
        world.reg.Set_Commit_Guard(nullptr);
    } else {
        EXPECT_TRUE(std::filesystem::is_directory(world.file)) << "something was written";
        test::Put_File_Back(world.file, good);
    }
    const Status again = c.save(world);
    ASSERT_TRUE(again) << again.message;
    c.check(world);
}

std::string Case_Name(const ::testing::TestParamInfo<Saving::ParamType>& info) {
    const auto [index, failure] = info.param;
    return std::string(Cases[index].name) +
           (failure == Failure::Refusing_Guard ? "_Refusing_Guard" : "_File_Is_Folder");
}

INSTANTIATE_TEST_SUITE_P(Cases, Saving,
                         ::testing::Combine(::testing::Range(0, int(std::size(Cases))),
                                            ::testing::Values(Failure::Refusing_Guard,
                                                              Failure::File_Is_Folder)),
                         Case_Name);

// An action that writes and then refuses: nothing of it reaches the file, and the table it filled
// holds its old texts again.
TEST(Saving_Refusal, AnActionThatRefusesWritesNothing) {
    World world;
    const std::string good = test::Read_File(world.file);
    const Memory before(world.store);
    Mdl_TL& s = world.store;
    const Status status = Save_Action(s, {&s.Tbl_IP}, [&s] {
        s.Tbl_IP.Set_Text(0, "10.2.2.2");
        s.Save_Table(s.Tbl_IP, s.Reg_Paths.IP);
        return s.Activate_Player("Nobody");
    });
    ASSERT_FALSE(status);
    EXPECT_NE(status.message.find("Nobody"), std::string::npos) << status.message;
    EXPECT_EQ(test::Read_File(world.file), good);
    Expect_Same(Memory(s), before);
}

}  // namespace
}  // namespace tl
