/*
 * Moves one player's control set-up between the registry in use and a .reg file. On export,
 * Player_Reg_Text collects the player's Keys, MOUSE and JOYSTICK groups into a Reg_Writer under
 * the key spelled for the chosen regedit, and Export_Player writes the bytes out with
 * hive_file::Replace. On import, a parsed Player_File is written under the target player inside
 * one Scope. An existing player's matching groups are deleted first, and the current player is
 * activated again so that the default controls follow the imported values.
 */
#include "store/player_files.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "store/catalogue.h"
#include "store/hive_file.h"
#include "store/players.h"
#include "store/reg_writer.h"
#include "store/text16.h"

namespace tl {

namespace {

namespace fs = std::filesystem;

// The key path of a player as the game sees it on 32-bit Windows, which is what an export
// names: HKEY_LOCAL_MACHINE\SOFTWARE\Brightmoor Entertainment Company\Tolvane\Users\<name>,
// or with SOFTWARE\Wow6432Node for a 64-bit regedit.
std::string Exported_Player_Key(const std::string& name, Reg_Spelling spelling) {
    std::string key = Game_Key;
    // The view name goes before the first backslash, so "SOFTWARE\X" becomes
    // "SOFTWARE\Wow6432Node\X".
    if (spelling == Reg_Spelling::Wow6432Node) key.insert(key.find('\\'), "\\Wow6432Node");
    return "HKEY_LOCAL_MACHINE\\" + key + "\\Users\\" + name;
}

}  // namespace

Status Player_Reg_Text(Mdl_TL& store, const std::string& name, Reg_Format format,
                       std::string& bytes, Reg_Spelling spelling) {
    Registry& registry = store.Reg();
    if (Status s = registry.Read_Status(); !s) return s;
    if (!store.Player_Exists(name))
        return Status::Failure("There is no player named \"" + name + "\" in " +
                               registry.File_Path() + "; nothing was exported.");
    // The key as the registry spells it, not as it was typed.
    std::string spelled = name;
    // The last subkey that matches with Same_Name wins; when none matches, spelled keeps the name
    // as typed.
    for (const std::string& player : registry.ListSubkeys(HKEY_LOCAL_MACHINE, store.Users_Path))
        if (text16::Same_Name(text16::From_Utf8(player), text16::From_Utf8(name))) spelled = player;

    Reg_Writer writer(format);
    const std::string fileKey = Exported_Player_Key(spelled, spelling);
    if (Status s = writer.Add_Key_Line(fileKey); !s)
        return Status::Failure(s.message + " Nothing was exported.");
    const std::string playerPath = store.Player_Path(spelled);
    // Only groups named Keys, MOUSE or JOYSTICK, in any spelling Same_Name accepts, are exported;
    // other subkeys are skipped.
    for (const std::string& group : registry.ListSubkeys(HKEY_LOCAL_MACHINE, playerPath)) {
        const std::u16string group16 = text16::From_Utf8(group);
        if (!text16::Same_Name(group16, u"Keys") && !text16::Same_Name(group16, u"MOUSE") &&
            !text16::Same_Name(group16, u"JOYSTICK"))
            continue;
        if (Status s = writer.Add_Key(registry, playerPath + "\\" + group, fileKey + "\\" + group);
            !s)
            return Status::Failure(s.message + " Nothing was exported.");
    }
    // bytes is set only on success, so the caller's buffer is untouched after a failure.
    bytes = writer.Bytes();
    return Status::Success();
}

Status Export_Player(Mdl_TL& store, const std::string& name, const std::string& file,
                     Reg_Format format, Reg_Spelling spelling) {
    std::string bytes;
    if (Status s = Player_Reg_Text(store, name, format, bytes, spelling); !s) return s;
    std::error_code ec;
    const fs::path target = fs::absolute(file, ec);
    const fs::path folder = target.parent_path();
    // The folder must already exist; it is not created.
    if (!fs::is_directory(folder, ec))
        return Status::Failure("cannot export to " + file + ": the folder " + folder.string() +
                               " does not exist.");
    // Writing the export over the registry file itself would wreck the prefix.
    if (fs::equivalent(target, store.Reg().File_Path(), ec))
        return Status::Failure("cannot export to " + file +
                               ": that is the registry file in use; choose another file.");
    hive_file::Stamp written;
    if (Status s = hive_file::Replace(file, bytes, written); !s)
        return Status::Failure("cannot export to " + file + ": " + s.message);
    return Status::Success();
}

Status Import_Player(Mdl_TL& store, const Player_File& file, const std::string& newName,
                     bool overwrite) {
    // An empty newName keeps the player name stored in the file.
    const std::string target = newName.empty() ? file.player : newName;
    if (Status s = Mdl_TL::Check_Player_Name(target); !s)
        return Status::Failure(s.message + " Nothing was imported.");
    Registry& registry = store.Reg();
    if (Status s = registry.Read_Status(); !s) return s;
    const bool exists = store.Player_Exists(target);
    if (exists && !overwrite)
        return Status::Failure("A player named \"" + target + "\" already exists in " +
                               registry.File_Path() + "; nothing was imported.");
    // The current player is read before any write, so a later comparison sees the value from
    // before the import.
    const std::string current =
        registry.ReadStringValue(HKEY_LOCAL_MACHINE, store.Reg_Paths.Config, "Default User", "");
    const std::string player = store.Player_Path(target);

    Scope scope(registry);
    if (exists) {
        // The file's groups replace the player's whole, so no stale value survives in them.
        std::set<std::u16string> replaced;
        for (const Player_File_Key& key : file.keys) {
            // The group is the first part of subPath, so "Keys\A" gives "Keys". An empty subPath,
            // the player key itself, deletes nothing.
            const std::string group = key.subPath.substr(0, key.subPath.find('\\'));
            // Names are folded, so "keys" and "Keys" delete the group once.
            if (!group.empty() && replaced.insert(text16::Fold(text16::From_Utf8(group))).second)
                registry.DeleteKeyPath(HKEY_LOCAL_MACHINE, player + "\\" + group);
        }
    }
    // The player key is made even when the file holds no keys.
    registry.CreateKeyPath(HKEY_LOCAL_MACHINE, player);
    for (const Player_File_Key& key : file.keys) {
        const std::string path = key.subPath.empty() ? player : player + "\\" + key.subPath;
        registry.CreateKeyPath(HKEY_LOCAL_MACHINE, path);
        for (const auto& [name, value] : key.values) registry.Write_Value(path, name, value);
    }
    // The game reads the current player's controls from "Default User" only.
    const bool isCurrent = !current.empty() &&
                           text16::Same_Name(text16::From_Utf8(current), text16::From_Utf8(target));
    // Activating again copies the imported values into the default-control keys. This is skipped
    // for a new player, for one that is not current, and for the player named Default_Player.
    if (exists && isCurrent &&
        !text16::Same_Name(text16::From_Utf8(target), text16::From_Utf8(Default_Player))) {
        if (Status s = store.Activate_Player(current); !s) return s;
    }
    // Every write, including the one done by activating again, goes through this one commit.
    return scope.Commit();
}

Status Import_Player(Mdl_TL& store, const std::string& file, const std::string& newName,
                     bool overwrite) {
    Player_File parsed;
    if (Status s = Read_Player_File(file, parsed); !s) return s;
    return Import_Player(store, parsed, newName, overwrite);
}

}  // namespace tl
