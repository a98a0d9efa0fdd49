#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/reg_format.h"
#include "store/status.h"
#include "store/value.h"

namespace tl {

// One key of a player file, below the player's own key.
struct Player_File_Key {
    std::string subPath;  // "" for the player key, else "Keys", "Keys\Attack", ...
    std::vector<std::pair<std::string, Reg_Value>> values;  // "" names the default value
};

// A player as a .reg file holds it: every key below
// HKEY_LOCAL_MACHINE\SOFTWARE\Brightmoor Entertainment Company\Tolvane\Users\<player>.
struct Player_File {
    std::string player;  // as the file spells it
    Reg_Format format = Reg_Format::Version5;
    std::vector<Player_File_Key> keys;  // in the file's order
};

// Reads a .reg file of one player. Refuses, naming the line, a file that is not a .reg file,
// is cut short, names a key outside the game's players, holds more than one player, or
// deletes keys or values ([-key], "name"=-), which are not imported.
Status Parse_Player_File(std::string_view bytes, const std::string& fileName, Player_File& out);
Status Read_Player_File(const std::string& file, Player_File& out);

}  // namespace tl
