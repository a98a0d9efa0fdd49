/*
 * Lists the game installs that the workspace's search finds and makes the one the player picks the
 * install in use. Form_Load copies the scan into installs_, puts the install in use at the top
 * when the search missed it, then builds the tree so that row i shows installs_[i], bolds and
 * selects the install in use, and collects notes. Use, Enter, a double click and a chosen folder
 * all end in Use(), which hands the install to the workspace. When that succeeds, Use() runs the
 * close step and then the changed callback; when it fails, the dialog stays open. Ask_Folder is a
 * static, replaceable function, so the folder prompt can be answered without a real dialog.
 */
#include "ui/frm_install.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "store/installs.h"
#include "store/location.h"
#include "store/workspace.h"
#include "ui/look.h"
#include "ui/messages.h"

namespace tl {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Column indices in the same order as the header labels set in the constructor; every setText and
// resize call indexes by these.
enum Column { Source_Column, Name_Column, Folder_Column, Bits_Column, Changed_Column };

// Named launchers get a fixed label, and Steam adds its app id when one is known. Any other
// source, such as a folder the player chose, falls back to the install's own Origin() text.
QString Source_Text(const Install& install) {
    switch (install.source) {
        case Install_Source::Steam:
            return install.appId.empty() ? QStringLiteral("Steam")
                                         : Frm_Install::tr("Steam (app %1)").arg(Q(install.appId));
        case Install_Source::Heroic:
            return QStringLiteral("Heroic");
        case Install_Source::Lutris:
            return QStringLiteral("Lutris");
        case Install_Source::Bottles:
            return QStringLiteral("Bottles");
        case Install_Source::PlayOnLinux:
            return QStringLiteral("PlayOnLinux");
        case Install_Source::Winetricks:
            return QStringLiteral("winetricks");
        case Install_Source::Umu:
            return QStringLiteral("umu");
        default:
            return Q(install.Origin());
    }
}

// The time is in nanoseconds since the epoch, so it is divided by 1,000,000 to get milliseconds:
// 1,700,000,000,000,000,000 ns becomes 1,700,000,000,000 ms. Zero or a negative value leaves the
// cell empty.
QString Changed_Text(long long ns) {
    if (ns <= 0) return {};
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ns / 1000000), QLocale::ShortFormat);
}

// Without a prefix in the choice, no row counts as in use. Folders are compared with Same_Folder,
// not as plain strings.
bool In_Use(const Registry_Choice& choice, const Install& install) {
    return choice.prefix && Same_Folder(install.dir, *choice.prefix);
}

}  // namespace

// By default this shows the platform's folder picker, which returns an empty string when the
// player cancels.
std::function<QString(QWidget*, const QString&, const QString&)> Frm_Install::Ask_Folder =
    [](QWidget* parent, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, title, start);
    };

