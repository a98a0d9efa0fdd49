#pragma once
// Saving as one user action. Every write the dialogs make goes through Save_Action, which keeps
// memory and file in step: after a failure the tables and the player state are as they were, so
// the edits can be tried again against what the file really holds.

#include <functional>
#include <initializer_list>
#include <string>

#include "store/status.h"

namespace tl {

class Mdl_TL;
class Setting_Table;

// Tables of the store (Mdl_TL::Tbl_...), in the order they are written.
using Tables = std::initializer_list<Setting_Table*>;

// Runs `action` as one user action: every write inside it lands in the file at once, or none
// does. When the action refuses or the commit fails, `tables` and the player state
// (Current_Player, Player_List, Reg_Paths) go back to what they were before the action, and a
// refusal met while the file cannot be read names the read problem instead.
Status Save_Action(Mdl_TL& store, Tables tables, const std::function<Status()>& action);

// Copies a dialog's controls into the tables (`fill`), then writes each table whole to its key,
// as one action.
Status Save_Tables(Mdl_TL& store, Tables tables, const std::function<void()>& fill);

// The same for a player's Keys or Mouse table, written where the store's path for it points;
// when `player` is the current one, its values go to "Default User" again in the same action,
// so that the game sees them.
Status Save_Player_Table(Mdl_TL& store, const std::string& player, Setting_Table& table,
                         const std::function<void()>& fill);

// Writes one value, row `row` of `table`, and nothing else of its key, as one action; the table
// holds the text afterwards.
Status Save_Row(Mdl_TL& store, Setting_Table& table, int row, const std::string& text);

}  // namespace tl
