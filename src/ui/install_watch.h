#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>

#include "store/wine_server.h"

class QWidget;

namespace tl {

// Watches the Wine install while the main window is open and tells the player, in the notice
// window below it, that Wine runs for the install: nothing can be saved until it quits. The
// notice goes as soon as Wine has ended.
class Install_Watch : public QObject {
    Q_OBJECT
  public:
    // How often it looks for a running Wine.
    static constexpr int Poll_Ms = 1000;
    // The notice's id and its texts.
    static const QString Wine_Notice;
    static QString Wine_Text(Wineserver_Check::Found found);

    // Looks at once, then every Poll_Ms. Without a prefix (a registry file of its own) there is
    // no Wine to look for.
    Install_Watch(QWidget* mainWindow, std::optional<std::string> prefix);

    // Looks now, without waiting for the next tick.
    void Check_Now();
    bool Wine_Running() const { return bool(last_); }

  signals:
    void Wine_Started();
    void Wine_Ended();

  private:
    QWidget* mainWindow_;
    std::optional<std::string> prefix_;
    QTimer timer_;
    Wineserver_Check last_;
};

}  // namespace tl