Frm_Install::Frm_Install(Mdl_TL& store, Status_Labels& labels, Workspace& workspace,
                         std::function<void()> changed)
    : Tl_Dialog(store, labels),
      workspace_(workspace),
      changed_(std::move(changed)),
      Lbl_In_Use(new QLabel(this)),
      Lst_Installs(new QTreeWidget(this)),
      Lbl_Note(new QLabel(this)),
      Cmd_Use(new QPushButton(tr("Use"), this)),
      Cmd_Folder(new QPushButton(tr("Choose a folder…"), this)),
      Cmd_Cancel(new QPushButton(tr("Cancel"), this)) {
    setObjectName(QStringLiteral("Frm_Install"));
    setWindowTitle(tr("Game install"));
    Apply_Look();

    Lbl_In_Use->setObjectName(QStringLiteral("Lbl_In_Use"));
    Lbl_In_Use->setWordWrap(true);
    Lbl_In_Use->setTextFormat(Qt::PlainText);
    Lbl_In_Use->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Lbl_Note->setObjectName(QStringLiteral("Lbl_Note"));
    Lbl_Note->setWordWrap(true);
    Lbl_Note->setTextFormat(Qt::PlainText);
    Lbl_Note->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Lst_Installs->setObjectName(QStringLiteral("Lst_Installs"));
    Lst_Installs->setRootIsDecorated(false);
    Lst_Installs->setAllColumnsShowFocus(true);
    Lst_Installs->setHeaderLabels(
        {tr("Source"), tr("Name"), tr("Folder"), tr("Bits"), tr("Last change")});
    // Only the Folder column stretches to take the spare width; Form_Load sizes the other columns
    // to their contents.
    Lst_Installs->header()->setStretchLastSection(false);
    Lst_Installs->header()->setSectionResizeMode(Folder_Column, QHeaderView::Stretch);

    for (auto [button, name] : {std::pair{Cmd_Use, "Cmd_Use"}, std::pair{Cmd_Folder, "Cmd_Folder"},
                                std::pair{Cmd_Cancel, "Cmd_Cancel"}}) {
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(look::Font(9.75, true));
    }
    Cmd_Use->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Cmd_Folder);
    buttons->addStretch();
    buttons->addWidget(Cmd_Use);
    buttons->addWidget(Cmd_Cancel);
    auto* page = new QVBoxLayout(this);
    page->addWidget(Lbl_In_Use);
    page->addWidget(Lst_Installs, 1);
    page->addWidget(Lbl_Note);
    page->addLayout(buttons);
    resize(look::Twips_X(10800, this), look::Twips_Y(4800, this));

    connect(Cmd_Use, &QPushButton::clicked, this, &Frm_Install::Cmd_Use_Click);
    connect(Cmd_Folder, &QPushButton::clicked, this, &Frm_Install::Cmd_Folder_Click);
    connect(Cmd_Cancel, &QPushButton::clicked, this, [this] { Close_Step(); });
    connect(Lst_Installs, &QTreeWidget::itemDoubleClicked, this,
            &Frm_Install::Lst_Installs_DblClick);
}

void Frm_Install::Form_Load() {
    const Registry_Choice& choice = workspace_.choice;
    Install_Scan scan = workspace_.Scan();
    // The scan is kept whole because its skipped list feeds the note further down.
    installs_ = std::move(scan.installs);
    // The install in use heads the list when the search did not find it: a folder named or
    // chosen that does not hold the game.
    if (choice.install && choice.prefix &&
        std::none_of(installs_.begin(), installs_.end(),
                     [&](const Install& i) { return In_Use(choice, i); }))
        installs_.insert(installs_.begin(), *choice.install);

    // The tree is cleared and rebuilt, so its rows match installs_ one for one; Cmd_Use_Click
    // relies on this when it turns a row number into an install.
    Lst_Installs->clear();
    QTreeWidgetItem* current = nullptr;
    for (const Install& install : installs_) {
        auto* item = new QTreeWidgetItem(Lst_Installs);
        item->setText(Source_Column, Source_Text(install));
        item->setText(Name_Column, Q(install.name));
        item->setText(Folder_Column, Q(install.dir));
        item->setToolTip(Folder_Column, Q(install.dir));
        item->setText(Bits_Column, install.bits ? QString::number(install.bits) : QString());
        item->setText(Changed_Column, Changed_Text(install.modifiedNs));
        if (!install.holdsGame)
            item->setToolTip(Name_Column, tr("This prefix does not hold Tolvane's settings."));
        // If more than one row matches the install in use, each one is bolded and the last becomes
        // the current row.
        if (In_Use(choice, install)) {
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int column = 0; column < Lst_Installs->columnCount(); ++column)
                item->setFont(column, bold);
            current = item;
        }
    }
    for (int column = 0; column < Lst_Installs->columnCount(); ++column)
        if (column != Folder_Column) Lst_Installs->resizeColumnToContents(column);
    // With no row in use, the first row is selected. Use is disabled only when the list is empty.
    if (!current && Lst_Installs->topLevelItemCount() > 0) current = Lst_Installs->topLevelItem(0);
    if (current) Lst_Installs->setCurrentItem(current);
    Cmd_Use->setEnabled(current != nullptr);

    Lbl_In_Use->setText(
        choice.install && choice.prefix
            ? tr("In use: %1 (%2)").arg(Q(choice.prefix.value()), Q(choice.install->Origin()))
            : tr("In use: %1").arg(Q(choice.file)));
    QStringList notes;
    if (installs_.empty())
        notes << tr(
            "No Wine prefix holds Tolvane's settings. Choose the folder of the game's "
            "prefix (the one with system.reg and drive_c in it), or start the game once "
            "so that it makes its settings.");
    else if (const std::string warning = Choice_Warning(choice); !warning.empty())
        notes << Q(warning);
    // What names the install at start wins over the choice made here at the next start.
    const char* winning = choice.rule == Choice_Rule::Registry_Option ? "--registry"
                          : choice.rule == Choice_Rule::Prefix_Option ? "--prefix"
                          : choice.rule == Choice_Rule::Steam_Compat  ? "STEAM_COMPAT_DATA_PATH"
                          : choice.rule == Choice_Rule::Wineprefix    ? "WINEPREFIX"
                                                                      : nullptr;
    if (winning)
        notes << tr("TLConfig was started with %1, which wins over the install chosen here the "
                    "next time it is started that way.")
                     .arg(QString::fromLatin1(winning));
    // Only the first skipped entry is named. For example, three skipped entries give the first
    // one's text followed by " (and 2 more)".
    if (!scan.skipped.empty())
        notes << tr("Passed over: %1").arg(Q(scan.skipped.front())) +
                     (scan.skipped.size() > 1
                          ? tr(" (and %n more)", "", int(scan.skipped.size() - 1))
                          : QString());
    Lbl_Note->setText(notes.join(QStringLiteral("\n")));
    Lbl_Note->setVisible(!notes.isEmpty());
    Lst_Installs->setFocus();
}

