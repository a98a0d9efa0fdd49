/*
 * Edits the taunts. Each row has a Play key and a Change key held in Tbl_Keys, a text or wave-file
 * name held in Tbl_Taunts, and a check box that marks the row as text. Form_Load reads the tables
 * into the boxes and lists the wave files of the install folder. A click on a file box toggles
 * that list; a double-click copies the chosen name into the row held in Wav_Row, and Play sounds
 * the selected file. keysPath_ records which Keys key the boxes came from: showEvent reloads them
 * when the store's key has moved, and Accept refuses to save while the two differ.
 */
#include "ui/frm_taunts.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <functional>

#include "store/catalogue.h"
#include "store/dos_paths.h"
#include "store/saving.h"
#include "store/wave.h"
#include "ui/control_name.h"
#include "ui/forms.h"
#include "ui/look.h"
#include "ui/messages.h"
#include "ui/taunts_rules.h"

namespace tl {

namespace {

// A taunt's "Change" key is its "Taunt n" row of Tbl_Keys, its "Play" key its "Quick Taunt n" row.
constexpr int Change_Key_Row = keys_row::Taunt_1;
// Row i uses Change_Key_Row + i and Play_Key_Row + i, so each group of Rows taunt keys is taken as
// consecutive rows of Tbl_Keys.
constexpr int Play_Key_Row = keys_row::Quick_Taunt_1;

// White marks key boxes and text taunts; the grey below marks file boxes that hold a wave name.
const QColor Text_Row_Colour(0xFF, 0xFF, 0xFF);
const QColor File_Row_Colour(0xC0, 0xC0, 0xC0);

// Turns an 8-bit path into a QString with QFile's local file-name decoding; encodeName in
// Cmd_Play_Click makes the reverse step.
QString Local(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A text box's Click: the left button released over it.
class Click_Watch : public QObject {
  public:
    Click_Watch(std::function<void()> onClick, QObject* parent)
        : QObject(parent), onClick_(std::move(onClick)) {}

  protected:
    // Returning false passes the release on, so the line edit still handles it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* widget = static_cast<QWidget*>(watched);
            // The release must fall inside the box, so a press dragged off the box and released
            // elsewhere is not a click.
            if (mouse->button() == Qt::LeftButton &&
                widget->rect().contains(mouse->position().toPoint()))
                onClick_();
        }
        return false;
    }

  private:
    std::function<void()> onClick_;
};

}  // namespace

Frm_Taunts::Frm_Taunts(Mdl_TL& store, Status_Labels& labels, QWidget* parent)
    : Tl_Dialog(store, labels, parent) {
    setObjectName(QStringLiteral("Frm_Taunts"));
    setWindowTitle(tr("Taunts"));
    Apply_Look();
    Create_Widgets();
    Connect_Widgets();
}

void Frm_Taunts::Create_Widgets() {
    const QFont bold = look::Font(9.75, true);
    QGridLayout* grid = Create_Rows();

    Fle_Wav = new QListWidget(this);
    Fle_Wav->setObjectName(QStringLiteral("Fle_Wav"));
    Fle_Wav->setMinimumWidth(look::Twips_X(2400, this));
    Lbl_Wav_Note = new QLabel(this);
    Lbl_Wav_Note->setObjectName(QStringLiteral("Lbl_Wav_Note"));
    Lbl_Wav_Note->setWordWrap(true);
    Lbl_Wav_Note->setMaximumWidth(look::Twips_X(2400, this));
    Cmd_Play = new QPushButton(tr("Play"), this);
    Cmd_Play->setObjectName(QStringLiteral("Cmd_Play"));
    Cmd_Play->setFont(bold);
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(Fle_Wav, 1);
    listColumn->addWidget(Lbl_Wav_Note);
    // The list spans grid rows 1 to Rows-1 in column 5, and Play takes the last taunt row, so both
    // sit beside the taunt rows.
    grid->addLayout(listColumn, 1, 5, Rows - 1, 1);
    grid->addWidget(Cmd_Play, Rows, 5);
    // The rows keep their places while the list comes and goes.
    for (QWidget* widget : {static_cast<QWidget*>(Fle_Wav), static_cast<QWidget*>(Cmd_Play)}) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }

    Cmd_Accept = new QPushButton(tr("Accept"), this);
    Cmd_Accept->setObjectName(QStringLiteral("Cmd_Accept"));
    Cmd_Accept->setFont(bold);

    auto* page = new QVBoxLayout(this);
    page->addLayout(grid);
    page->addWidget(Cmd_Accept);
    // The list, Play and the note start hidden; their retained sizes keep the grid's width the
    // same.
    Show_List(false);
}

