/*
 * Runs the player dialog: a list of players with buttons to make the chosen one current, delete,
 * export or import it, and a name box that reveals three source lists and Create for a new player.
 * Each change to the store goes through Save_Action or the import and export helpers, and Report
 * decides whether any follow-up runs. After a change, labels_.Show_Player refreshes the main
 * window and Fill rebuilds the lists from the store. Cmb_Player_Click shows or hides Set Default
 * and Delete for the chosen name, while Txt_New_Change and Cancel_New_Entry show and hide the
 * new-player controls.
 */
#include "ui/frm_player.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "store/catalogue.h"
#include "store/saving.h"
#include "ui/forms.h"
#include "ui/look.h"
#include "ui/messages.h"
#include "ui/player_list.h"
#include "ui/player_share.h"

namespace tl {

namespace {

// Hidden controls keep their room, so the window does not jump as the new-player controls come
// and go.
template <typename Widget>
Widget* Keep_Room(Widget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    return widget;
}

}  // namespace

Frm_Player::Frm_Player(Mdl_TL& store, Status_Labels& labels, QWidget* parent)
    : Tl_Dialog(store, labels, parent) {
    setObjectName("Frm_Player");
    setWindowTitle(tr("Player"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

// A bold label carrying the object name it is given.
QLabel* Frm_Player::Label(const char* name, const QString& text) {
    auto* widget = new QLabel(text, this);
    widget->setObjectName(name);
    widget->setFont(look::Font(9.75, true));
    return widget;
}

QPushButton* Frm_Player::Button(const char* name, const QString& text) {
    auto* widget = new QPushButton(text, this);
    widget->setObjectName(name);
    widget->setFont(look::Font(9.75, true));
    // With autoDefault off, Return does not press a button merely because it had focus last.
    widget->setAutoDefault(false);
    return widget;
}

QComboBox* Frm_Player::Combo(const char* name) {
    // Not editable: only a name from the list, which has a key, can reach the buttons.
    auto* widget = new QComboBox(this);
    widget->setObjectName(name);
    widget->setEditable(false);
    widget->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Room for 16 characters, so short player lists do not shrink the window.
    widget->setMinimumContentsLength(16);
    return widget;
}

void Frm_Player::Create_Widgets() {
    Lbl_Player = Label("Lbl_Player", tr("Player"));
    Cmb_Player = Combo("Cmb_Player");
    // Only controls that are hidden and shown get Keep_Room; Cmd_New, Accept, Export and Import
    // are always visible.
    Cmd_Default = Keep_Room(Button("Cmd_Default", tr("Set Default")));
    Cmd_New = Button("Cmd_New", tr("New"));
    Txt_New = Keep_Room(new QLineEdit(this));
    Txt_New->setObjectName("Txt_New");
    Cmd_Delete = Keep_Room(Button("Cmd_Delete", tr("Delete")));
    Lbl_Key = Keep_Room(Label("Lbl_Key", tr("Keys")));
    Cmb_Keys = Keep_Room(Combo("Cmb_Keys"));
    Lbl_Mouse = Keep_Room(Label("Lbl_Mouse", tr("Mouse")));
    Cmb_Mouse = Keep_Room(Combo("Cmb_Mouse"));
    Lbl_JoyStick = Keep_Room(Label("Lbl_JoyStick", tr("JoyStick")));
    Cmb_JoyStick = Keep_Room(Combo("Cmb_JoyStick"));
    Cmd_Create = Keep_Room(Button("Cmd_Create", tr("Create")));
    Cmd_Accept = Button("Cmd_Accept", tr("Accept"));
    Cmd_Export = Button("Cmd_Export", tr("Export\u2026"));
    Cmd_Import = Button("Cmd_Import", tr("Import\u2026"));

    for (QLabel* source : {Lbl_Key, Lbl_Mouse, Lbl_JoyStick})
        source->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Cmd_Default->setToolTip(tr("Make the chosen player the current one"));
    Cmd_Delete->setToolTip(tr("Delete the chosen player"));
    Cmd_Create->setToolTip(tr("Create the new player from the three chosen players"));
    Cmd_Export->setToolTip(tr("Save the chosen player to a .reg file, to share or keep"));
    Cmd_Import->setToolTip(tr("Add the player of a .reg file"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Lbl_Player, 0, 0);
    grid->addWidget(Cmb_Player, 0, 1);
    grid->addWidget(Cmd_Default, 0, 2);
    grid->addWidget(Cmd_New, 1, 0);
    grid->addWidget(Txt_New, 1, 1);
    grid->addWidget(Cmd_Delete, 1, 2);
    grid->addWidget(Lbl_Key, 2, 0);
    grid->addWidget(Cmb_Keys, 2, 1);
    grid->addWidget(Lbl_Mouse, 3, 0);
    grid->addWidget(Cmb_Mouse, 3, 1);
    grid->addWidget(Lbl_JoyStick, 4, 0);
    grid->addWidget(Cmb_JoyStick, 4, 1);
    grid->addWidget(Cmd_Create, 4, 2);
    grid->addWidget(Cmd_Export, 5, 0);
    grid->addWidget(Cmd_Import, 5, 2);
    // Accept spans all three columns of the bottom row.
    grid->addWidget(Cmd_Accept, 6, 0, 1, 3);
    // Column 1, which holds the lists and the name box, takes the spare width.
    grid->setColumnStretch(1, 1);

    // Set Default is shown later by Cmb_Player_Click; the name box appears only after New is
    // pressed.
    Cmd_Default->hide();
    Txt_New->hide();
    Show_New_Player_Controls(false);
}

void Frm_Player::Connect_Widgets() {
    // currentIndexChanged also fires on programmatic changes, so choosing the imported player in
    // Cmd_Import_Click updates the buttons too.
    connect(Cmb_Player, &QComboBox::currentIndexChanged, this, [this] { Cmb_Player_Click(); });
    connect(Cmd_Default, &QPushButton::clicked, this, [this] { Cmd_Default_Click(); });
    connect(Cmd_Delete, &QPushButton::clicked, this, [this] { Cmd_Delete_Click(); });
    connect(Cmd_New, &QPushButton::clicked, this, [this] { Cmd_New_Click(); });
    connect(Cmd_Create, &QPushButton::clicked, this, [this] { Cmd_Create_Click(); });
    connect(Cmd_Accept, &QPushButton::clicked, this, [this] { Cmd_Accept_Click(); });
    connect(Cmd_Export, &QPushButton::clicked, this, [this] { Cmd_Export_Click(); });
    connect(Cmd_Import, &QPushButton::clicked, this, [this] { Cmd_Import_Click(); });
    connect(Txt_New, &QLineEdit::textChanged, this, [this] { Txt_New_Change(); });
}

void Frm_Player::Form_Load() {
    Fill();
}

void Frm_Player::Fill() {
    // The selection handling runs once, below, on the final choice.
    Fill_Player_Combos(store_, Cmb_Player, {Cmb_Keys, Cmb_Mouse, Cmb_JoyStick});
    Cmb_Player_Click();
    // Each source list is reset to its first player after every fill; an empty list stays at -1,
    // which Cmd_Create_Click reports.
    for (QComboBox* list : {Cmb_Keys, Cmb_Mouse, Cmb_JoyStick})
        if (list->count() > 0) list->setCurrentIndex(0);
}

QString Frm_Player::Chosen_Player() const {
    // With no entry chosen the name is empty, whatever text the combo holds.
    return Cmb_Player->currentIndex() < 0 ? QString() : Cmb_Player->currentText();
}

void Frm_Player::Cmb_Player_Click() {
    const bool chosen = Cmb_Player->currentIndex() >= 0;
    const std::string name = Chosen_Player().toStdString();
    // Set Default is hidden for the player who is already current, and Delete is hidden for
    // Default_Player.
    Cmd_Default->setVisible(chosen && name != store_.Current_Player);
    Cmd_Delete->setVisible(chosen && name != Default_Player);
}

void Frm_Player::Cmd_Default_Click() {
    if (Cmb_Player->currentIndex() < 0) return;
    const std::string name = Chosen_Player().toStdString();
    const Status status = Save_Action(store_, {}, [&] {
        // Choosing the current player again returns success without calling Activate_Player.
        return name == store_.Current_Player ? Status::Success() : store_.Activate_Player(name);
    });
    if (!Report(status, tr("Making \u201c%1\u201d the current player").arg(Q(name)))) return;
    labels_.Show_Player();
    // Run again so Set Default hides now that the chosen name is current.
    Cmb_Player_Click();
}

void Frm_Player::Cmd_Delete_Click() {
    if (Cmb_Player->currentIndex() < 0) return;
    const std::string name = Chosen_Player().toStdString();
    if (name == Default_Player) return;  // the button is hidden then; the game needs this key
    // The store removes the key and makes the top remaining player current in one go, so the
    // fallback can never be the player just deleted.
    const Status status = Save_Action(store_, {}, [&] { return store_.Delete_Player(name); });
    if (!Report(status, tr("Deleting the player \u201c%1\u201d").arg(Q(name)))) return;
    labels_.Show_Player();
    // The list has lost a name, so it is rebuilt.
    Fill();
}

void Frm_Player::Cmd_New_Click() {
    // The new-player controls appear only once something is typed.
    Txt_New->show();
    Txt_New->setFocus();
}

void Frm_Player::Txt_New_Change() {
    // Emptying the box again does not hide the controls; only Cancel_New_Entry or a successful
    // Create does.
    if (!Txt_New->text().isEmpty()) Show_New_Player_Controls(true);
}

void Frm_Player::Show_New_Player_Controls(bool shown) {
    for (QWidget* control : std::initializer_list<QWidget*>{Lbl_Key, Cmb_Keys, Lbl_Mouse, Cmb_Mouse,
                                                            Lbl_JoyStick, Cmb_JoyStick, Cmd_Create})
        control->setVisible(shown);
}

void Frm_Player::Cancel_New_Entry() {
    // Clearing comes first, so its textChanged finds empty text and shows nothing. Focus moves to
    // Accept before the box hides.
    Txt_New->clear();
    Show_New_Player_Controls(false);
    Cmd_Accept->setFocus();
    Txt_New->hide();
}

void Frm_Player::Cmd_Create_Click() {
    const QString title = tr("Creating a player");
    const QString typed = Txt_New->text();
    // Each failed check leaves the typed name in place and returns focus to the box, so the user
    // can correct it.
    if (typed.isEmpty()) {
        Messages::error(this, title,
                        tr("The name box is empty.\n\nType the new player's name in the box under "
                           "the player list, then press Create again."));
        Txt_New->setFocus();
        return;
    }
    // Spaces inside and around the name are kept: the user may mean them.
    const std::string name = typed.toStdString();
    // The store's reason for rejecting the name is shown to the user as it is.
    if (const Status check = Mdl_TL::Check_Player_Name(name); !check.ok) {
        Messages::error(this, title,
                        tr("\u201c%1\u201d cannot be used as a player's name.\n\n%2\n\nChange the "
                           "name, then press Create again.")
                            .arg(typed, Q(check.message)));
        Txt_New->setFocus();
        return;
    }
    // A source list at -1 means Fill found no players to copy from.
    if (Cmb_Keys->currentIndex() < 0 || Cmb_Mouse->currentIndex() < 0 ||
        Cmb_JoyStick->currentIndex() < 0) {
        Messages::error(this, title,
                        tr("There is no player to copy the settings from: the registry file "
                           "holds no player keys.\n\nStart the game once so that it writes its "
                           "settings, then try again."));
        return;
    }
    const QString keys = Cmb_Keys->currentText();
    const QString mouse = Cmb_Mouse->currentText();
    const QString joyStick = Cmb_JoyStick->currentText();
    if (store_.Player_Exists(name)) {
        // Key names ignore case, so "alice" would land in Alice's key: name the key it hits.
        QString existing = typed;
        // When several names match, the last one in Player_List is named; when none matches, the
        // typed text is named.
        for (const std::string& player : store_.Player_List)
            if (Q(player).compare(typed, Qt::CaseInsensitive) == 0) existing = Q(player);
        const bool replace = Messages::ask(
            this, title,
            tr("A player named \u201c%1\u201d already exists.\n\nReplace its key bindings with "
               "those of \u201c%2\u201d, its mouse settings with those of \u201c%3\u201d and its "
               "joystick settings with those of \u201c%4\u201d?")
                .arg(existing, keys, mouse, joyStick));
        // Declining leaves the entry and its controls as they are.
        if (!replace) return;
    }
    const Status status = Save_Action(store_, {}, [&] {
        return store_.Create_Player(name, keys.toStdString(), mouse.toStdString(),
                                    joyStick.toStdString());
    });
    if (!Report(status, tr("Creating the player \u201c%1\u201d").arg(typed))) return;
    // Only after a successful create is the entry cleared and hidden.
    Show_New_Player_Controls(false);
    Txt_New->clear();
    Txt_New->hide();
    // The current player is read again from the store before Fill rebuilds the lists.
    store_.Load_Current_Player();
    Fill();
}

void Frm_Player::Cmd_Accept_Click() {
    // Accept saves nothing itself; each button has already saved its own change.
    labels_.Show_Player();
    Close_Step();
}

void Frm_Player::Cmd_Export_Click() {
    if (Cmb_Player->currentIndex() < 0) return;
    const std::string name = Chosen_Player().toStdString();
    const Share_Outcome outcome = Export_With_Dialog(this, store_, name);
    // Export changes no list here, so only the outcome is reported.
    Report(outcome.status, tr("Exporting the player \u201c%1\u201d").arg(Q(name)));
}

void Frm_Player::Cmd_Import_Click() {
    const Share_Outcome outcome = Import_With_Dialog(this, store_);
    if (!Report(outcome.status, tr("Importing a player"))) return;
    // When nothing was imported, the lists and labels stay as they were.
    if (!outcome.done) return;
    labels_.Show_Player();
    Fill();
    // MatchFixedString compares without case, so the imported player is found even if the list
    // shows the name in other case.
    const int imported = Cmb_Player->findText(Q(outcome.player), Qt::MatchFixedString);
    if (imported >= 0) Cmb_Player->setCurrentIndex(imported);
}

bool Frm_Player::Form_KeyPress(QKeyEvent* event) {
    // Escape in the name box cancels the entry as well as hiding the dialog, so the next opening
    // does not bring back a name the user walked away from.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        QApplication::focusWidget() == Txt_New)
        Cancel_New_Entry();
    // The base dialog still handles every key, including the Escape that hides it.
    return Tl_Dialog::Form_KeyPress(event);
}

Tl_Dialog* Make_Frm_Player(Mdl_TL& store, Status_Labels& labels) {
    // The dialog is made with no parent, so the caller owns it.
    return new Frm_Player(store, labels);
}

}  // namespace tl
