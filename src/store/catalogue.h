#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "store/players.h"
#include "store/registry.h"
#include "store/status.h"

namespace tl {

// One settings group: a fixed list of value names (column 0) and their texts (column 1).
struct Setting_Row {
    std::string name;
    std::string text;
    bool operator==(const Setting_Row&) const = default;
};

class Setting_Table {
  public:
    Setting_Table() = default;
    Setting_Table(std::initializer_list<const char*> names);
    template <std::size_t N>
    explicit Setting_Table(const std::array<const char*, N>& names)
        : Setting_Table(names.begin(), names.end()) {}

    int Size() const { return static_cast<int>(rows.size()); }
    const std::string& Name(int r) const { return rows.at(r).name; }
    // "Row r" of a table, used as a value.
    const std::string& Text(int r) const { return rows.at(r).text; }
    void Set_Text(int r, std::string text) { rows.at(r).text = std::move(text); }
    bool operator==(const Setting_Table&) const = default;

    std::vector<Setting_Row> rows;

  private:
    Setting_Table(const char* const* first, const char* const* last);
};

struct Reg_Paths_Table {
    std::string Config, Sound, Cheats, Multiplayer, Taunts, Music, Options, IP, Keys, JoyStick,
        Mouse, Install, RCP;
    bool operator==(const Reg_Paths_Table&) const = default;
};

inline constexpr const char* Game_Key = "SOFTWARE\\Brightmoor Entertainment Company\\Tolvane";

// The characters a player can be, numbered from 0 (Char_Names).
inline constexpr int Character_Count = 7;

// The subkeys of a player's key, one per table of the player.
inline constexpr const char* Keys_Group = "Keys";
inline constexpr const char* Mouse_Group = "MOUSE";
inline constexpr const char* JoyStick_Group = "JOYSTICK";

// The rows of each table by the value they hold; Count is the table's size. The catalogue checks
// each name against its row when it is built.
namespace sound_row {
enum Row : int {
    Master_Volume,
    Unscaled_Cutscene_Volume,
    Unscaled_Fx_Volume,
    Unscaled_Taunts_Volume,
    Unscaled_Music_Volume,
    Effects_Volume,
    Taunts_Volume,
    Count
};
}  // namespace sound_row
namespace music_row {
enum Row : int { Volume, Count };
}  // namespace music_row
namespace cheats_row {
enum Row : int { Invincibility, Count };
}  // namespace cheats_row
namespace options_row {
enum Row : int {
    Map_Preference,
    Auto_Pitch,
    Auto_Aim,
    Move_Pitch_Return,
    Head_Wave,
    Crosshair,
    Count
};
}  // namespace options_row
namespace multiplayer_row {
enum Row : int {
    End_After_Minutes,
    Minutes_To_End,
    End_After_Kills,
    Kills_To_End,
    Maximum_Players,
    Character,
    Default_Game,
    Network_Name,
    Start_Options,
    Count
};
}  // namespace multiplayer_row
namespace taunts_row {
enum Row : int { Taunt_1, Count = 10 };
}  // namespace taunts_row
namespace ip_row {
// Server_Address, then the ten remembered addresses.
enum Row : int { Server_Address, Address_1, Count = 11 };
}  // namespace ip_row
namespace keys_row {
// Move_Forward to Chat are the keyboard dialog's lines; each taunt has two keys further on.
enum Row : int { Move_Forward, Chat = 41, Taunt_1 = 49, Quick_Taunt_1 = 59, Count = 69 };
}  // namespace keys_row
namespace joystick_row {
enum Row : int { Count = 40 };
}  // namespace joystick_row
namespace mouse_row {
// Crouch_Dive to Strafe_Left are the mouse dialog's button lines.
enum Row : int {
    Crouch_Dive,
    Strafe_Left = 12,
    Flip_Y_Axis = 15,
    Turning,
    Strafing,
    Forward_Motion,
    Free_Look,
    Count = 23
};
}  // namespace mouse_row
namespace install_row {
enum Row : int {
    Install_Path = 5,
    Internal_Backswitching = 23,
    Palette_Tinting = 24,
    Gamma = 25,
    Count = 26
};
}  // namespace install_row
namespace rcp_row {
enum Row : int { Module_Mode, Count };
}  // namespace rcp_row

// The store: the catalogue of keys and value names, the tables that mirror them, and the
// players. Everything goes through the Registry it was given.
class Mdl_TL {
  public:
    // Fills the fixed part of the catalogue; Fill_Catalogue() adds the player list.
    explicit Mdl_TL(Registry& registry);

