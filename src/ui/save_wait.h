#pragma once

#include <string>

#include "store/saving.h"
#include "store/status.h"

class QWidget;

namespace tl {

class Mdl_TL;

// The store's questions (Set_Save_Questions) for the program's windows: a save that meets a
// running Wine waits as below, in the window the player saves from.
Save_Questions Window_Questions(QWidget* mainWindow, Mdl_TL& store);

// What a window does when its save meets a running Wine (Status::Cause::Wine_Running): a panel
// at the window's foot gives the reason and offers "Save when the game has quit" beside
// "Cancel". While it waits, the rest of the window is greyed, a busy bar runs, and Wine is
// looked for four times a second. Returns true once Wine has ended, so that the save is made
// again with the window's input as it is; false when the player cancelled, and the window is
// then as it was. Events go on meanwhile (its own event loop); the window cannot be closed,
// and takes no keys but the panel's, until it returns.
bool Wait_For_Wine_To_Quit(QWidget* window, const std::string& prefix, const Status& refusal);

namespace save_wait {
// How often it looks whether Wine has ended.
inline constexpr int Poll_Ms = 250;
}  // namespace save_wait

}  // namespace tl
