/*
 * Runs the install watch. A one-second timer looks for a Wine server on the store's prefix, and a
 * file-system watcher on the registry file and its folder reports writes. Check_Now raises or
 * drops the Wine notice and emits Wine_Started or Wine_Ended only when the state changes.
 * Check_File compares the file's stamp with the one last shown, and marks a change unless the new
 * stamp is this program's own write. Both start with Watch_Paths, so a switch to another registry
 * file clears the old state. The constructor installs the window's save questions, and the
 * destructor puts back the ones it replaced.
 */
#include "ui/install_watch.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

#include "store/catalogue.h"
#include "store/registry.h"
#include "ui/notice_area.h"
#include "ui/save_wait.h"

namespace tl {

const QString Install_Watch::Wine_Notice = QStringLiteral("wine");
const QString Install_Watch::File_Notice = QStringLiteral("file");

QString Install_Watch::Wine_Text(Wineserver_Check::Found found) {
    if (found == Wineserver_Check::Found::Maybe)
        return QObject::tr(
            "Another user's Wine is running and may be using this install. Settings can be "
            "saved once it has quit.");
    return QObject::tr(
        "Tolvane or another Windows program is running in this install. Settings can be saved "
        "once it has quit.");
}

QString Install_Watch::File_Text() {
    return QObject::tr(
        "Another program has changed the settings since TLConfig showed them. Refresh shows "
        "what they are now.");
}

Install_Watch::Install_Watch(QWidget* mainWindow, Mdl_TL& store, std::function<void()> refresh)
    : QObject(mainWindow), mainWindow_(mainWindow), store_(store), refresh_(std::move(refresh)) {
    // Every save replaces the file, and a replaced file is no longer watched: its folder is.
    connect(&files_, &QFileSystemWatcher::fileChanged, this, &Install_Watch::Check_File);
    // A folder event also runs Check_File, which compares stamps, so a folder change that leaves
    // the file's stamp as it was tells nothing.
    connect(&files_, &QFileSystemWatcher::directoryChanged, this, &Install_Watch::Check_File);
    Watch_Paths();
    Notices_Of(mainWindow_).installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, &Install_Watch::Check_Now);
    timer_.start(Poll_Ms);
    Check_Now();
    previousQuestions_ = Set_Save_Questions(Window_Questions(mainWindow_, store_));
}

Install_Watch::~Install_Watch() {
    Set_Save_Questions(std::move(previousQuestions_));
}

void Install_Watch::Watch_Paths() {
    const std::string& path = store_.Reg().File_Path();
    if (path != file_) {
        // Another install: what was told of the last one no longer holds.
        if (!files_.files().isEmpty()) files_.removePaths(files_.files());
        if (!files_.directories().isEmpty()) files_.removePaths(files_.directories());
        file_ = path;
        shown_ = hive_file::Stat(file_);
        changed_ = false;
        Notices_Of(mainWindow_).Hide_Notice(File_Notice);
    }
    const QString file = QString::fromStdString(file_);
    const QString folder = QFileInfo(file).absolutePath();
    // Each path is added only when it exists, and this runs on every tick, so a file or folder
    // that appears later is then watched.
    if (!files_.directories().contains(folder) && QFileInfo(folder).isDir()) files_.addPath(folder);
    if (!files_.files().contains(file) && QFileInfo::exists(file)) files_.addPath(file);
}

void Install_Watch::Check_Now() {
    Watch_Paths();
    const Wineserver_Check now =
        store_.Wine_Prefix ? Check_Wineserver(*store_.Wine_Prefix) : Wineserver_Check{};
    const bool was = bool(last_);
    const bool changed = now.found != last_.found;
    last_ = now;
    // Notices and signals follow only a change in what was found, so a steady state repeats
    // nothing every second.
    if (!changed) return;
    Notice_Area& notices = Notices_Of(mainWindow_);
    if (now)
        notices.Show_Notice(Wine_Notice, Wine_Text(now.found));
    else
        notices.Hide_Notice(Wine_Notice);
    if (now && !was) emit Wine_Started();
    if (!now && was) {
        // What Wine wrote when it quit is told now.
        Check_File();
        emit Wine_Ended();
    }
}

void Install_Watch::Check_File() {
    Watch_Paths();
    const hive_file::Stamp now = hive_file::Stat(file_);
    if (now != shown_) {
        // This program's own saves are no news; they leave another program's change untold.
        if (!now.exists || now != store_.Reg().Written_Stamp()) changed_ = true;
        shown_ = now;
    }
    // While Wine runs the notice is held back; Check_Now calls Check_File again once Wine has
    // ended.
    if (!changed_ || Wine_Running()) return;
    Notices_Of(mainWindow_).Show_Notice(File_Notice, File_Text(), {{QObject::tr("Refresh"), [this] {
                                                                        if (refresh_) refresh_();
                                                                    }}});
}

bool Install_Watch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched == &Notices_Of(mainWindow_))
        QTimer::singleShot(0, this, &Install_Watch::Give_Back_Activation);
    return QObject::eventFilter(watched, event);
}

// The notices take no focus, but a platform may activate their window anyway when it shows (the
// off-screen one does): the window the player works in gets it back.
void Install_Watch::Give_Back_Activation() {
    if (mainWindow_->isEnabled()) {
        mainWindow_->activateWindow();
        return;
    }
    // When the main window is disabled, the first visible, enabled top-level window of plain
    // window type gets the activation.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != mainWindow_ && window->windowType() == Qt::Window && window->isVisible() &&
            window->isEnabled()) {
            window->activateWindow();
            return;
        }
    }
}

void Install_Watch::Window_Refreshed() {
    Watch_Paths();
    // The file as it is now becomes the baseline for later comparisons.
    shown_ = hive_file::Stat(file_);
    changed_ = false;
    Notices_Of(mainWindow_).Hide_Notice(File_Notice);
}

}  // namespace tl
