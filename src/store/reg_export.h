#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/registry.h"
#include "store/status.h"

namespace tl {

class Mdl_TL;

// The two .reg formats regedit reads: "Windows Registry Editor Version 5.00" (UTF-16LE with a
// byte-order mark) and REGEDIT4 (Windows-1252). Both are written with CRLF line ends.
enum class Reg_Format { Version5, Regedit4 };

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

// The key path of a player as the game sees it on 32-bit Windows, which is what an export
// names: HKEY_LOCAL_MACHINE\SOFTWARE\Brightmoor Entertainment Company\Tolvane\Users\<name>.
std::string Exported_Player_Key(const std::string& name);

// The text of a .reg file holding the player's Keys, MOUSE and JOYSTICK keys with everything
// in them. Fails when the player does not exist, or when REGEDIT4 cannot hold a text.
Status Player_Reg_Text(Mdl_TL& store, const std::string& name, Reg_Format format,
                       std::string& bytes);
// Writes that text to `file` atomically (a temporary file renamed over it).
Status Export_Player(Mdl_TL& store, const std::string& name, const std::string& file,
                     Reg_Format format = Reg_Format::Version5);

// Reads a .reg file of one player. Refuses, naming the line, a file that is not a .reg file,
// is cut short, names a key outside the game's players, holds more than one player, or
// deletes keys or values ([-key], "name"=-), which are not imported.
Status Parse_Player_File(std::string_view bytes, const std::string& fileName, Player_File& out);
Status Read_Player_File(const std::string& file, Player_File& out);

// Writes the player of the file, under `newName` when it is not empty, in one commit. An
// existing player is replaced only with `overwrite`: each of its keys that the file holds
// (Keys, MOUSE, JOYSTICK) is replaced whole, the others stay. When the player is the current
// one, its values are copied into "Default User" again so that the game sees them.
Status Import_Player(Mdl_TL& store, const Player_File& file, const std::string& newName,
                     bool overwrite);
Status Import_Player(Mdl_TL& store, const std::string& file, const std::string& newName,
                     bool overwrite);

}  // namespace tl
