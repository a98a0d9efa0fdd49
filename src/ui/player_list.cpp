/*
 * Builds the player row and fills the player combo boxes from the player keys under the store's
 * users path. Player_List is kept in step with what the boxes list.
 */
#include "ui/player_list.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "ui/look.h"

namespace tl {

QHBoxLayout* Make_Player_Row(QWidget* dialog, QLabel*& label, QComboBox*& players) {
    label = new QLabel(QObject::tr("Player"), dialog);
    label->setObjectName("Lbl_Player");
    label->setFont(look::Font(9.75, true));
    players = new QComboBox(dialog);
    players->setObjectName("Cmb_Player");
    players->setEditable(false);
    players->setMinimumContentsLength(16);
    players->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(players);
    row->addStretch(1);
    return row;
}

int Read_Player_List(Mdl_TL& store) {
    store.Player_List = store.Reg().ListSubkeys(HKEY_LOCAL_MACHINE, store.Users_Path);
    int current = 0;
    for (int i = 0; i < static_cast<int>(store.Player_List.size()); ++i)
        if (store.Player_List[i] == store.Current_Player) current = i;
    return current;
}

void Fill_Player_Combos(Mdl_TL& store, QComboBox* players,
                        std::initializer_list<QComboBox*> others) {
    // The blocker stays in force until return. Neither the refill nor the final setCurrentIndex
    // emits signals on `players`, so the caller handles the selection once.
    const QSignalBlocker blocker(players);
    players->clear();
    for (QComboBox* list : others) list->clear();
    const int current = Read_Player_List(store);
    for (const std::string& name : store.Player_List) {
        players->addItem(Q(name));
        for (QComboBox* list : others) list->addItem(Q(name));
    }
    if (players->count() > 0) players->setCurrentIndex(current);
}

}  // namespace tl