// The headings and one row per taunt: its two keys, its text or file, and the "T" box.
QGridLayout* Frm_Taunts::Create_Rows() {
    auto* grid = new QGridLayout;
    const char* const headings[] = {"Play", "Change", "Text/File", "T"};
    for (int h = 0; h < 4; ++h) {
        // Headings go after the Rows taunt labels, at Lbl_Text[Rows] to Lbl_Text[Rows+3]; heading
        // h sits in column h+1, so "Play" is above Txt_Access and "Change" above Txt_Key.
        QLabel*& heading = Lbl_Text[Rows + h];
        heading = new QLabel(tr(headings[h]), this);
        heading->setObjectName(Control_Name("Lbl_Text", Rows + h));
        heading->setFrameStyle(QFrame::Box | QFrame::Plain);
        heading->setAlignment(Qt::AlignCenter);
        heading->setFont(look::Font(9.75, true));
        grid->addWidget(heading, 0, h + 1);
    }
    for (int i = 0; i < Rows; ++i) {
        Lbl_Text[i] = new QLabel(tr("Taunt %1").arg(i + 1), this);
        Lbl_Text[i]->setObjectName(Control_Name("Lbl_Text", i));
        Txt_Access[i] = new QLineEdit(this);
        Txt_Access[i]->setObjectName(Control_Name("Txt_Access", i));
        Txt_Key[i] = new QLineEdit(this);
        Txt_Key[i]->setObjectName(Control_Name("Txt_Key", i));
        Txt_File[i] = new QLineEdit(this);
        Txt_File[i]->setObjectName(Control_Name("Txt_File", i));
        Txt_File[i]->setMinimumWidth(look::Twips_X(2400, this));
        Chk_Text[i] = new QCheckBox(this);
        Chk_Text[i]->setObjectName(Control_Name("Chk_Text", i));
        for (QLineEdit* key : {Txt_Access[i], Txt_Key[i]}) {
            QPalette palette = key->palette();
            palette.setColor(QPalette::Base, Text_Row_Colour);
            key->setPalette(palette);
            key->setMinimumWidth(look::Twips_X(1000, this));
        }
        grid->addWidget(Lbl_Text[i], i + 1, 0);
        grid->addWidget(Txt_Access[i], i + 1, 1);
        grid->addWidget(Txt_Key[i], i + 1, 2);
        grid->addWidget(Txt_File[i], i + 1, 3);
        grid->addWidget(Chk_Text[i], i + 1, 4, Qt::AlignCenter);
    }
    return grid;
}

void Frm_Taunts::Connect_Widgets() {
    for (int i = 0; i < Rows; ++i) {
        // Each filter is parented to the dialog and goes with it; i is captured by value, so each
        // filter reports its own row.
        Txt_File[i]->installEventFilter(new Click_Watch([this, i] { Txt_File_Click(i); }, this));
        // The colour follows every change of state, including a setChecked from Form_Load.
        connect(Chk_Text[i], &QCheckBox::toggled, this, [this, i] { Chk_Text_Click(i); });
    }
    connect(Fle_Wav, &QListWidget::itemDoubleClicked, this, &Frm_Taunts::Fle_Wav_DblClick);
    connect(Cmd_Play, &QPushButton::clicked, this, &Frm_Taunts::Cmd_Play_Click);
    connect(Cmd_Accept, &QPushButton::clicked, this, &Frm_Taunts::Cmd_Accept_Click);
}

