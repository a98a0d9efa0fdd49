/*
 * Lists the character names and, on a double-click, stores the clicked row as the multiplayer
 * character, then closes and refreshes the character label. Form_Load fills the list from
 * store_.Char_Names and selects the stored character. The double-click handler writes through
 * Save_Row and stays open when Report says the save failed.
 */
#include "ui/frm_quick_char.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "store/catalogue.h"
#include "store/saving.h"
#include "ui/forms.h"
#include "ui/look.h"

namespace tl {

Frm_Quick_Char::Frm_Quick_Char(Mdl_TL& store, Status_Labels& labels) : Tl_Dialog(store, labels) {
    setObjectName(QStringLiteral("Frm_Quick_Char"));
    setWindowTitle(tr("Quick Character"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

void Frm_Quick_Char::Create_Widgets() {
    Lst_Char = new QListWidget(this);
    Lst_Char->setObjectName(QStringLiteral("Lst_Char"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Lst_Char);
    resize(look::Twips_X(2400, this), look::Twips_Y(2400, this));
}

void Frm_Quick_Char::Connect_Widgets() {
    connect(Lst_Char, &QListWidget::itemDoubleClicked, this, &Frm_Quick_Char::Lst_Char_DblClick);
}

void Frm_Quick_Char::Form_Load() {
    for (const std::string& name : store_.Char_Names)
        Lst_Char->addItem(QString::fromStdString(name));
    // A stored text that names no character selects nothing; any choice then replaces it.
    const auto index =
        Mdl_TL::Character_Index(store_.Tbl_Multiplayer.Text(multiplayer_row::Character));
    // A current row of -1 leaves no row current in the QListWidget.
    Lst_Char->setCurrentRow(index ? *index : -1);
    Lst_Char->setFocus();
}

void Frm_Quick_Char::Lst_Char_DblClick(QListWidgetItem* item) {
    const int position = Lst_Char->row(item);
    // row() gives -1 for an item that is not in this list.
    if (position < 0) return;
    // The character is stored as its position in Char_Names, written as decimal text; the third
    // name, for example, is saved as "2".
    const Status status = Save_Row(store_, store_.Tbl_Multiplayer, multiplayer_row::Character,
                                   std::to_string(position));
    if (!Report(status, tr("Saving the character"))) return;
    // The dialog closes and the label is refreshed only after a save that Report accepted.
    Close_Step();
    labels_.Show_Char();
}

Tl_Dialog* Make_Frm_Quick_Char(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_Quick_Char(store, labels);
}

}  // namespace tl