// Enter is always swallowed, even when Use is disabled, so it never reaches the focused control.
// Other keys and modified keys go to the base preview.
bool Frm_Install::Form_KeyPress(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (Cmd_Use->isEnabled()) Cmd_Use->click();
        return true;
    }
    return Tl_Dialog::Form_KeyPress(event);
}

void Frm_Install::Cmd_Use_Click() {
    // With no current item the row is -1 and nothing happens. The upper bound guards against a row
    // that has no matching entry in installs_.
    const int row = Lst_Installs->indexOfTopLevelItem(Lst_Installs->currentItem());
    if (row < 0 || row >= static_cast<int>(installs_.size())) return;
    Use(installs_[static_cast<std::size_t>(row)]);
}

// The clicked item is made current first, because Cmd_Use_Click reads the current row, not the
// item it is given.
void Frm_Install::Lst_Installs_DblClick(QTreeWidgetItem* item) {
    Lst_Installs->setCurrentItem(item);
    Cmd_Use_Click();
}

void Frm_Install::Cmd_Folder_Click() {
    const QString title = tr("Choose the game's Wine prefix");
    const Registry_Choice& choice = workspace_.choice;
    const QString start = choice.prefix ? Q(*choice.prefix) : QDir::homePath();
    const QString folder = Ask_Folder(this, title, start);
    if (folder.isEmpty()) return;
    // If the folder is not a prefix and no nearby prefix is suggested, the player sees an error
    // and nothing changes. If one is suggested, the player is asked, and on yes the suggested
    // folder is checked in its place.
    Prefix_Check check = Check_Prefix(folder.toStdString());
    if (!check.ok) {
        const QString message = Q(Not_Prefix_Message(check.dir, check));
        if (check.nearest.empty()) {
            Messages::error(this, title, message + ".");
            return;
        }
        if (!Messages::ask(this, title, tr("%1.\n\nUse %2?").arg(message, Q(check.nearest))))
            return;
        check = Check_Prefix(check.nearest);
    }
    // A folder the search also found keeps its launcher's name.
    Install install = Probe_Install(check.dir, Install_Source::Chosen);
    for (const Install& found : installs_) {
        if (Same_Folder(found.dir, check.dir)) {
            install.source = found.source;
            install.name = found.name;
            install.appId = found.appId;
        }
    }
    Use(install);
}

void Frm_Install::Use(const Install& install) {
    // On failure, Report tells the player and the dialog stays open with nothing else changed.
    const Status status = workspace_.Use(install);
    if (!Report(status, tr("Using the game install %1").arg(Q(install.dir)))) return;
    // Called after the close step: the main window is enabled again when it reloads.
    const std::function<void()> changed = changed_;
    Close_Step();
    if (changed) changed();
}

Tl_Dialog* Make_Frm_Install(Mdl_TL& store, Status_Labels& labels, Workspace& workspace,
                            std::function<void()> changed) {
    return new Frm_Install(store, labels, workspace, std::move(changed));
}

}  // namespace tl
