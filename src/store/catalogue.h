#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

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

    int Size() const { return static_cast<int>(rows.size()); }
    const std::string& Name(int r) const { return rows.at(r).name; }
    // "Row r" of a table, used as a value.
    const std::string& Text(int r) const { return rows.at(r).text; }
    void Set_Text(int r, std::string text) { rows.at(r).text = std::move(text); }
    bool operator==(const Setting_Table&) const = default;

    std::vector<Setting_Row> rows;
};

struct Reg_Paths_Table {
    std::string Config, Sound, Cheats, Multiplayer, Taunts, Music, Options, IP, Keys, JoyStick,
        Mouse, Install, RCP;
    bool operator==(const Reg_Paths_Table&) const = default;
};

inline constexpr const char* Game_Key = "SOFTWARE\\Brightmoor Entertainment Company\\Tolvane";
inline constexpr const char* Default_Player = "Default User";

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
    std::array<std::string, 7> Char_Names;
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
