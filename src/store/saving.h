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
// refusal met while the file cannot be read names the read problem instead. A refusal because
// Wine runs goes to Save_Questions::waitForWine, if set.
Status Save_Action(Mdl_TL& store, Tables tables, const std::function<Status()>& action);

// What the window settles with the player when a save meets something only the player can
// decide. Unset (the command line, the store's tests), a refusal is returned as it is.
struct Save_Questions {
    // The action was refused because Wine runs for the install (Status::Cause::Wine_Running).
    // Returns true once Wine has quit, and the action runs again from the start, reading the
    // dialog's input afresh; false when the player gave up, and the action fails as
    // Status::Cause::Cancelled.
    std::function<bool(const Status& refusal)> waitForWine;
};

// Sets the questions for every later save (the program has one window); returns the ones set
// before.
Save_Questions Set_Save_Questions(Save_Questions questions);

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
