/*
 * Manages players in the registry: checks names, and creates, activates and deletes players. A
 * player lives under Player_Path(name) with Keys, JOYSTICK and MOUSE groups. Activating one writes
 * its name as "Default User" and copies each group's values, named by the setting tables, into the
 * default paths the game reads. Each change runs in a Scope and lands through Commit;
 * Current_Player and Point_Player_Paths change only after a successful commit.
 */
#include "store/players.h"

#include "store/catalogue.h"
#include "store/text16.h"

namespace tl {

Status Mdl_TL::Check_Player_Name(const std::string& name) {
    if (name.empty()) return Status::Failure("A player needs a name.");
    if (name.find('\\') != std::string::npos)
        return Status::Failure("A player name cannot contain a backslash (\\).");
    // The game reads the current player's name only up to a NUL.
    if (name.find('\0') != std::string::npos)
        return Status::Failure("A player name cannot contain a NUL character.");
    // Length is counted in UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as two.
    if (text16::From_Utf8(name).size() > Max_Player_Name)
        return Status::Failure("A player name can have at most " + std::to_string(Max_Player_Name) +
                               " characters.");
    return Status::Success();
}

bool Mdl_TL::Player_Exists(const std::string& name) {
    // A name that fails the check is never looked up, so a name with a backslash cannot reach a
    // nested key.
    return Check_Player_Name(name) && registry_.Key_Exists(Player_Path(name));
}

void Mdl_TL::Copy_Values(const Setting_Table& names, const std::string& from,
                         const std::string& to) {
    // Every row name is written, with "" when the source lacks it, so no value left over from an
    // earlier player survives in the target.
    for (const auto& row : names.rows) {
        const std::string text = registry_.ReadStringValue(HKEY_LOCAL_MACHINE, from, row.name, "");
        registry_.WriteStringValue(HKEY_LOCAL_MACHINE, to, row.name, text);
    }
}

Status Mdl_TL::Activate_Player(const std::string& name) {
    // A file that cannot be read shows no players; that is the problem to report.
    if (Status read = registry_.Read_Status(); !read) return read;
    // Copying a player that does not exist would wipe the game's controls with empty texts.
    if (!Player_Exists(name))
        return Status::Failure("There is no player named \"" + name + "\" in " +
                               registry_.File_Path() + "; nothing was changed.");
    Scope scope(registry_);
    registry_.WriteStringValue(HKEY_LOCAL_MACHINE, Reg_Paths.Config, "Default User", name);
    Copy_Values(Tbl_Keys, Player_Path(name) + "\\Keys", Default_Keys_Path);
    Copy_Values(Tbl_JoyStick, Player_Path(name) + "\\JOYSTICK", Default_JoyStick_Path);
    Copy_Values(Tbl_Mouse, Player_Path(name) + "\\MOUSE", Default_Mouse_Path);
    // Current_Player changes only when the writes are committed.
    Status status = scope.Commit();
    if (status) {
        Current_Player = name;
        Point_Player_Paths(name);
    }
    return status;
}

Status Mdl_TL::Create_Player(const std::string& newName, const std::string& keysFrom,
                             const std::string& mouseFrom, const std::string& joyStickFrom) {
    if (Status s = Check_Player_Name(newName); !s) return s;
    const std::string player = Player_Path(newName);
    Scope scope(registry_);
    registry_.CreateKeyPath(HKEY_LOCAL_MACHINE, player);
    registry_.CreateKeyPath(HKEY_LOCAL_MACHINE, player + "\\Keys");
    registry_.CreateKeyPath(HKEY_LOCAL_MACHINE, player + "\\JOYSTICK");
    registry_.CreateKeyPath(HKEY_LOCAL_MACHINE, player + "\\MOUSE");
    // Each group key also gets an empty subkey per value name, as the game's own tools make.
    auto copy_group = [&](const Setting_Table& table, const std::string& group,
                          const std::string& from) {
        const std::string source = Player_Path(from) + "\\" + group;
        const std::string target = player + "\\" + group;
        for (const auto& row : table.rows) {
            // The empty subkey is made for every row, whichever player the values come from.
            registry_.CreateKeyPath(HKEY_LOCAL_MACHINE, target + "\\" + row.name);
            // An empty or invalid source name writes empty texts instead of reading anything.
            const std::string text =
                Check_Player_Name(from)
                    ? registry_.ReadStringValue(HKEY_LOCAL_MACHINE, source, row.name, "")
                    : std::string();
            registry_.WriteStringValue(HKEY_LOCAL_MACHINE, target, row.name, text);
        }
    };
    copy_group(Tbl_Keys, "Keys", keysFrom);
    copy_group(Tbl_Mouse, "MOUSE", mouseFrom);
    copy_group(Tbl_JoyStick, "JOYSTICK", joyStickFrom);
    return scope.Commit();
}

Status Mdl_TL::Delete_Player(const std::string& name) {
    // The comparison is exact, so other spellings of the name go on to the existence check.
    if (name == Default_Player)
        return Status::Failure(
            "\"Default User\" holds the game's own controls and cannot be deleted.");
    if (Status read = registry_.Read_Status(); !read) return read;
    if (!Player_Exists(name))
        return Status::Failure("There is no player named \"" + name + "\" in " +
                               registry_.File_Path() + "; nothing was deleted.");
    // The listing is taken before the delete, so the fallback can be chosen from it.
    const auto before = registry_.ListSubkeys(HKEY_LOCAL_MACHINE, Users_Path);
    // The top player becomes current afterwards, but never the one just deleted.
    std::string fallback;
    // The fallback is the first listed player whose name differs exactly from the one deleted; it
    // stays empty when no other player exists.
    for (const auto& player : before) {
        if (player != name) {
            fallback = player;
            break;
        }
    }
    Scope scope(registry_);
    registry_.DeleteKeyPath(HKEY_LOCAL_MACHINE, Player_Path(name));
    // The previous current player is kept so it can be restored if the commit fails.
    const std::string previous = Current_Player;
    // Activation is skipped when no other player remains, or when the fallback is already current.
    if (!fallback.empty() && fallback != Current_Player) {
        if (Status s = Activate_Player(fallback); !s) return s;
    }
    Status status = scope.Commit();
    if (status) {
        if (!fallback.empty()) Current_Player = fallback;
        Point_Player_Paths(Current_Player);
    } else {
        // A failed commit restores the previous name, undoing any change Activate_Player made to
        // Current_Player.
        Current_Player = previous;
        Point_Player_Paths(previous);
    }
    return status;
}

}  // namespace tl
