// The main window on a Wine prefix: a running Wine is told at once, in the notice window below
// it, without blocking anything, and the notice goes when Wine ends; a save that meets it waits
// for it to quit, if the player wants, and goes through then; a change made on disk by another
// program is told. A process named like a wineserver, working in the prefix's server folder
// under a TMPDIR of its own, stands in for Wine.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "store/catalogue.h"
#include "store/registry.h"
#include "store/wine_server.h"
#include "support/stand_in_wineserver.h"
#include "support/test_support.h"
#include "ui/dialog_rule.h"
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

    // Opens a dialog from its button on the main window; null when it did not come up.
    Tl_Dialog* Open(const char* button, const char* form) const {
        QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);
        Tl_Dialog* dialog = window->Host().Loaded(QString::fromLatin1(form));
        if (!dialog || !QTest::qWaitForWindowActive(dialog)) return nullptr;
        return dialog;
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

std::string Address_On_Disk(const std::string& file) {
    Registry other(file);
    return other.ReadStringValue(HKEY_LOCAL_MACHINE, Ip_Key, "Server Address", "<missing>");
}

// Runs `step` in `ms`, from the event loop: a save that waits runs an event loop of its own
// inside the click that started it. Steps still pending when `scope` goes never run.
void Later(const QObject& scope, int ms, std::function<void()> step) {
    QTimer::singleShot(ms, &scope, std::move(step));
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

    // The dialog offers to save when Wine has quit; waiting, it is greyed with a busy bar and
    // the reason, and the save goes through by itself once Wine has ended, with the dialog's
    // input, and the dialog closes as its Accept would.
    void Save_Waits_For_Wine_Then_Goes_Through() {
        Prefix_World world;
        auto server = std::make_unique<Stand_In_Wineserver>(world.Server_Folder());
        QVERIFY(server->started());
        QVERIFY(world.Start());
        const QObject steps;
        QPointer<Tl_Dialog> dialog = world.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
        QVERIFY(dialog);
        auto* ip = dialog->findChild<QLineEdit*>("Txt_IP");
        auto* accept = dialog->findChild<QPushButton*>("Cmd_Accept");
        ip->setText("9.9.9.9");
        const std::string before = Address_On_Disk(world.file);

        struct {
            bool offered = false, greyed = false, told = false, busy = false;
        } seen;
        Later(steps, 300, [&] {
            auto* later = dialog->findChild<QPushButton*>("Cmd_Save_When_Quit");
            auto* reason = dialog->findChild<QLabel*>("Lbl_Wine_Wait");
            seen.offered = later && later->isVisible() && later->isEnabled() &&
                           dialog->findChild<QPushButton*>("Cmd_Cancel_Wait");
            seen.greyed = !ip->isEnabled() && !accept->isEnabled();
            seen.told = reason && reason->text().contains("Settings can be saved once it has quit");
            // Still refused: nothing was written meanwhile.
            seen.told = seen.told && Address_On_Disk(world.file) == before;
            if (later) QTest::mouseClick(later, Qt::LeftButton);
            auto* bar = dialog->findChild<QProgressBar*>("Prg_Wine_Wait");
            seen.busy = bar && bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 0;
            Later(steps, 500, [&] { server.reset(); });
        });
        // Never a hang: a wait that does not end is given up.
        Later(steps, 20000, [&] {
            if (auto* cancel =
                    dialog ? dialog->findChild<QPushButton*>("Cmd_Cancel_Wait") : nullptr)
                cancel->click();
        });
        QTest::mouseClick(accept, Qt::LeftButton);

        QVERIFY(seen.offered);
        QVERIFY(seen.greyed);
        QVERIFY(seen.told);
        QVERIFY(seen.busy);
        QCOMPARE(Address_On_Disk(world.file), std::string("9.9.9.9"));
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(world.window->findChild<QLabel*>("Lbl_Current_Ip")->text(), QString("9.9.9.9"));
        QVERIFY2(world.errors.isEmpty(), qPrintable(world.errors.join("\n")));
    }

    // Giving the wait up, whichever way, leaves the dialog as it was: open, with the player's
    // input, nothing written, no message.
    void Giving_Up_The_Wait_Gives_The_Dialog_Back_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("the window's close box") << "close";
        QTest::newRow("Cancel while waiting") << "wait then cancel";
    }
    void Giving_Up_The_Wait_Gives_The_Dialog_Back() {
        QFETCH(QString, how);
        Prefix_World world;
        Stand_In_Wineserver server(world.Server_Folder());
        QVERIFY(server.started());
        QVERIFY(world.Start());
        const QObject steps;
        QPointer<Tl_Dialog> dialog = world.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
        QVERIFY(dialog);
        auto* ip = dialog->findChild<QLineEdit*>("Txt_IP");
        ip->setText("9.9.9.9");
        const QSize size = dialog->size();
        const std::string before = Address_On_Disk(world.file);

        Later(steps, 300, [&] {
            auto* cancel = dialog->findChild<QPushButton*>("Cmd_Cancel_Wait");
            if (!cancel) return;
            if (how == "cancel") {
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else if (how == "escape") {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else if (how == "close") {
                dialog->close();
            } else {
                QTest::mouseClick(dialog->findChild<QPushButton*>("Cmd_Save_When_Quit"),
                                  Qt::LeftButton);
                Later(steps, 300, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
            }
        });
        Later(steps, 20000, [&] {
            if (auto* cancel =
                    dialog ? dialog->findChild<QPushButton*>("Cmd_Cancel_Wait") : nullptr)
                cancel->click();
        });
        QTest::mouseClick(dialog->findChild<QPushButton*>("Cmd_Accept"), Qt::LeftButton);

        QTest::qWait(100);
        QVERIFY(!dialog.isNull());
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->findChild<QWidget*>("Wine_Wait"));
        QVERIFY(ip->isEnabled());
        QCOMPARE(ip->text(), QString("9.9.9.9"));
        QCOMPARE(dialog->size(), size);
        QCOMPARE(Address_On_Disk(world.file), before);
        QVERIFY2(world.errors.isEmpty(), qPrintable(world.errors.join("\n")));
        QVERIFY(!world.window->isEnabled());
    }

    // A dialog that saves one value on Enter and has no layout: the panel makes room below it,
    // Enter presses the panel's button rather than saving again, and the wait ends in the save.
    void Quick_Address_Waits_Too() {
        Prefix_World world;
        auto server = std::make_unique<Stand_In_Wineserver>(world.Server_Folder());
        QVERIFY(server->started());
        QVERIFY(world.Start());
        const QObject steps;
        QPointer<Tl_Dialog> dialog = world.Open("Cmd_Fst_IP", "Frm_Quick_IP");
        QVERIFY(dialog);
        auto* ip = dialog->findChild<QLineEdit*>("Txt_IP");
        ip->setText("6.6.6.6");
        const QSize size = dialog->size();
        bool roomy = false;
        Later(steps, 300, [&] {
            auto* panel = dialog->findChild<QWidget*>("Wine_Wait");
            roomy = panel && dialog->rect().contains(panel->geometry()) &&
                    dialog->height() > size.height();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            Later(steps, 300, [&] { server.reset(); });
        });
        Later(steps, 20000, [&] {
            if (auto* cancel =
                    dialog ? dialog->findChild<QPushButton*>("Cmd_Cancel_Wait") : nullptr)
                cancel->click();
        });
        ip->setFocus();
        QTest::keyClick(ip, Qt::Key_Return);

        QVERIFY(roomy);
        QCOMPARE(Address_On_Disk(world.file), std::string("6.6.6.6"));
        QTRY_VERIFY(dialog.isNull());
        QVERIFY2(world.errors.isEmpty(), qPrintable(world.errors.join("\n")));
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
