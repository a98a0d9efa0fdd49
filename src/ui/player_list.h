#pragma once
// What the dialogs that work on players share: the player list read from the file, the names as
// Qt shows them, the read problem behind a refusal, and the memory to put back after a failed save.

#include <QString>
#include <initializer_list>
#include <string>
#include <vector>

#include "store/catalogue.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace tl {

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The "Player" row at the top of the keyboard and mouse dialogs: its label and a list that takes
// no typing (typed text would name no player key).
QHBoxLayout* Make_Player_Row(QWidget* dialog, QLabel*& label, QComboBox*& players);

// Reads the player keys into store.Player_List and returns the row of the current player there,
// 0 when it is not among them.
int Read_Player_List(Mdl_TL& store);

// Refills `players` and each of `others` with the player keys, and chooses the current player in
// `players`. The selection handling of `players` is left to the caller, to run once on the final
// choice.
void Fill_Player_Combos(Mdl_TL& store, QComboBox* players,
                        std::initializer_list<QComboBox*> others = {});

// When the file itself cannot be read, the store sees no players at all and its refusals would
// blame a missing player; the read problem is the one to tell.
Status Explain_Read_Failure(Registry& registry, Status status);

// What a player action changes in memory besides the registry. A save that fails leaves the file
// as it was, so the store's idea of the current player must go back too.
struct Player_State {
    std::string current;
    Reg_Paths_Table paths;
    std::vector<std::string> list;

    static Player_State Take(const Mdl_TL& store) {
        return {store.Current_Player, store.Reg_Paths, store.Player_List};
    }
    void Restore(Mdl_TL& store) const {
        store.Current_Player = current;
        store.Reg_Paths = paths;
        store.Player_List = list;
    }
};

// Saves one group of a player (`save` writes its table) in one commit and, when the player is the
// current one, copies it again to where the game reads it. After a failure, memory is put back
// and the status says why.
Status Save_Player_Group(Mdl_TL& store, const std::string& player, void (Mdl_TL::*save)());

}  // namespace tl
