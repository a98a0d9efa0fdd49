/*
 * Builds and runs the key-binding dialog, with one caption and two key boxes for each row of
 * Tbl_Keys up to Chat. Create_Widgets places each line in a three-column grid by Place_Of.
 * Form_Load fills the player list and shows the chosen player's rows. Changing player reloads the
 * boxes from that player's group. Accept copies every box back into Tbl_Keys inside
 * Save_Player_Table, and the dialog closes only when Report accepts the result. Selected_Player
 * ties these steps together: it names the player whose rows are shown and saved.
 */
#include "ui/frm_keys.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/catalogue.h"
#include "store/saving.h"
#include "ui/control_name.h"
#include "ui/forms.h"
#include "ui/keys_rules.h"
#include "ui/look.h"
#include "ui/player_list.h"

namespace tl {

namespace {

// The action each line binds, line i editing row i of the key-binding table.
constexpr std::array<const char*, Frm_Keys::Lines> Captions = {
    "Forward",       "Backward",      "Turn Left",    "Turn Right",
    "Strafe Left",   "Strafe Right",  "Jump/Swim Up", "Crouch/Swim Down",
    "Look Up",       "Look Down",     "Look Left",    "Look Right",
    "Look Forward",  "Look Backward", "Look Free",    "Run Faster",
    "Run Fast",      "Run Slow",      "Strafe",       "Drop Item",
    "Previous Item", "Next Item",     "Fire",         "Super Fire",
    "Reload",        "Disarm",        "Nudge",        "Weapon 1",
    "Weapon 2",      "Weapon 3",      "Weapon 4",     "Weapon 5",
    "Weapon 6",      "Weapon 7",      "Weapon 8",     "Weapon 9",
    "Map",           "Super Map",     "Use",          "Lamp",
    "Frag Table",    "Chat"};

// A line's spot in the three-column layout, before it is turned into grid columns.
struct Place {
    int column;  // 0 left, 1 middle, 2 right
    int line;    // from the top, 0 first
};

// Movement pairs share lines across the left and middle columns; the rest run down their column.
Place Place_Of(int i) {
    if (i < 14) return {i % 2, i / 2};
    if (i == 14) return {0, 7};
    if (i <= 21) return {0, 8 + (i - 15)};
    if (i <= 26) return {1, 8 + (i - 22)};
    return {2, i - 27};
}

}  // namespace

Frm_Keys::Frm_Keys(Mdl_TL& store, Status_Labels& labels, QWidget* parent)
    : Tl_Dialog(store, labels, parent) {
    setObjectName("Frm_Keys");
    setWindowTitle(tr("Keys"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

void Frm_Keys::Create_Widgets() {
    const QFont bold = look::Font(9.75, true);

    // The player row goes above the grid; Lbl_Player and Cmb_Player are handed to Make_Player_Row
    // to be set up there.
    QHBoxLayout* top = Make_Player_Row(this, Lbl_Player, Cmb_Player);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    for (int i = 0; i < Lines; ++i) {
        Lbl_Keys[i] = new QLabel(tr(Captions[i]), this);
        Lbl_Keys[i]->setObjectName(Control_Name("Lbl_Keys", i));
        Lbl_Keys[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Plain boxes without a length limit: key names are the game's business.
        Txt_Key1[i] = new QLineEdit(this);
        Txt_Key1[i]->setObjectName(Control_Name("Txt_Key1", i));
        Txt_Key2[i] = new QLineEdit(this);
        Txt_Key2[i]->setObjectName(Control_Name("Txt_Key2", i));
        // The accessible names repeat the translated caption, so a screen reader tells the two
        // boxes of a line apart.
        Txt_Key1[i]->setAccessibleName(tr("%1, first key").arg(Lbl_Keys[i]->text()));
        Txt_Key2[i]->setAccessibleName(tr("%1, second key").arg(Lbl_Keys[i]->text()));
        for (QLineEdit* box : {Txt_Key1[i], Txt_Key2[i]}) box->setMinimumWidth(80);

        const Place place = Place_Of(i);
        // Each layout column takes four grid columns: caption, first key, second key and a gap.
        // Layout column 2 therefore uses grid columns 8, 9 and 10.
        const int column = place.column * 4;
        grid->addWidget(Lbl_Keys[i], place.line, column);
        grid->addWidget(Txt_Key1[i], place.line, column + 1);
        grid->addWidget(Txt_Key2[i], place.line, column + 2);
    }
    // A gap between the three columns.
    grid->setColumnMinimumWidth(3, 16);
    // Grid columns 3 and 7 are the gap columns left empty by the times-four spacing.
    grid->setColumnMinimumWidth(7, 16);

    Cmd_Keys_Accept = new QPushButton(tr("Accept"), this);
    Cmd_Keys_Accept->setObjectName("Cmd_Keys_Accept");
    Cmd_Keys_Accept->setFont(bold);
    // Not auto-default, so Accept does not become the button that Enter presses while typing in a
    // key box.
    Cmd_Keys_Accept->setAutoDefault(false);

    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(grid);
    // The stretch keeps Accept at the bottom when the dialog is taller than its grid.
    page->addStretch(1);
    page->addWidget(Cmd_Keys_Accept);
}

void Frm_Keys::Connect_Widgets() {
    // Fires on every index change, including a list being refilled; Cmb_Player_Click filters out
    // the no-selection and same-player cases.
    connect(Cmb_Player, &QComboBox::currentIndexChanged, this, [this] { Cmb_Player_Click(); });
    connect(Cmd_Keys_Accept, &QPushButton::clicked, this, [this] { Cmd_Keys_Accept_Click(); });
}

// Runs each time the dialog is loaded; the player list is refilled from the store first.
void Frm_Keys::Form_Load() {
    Fill_Player_Combos(store_, Cmb_Player);
    if (Cmb_Player->count() == 0) {
        // No player key at all: nothing to show and nowhere to write. The boxes stay empty and
        // Accept only closes.
        Selected_Player.clear();
        for (int i = 0; i < Lines; ++i) {
            Txt_Key1[i]->setEnabled(false);
            Txt_Key2[i]->setEnabled(false);
        }
        return;
    }
    // The combo box's starting entry becomes the player shown and later saved.
    Selected_Player = Cmb_Player->currentText().toStdString();
    Show_Player_Keys();
}

void Frm_Keys::Show_Player_Keys() {
    // The path must be set before Load_Keys, so that Tbl_Keys is read from this player's group.
    store_.Reg_Paths.Keys = store_.Player_Path(Selected_Player, Keys_Group);
    store_.Load_Keys();
    for (int i = 0; i < Lines; ++i) {
        // Each row holds up to two keys; the first part goes into the left box and the second into
        // the right box.
        const keys::Binding_Parts parts = keys::Split_Binding(store_.Tbl_Keys.Text(i));
        Txt_Key1[i]->setText(Q(parts.first));
        Txt_Key2[i]->setText(Q(parts.second));
    }
}

void Frm_Keys::Cmb_Player_Click() {
    // An index of -1 means nothing is selected, for example while the list is cleared.
    if (Cmb_Player->currentIndex() < 0) return;
    const std::string chosen = Cmb_Player->currentText().toStdString();
    // Picking the player already shown keeps the unsaved edits.
    if (chosen == Selected_Player) return;
    // Edits not yet accepted for the previous player are dropped, as with Escape.
    Selected_Player = chosen;
    Show_Player_Keys();
}

void Frm_Keys::Cmd_Keys_Accept_Click() {
    // This matches the empty-list case of Form_Load, where nothing was loaded and no path was set.
    if (Cmb_Player->count() == 0) {
        Close_Step();
        return;
    }
    // The boxes are copied into the table by the callback inside the save. When Report returns
    // false, the dialog stays open with its edits.
    const Status status = Save_Player_Table(store_, Selected_Player, store_.Tbl_Keys,
                                            [this] { Controls_To_Table(); });
    if (!Report(status, tr("Saving the key bindings of \u201c%1\u201d").arg(Q(Selected_Player))))
        return;
    Close_Step();
}

// Overwrites every row from 0 to Lines-1; rows past Chat keep what was loaded.
void Frm_Keys::Controls_To_Table() {
    for (int i = 0; i < Lines; ++i)
        store_.Tbl_Keys.Set_Text(i, keys::Join_Binding(Txt_Key1[i]->text().toStdString(),
                                                       Txt_Key2[i]->text().toStdString()));
}

// The factory that the main window stores as the Maker for the "Frm_Keys" key.
Tl_Dialog* Make_Frm_Keys(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_Keys(store, labels);
}

}  // namespace tl
