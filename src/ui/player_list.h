#pragma once
// What the dialogs that work on players share: the player list read from the file, the names as
// Qt shows them.

#include <QString>
#include <initializer_list>
#include <string>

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

}  // namespace tl