    Registry& Reg() { return registry_; }

    // Start-up fill: the fixed catalogue (again) and Player_List from the registry.
    void Fill_Catalogue();

    void Load_Current_Player();
    void Load_Sound();
    void Load_Options();
    void Load_Multiplayer();
    void Load_Taunts();
    void Load_IP();
    void Load_Keys();
    void Load_Mouse();
    void Load_Install();
    void Load_RCP();

    void Save_Sound();
    void Save_Options();
    void Save_Multiplayer();
    void Save_Taunts();
    void Save_IP();
    void Save_Keys();
    void Save_Mouse();
    void Save_Install();
    void Save_RCP();

    // Makes the player current and copies its bindings into "Default User", in one commit.
    // Refuses a name that has no player key.
    Status Activate_Player(const std::string& name);
    // Creates a player from three sources, in one commit. Refuses empty names, names with a
    // backslash and names too long for a key. Overwrites an existing player of that name:
    // callers ask the user first.
    Status Create_Player(const std::string& newName, const std::string& keysFrom,
                         const std::string& mouseFrom, const std::string& joyStickFrom);
    // Deletes a player and makes the first remaining one current, in one commit.
    // Refuses "Default User" and names that have no player key.
    Status Delete_Player(const std::string& name);

    bool Player_Exists(const std::string& name);
    // Checks a name for use as a new player key; the failure says why.
    static Status Check_Player_Name(const std::string& name);
    // The key that one of this store's tables is loaded from and saved to (its Reg_Paths entry);
    // null for a table that is not the store's.
    const std::string* Key_Of(const Setting_Table& table) const;
    // Writes every row of a table to `keyPath`; Save_Sound and the others are made of it.
    void Save_Table(const Setting_Table& table, const std::string& keyPath);

    // Points Keys, JoyStick and Mouse of Reg_Paths at a player.
    void Point_Player_Paths(const std::string& name);
    std::string Player_Path(const std::string& name) const { return Users_Path + "\\" + name; }
    // One group of a player: Keys_Group, Mouse_Group or JoyStick_Group.
    std::string Player_Path(const std::string& name, const char* group) const {
        return Player_Path(name) + "\\" + group;
    }

    // The character of "Character" text: a whole number 0 to 6, else none.
    static std::optional<int> Character_Index(const std::string& text);
    // Its name, or the empty text when the number is not valid.
    std::string Character_Name(const std::string& text) const;

    std::string Users_Path;
    std::string Default_Keys_Path;
    std::string Default_Mouse_Path;
    std::string Default_JoyStick_Path;
    std::string Current_Player;
    std::vector<std::string> Player_List;
    std::array<std::string, Character_Count> Char_Names;
    Reg_Paths_Table Reg_Paths;
    // The Wine prefix of the registry file, if it has one; Windows paths map through it.
    std::optional<std::string> Wine_Prefix;

    Setting_Table Tbl_Sound, Tbl_Music, Tbl_Cheats, Tbl_Options, Tbl_Multiplayer, Tbl_Taunts,
        Tbl_IP, Tbl_Keys, Tbl_JoyStick, Tbl_Mouse, Tbl_Install, Tbl_RCP;

  private:
    void Load_Table(Setting_Table& table, const std::string& keyPath);
    void Copy_Values(const Setting_Table& names, const std::string& from, const std::string& to);

    Registry& registry_;
};

}  // namespace tl
