/*
 * Runs the multiplayer settings dialog: an address box above a list of addresses, beside a grid of
 * rule, character, name and start-option controls. Form_Load copies Tbl_IP and Tbl_Multiplayer
 * from the store into the controls. Picking a listed address or a character only changes other
 * controls, never the tables. Accept writes every control back through Controls_To_Tables inside
 * one Save_Tables call, then refreshes the address and character labels and closes. Create_Widgets
 * must run before Connect_Widgets and Form_Load, since both use the widget pointers it sets.
 */
#include "ui/frm_multiplayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "store/catalogue.h"
#include "store/saving.h"
#include "ui/control_name.h"
#include "ui/forms.h"
#include "ui/look.h"
#include "ui/multiplayer_rules.h"

namespace tl {

namespace {

using namespace multiplayer_row;

// Reads one row of a setting table as a QString, the form every box here is filled with.
QString Text(const Setting_Table& table, int row) {
    return QString::fromStdString(table.Text(row));
}

// Makes a named line edit; the number boxes (time, kills, players, character) pass true to align
// right.
QLineEdit* Box(const char* name, bool right, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    if (right) box->setAlignment(Qt::AlignRight);
    return box;
}

// A named check box with no caption of its own; its caption is the label placed in the same grid
// row.
QCheckBox* Tick(const char* name, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

}  // namespace

Frm_MultiPlayer::Frm_MultiPlayer(Mdl_TL& store, Status_Labels& labels, QWidget* parent)
    : Tl_Dialog(store, labels, parent) {
    setObjectName(QStringLiteral("Frm_MultiPlayer"));
    setWindowTitle(tr("Multiplayer"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

void Frm_MultiPlayer::Create_Widgets() {
    Txt_IP = Box("Txt_IP", false, this);
    Lst_Ip = new QListWidget(this);
    Lst_Ip->setObjectName(QStringLiteral("Lst_Ip"));
    QGridLayout* rules = Create_Rules();

    auto* addresses = new QVBoxLayout;
    addresses->addWidget(Txt_IP);
    // Stretch 1 gives the address list all spare height in the left column, so the address box
    // keeps its natural height.
    addresses->addWidget(Lst_Ip, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(addresses);
    columns->addLayout(rules);

    Cmd_Accept = new QPushButton(tr("Accept"), this);
    Cmd_Accept->setObjectName(QStringLiteral("Cmd_Accept"));
    Cmd_Accept->setFont(look::Font(9.75, true));

    auto* page = new QVBoxLayout(this);
    page->addLayout(columns);
    page->addWidget(Cmd_Accept);
}

// The right-hand column: the game rules, character, names and start options.
QGridLayout* Frm_MultiPlayer::Create_Rules() {
    // The caption order is the index order of Lbl_MultiPlayer; index 6, "Start Options", is hidden
    // below and placed out of sequence in the grid.
    const char* const captions[9] = {
        "End Games after Time", "End Games after Kills", "Maximum Players", "Character",
        "Default Game",         "Player Name",           "Start Options",   "Friendly Fire",
        "Allow Cheats"};
    for (int i = 0; i < 9; ++i) {
        Lbl_MultiPlayer[i] = new QLabel(tr(captions[i]), this);
        Lbl_MultiPlayer[i]->setObjectName(Control_Name("Lbl_MultiPlayer", i));
    }
    Chk_Time = Tick("Chk_Time", this);
    Txt_Time = Box("Txt_Time", true, this);
    Chk_Kills = Tick("Chk_Kills", this);
    Txt_Kills = Box("Txt_Kills", true, this);
    Txt_Max = Box("Txt_Max", true, this);
    Txt_Char = Box("Txt_Char", true, this);
    // Txt_Char is display only: it holds the number of the chosen character, which Cmb_Char_Click
    // writes and Accept stores.
    Txt_Char->setEnabled(false);
    Cmb_Char = new QComboBox(this);
    Cmb_Char->setObjectName(QStringLiteral("Cmb_Char"));
    Txt_Game = Box("Txt_Game", false, this);
    Txt_Name = Box("Txt_Name", false, this);
    Chk_Friendly = Tick("Chk_Friendly", this);
    Chk_Cheats = Tick("Chk_Cheats", this);
    // Txt_Start stays hidden with its caption, yet it still carries the loaded start options text
    // that Accept passes to multiplayer::Start_Options beside the two check boxes.
    Txt_Start = Box("Txt_Start", false, this);
    Txt_Start->setEnabled(false);
    Txt_Start->hide();
    Lbl_MultiPlayer[6]->hide();

    auto* grid = new QGridLayout;
    // Places one grid row with the caption in column 0, a check box in 1, a narrow box in 2 and a
    // wide control in 3; a null argument leaves that cell empty.
    const auto row = [grid](int line, QLabel* label, QWidget* tick, QWidget* box,
                            QWidget* wide = nullptr) {
        grid->addWidget(label, line, 0);
        if (tick) grid->addWidget(tick, line, 1);
        if (box) grid->addWidget(box, line, 2);
        if (wide) grid->addWidget(wide, line, 3);
    };
    row(0, Lbl_MultiPlayer[0], Chk_Time, Txt_Time);
    row(1, Lbl_MultiPlayer[1], Chk_Kills, Txt_Kills);
    row(2, Lbl_MultiPlayer[2], nullptr, Txt_Max);
    row(3, Lbl_MultiPlayer[3], nullptr, Txt_Char, Cmb_Char);
    row(4, Lbl_MultiPlayer[4], nullptr, nullptr, Txt_Game);
    row(5, Lbl_MultiPlayer[5], nullptr, nullptr, Txt_Name);
    // Friendly Fire and Allow Cheats use captions 7 and 8 in grid rows 6 and 7, which leaves
    // columns 2 and 3 of row 7 free for the hidden start-options pair.
    row(6, Lbl_MultiPlayer[7], Chk_Friendly, nullptr);
    row(7, Lbl_MultiPlayer[8], Chk_Cheats, nullptr);
    grid->addWidget(Lbl_MultiPlayer[6], 7, 2);
    grid->addWidget(Txt_Start, 7, 3);
    grid->setColumnMinimumWidth(2, look::Twips_X(615, this));
    grid->setColumnMinimumWidth(3, look::Twips_X(2000, this));
    return grid;
}

void Frm_MultiPlayer::Connect_Widgets() {
    // A click, or a choice made with the keys; a mere focus change selects nothing.
    connect(Lst_Ip, &QListWidget::itemClicked, this, &Frm_MultiPlayer::Lst_Ip_Click);
    // One mouse click can fire both signals; each only copies the item's text into Txt_IP, so the
    // repeat changes nothing.
    connect(Lst_Ip, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = Lst_Ip->selectedItems();
        if (!selected.isEmpty()) Lst_Ip_Click(selected.first());
    });
    // activated fires only on a user's choice, not on setCurrentIndex, so Form_Load calls
    // Cmb_Char_Click itself after setting the index.
    connect(Cmb_Char, &QComboBox::activated, this, &Frm_MultiPlayer::Cmb_Char_Click);
    connect(Cmd_Accept, &QPushButton::clicked, this, &Frm_MultiPlayer::Cmd_Accept_Click);
}

void Frm_MultiPlayer::Form_Load() {
    // The tables are shown as they stand in memory; nothing here reads them again from the store.
    const Setting_Table& ip = store_.Tbl_IP;
    const Setting_Table& game = store_.Tbl_Multiplayer;
    Txt_IP->setText(Text(ip, ip_row::Server_Address));
    {
        // Blocked so that filling the list emits no selection signal that could replace the server
        // address just put in Txt_IP.
        const QSignalBlocker blocker(Lst_Ip);
        // Every row from ip_row::Address_1 to the end of Tbl_IP is a listed address; a table with
        // no such rows leaves the list empty.
        for (int r = ip_row::Address_1; r < ip.Size(); ++r) Lst_Ip->addItem(Text(ip, r));
    }
    Chk_Time->setChecked(multiplayer::Yes_From_Text(Text(game, End_After_Minutes)));
    Txt_Time->setText(Text(game, Minutes_To_End));
    Chk_Kills->setChecked(multiplayer::Yes_From_Text(Text(game, End_After_Kills)));
    Txt_Kills->setText(Text(game, Kills_To_End));
    Txt_Max->setText(Text(game, Maximum_Players));
    Txt_Char->setText(Text(game, Character));
    for (const std::string& name : store_.Char_Names)
        Cmb_Char->addItem(QString::fromStdString(name));
    // A text that names no character selects nothing and keeps its text, so Accept writes it
    // back as it was.
    const std::optional<int> character = Mdl_TL::Character_Index(game.Text(Character));
    // An index of -1 leaves the combo blank. For example, a text that maps to index 2 shows entry
    // 2, and Cmb_Char_Click then rewrites Txt_Char as "2".
    Cmb_Char->setCurrentIndex(character ? *character : -1);
    if (character) Cmb_Char_Click(*character);
    Txt_Game->setText(Text(game, Default_Game));
    Txt_Name->setText(Text(game, Network_Name));
    // A single Start_Options text feeds both check boxes and the hidden box.
    const QString start = Text(game, Start_Options);
    Chk_Friendly->setChecked(multiplayer::Friendly_Fire(start));
    Chk_Cheats->setChecked(multiplayer::Cheats_Allowed(start));
    Txt_Start->setText(start);
}

void Frm_MultiPlayer::Lst_Ip_Click(QListWidgetItem* item) {
    // A null item, which Qt may pass, leaves the address unchanged.
    if (item) Txt_IP->setText(item->text());
}

void Frm_MultiPlayer::Cmb_Char_Click(int index) {
    // A negative index (no entry chosen) keeps whatever number Txt_Char already shows.
    if (index >= 0) Txt_Char->setText(QString::number(index));
}

void Frm_MultiPlayer::Cmd_Accept_Click() {
    // Save_Tables runs Controls_To_Tables and saves both tables together; when Report returns
    // false, the dialog stays open with its edits.
    const Status status = Save_Tables(store_, {&store_.Tbl_IP, &store_.Tbl_Multiplayer},
                                      [this] { Controls_To_Tables(); });
    if (!Report(status, tr("Saving the multiplayer settings"))) return;
    // The main window's labels change only after a successful save.
    labels_.Show_Ip();
    labels_.Show_Char();
    Close_Step();
}

void Frm_MultiPlayer::Controls_To_Tables() {
    Setting_Table& rows = store_.Tbl_Multiplayer;
    const auto set = [&rows](int row, const QString& text) {
        rows.Set_Text(row, text.toStdString());
    };
    set(End_After_Minutes, multiplayer::Yes_Text(Chk_Time->isChecked()));
    set(Minutes_To_End, Txt_Time->text());
    set(End_After_Kills, multiplayer::Yes_Text(Chk_Kills->isChecked()));
    set(Kills_To_End, Txt_Kills->text());
    set(Maximum_Players, Txt_Max->text());
    set(Character, Txt_Char->text());
    set(Default_Game, Txt_Game->text());
    set(Network_Name, Txt_Name->text());
    set(Start_Options, multiplayer::Start_Options(Chk_Friendly->isChecked(),
                                                  Chk_Cheats->isChecked(), Txt_Start->text()));
    // Only the Server_Address row of Tbl_IP is written; the listed addresses are kept as loaded.
    store_.Tbl_IP.Set_Text(ip_row::Server_Address, Txt_IP->text().toStdString());
}

void Frm_MultiPlayer::Escape_Step() {
    // Reading both tables back from the store undoes any values held only in memory, so the next
    // Form_Load shows what was saved.
    store_.Load_IP();
    store_.Load_Multiplayer();
    Close_Step();
}

// The dialog is made with no parent, so the caller owns it.
Tl_Dialog* Make_Frm_MultiPlayer(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_MultiPlayer(store, labels);
}

}  // namespace tl
