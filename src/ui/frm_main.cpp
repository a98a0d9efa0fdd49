/*
 * Runs the main window, a fixed-size widget whose controls are placed by hand in twips and
 * converted to pixels by look::Twips_X and Twips_Y. Three status labels show the current player,
 * server address and character, each next to a small button that opens a quick dialog. A column of
 * buttons opens the settings dialogs through Dialog_Host, keyed by form name, with a Maker that
 * builds each dialog when needed. Form_Load loads the catalogue and status and starts an
 * Install_Watch that triggers a refresh. Built with a Workspace, the window also shows a notice
 * about the install and offers a chooser; choosing another install unloads every dialog, replaces
 * the watch and loads again.
 */
#include "ui/frm_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "store/catalogue.h"
#include "store/location.h"
#include "store/workspace.h"
#include "ui/forms.h"
#include "ui/frm_install.h"
#include "ui/install_watch.h"
#include "ui/look.h"
#include "ui/messages.h"
#include "ui/notice_area.h"

namespace tl {

namespace {
// Layout, in twips: one column at the left edge, each small button just right of its label.
constexpr int Client_Width = 2115;
constexpr int Client_Height = 6480;
constexpr int Column_Left = 120;
constexpr int Label_Width = 1740;
constexpr int Status_Height = 375;
// Small buttons start at Column_Left + Label_Width = 1860 and end at 1995, inside the client width
// of 2115.
constexpr int Small_Button_Width = 135;
constexpr int Button_Width = 1860;
constexpr int Button_Height = 495;
constexpr int Toggle_Height = 270;
// Outer heights include the window frame. At 2055 the window ends just past the toggle, which runs
// from 1320 to 1590, and hides the dialog buttons that start at 1680. At 6855 it shows the whole
// client area of 6480.
constexpr int Minimized_Outer_Height = 2055;
constexpr int Maximized_Outer_Height = 6855;

// The notice about the install in use, and the key of its chooser among the dialogs.
const QString Install_Notice = QStringLiteral("install");
// Passed to Open like the form names of the buttons, so the chooser follows the same open-or-reuse
// rule as the other dialogs.
constexpr const char* Install_Chooser = "Frm_Install";

// Store strings are UTF-8; this turns them into QString for display.
QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
}  // namespace

// The window has only a title and a close box, and the fixed-size hint removes resizing on
// Windows.
Frm_Main::Frm_Main(Mdl_TL& store, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      store_(store),
      host_(new Dialog_Host(this)) {
    setObjectName(QStringLiteral("Frm_Main"));
    setWindowTitle(tr("TL Config"));
    look::Apply(this, 9.75);
    setFont(look::Font(9.75, true));
    setFixedSize(look::Twips_X(Client_Width, this), look::Twips_Y(Client_Height, this));

    // The status labels sit 360 twips apart at 120, 480 and 840, each 375 twips tall, with a quick
    // button at the same top.
    Lbl_Current_Player = Make_Status_Label("Lbl_Current_Player", 120);
    Opens(Make_Small_Button("Cmd_Fst_Name", tr("Quick Player"), 120), "Frm_Quick_Name",
          Make_Frm_Quick_Name);
    Lbl_Current_Ip = Make_Status_Label("Lbl_Current_Ip", 480);
    Opens(Make_Small_Button("Cmd_Fst_IP", tr("Quick IP"), 480), "Frm_Quick_IP", Make_Frm_Quick_IP);
    Lbl_Current_Char = Make_Status_Label("Lbl_Current_Char", 840);
    Lbl_Current_Char->setWordWrap(true);
    Lbl_Current_Char->setFont(look::Font(8.25, true));
    Opens(Make_Small_Button("Cmd_Fst_Char", tr("Quick Character"), 840), "Frm_Quick_Char",
          Make_Frm_Quick_Char);

    Cmd_Min = Make_Button("Cmd_Min", tr("Minimized"), 1320, Toggle_Height);
    Cmd_Max = Make_Button("Cmd_Max", tr("Maximized"), 1320, Toggle_Height);
    // Both toggle buttons share one place; only one is visible, and each click swaps them.
    Cmd_Max->hide();
    connect(Cmd_Min, &QPushButton::clicked, this, &Frm_Main::Cmd_Min_Click);
    connect(Cmd_Max, &QPushButton::clicked, this, &Frm_Main::Cmd_Max_Click);

    // Each entry gives a button's object name, caption, top in twips, dialog key and factory.
    const struct {
        const char* name;
        QString caption;
        int top;
        const char* form;
        Maker make;
    } dialogs[] = {
        {"Cmd_Player", tr("Player"), 1680, "Frm_Player", Make_Frm_Player},
        {"Cmd_Keys", tr("Keyboard"), 2160, "Frm_Keys", Make_Frm_Keys},
        {"Cmd_Mouse", tr("Mouse"), 2640, "Frm_Mouse", Make_Frm_Mouse},
        {"Cmd_Joystick", tr("JoyStick"), 3120, "Frm_JoyStick", Make_Frm_JoyStick},
        {"Cmd_Options", tr("Options"), 3720, "Frm_Options", Make_Frm_Options},
        {"Cmd_Taunts", tr("Taunts"), 4200, "Frm_Taunts", Make_Frm_Taunts},
        {"Cmd_MultiPlayer", tr("Multiplayer"), 4680, "Frm_MultiPlayer", Make_Frm_MultiPlayer},
    };
    for (const auto& d : dialogs)
        Opens(Make_Button(d.name, d.caption, d.top, Button_Height), d.form, d.make);
    // Refresh opens no dialog; it reloads the status directly.
    connect(Make_Button("Cmd_Refresh", tr("Refresh"), 5280, Button_Height), &QPushButton::clicked,
            this, &Frm_Main::Cmd_Refresh_Click);
    Opens(Make_Button("Cmd_About", tr("About"), 5880, Button_Height), "Frm_About", Make_Frm_About);
}

// Delegates first, so workspace_ is still null while the shared constructor runs; the context menu
// is added only in this form.
Frm_Main::Frm_Main(Workspace& workspace, QWidget* parent) : Frm_Main(workspace.store, parent) {
    workspace_ = &workspace;
    // A right click anywhere on the window: its controls and size stay as they are.
    auto* chooser = new QAction(tr("Game install…"), this);
    chooser->setObjectName(QStringLiteral("Mnu_Install"));
    connect(chooser, &QAction::triggered, this, &Frm_Main::Open_Install_Chooser);
    addAction(chooser);
    // With ActionsContextMenu, a right click shows the widget's actions, here the single chooser
    // entry.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

Frm_Main::~Frm_Main() = default;

// Orange text on black; autoFillBackground is needed for the Window colour to be painted. Plain
// text format stops names being read as rich text.
QLabel* Frm_Main::Make_Status_Label(const char* name, int top) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, look::Orange());
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->setGeometry(look::Twips_X(Column_Left, this), look::Twips_Y(top, this),
                       look::Twips_X(Label_Width, this), look::Twips_Y(Status_Height, this));
    return label;
}

// The small button has no caption, so its tool tip also serves as its accessible name.
QPushButton* Frm_Main::Make_Small_Button(const char* name, const QString& toolTip, int top) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setGeometry(look::Twips_X(Column_Left + Label_Width, this), look::Twips_Y(top, this),
                        look::Twips_X(Small_Button_Width, this),
                        look::Twips_Y(Status_Height, this));
    return button;
}