void Frm_Taunts::Form_Load() {
    store_.Load_Taunts();
    store_.Load_Keys();
    store_.Load_Install();
    Load_Key_Boxes();
    for (int i = 0; i < Rows; ++i)
        Txt_File[i]->setText(QString::fromStdString(store_.Tbl_Taunts.Text(i)));
    // Any row the list was open for is forgotten.
    Wav_Row = No_Row;

    const std::string& installPath = store_.Tbl_Install.Text(install_row::Install_Path);
    // An empty install path gives an empty folder; Refresh_List still receives it, and
    // Folder_Problem can then report it.
    wavFolder_ =
        installPath.empty() ? QString() : Local(Map_Windows_Path(store_.Wine_Prefix, installPath));
    Refresh_List();

    for (int i = 0; i < Rows; ++i) {
        // A name accepted by taunts::Is_Wave_Name marks a file row; any other text, an empty box
        // included, marks a text row.
        Chk_Text[i]->setChecked(!taunts::Is_Wave_Name(Txt_File[i]->text()));
        Colour_File_Box(i);
    }
}

void Frm_Taunts::Load_Key_Boxes() {
    for (int i = 0; i < Rows; ++i) {
        Txt_Key[i]->setText(QString::fromStdString(store_.Tbl_Keys.Text(Change_Key_Row + i)));
        Txt_Access[i]->setText(QString::fromStdString(store_.Tbl_Keys.Text(Play_Key_Row + i)));
    }
    keysPath_ = store_.Reg_Paths.Keys;
}

void Frm_Taunts::showEvent(QShowEvent* event) {
    Tl_Dialog::showEvent(event);
    // Hidden, not unloaded: meanwhile another dialog or a player switch may have pointed the
    // store at another player's Keys key. The key boxes then show that player's bindings, so
    // that an Accept never writes one player's keys into another's.
    if (!event->spontaneous() && store_.Reg_Paths.Keys != keysPath_) {
        store_.Load_Keys();
        Load_Key_Boxes();
    }
}

void Frm_Taunts::Colour_File_Box(int index) {
    QPalette palette = Txt_File[index]->palette();
    palette.setColor(QPalette::Base,
                     Chk_Text[index]->isChecked() ? Text_Row_Colour : File_Row_Colour);
    Txt_File[index]->setPalette(palette);
}

void Frm_Taunts::Chk_Text_Click(int index) {
    Colour_File_Box(index);
}

void Frm_Taunts::Show_List(bool shown) {
    Fle_Wav->setVisible(shown);
    Cmd_Play->setVisible(shown);
    // The note shows only with the list and only when Refresh_List has given it text.
    Lbl_Wav_Note->setVisible(shown && !Lbl_Wav_Note->text().isEmpty());
}

void Frm_Taunts::Refresh_List() {
    const QList<QListWidgetItem*> selected = Fle_Wav->selectedItems();
    // The selected name, not its row, is kept, so it is found again after the re-read; a name that
    // has gone leaves nothing selected.
    const QString keep = selected.isEmpty() ? QString() : selected.first()->text();
    Fle_Wav->clear();
    const QStringList names = taunts::List_Waves(wavFolder_);
    Fle_Wav->addItems(names);
    if (!keep.isEmpty()) {
        const int row = static_cast<int>(names.indexOf(keep));
        if (row >= 0) Fle_Wav->setCurrentRow(row);
    }
    // Folder_Problem's text wins; the empty-folder note is used only when it reports nothing and
    // no wave files were found.
    QString note = taunts::Folder_Problem(Local(store_.Tbl_Install.Text(install_row::Install_Path)),
                                          wavFolder_);
    if (note.isEmpty() && names.isEmpty())
        note = tr("There are no wave files in the installation folder %1.").arg(wavFolder_);
    Lbl_Wav_Note->setText(note);
}

