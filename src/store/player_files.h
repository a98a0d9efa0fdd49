#pragma once

#include <string>

#include "store/reg_format.h"
#include "store/reg_reader.h"
#include "store/status.h"

namespace tl {

class Mdl_TL;

// A player's set-up carried in a .reg file: its Keys, MOUSE and JOYSTICK keys with
// everything in them, below the key the game uses on 32-bit Windows
// (HKEY_LOCAL_MACHINE\SOFTWARE\Brightmoor Entertainment Company\Tolvane\Users\<name>).

// How an export spells that key. Plain: every 32-bit regedit (Debian's `wine regedit` in any
// prefix, regedit on 32-bit Windows) puts it where the 32-bit game reads. Wow6432Node
// (SOFTWARE\Wow6432Node\...): a 64-bit regedit (Wine's 64-bit one, or a .reg opened on 64-bit
// Windows) puts it there; a 32-bit one on a 64-bit system redirects it a second time, into
// Wow6432Node\Wow6432Node, which the import below and `repair-view` still find.
enum class Reg_Spelling { Plain, Wow6432Node };

// The text of that .reg file. Fails when the player does not exist, or when REGEDIT4 cannot
// hold a text.
Status Player_Reg_Text(Mdl_TL& store, const std::string& name, Reg_Format format,
                       std::string& bytes, Reg_Spelling spelling = Reg_Spelling::Plain);
// Writes that text to `file` atomically (a temporary file renamed over it).
Status Export_Player(Mdl_TL& store, const std::string& name, const std::string& file,
                     Reg_Format format = Reg_Format::Version5,
                     Reg_Spelling spelling = Reg_Spelling::Plain);

// Writes the player of the file (whichever way it spells the key: plain, Wow6432Node or
// Wow6432Node\Wow6432Node, each is the key the game reads) under `newName` when it is not empty, in
// one commit. An existing player is replaced only with `overwrite`: each of its keys that the file
// holds (Keys, MOUSE, JOYSTICK) is replaced whole, the others stay. When the player is the current
// one, its values are copied into "Default User" again so that the game sees them.
Status Import_Player(Mdl_TL& store, const Player_File& file, const std::string& newName,
                     bool overwrite);
Status Import_Player(Mdl_TL& store, const std::string& file, const std::string& newName,
                     bool overwrite);

}  // namespace tl