// Full-width buttons in the left column, with a 12-point bold font set on each one.
QPushButton* Frm_Main::Make_Button(const char* name, const QString& caption, int top, int height) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(look::Font(12, true));
    button->setGeometry(look::Twips_X(Column_Left, this), look::Twips_Y(top, this),
                        look::Twips_X(Button_Width, this), look::Twips_Y(height, this));
    return button;
}

void Frm_Main::Form_Load() {
    // The catalogue is filled before the first refresh, which then loads and shows the three
    // status tables.
    store_.Fill_Catalogue();
    Cmd_Refresh_Click();
    // A Wine running for the install is told at once, not at the first save.
    watch_ = new Install_Watch(this, store_, [this] { Cmd_Refresh_Click(); });
    Show_Install();
}

void Frm_Main::Report_Read_Problem() {
    // Shows an error only when the read failed; the chooser check below runs either way.
    const Status status = store_.Reg().Read_Status();
    if (!status)
        Messages::error(
            this, tr("Reading the settings"),
            tr("The registry file %1 could not be read.\n\n%2\n\nTLConfig shows what it could "
               "read. Fix or replace the file, or choose another one with --registry or --prefix.")
                .arg(Text(store_.Reg().File_Path()), Text(status.message)));
    // Several installs and none chosen, or the chosen one gone: the player picks.
    if (workspace_ && workspace_->choice.askToChoose) Open_Install_Chooser();
}

