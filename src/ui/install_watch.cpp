#include "ui/install_watch.h"

#include <QWidget>

#include "ui/notice_area.h"

namespace tl {

const QString Install_Watch::Wine_Notice = QStringLiteral("wine");

QString Install_Watch::Wine_Text(Wineserver_Check::Found found) {
    if (found == Wineserver_Check::Found::Maybe)
        return QObject::tr(
            "Another user's Wine is running and may be using this install. Settings can be "
            "saved once it has quit.");
    return QObject::tr(
        "Tolvane or another Windows program is running in this install. Settings can be saved "
        "once it has quit.");
}

Install_Watch::Install_Watch(QWidget* mainWindow, std::optional<std::string> prefix)
    : QObject(mainWindow), mainWindow_(mainWindow), prefix_(std::move(prefix)) {
    if (!prefix_) return;
    connect(&timer_, &QTimer::timeout, this, &Install_Watch::Check_Now);
    timer_.start(Poll_Ms);
    Check_Now();
}

void Install_Watch::Check_Now() {
    if (!prefix_) return;
    const Wineserver_Check now = Check_Wineserver(*prefix_);
    const bool was = bool(last_);
    const bool changed = now.found != last_.found;
    last_ = now;
    if (!changed) return;
    if (now)
        Notices_Of(mainWindow_).Show_Notice(Wine_Notice, Wine_Text(now.found));
    else
        Notices_Of(mainWindow_).Hide_Notice(Wine_Notice);
    if (now && !was) emit Wine_Started();
    if (!now && was) emit Wine_Ended();
}

}  // namespace tl
