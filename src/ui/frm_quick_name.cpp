/*
 * Lists the players and, on a double-click, makes the clicked one current through Save_Action,
 * then closes and refreshes the player label. Form_Load fills the list from store_.Player_List
 * after Read_Player_List and selects the row that call returns. The handler checks the row against
 * store_.Player_List before indexing it, and skips the save when that player is already current.
 */
#include "ui/frm_quick_name.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "store/catalogue.h"
#include "store/saving.h"
#include "ui/forms.h"
#include "ui/look.h"
#include "ui/player_list.h"

namespace tl {

Frm_Quick_Name::Frm_Quick_Name(Mdl_TL& store, Status_Labels& labels) : Tl_Dialog(store, labels) {
    setObjectName(QStringLiteral("Frm_Quick_Name"));
    setWindowTitle(tr("Quick Name"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

void Frm_Quick_Name::Create_Widgets() {
    Lst_Name = new QListWidget(this);
    Lst_Name->setObjectName(QStringLiteral("Lst_Name"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Lst_Name);
    resize(look::Twips_X(2400, this), look::Twips_Y(2400, this));
}

void Frm_Quick_Name::Connect_Widgets() {
    connect(Lst_Name, &QListWidget::itemDoubleClicked, this, &Frm_Quick_Name::Lst_Name_DblClick);
}

void Frm_Quick_Name::Form_Load() {
    const int current = Read_Player_List(store_);
    for (const std::string& name : store_.Player_List) Lst_Name->addItem(Q(name));
    // A current row is set only when the list has items.
    if (Lst_Name->count() > 0) Lst_Name->setCurrentRow(current);
    Lst_Name->setFocus();
}

void Frm_Quick_Name::Lst_Name_DblClick(QListWidgetItem* item) {
    const int row = Lst_Name->row(item);
    // The row must index store_.Player_List, the list the items were made from.
    if (row < 0 || row >= static_cast<int>(store_.Player_List.size())) return;
    const std::string name = store_.Player_List[row];
    // Double-clicking the current player saves nothing, but still closes and refreshes the label.
    if (name != store_.Current_Player) {
        const Status status = Save_Action(store_, {}, [&] { return store_.Activate_Player(name); });
        // A failed save keeps the dialog open, so another name can be chosen.
        if (!Report(status, tr("Making %1 the current player").arg(Q(name)))) return;
    }
    Close_Step();
    labels_.Show_Player();
}

Tl_Dialog* Make_Frm_Quick_Name(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_Quick_Name(store, labels);
}

}  // namespace tl
