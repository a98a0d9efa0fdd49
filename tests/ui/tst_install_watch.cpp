// The main window on a Wine prefix: a running Wine is told at once, in the notice window below
// it, without blocking anything, and the notice goes when Wine ends. A process named like a
// wineserver, working in the prefix's server folder under a TMPDIR of its own, stands in for
// Wine.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "store/catalogue.h"
#include "store/registry.h"
#include "store/wine_server.h"
#include "support/stand_in_wineserver.h"
#include "support/test_support.h"
#include "ui/frm_main.h"
#include "ui/install_watch.h"
#include "ui/messages.h"
#include "ui/notice_area.h"

namespace tl::test {
namespace {

// The program started on a copy of a real prefix's file, with the guard the program uses.
struct Prefix_World {
    Prefix_World() {
        std::filesystem::create_directories(prefix);
        Copy_Fixture("win64-tolvane-default-system.reg", file);
        saved_error_ = Messages::error;
        Messages::error = [this](QWidget*, const QString& title, const QString& text) {
            errors << title + ": " + text;
        };
    }
    ~Prefix_World() {
        window.reset();
        Messages::error = saved_error_;
    }

    bool Start() {
        registry = std::make_unique<Registry>(file, Registry_Options{.createIfMissing = false});
        registry->Set_Commit_Guard(Make_Wine_Guard(prefix));
        store = std::make_unique<Mdl_TL>(*registry);
        store->Wine_Prefix = prefix;
        window = std::make_unique<Frm_Main>(*store);
        window->Form_Load();
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    Notice_Area& Notices() const { return Notices_Of(window.get()); }
    bool Wine_Notice() const { return Notices().Has_Notice(Install_Watch::Wine_Notice); }

    TempDir dir;
    const std::string prefix = dir.file("prefix");
    const std::string file = prefix + "/system.reg";
    // Where a Wine started with another TMPDIR keeps its server.
    std::string Server_Folder() const {
        return Server_Folder_Below(dir.file("other-tmp/wine-Qq1Ww2"), prefix);
    }
    QStringList errors;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<Mdl_TL> store;
    std::unique_ptr<Frm_Main> window;

  private:
    decltype(Messages::error) saved_error_;
};

const std::string Ip_Key = std::string(Game_Key) + "\\Users\\Default User\\WinSock\\IP";

// Writes one value as another program would: through a Registry of its own.
bool Write_Elsewhere(const std::string& file, const std::string& text) {
    Registry other(file);
    Scope scope(other);
    other.WriteStringValue(HKEY_LOCAL_MACHINE, Ip_Key, "Server Address", text);
    return bool(scope.Commit());
}

// Comes within this time of Wine starting or ending: two looks, and some slack.
constexpr int Notice_Timeout_Ms = 3 * Install_Watch::Poll_Ms + 1000;

}  // namespace
}  // namespace tl::test

using namespace tl;
using namespace tl::test;

class Tst_Install_Watch : public QObject {
    Q_OBJECT
  private slots:
    void Running_Wine_Is_Told_At_Once_And_Until_It_Ends() {
        Prefix_World world;
        auto server = std::make_unique<Stand_In_Wineserver>(world.Server_Folder());
        QVERIFY(server->started());
        QVERIFY(world.Start());

        // Already there when the window opens, and the window keeps the input.
        QVERIFY(world.Wine_Notice());
        QCOMPARE(world.Notices().Notice_Text(Install_Watch::Wine_Notice),
                 QString("Tolvane or another Windows program is running in this install. "
                         "Settings can be saved once it has quit."));
        QVERIFY(world.Notices().isVisible());
        QCOMPARE(QApplication::activeWindow(), world.window.get());
        QVERIFY(world.window->isEnabled());

        server.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!world.Wine_Notice(), Notice_Timeout_Ms);
        QVERIFY(!world.Notices().isVisible());

        // A Wine started while the window is open is told too.
        server = std::make_unique<Stand_In_Wineserver>(world.Server_Folder());
        QVERIFY(server->started());
        QTRY_VERIFY_WITH_TIMEOUT(world.Wine_Notice(), Notice_Timeout_Ms);
        QVERIFY(world.errors.isEmpty());
    }

    // Another program's change is told, with the main window's Refresh at hand; this
    // program's own saves are not.
    void Change_On_Disk_Offers_Refresh() {
        Prefix_World world;
        QVERIFY(world.Start());
        auto* ip = world.window->findChild<QLabel*>("Lbl_Current_Ip");
        const QString shown = ip->text();

        world.registry->WriteStringValue(HKEY_LOCAL_MACHINE, Ip_Key, "Server Address", "1.1.1.1");
        QVERIFY(world.registry->Last_Status());
        QTest::qWait(500);
        QVERIFY(!world.Notices().Has_Notice(Install_Watch::File_Notice));

        QVERIFY(Write_Elsewhere(world.file, "9.9.9.9"));
        QTRY_VERIFY(world.Notices().Has_Notice(Install_Watch::File_Notice));
        QCOMPARE(world.Notices().Notice_Text(Install_Watch::File_Notice),
                 Install_Watch::File_Text());
        // The window changes nothing by itself.
        QCOMPARE(ip->text(), shown);

        auto* refresh = world.Notices().findChild<QPushButton*>("Refresh");
        QVERIFY(refresh);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(ip->text(), QString("9.9.9.9"));
        QTRY_VERIFY(!world.Notices().Has_Notice(Install_Watch::File_Notice));

        // Every save replaces the file: the replaced one is watched too.
        QVERIFY(Write_Elsewhere(world.file, "8.8.8.8"));
        QTRY_VERIFY(world.Notices().Has_Notice(Install_Watch::File_Notice));
        // The main window's own Refresh makes it go as well.
        QTest::mouseClick(world.window->findChild<QPushButton*>("Cmd_Refresh"), Qt::LeftButton);
        QCOMPARE(ip->text(), QString("8.8.8.8"));
        QTRY_VERIFY(!world.Notices().Has_Notice(Install_Watch::File_Notice));
    }

    // While Wine runs, its saves every 30 seconds are not told one by one: what it leaves is
    // told once it has quit.
    void Wines_Saves_Are_Told_When_It_Quits() {
        Prefix_World world;
        auto server = std::make_unique<Stand_In_Wineserver>(world.Server_Folder());
        QVERIFY(server->started());
        QVERIFY(world.Start());
        QVERIFY(world.Wine_Notice());

        QVERIFY(Write_Elsewhere(world.file, "7.7.7.7"));
        QTest::qWait(500);
        QVERIFY(!world.Notices().Has_Notice(Install_Watch::File_Notice));

        server.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!world.Wine_Notice(), Notice_Timeout_Ms);
        QVERIFY(world.Notices().Has_Notice(Install_Watch::File_Notice));
    }

    void No_Wine_No_Notice() {
        Prefix_World world;
        QVERIFY(world.Start());
        QTest::qWait(Install_Watch::Poll_Ms + 200);
        QVERIFY(!world.Wine_Notice());
        QVERIFY(!world.Notices().isVisible());
    }
};

QTEST_MAIN(Tst_Install_Watch)
#include "tst_install_watch.moc"
