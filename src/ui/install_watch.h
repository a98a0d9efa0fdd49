#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>

#include "store/hive_file.h"
#include "store/saving.h"
#include "store/wine_server.h"

class QWidget;

namespace tl {

class Mdl_TL;

// Watches the install while the main window is open and tells the player, in the notice window
// below it, what they should know without being stopped:
// - that Wine runs for the install, so that nothing can be saved until it quits; the notice
//   goes as soon as Wine has ended;
// - that another program changed the registry file (this program's own saves aside), with a
//   Refresh button that runs the main window's Refresh. While Wine runs, its own saves every
//   30 seconds are not told one by one: the change is told once Wine has ended.
class Install_Watch : public QObject {
    Q_OBJECT
  public:
    // How often it looks for a running Wine.
    static constexpr int Poll_Ms = 1000;
    // The notices' ids and texts.
    static const QString Wine_Notice;
    static const QString File_Notice;
    static QString Wine_Text(Wineserver_Check::Found found);
    static QString File_Text();

    // Looks at once, then every Poll_Ms, at the install the store is on now: the player may
    // point it at another one. Without a prefix (a registry file of its own) there is no Wine to
    // look for. `refresh` is the main window's Refresh.
    // While it lives, a save that meets a running Wine offers to wait (Window_Questions).
    Install_Watch(QWidget* mainWindow, Mdl_TL& store, std::function<void()> refresh);
    ~Install_Watch() override;

    // Looks for Wine now, without waiting for the next tick.
    void Check_Now();
    bool Wine_Running() const { return bool(last_); }
    // The main window shows the file as it now is: the change notice goes.
    void Window_Refreshed();

  signals:
    void Wine_Started();
    void Wine_Ended();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Check_File();
    void Give_Back_Activation();
    void Watch_Paths();

    QWidget* mainWindow_;
    Mdl_TL& store_;
    std::function<void()> refresh_;
    std::string file_;  // the registry file watched
    QTimer timer_;
    Wineserver_Check last_;
    QFileSystemWatcher files_;
    Save_Questions previousQuestions_;
    hive_file::Stamp shown_;  // the file as the window last showed it, or saved it
    bool changed_ = false;    // by another program, since the window last showed it
};

}  // namespace tl
