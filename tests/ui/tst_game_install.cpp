// Which game install the window edits: the player sees it, is told when it is not the game's,
// picks another with "Game install…", and the choice holds at the next start.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <optional>

#include "store/catalogue.h"
#include "store/install_choice.h"
#include "store/registry.h"
#include "store/workspace.h"
#include "support/test_support.h"
#include "ui/frm_install.h"
#include "ui/frm_main.h"
#include "ui/messages.h"
#include "ui/notice_area.h"

using namespace tl;
using namespace tl::test;
namespace fs = std::filesystem;

namespace {

// Key under which the notice area holds the install notice; Has_Notice and Notice_Text are queried
// with it.
const QString Install_Notice = QStringLiteral("install");
// Object name of the chooser as the window's dialog host knows it; Host().Loaded returns null for
// it while the chooser is not loaded.
const QString Chooser = QStringLiteral("Frm_Install");

// A home of the test's own with the prefixes it lays out, and the window the program opens on
// it: a Workspace chosen as at start, the main window on it.
class Install_Window {
  public:
    // HOME is pointed at the home folder inside dir, and the other variables are given
    // std::nullopt, so the install search sees only prefixes laid out here; the three hooks are
    // saved first so the destructor can put them back.
    Install_Window()
        : home_("HOME", dir.file("home")),
          config_("XDG_CONFIG_HOME", std::nullopt),
          data_("XDG_DATA_HOME", std::nullopt),
          cache_("XDG_CACHE_HOME", std::nullopt),
          winePrefix_("WINEPREFIX", std::nullopt),
          compat_("STEAM_COMPAT_DATA_PATH", std::nullopt),
          savedError_(Messages::error),
          savedAsk_(Messages::ask),
          savedFolder_(Frm_Install::Ask_Folder) {
        // The home folder must exist before Game_Prefix lays prefixes out below it or Start looks
        // for installs there.
        fs::create_directories(Home());
        // No message box is shown: each error is kept as "title: text" so the tests can count
        // errors and check their wording.
        Messages::error = [this](QWidget*, const QString& title, const QString& text) {
            errors << title + ": " + text;
        };
        // Each question's text is kept and `answer` is returned, so confirmations are accepted
        // unless a test sets `answer` to false.
        Messages::ask = [this](QWidget*, const QString&, const QString& text) {
            questions << text;
            return answer;
        };
        // The folder dialog is replaced by `folder`; an empty value acts as a cancelled pick, as
        // chooseAFolderRefusesWhatIsNotAPrefix relies on.
        Frm_Install::Ask_Folder = [this](QWidget*, const QString&, const QString&) {
            return folder;
        };
    }
    // The window holds a reference to *workspace, so it must go first; the hooks, whose lambdas
    // capture this, are restored only once both are gone.
    ~Install_Window() {
        window.reset();
        workspace.reset();
        Messages::error = savedError_;
        Messages::ask = savedAsk_;
        Frm_Install::Ask_Folder = savedFolder_;
    }

    // Same path HOME was set to in the constructor.
    std::string Home() const { return dir.file("home"); }

    // A prefix below the home folder holding the game's keys, `current` the current player,
    // its file `age` seconds old.
    std::string Game_Prefix(const std::string& relative, const std::string& current, int age) {
        const std::string prefix = Home() + "/" + relative;
        // The prefix gets a drive_c folder beside its system.reg.
        fs::create_directories(prefix + "/drive_c");
        const std::string file = prefix + "/system.reg";
        // The fixture's keys already have "Default User" as current player, so that case needs no
        // edit.
        Copy_Fixture(Game_Keys_Fixture, file);
        if (current != "Default User") {
            // The file is opened as a store, the catalogue filled, and `current` is created from
            // "Default User" and made active; if either step fails, qFatal ends the whole run, not
            // just this test.
            Registry registry(file);
            Mdl_TL store(registry);
            store.Fill_Catalogue();
            if (!store.Create_Player(current, "Default User", "Default User", "Default User") ||
                !store.Activate_Player(current))
                qFatal("cannot prepare %s", file.c_str());
        }
        // The age is set after any edit above, which would otherwise leave the file new; e.g. ages
        // 10 and 500 make the first prefix the newer one.
        Age(file, age);
        return prefix;
    }