namespace {
// A name wider than its label would be cut at both ends when centred: keep its start in view,
// and the whole of it in the tool tip.
void Show_Status(QLabel* label, const QString& text, const QString& tip) {
    label->setText(text);
    label->setToolTip(tip);
    // The text is compared with the label's inner width. For example, a 200-pixel name in a
    // 110-pixel label is left-aligned so that its start stays visible.
    const bool fits = label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
    label->setAlignment(fits ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
}
}  // namespace

// The current player name, with the install details added to its tool tip.
void Frm_Main::Show_Player() {
    const QString player = Text(store_.Current_Player);
    Show_Status(Lbl_Current_Player, player, Status_Tip(player));
}

// The address shown is the Server_Address row of Tbl_IP.
void Frm_Main::Show_Ip() {
    const QString address = Text(store_.Tbl_IP.Text(ip_row::Server_Address));
    Show_Status(Lbl_Current_Ip, address, Status_Tip(address));
}

// The Multiplayer table's Character row holds a value that Character_Name turns into the name
// shown.
void Frm_Main::Show_Char() {
    const QString name =
        Text(store_.Character_Name(store_.Tbl_Multiplayer.Text(multiplayer_row::Character)));
    // This label wraps its words instead of using Show_Status's alignment rule.
    Lbl_Current_Char->setText(name);
    Lbl_Current_Char->setToolTip(Status_Tip(name));
}

// Empty without a workspace. When the install or its folder is not known, only the registry file
// is named.
QString Frm_Main::Install_Text() const {
    if (!workspace_) return {};
    const Registry_Choice& choice = workspace_->choice;
    if (!choice.install || !choice.prefix) return tr("Registry file: %1").arg(Text(choice.file));
    return tr("Game install: %1\nFolder: %2")
        .arg(Text(choice.install->Origin()), Text(*choice.prefix));
}

// For "Bob" the tip is "Bob", a blank line, then the install text. For empty text it is the
// install text alone. Without a workspace it is just the text.
QString Frm_Main::Status_Tip(const QString& text) const {
    const QString install = Install_Text();
    if (install.isEmpty()) return text;
    return text.isEmpty() ? install : text + "\n\n" + install;
}

// With no warning, an existing notice area is looked up with findChild and its install notice
// hidden.
void Frm_Main::Show_Install() {
    if (!workspace_) return;
    const std::string warning = Choice_Warning(workspace_->choice);
    if (warning.empty()) {
        if (auto* area = findChild<Notice_Area*>()) area->Hide_Notice(Install_Notice);
        return;
    }
    Notices_Of(this).Show_Notice(Install_Notice, Text(warning),
                                 {{tr("Game install…"), [this] { Open_Install_Chooser(); }}});
}

void Frm_Main::Open_Install_Chooser() {
    // While a dialog is open the main window takes no input; the notice's button is not on it.
    if (!workspace_ || !isEnabled()) return;
    Workspace& workspace = *workspace_;
    // The chooser reports a change through Install_Changed.
    Open(QString::fromLatin1(Install_Chooser),
         [this, &workspace](Mdl_TL& store, Status_Labels& labels) {
             return Make_Frm_Install(store, labels, workspace, [this] { Install_Changed(); });
         });
}

// Open dialogs are unloaded first, then the watch is deleted so Form_Load can make a new one.
// Report_Read_Problem then runs on the new install, which may open the chooser again.
void Frm_Main::Install_Changed() {
    host_->Unload_All();
    delete watch_;
    watch_ = nullptr;
    Form_Load();
    Report_Read_Problem();
}

// The form key is copied into the lambda as a QString, and the factory is moved in.
void Frm_Main::Opens(QPushButton* button, const char* form, Maker make) {
    connect(button, &QPushButton::clicked, this,
            [this, key = QString::fromLatin1(form), make = std::move(make)] { Open(key, make); });
}

void Frm_Main::Open(const QString& key, const Maker& make) {
    // The window itself is passed as the dialog's Status_Labels, so dialogs can refresh its status
    // lines.
    host_->Open(key, [this, &make] { return make(store_, *this); });
}

void Frm_Main::Set_Outer_Height(int twips) {
    // The frame is known only once the window system has decorated the window.
    const int frame = std::max(0, frameGeometry().height() - height());
    setFixedHeight(std::max(1, look::Twips_Y(twips, this) - frame));
}

// Shrinks the window to the status area and shows the button that grows it back.
void Frm_Main::Cmd_Min_Click() {
    Cmd_Min->hide();
    Cmd_Max->show();
    Set_Outer_Height(Minimized_Outer_Height);
}

// Restores the full height and the other toggle button.
void Frm_Main::Cmd_Max_Click() {
    Cmd_Max->hide();
    Cmd_Min->show();
    Set_Outer_Height(Maximized_Outer_Height);
}

// The current player, multiplayer table and IP table are loaded before any label is shown. The
// watch, if there is one, is told afterwards.
void Frm_Main::Cmd_Refresh_Click() {
    store_.Load_Current_Player();
    store_.Load_Multiplayer();
    store_.Load_IP();
    Show_Player();
    Show_Ip();
    Show_Char();
    if (watch_) watch_->Window_Refreshed();
}

// Closing the main window ends the application, except while a dialog is open.
void Frm_Main::closeEvent(QCloseEvent* event) {
    // While a dialog is open the main window takes no input, its close box included.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

}  // namespace tl
