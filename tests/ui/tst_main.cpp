// The main window on a real registry file: start-up, Refresh, the two heights, and the rule
// that a dialog takes the input from the main window until it closes.

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "main_window_fixture.h"
#include "ui/look.h"

using namespace tl;
using namespace tl::test;

class Tst_Main : public QObject {
    Q_OBJECT
  private slots:
    void startShowsThePlayerTheAddressAndTheCharacter();
    void characterThatNamesNoneShowsAnEmptyLabel_data();
    void characterThatNamesNoneShowsAnEmptyLabel();
    void refreshShowsWhatAnotherWriterChanged();
    void aNameTooWideForItsLabelShowsItsStart();
    void minimizedAndMaximizedSetTheOuterHeight();
    void openDialogTakesTheInputUntilEscape();
    void mainWindowHasTheInputBackAfterAccept();
    void windowSystemCloseLeavesLikeEscape_data();
    void windowSystemCloseLeavesLikeEscape();
    void closingTheMainWindowEndsIt();
    void unreadableFileIsReportedOnceAndStaysReadable();
};

// After Start the labels show the fixture's player, address and character. Cmd_Min is visible and
// Cmd_Max hidden, so the window starts at full height.
void Tst_Main::startShowsThePlayerTheAddressAndTheCharacter() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Default User"));
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("10.0.0.7"));
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Marcus Hale"));
    QCOMPARE(f.window->windowTitle(), QString("TL Config"));
    QVERIFY(f.Main_Child("Cmd_Min")->isVisible());
    QVERIFY(!f.Main_Child("Cmd_Max")->isVisible());
}

// Stored Character values that name no entry: empty, not a number, past the last entry, negative,
// and a number too long for any integer type.
void Tst_Main::characterThatNamesNoneShowsAnEmptyLabel_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << "";
    QTest::newRow("not a number") << "Hale";
    QTest::newRow("past the last") << "7";
    QTest::newRow("negative") << "-1";
    QTest::newRow("huge") << "99999999999999999999";
}

void Tst_Main::characterThatNamesNoneShowsAnEmptyLabel() {
    QFETCH(QString, stored);
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    // Written to the file outside the store before Start, so start-up reads it.
    QVERIFY(Write_Elsewhere(f.file, Multiplayer_Key, "Character", stored.toStdString()));
    QVERIFY(f.Start());
    QCOMPARE(f.Label("Lbl_Current_Char"), QString());
    // A character that names nothing leaves the address label unaffected.
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("10.0.0.7"));
}

// The label keeps the whole name in its text and tooltip. Left alignment keeps the name's start in
// view when it is cut off, while the address stays centred.
void Tst_Main::aNameTooWideForItsLabelShowsItsStart() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    const QString name = "Bartholomew Featherstonehaugh the Third";
    QVERIFY(Write_Elsewhere(f.file, Config_Key, "Default User", name.toStdString()));
    QVERIFY(f.Start());
    auto* label = f.window->findChild<QLabel*>("Lbl_Current_Player");
    QCOMPARE(label->text(), name);
    QCOMPARE(label->toolTip(), name);
    QVERIFY(label->alignment() & Qt::AlignLeft);
    QVERIFY(f.window->findChild<QLabel*>("Lbl_Current_Ip")->alignment() & Qt::AlignHCenter);
}

void Tst_Main::refreshShowsWhatAnotherWriterChanged() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    // These writes bypass the store, so the labels keep the old values until Refresh reads the
    // file again.
    QVERIFY(Write_Elsewhere(f.file, Config_Key, "Default User", "Alice"));
    QVERIFY(Write_Elsewhere(f.file, Ip_Key, "Server Address", "192.168.100.200"));
    QVERIFY(Write_Elsewhere(f.file, Multiplayer_Key, "Character", "6"));
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Default User"));

    f.Click("Cmd_Refresh");
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Alice"));
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("192.168.100.200"));
    // The fixture's Character "6" is shown as "Sally Crane". Refresh also moves the store's keys
    // path to the new current player.
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Sally Crane"));
    QCOMPARE(f.store->Reg_Paths.Keys, Users_Key + "\\Alice\\Keys");
}

void Tst_Main::minimizedAndMaximizedSetTheOuterHeight() {
    Main_Window_Fixture f;
    QVERIFY(f.Start());
    QWidget* window = f.window.get();
    const int full = window->frameGeometry().height();
    // Heights are given in twips and converted by look::Twips_Y. The full client height is 6480,
    // the minimized frame height 2055, and the maximized frame height 6855.
    QCOMPARE(window->height(), look::Twips_Y(6480, window));

    f.Click("Cmd_Min");
    // QTRY_COMPARE because the window system may apply the resize after the click returns.
    QTRY_COMPARE(window->frameGeometry().height(), look::Twips_Y(2055, window));
    QVERIFY(!f.Main_Child("Cmd_Min")->isVisible());
    QVERIFY(f.Main_Child("Cmd_Max")->isVisible());
    for (const char* label : {"Lbl_Current_Player", "Lbl_Current_Ip", "Lbl_Current_Char"}) {
        QWidget* widget = f.Main_Child(label);
        QVERIFY(widget->isVisible());
        QVERIFY(widget->geometry().bottom() < window->height());
    }
    // The toggle stays within reach; the large buttons are cut off.
    QVERIFY(f.Main_Child("Cmd_Max")->geometry().bottom() < window->height());
    // When minimized, the status labels and Cmd_Max fit inside the window, while Cmd_Player lies
    // past its bottom edge.
    QVERIFY(f.Main_Child("Cmd_Player")->geometry().bottom() >= window->height());

    f.Click("Cmd_Max");
    QTRY_COMPARE(window->frameGeometry().height(), look::Twips_Y(6855, window));
    QVERIFY(window->frameGeometry().height() >= full);
    QVERIFY(f.Main_Child("Cmd_Min")->isVisible());
    QVERIFY(!f.Main_Child("Cmd_Max")->isVisible());
    QVERIFY(f.Main_Child("Cmd_About")->geometry().bottom() < window->height());
}