void Frm_Taunts::Txt_File_Click(int index) {
    // Any file box click while the list is open only closes it, whichever row was clicked; a
    // second click opens it for that row.
    if (!Fle_Wav->isHidden()) {
        Show_List(false);
        Wav_Row = No_Row;
        return;
    }
    // Rows marked as text never open the list.
    if (Chk_Text[index]->isChecked()) return;
    // Re-read the folder, so that wave files added since the first opening appear.
    Refresh_List();
    Show_List(true);
    Wav_Row = index;
    const QString name = Txt_File[index]->text();
    // A listed name matching the box becomes current; otherwise the selection kept by Refresh_List
    // stays.
    for (int row = 0; row < Fle_Wav->count(); ++row)
        if (Fle_Wav->item(row)->text() == name) Fle_Wav->setCurrentRow(row);
}

void Frm_Taunts::Fle_Wav_DblClick(QListWidgetItem* item) {
    // After the list is closed, Wav_Row is No_Row and a late double-click changes no box.
    if (!item || Wav_Row == No_Row) return;
    Txt_File[Wav_Row]->setText(item->text());
    Wav_Row = No_Row;
    Show_List(false);
}

void Frm_Taunts::Cmd_Play_Click() {
    const QList<QListWidgetItem*> selected = Fle_Wav->selectedItems();
    if (selected.isEmpty()) {
        Play_Wave({});  // nothing chosen: nothing is heard
        return;
    }
    // The list's own folder, not the working directory.
    const QString file = QDir(wavFolder_).filePath(selected.first()->text());
    Play_Wave(QFile::encodeName(file).toStdString());
}

void Frm_Taunts::Cmd_Accept_Click() {
    // The store's Keys key has moved since Load_Key_Boxes filled the boxes.
    if (store_.Reg_Paths.Keys != keysPath_) {
        // Cannot happen while the main window waits for this dialog; refuse rather than guess.
        store_.Load_Keys();
        Load_Key_Boxes();
        Messages::error(this, tr("Saving the taunts"),
                        tr("The key bindings shown belonged to another player than the one now "
                           "chosen. Nothing was written; the key boxes now show the chosen "
                           "player's bindings. Check them and press Accept again."));
        return;
    }
    // The tables are filled by Controls_To_Tables inside the save; when Report rejects the
    // outcome, the dialog stays visible with the edits in place.
    const Status status = Save_Tables(store_, {&store_.Tbl_Taunts, &store_.Tbl_Keys},
                                      [this] { Controls_To_Tables(); });
    if (!Report(status, tr("Saving the taunts"))) return;
    // Hidden, not closed, so the next opening shows the boxes as they were left.
    Hide_Step();
}

void Frm_Taunts::Controls_To_Tables() {
    // The other rows of Tbl_Keys go back as this very key holds them now: the table in memory
    // may hold another player's rows (an activation re-points the key without loading it).
    store_.Load_Keys();
    for (int i = 0; i < Rows; ++i) {
        // Txt_Key goes to the Change row and Txt_Access to the Play row, the pairing
        // Load_Key_Boxes reads.
        store_.Tbl_Keys.Set_Text(Change_Key_Row + i, Txt_Key[i]->text().toStdString());
        store_.Tbl_Keys.Set_Text(Play_Key_Row + i, Txt_Access[i]->text().toStdString());
        store_.Tbl_Taunts.Set_Text(i, Txt_File[i]->text().toStdString());
    }
}

Tl_Dialog* Make_Frm_Taunts(Mdl_TL& store, Status_Labels& labels) {
    return new Frm_Taunts(store, labels);
}

}  // namespace tl