    static void Age(const std::string& file, int seconds) {
        // Backdates the modification time: 300 gives five minutes ago, 0 gives now, as if Wine had
        // just written the file.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    }

    // Starts as main() does: the choice, the window, its load step, shown, then the start-up
    // report.
    [[nodiscard]] bool Start() {
        // A default Location_Request makes the workspace pick its install as at start, from the
        // environment, the remembered choice and the prefixes found.
        workspace = std::make_unique<Workspace>(Location_Request{});
        window = std::make_unique<Frm_Main>(*workspace);
        window->Form_Load();
        window->show();
        window->activateWindow();
        // If the window is never exposed, false is returned and the start-up report is not made.
        if (!QTest::qWaitForWindowExposed(window.get())) return false;
        window->Report_Read_Problem();
        return true;
    }

    // Label and Tip find the label by object name on the main window.
    QString Label(const char* name) const {
        return window->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    QString Tip(const char* name) const {
        return window->findChild<QLabel*>(QString::fromLatin1(name))->toolTip();
    }
    Notice_Area& Notices() const { return Notices_Of(window.get()); }
    // Null when the chooser is not loaded; the tests use this both as "is open" and, through
    // Chooser_Closed, as "has closed".
    Tl_Dialog* Dialog() const { return window->Host().Loaded(Chooser); }
    // Only valid while the chooser is loaded, since it looks inside Dialog().
    QTreeWidget* List() const { return Dialog()->findChild<QTreeWidget*>("Lst_Installs"); }

    // Picks the row whose folder is `prefix` and presses Use.
    bool Pick(const std::string& prefix) const {
        QTreeWidget* list = List();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            // Column 2 holds the install's folder; the match is exact string equality with
            // `prefix`.
            if (list->topLevelItem(row)->text(2) == QString::fromStdString(prefix)) {
                list->setCurrentItem(list->topLevelItem(row));
                // The row is made current first, so Use acts on it.
                QTest::mouseClick(Dialog()->findChild<QPushButton*>("Cmd_Use"), Qt::LeftButton);
                return true;
            }
        }
        // No row matched: nothing is selected or pressed and the chooser stays open.
        return false;
    }

    // The notice's "Game install…" button.
    QPushButton* Notice_Button() const {
        // The notice's button is found by an object name equal to its caption.
        return Notices().findChild<QPushButton*>(QStringLiteral("Game install…"));
    }

    bool Chooser_Closed() const {
        // Waits, up to qWaitFor's default timeout, for the chooser to unload, then checks that the
        // main window, disabled while a dialog is open, takes input again.
        return QTest::qWaitFor([&] { return Dialog() == nullptr; }) && window->isEnabled();
    }

    std::string Remembered() const {
        // Reads the stored choice rather than the workspace, so it shows what the next start would
        // see; empty when nothing is remembered.
        const Remembered_Install remembered = Read_Remembered_Install();
        return remembered.install ? remembered.install->dir : std::string();
    }

    // Declared before the private Scoped_Env members, so it is built before home_ uses dir.file in
    // the constructor's initializers.
    TempDir dir;
    QStringList errors, questions;
    // Returned by the ask hook for every question.
    bool answer = true;
    // Returned by the folder hook; empty means the player cancelled.
    QString folder;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<Frm_Main> window;

  private:
    // Destroyed after the destructor body, so the environment changes outlive the window and
    // workspace built under them.
    Scoped_Env home_, config_, data_, cache_, winePrefix_, compat_;
    decltype(Messages::error) savedError_;
    decltype(Messages::ask) savedAsk_;
    decltype(Frm_Install::Ask_Folder) savedFolder_;
};

}  // namespace

class Tst_Game_Install : public QObject {
    Q_OBJECT
  private slots:
    void noInstallShowsANoticeThatOffersTheChooser();
    void severalInstallsOpenTheChooserAndThePickTakesEffectAtOnce();
    void theChoiceHoldsAtTheNextStartWhateverWineTouched();
    void aChosenInstallThatIsGoneOpensTheChooser();
    void wineprefixWithoutTheGameIsToldWithWhereTheGameIs();
    void chooseAFolderTakesTheNearestPrefixWhenAsked();
    void chooseAFolderRefusesWhatIsNotAPrefix();
    void rightClickOffersGameInstall();
    void switchingUnloadsTheDialogsOfTheOldInstall();
    void aFailedSaveNamesTheInstall();
};

void Tst_Game_Install::noInstallShowsANoticeThatOffersTheChooser() {
    Install_Window w;
    QVERIFY(w.Start());
    // With no prefix at all, the start-up report raises the install notice instead of an error.
    QVERIFY(w.Notices().Has_Notice(Install_Notice));
    const QString text = w.Notices().Notice_Text(Install_Notice);
    QVERIFY2(text.contains("No Wine prefix holds Tolvane's settings"), qPrintable(text));
    QVERIFY2(text.contains("which the game does not read"), qPrintable(text));
    QVERIFY(w.Notices().isVisible());
    QVERIFY(w.errors.isEmpty());
    // Told, not asked: no dialog opens by itself.
    QVERIFY(!w.Dialog());
    QVERIFY(w.window->isEnabled());

    QVERIFY(w.Notice_Button());
    QTest::mouseClick(w.Notice_Button(), Qt::LeftButton);
    QPointer<Tl_Dialog> chooser = w.Dialog();
    QVERIFY(chooser);
    QVERIFY(QTest::qWaitForWindowActive(chooser));
    QVERIFY(QApplication::focusWidget());
    // While the chooser is open, the main window takes no input.
    QVERIFY(!w.window->isEnabled());
    QCOMPARE(w.List()->topLevelItemCount(), 0);
    // With an empty list there is nothing to use, so Use stays disabled.
    QVERIFY(!chooser->findChild<QPushButton*>("Cmd_Use")->isEnabled());
    QVERIFY(chooser->findChild<QLabel*>("Lbl_Note")->text().contains("No Wine prefix"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(w.Chooser_Closed());
    // Leaving with Escape writes no choice.
    QVERIFY(w.Remembered().empty());
}

void Tst_Game_Install::severalInstallsOpenTheChooserAndThePickTakesEffectAtOnce() {
    Install_Window w;
    // The first prefix is 10 seconds old and the second 500, so the first is the newest and is
    // preselected and shown at start.
    const std::string lutris = w.Game_Prefix("Games/tolvane", "Default User", 10);
    const std::string steam =
        w.Game_Prefix(".local/share/Steam/steamapps/compatdata/5/pfx", "Alice", 500);
    QVERIFY(w.Start());
    // The newest is shown until the player picks.
    QCOMPARE(w.Label("Lbl_Current_Player"), QString("Default User"));
    QPointer<Tl_Dialog> chooser = w.Dialog();
    QVERIFY(chooser);
    QVERIFY(chooser->isVisible());
    QCOMPARE(chooser->windowTitle(), QString("Game install"));
    QCOMPARE(w.List()->topLevelItemCount(), 2);
    QCOMPARE(w.List()->currentItem()->text(2), QString::fromStdString(lutris));
    // The source is named from the compatdata folder, here app 5.
    QCOMPARE(w.List()->topLevelItem(1)->text(0), QString("Steam (app 5)"));
    QCOMPARE(w.List()->topLevelItem(1)->text(3), QString("64"));
    QVERIFY(!w.List()->topLevelItem(1)->text(4).isEmpty());

    // The pick switches the workspace's registry, the labels and the remembered choice without a
    // restart, as the lines below check.
    QVERIFY(w.Pick(steam));
    QVERIFY(w.Chooser_Closed());
    QCOMPARE(w.Label("Lbl_Current_Player"), QString("Alice"));
    QCOMPARE(w.workspace->registry.File_Path(), steam + "/system.reg");
    QCOMPARE(w.Remembered(), steam);
    // The labels' tool tips name the install and its folder.
    for (const char* label : {"Lbl_Current_Player", "Lbl_Current_Ip", "Lbl_Current_Char"}) {
        QVERIFY2(w.Tip(label).contains("Steam, app 5"), qPrintable(w.Tip(label)));
        QVERIFY2(w.Tip(label).contains(QString::fromStdString(steam)), qPrintable(w.Tip(label)));
    }
    QVERIFY(w.Tip("Lbl_Current_Player").startsWith("Alice\n"));
    QVERIFY(w.errors.isEmpty());
    // Once a game install is in use, the install notice is gone.
    QVERIFY(!w.Notices().Has_Notice(Install_Notice));
}

void Tst_Game_Install::theChoiceHoldsAtTheNextStartWhateverWineTouched() {
    Install_Window w;
    const std::string lutris = w.Game_Prefix("Games/tolvane", "Default User", 300);
    const std::string steam =
        w.Game_Prefix(".local/share/Steam/steamapps/compatdata/5/pfx", "Alice", 500);
    // The Steam prefix is remembered before start, as a chosen install would be.
    QVERIFY(Remember_Install(Probe_Install(steam, Install_Source::Steam)));
    // Making the other prefix the newest shows that the remembered choice is preferred over file
    // age.
    Install_Window::Age(lutris + "/system.reg", 0);  // Wine ran in the other prefix
    QVERIFY(w.Start());
    // A remembered install that still exists opens no chooser.
    QVERIFY(!w.Dialog());
    QCOMPARE(w.Label("Lbl_Current_Player"), QString("Alice"));
    QVERIFY(!w.Notices().Has_Notice(Install_Notice));
}

void Tst_Game_Install::aChosenInstallThatIsGoneOpensTheChooser() {
    Install_Window w;
    const std::string lutris = w.Game_Prefix("Games/tolvane", "Default User", 300);
    const std::string gone = w.Game_Prefix("mnt/usb/tolvane", "Alice", 500);
    QVERIFY(Remember_Install(Probe_Install(gone, Install_Source::Chosen)));
    // The remembered folder is removed after the choice is stored, so at start it is gone.
    fs::remove_all(gone);
    QVERIFY(w.Start());
    QVERIFY(w.Dialog());
    // The start falls back to the remaining prefix.
    QCOMPARE(w.Label("Lbl_Current_Player"), QString("Default User"));
    const QString text = w.Notices().Notice_Text(Install_Notice);
    // The notice gives the missing folder relative to home with "~".
    QVERIFY2(text.contains(QString::fromStdString("~/mnt/usb/tolvane")), qPrintable(text));
    // Nothing was written: the choice stays for when the drive is back.
    QCOMPARE(w.Remembered(), gone);
}

void Tst_Game_Install::wineprefixWithoutTheGameIsToldWithWhereTheGameIs() {
    Install_Window w;
    const std::string lutris = w.Game_Prefix("Games/tolvane", "Alice", 300);
    const std::string other = w.dir.file("other-game");
    fs::create_directories(other);
    Copy_Fixture("win64-fresh-system.reg", other + "/system.reg");
    // Declared after w, so this WINEPREFIX overrides the value w set, and it is restored before w
    // is destroyed.
    Scoped_Env env("WINEPREFIX", other);
    QVERIFY(w.Start());
    // The prefix in use lacks the game's keys, so no player is shown.
    QCOMPARE(w.Label("Lbl_Current_Player"), QString());
    const QString text = w.Notices().Notice_Text(Install_Notice);
    QVERIFY2(text.contains(QString::fromStdString("WINEPREFIX names " + other)), qPrintable(text));
    QVERIFY2(text.contains("~/Games/tolvane (Lutris: tolvane)"), qPrintable(text));
    QVERIFY(!w.Dialog());

    QTest::mouseClick(w.Notice_Button(), Qt::LeftButton);
    QVERIFY(w.Dialog());
    // The install in use heads the list even though it does not hold the game.
    QCOMPARE(w.List()->topLevelItemCount(), 2);
    QCOMPARE(w.List()->topLevelItem(0)->text(2), QString::fromStdString(other));
    QVERIFY(w.Pick(lutris));
    QVERIFY(w.Chooser_Closed());
    QCOMPARE(w.Label("Lbl_Current_Player"), QString("Alice"));
    QVERIFY(!w.Notices().Has_Notice(Install_Notice));
    // The foreign prefix's file is byte-for-byte the fixture: choosing and switching wrote nothing
    // to it.
    QCOMPARE(Read_File(other + "/system.reg"), Read_File(Fixture("win64-fresh-system.reg")));
}

void Tst_Game_Install::chooseAFolderTakesTheNearestPrefixWhenAsked() {
    Install_Window w;
    QVERIFY(w.Start());
    // Laid out only after Start, then reached by choosing its parent compatdata folder.
    const std::string pfx = w.Game_Prefix("Steam/steamapps/compatdata/123450/pfx", "Alice", 300);
    const std::string compat = w.Home() + "/Steam/steamapps/compatdata/123450";
    QTest::mouseClick(w.Notice_Button(), Qt::LeftButton);
    QVERIFY(w.Dialog());
    // The parent of pfx is given; the question names the system.reg that folder lacks and offers
    // the prefix below it.
    w.folder = QString::fromStdString(compat);
    QTest::mouseClick(w.Dialog()->findChild<QPushButton*>("Cmd_Folder"), Qt::LeftButton);
    // One question is asked, and the default answer true accepts it.
    QCOMPARE(w.questions.size(), 1);
    QVERIFY2(w.questions[0].contains(QString::fromStdString(compat + "/system.reg")),
             qPrintable(w.questions[0]));
    QVERIFY2(w.questions[0].contains(QString::fromStdString("Use " + pfx + "?")),
             qPrintable(w.questions[0]));
    QVERIFY(w.Chooser_Closed());
    QCOMPARE(w.Label("Lbl_Current_Player"), QString("Alice"));
    QCOMPARE(w.Remembered(), pfx);
    QVERIFY(!w.Notices().Has_Notice(Install_Notice));
}

void Tst_Game_Install::chooseAFolderRefusesWhatIsNotAPrefix() {
    Install_Window w;
    const std::string lutris = w.Game_Prefix("Games/tolvane", "Alice", 300);
    QVERIFY(w.Start());
    fs::create_directories(w.dir.file("fresh/drive_c"));
    QVERIFY(w.window->actions().size() == 1);
    w.window->actions().front()->trigger();
    QVERIFY(w.Dialog());
    // One folder with drive_c but no system.reg, and one path that does not exist; errors are
    // cleared so each round counts only its own message.
    for (const std::string& given : {w.dir.file("fresh"), w.dir.file("vanished")}) {
        w.errors.clear();
        w.folder = QString::fromStdString(given);
        QTest::mouseClick(w.Dialog()->findChild<QPushButton*>("Cmd_Folder"), Qt::LeftButton);
        QCOMPARE(w.errors.size(), 1);
        QVERIFY2(w.errors[0].contains(QString::fromStdString(given)), qPrintable(w.errors[0]));
        // A refused folder asks nothing and keeps the chooser open.
        QVERIFY(w.questions.isEmpty());
        QVERIFY(w.Dialog());
    }
    // Cancelled: nothing happens.
    w.folder.clear();
    QTest::mouseClick(w.Dialog()->findChild<QPushButton*>("Cmd_Folder"), Qt::LeftButton);
    QVERIFY(w.Dialog());
    QCOMPARE(w.workspace->registry.File_Path(), lutris + "/system.reg");
    QVERIFY(w.Remembered().empty());
}

void Tst_Game_Install::rightClickOffersGameInstall() {
    Install_Window w;
    w.Game_Prefix("Games/tolvane", "Alice", 300);
    QVERIFY(w.Start());
    // With ActionsContextMenu the window's actions form its right-click menu, hence exactly one
    // action.
    QCOMPARE(w.window->contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction*> actions = w.window->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions[0]->text(), QString("Game install…"));
    actions[0]->trigger();
    QVERIFY(w.Dialog());
    QCOMPARE(w.List()->topLevelItemCount(), 1);
    QCOMPARE(w.Dialog()->findChild<QLabel*>("Lbl_In_Use")->text(),
             QString::fromStdString("In use: " + w.Home() + "/Games/tolvane (Lutris: tolvane)"));
    // While a dialog is open the main window takes no input, its menu included.
    actions[0]->trigger();
    QCOMPARE(w.window->Host().Loaded(Chooser), w.Dialog());
}

void Tst_Game_Install::switchingUnloadsTheDialogsOfTheOldInstall() {
    Install_Window w;
    w.Game_Prefix("Games/tolvane", "Default User", 10);
    const std::string steam =
        w.Game_Prefix(".local/share/Steam/steamapps/compatdata/5/pfx", "Alice", 500);
    QVERIFY(w.Start());
    QVERIFY(w.Dialog());  // the chooser opened by itself
    QVERIFY(QTest::qWaitForWindowActive(w.Dialog()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(w.Chooser_Closed());
    // The player manager hides on Escape and keeps what it showed.
    QTest::mouseClick(w.window->findChild<QPushButton*>("Cmd_Player"), Qt::LeftButton);
    QPointer<Tl_Dialog> players = w.window->Host().Loaded("Frm_Player");
    QVERIFY(players);
    QVERIFY(QTest::qWaitForWindowActive(players));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return w.window->isEnabled(); }));
    QVERIFY(w.window->Host().Loaded("Frm_Player"));

    w.window->actions().front()->trigger();
    // Switching installs unloads dialogs built on the old one; the QPointer becomes null only once
    // the object is deleted, hence the wait.
    QVERIFY(w.Pick(steam));
    QVERIFY(w.Chooser_Closed());
    QVERIFY(!w.window->Host().Loaded("Frm_Player"));
    QVERIFY(QTest::qWaitFor([&] { return players.isNull(); }));
    QCOMPARE(w.Label("Lbl_Current_Player"), QString("Alice"));
}

void Tst_Game_Install::aFailedSaveNamesTheInstall() {
    Install_Window w;
    const std::string lutris = w.Game_Prefix("Games/tolvane", "Default User", 300);
    QVERIFY(w.Start());
    // The quick address dialog is opened and an address typed before the prefix is broken.
    QTest::mouseClick(w.window->findChild<QPushButton*>("Cmd_Fst_IP"), Qt::LeftButton);
    QPointer<Tl_Dialog> dialog = w.window->Host().Loaded("Frm_Quick_IP");
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTest::keyClicks(QApplication::focusWidget(), "10.3.3.3");
    // The prefix's folder becomes a file: the save fails for real.
    fs::rename(lutris, w.dir.file("moved-away"));
    // A plain file now sits where the prefix folder was, so saving to lutris/system.reg cannot
    // succeed.
    Write_File(lutris, "not a folder");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The failed save gives one error, naming the install's source and its folder.
    QCOMPARE(w.errors.size(), 1);
    QVERIFY2(w.errors[0].contains("Lutris: tolvane"), qPrintable(w.errors[0]));
    QVERIFY2(w.errors[0].contains(QString::fromStdString(lutris)), qPrintable(w.errors[0]));
    // The dialog is not destroyed by the failed save.
    QVERIFY(dialog);
}

QTEST_MAIN(Tst_Game_Install)
#include "tst_game_install.moc"