// While the quick IP dialog is open, Refresh, Cmd_Min and the main window's close do nothing.
// After Escape they work, and reopening reads the address written meanwhile.
void Tst_Main::openDialogTakesTheInputUntilEscape() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    QVERIFY(!f.window->isEnabled());

    // Clicks and the close box do nothing while the dialog is open.
    QVERIFY(Write_Elsewhere(f.file, Ip_Key, "Server Address", "10.9.9.9"));
    f.Click("Cmd_Refresh");
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("10.0.0.7"));
    f.Click("Cmd_Min");
    QVERIFY(f.Main_Child("Cmd_Min")->isVisible());
    // QWidget::close returns false when the close is refused, and the window stays visible.
    QVERIFY(!f.window->close());
    QVERIFY(f.window->isVisible());
    QVERIFY(dialog->isVisible());

    f.Key(Qt::Key_Escape);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    f.Click("Cmd_Refresh");
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("10.9.9.9"));

    // Opening again after the unload loads afresh.
    dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLineEdit*>("Txt_IP")->text(), QString("10.9.9.9"));
}

void Tst_Main::mainWindowHasTheInputBackAfterAccept() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    // A real mouse click on Cmd_Ok. Afterwards focus must sit in the main window and its buttons
    // must respond again.
    QTest::mouseClick(dialog->findChild<QPushButton*>("Cmd_Ok"), Qt::LeftButton);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr,
             f.window.get());
    f.Click("Cmd_Min");
    QVERIFY(f.Main_Child("Cmd_Max")->isVisible());
}

// One row for each main window button and the form it opens.
void Tst_Main::windowSystemCloseLeavesLikeEscape_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("form");
    QTest::newRow("quick name") << "Cmd_Fst_Name"
                                << "Frm_Quick_Name";
    QTest::newRow("quick ip") << "Cmd_Fst_IP"
                              << "Frm_Quick_IP";
    QTest::newRow("quick character") << "Cmd_Fst_Char"
                                     << "Frm_Quick_Char";
    QTest::newRow("player") << "Cmd_Player"
                            << "Frm_Player";
    QTest::newRow("keyboard") << "Cmd_Keys"
                              << "Frm_Keys";
    QTest::newRow("mouse") << "Cmd_Mouse"
                           << "Frm_Mouse";
    QTest::newRow("joystick") << "Cmd_Joystick"
                              << "Frm_JoyStick";
    QTest::newRow("options") << "Cmd_Options"
                             << "Frm_Options";
    QTest::newRow("taunts") << "Cmd_Taunts"
                            << "Frm_Taunts";
    QTest::newRow("multiplayer") << "Cmd_MultiPlayer"
                                 << "Frm_MultiPlayer";
    QTest::newRow("about") << "Cmd_About"
                           << "Frm_About";
}

// Window managers may draw a close button the dialog did not ask for, and Alt+F4 always works:
// the main window must not stay disabled behind a dialog that went that way.
void Tst_Main::windowSystemCloseLeavesLikeEscape() {
    QFETCH(QString, button);
    QFETCH(QString, form);
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    const std::string before = Read_File(f.file);
    QPointer<Tl_Dialog> dialog = f.Open(qPrintable(button), qPrintable(form));
    QVERIFY(dialog);
    QVERIFY(!f.window->isEnabled());

    dialog->close();  // through the platform window, as the window manager's close arrives
    // The dialog may be either deleted or only hidden after the close, so either state is
    // accepted, and the wait covers event delivery.
    QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
    QVERIFY(f.window->isEnabled());
    QTRY_COMPARE(QApplication::activeWindow(), f.window.get());
    // Leaving through the window system must write nothing and report no error, as Escape does.
    QCOMPARE(Read_File(f.file), before);
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));

    f.Click("Cmd_Min");
    QVERIFY(f.Main_Child("Cmd_Max")->isVisible());
}

void Tst_Main::closingTheMainWindowEndsIt() {
    Main_Window_Fixture f;
    QVERIFY(f.Start());
    // With no dialog open the close is accepted and the window hides.
    QVERIFY(f.window->close());
    QVERIFY(!f.window->isVisible());
}

void Tst_Main::unreadableFileIsReportedOnceAndStaysReadable() {
    Main_Window_Fixture f;
    // Start still succeeds on this content and reports nothing. The single error comes from
    // Report_Read_Problem, names the file, and is not repeated by Refresh, which leaves the window
    // enabled.
    Write_File(f.file, "WINE REGISTRY Version 1\n\n[Software] 0\n");
    QVERIFY(f.Start());
    QVERIFY(f.errors.isEmpty());
    f.window->Report_Read_Problem();
    QCOMPARE(f.errors.size(), 1);
    QVERIFY2(f.errors[0].contains(QString::fromStdString(f.file)), qPrintable(f.errors[0]));
    QCOMPARE(f.Label("Lbl_Current_Player"), QString());
    f.Click("Cmd_Refresh");
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(f.window->isEnabled());
}

QTEST_MAIN(Tst_Main)
#include "tst_main.moc"
