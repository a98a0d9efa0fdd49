// The multiplayer dialog, opened from the real main window on a real registry file: the rows and
// their value texts, the "Start Options" flag string, the address list, the character, what
// Accept and Escape do to the registry and to the main window's labels, and a save that fails.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include "dialog_fixture.h"
#include "main_window_fixture.h"
#include "ui/control_name.h"
#include "ui/multiplayer_rules.h"

using namespace tl;
using namespace tl::test;

namespace {

// Small lookups naming the controls these tests touch, all through the fixture's Child.
QLineEdit* Box(QWidget* d, const char* name) {
    return Child<QLineEdit>(d, name);
}
QCheckBox* Tick(QWidget* d, const char* name) {
    return Child<QCheckBox>(d, name);
}
QListWidget* Addresses(QWidget* d) {
    return Child<QListWidget>(d, "Lst_Ip");
}
QComboBox* Characters(QWidget* d) {
    return Child<QComboBox>(d, "Cmb_Char");
}

// Unlike the mouse test's Accept this delivers no deferred deletions. Callers check closing
// through Closed_Back_To_Main, or deliver the deletions themselves as
// failedSaveKeepsDialogAndInput does.
void Accept(QWidget* d) {
    Child<QPushButton>(d, "Cmd_Accept")->click();
}

void Click_Address(QWidget* d, int row) {
    QListWidget* list = Addresses(d);
    // Pending events are processed first so the list has laid out its items before a click
    // position is taken from visualItemRect.
    QCoreApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

// Chooses an entry of the character box as the user does: open the list, pick, Enter.
void Choose_Character(QWidget* d, int position) {
    QComboBox* box = Characters(d);
    // Focus and the open popup make Return a pick from the list, which emits activated.
    // setCurrentIndex would not emit it.
    box->setFocus();
    box->showPopup();
    QAbstractItemView* view = box->view();
    view->setCurrentIndex(view->model()->index(position, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

}  // namespace

class Tst_MultiPlayer : public QObject {
    Q_OBJECT
  private slots:
    void flagString_data();
    void flagString();
    void onOffRows_data();
    void onOffRows();
    void startOptionsThroughTheDialog();
    void character_data();
    void character();
    void choosingACharacterSetsTheLabel();
    void addressListFillsTheAddress();
    void acceptWritesBothTablesWhole();
    void escapeReloadsBothTables();
    void controlsNamed();
    void failedSaveKeepsDialogAndInput();
};

// Expected layout: the second character marks friendly fire and the third cheats, each only as a
// capital X. The written text is a space, X or space for each flag, then the loaded text's last
// four characters, or all of it when shorter. For example, "X" with friendly set gives " X" + " "
// + "X".
void Tst_MultiPlayer::flagString_data() {
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<bool>("friendly");
    QTest::addColumn<bool>("cheats");
    QTest::addColumn<bool>("setFriendly");
    QTest::addColumn<bool>("setCheats");
    QTest::addColumn<QString>("written");
    // An empty loaded text has no tail, so nothing set gives three spaces and both set gives "
    // XX".
    QTest::newRow("empty") << "" << false << false << false << false << "   ";
    QTest::newRow("empty, both set") << "" << false << false << true << true << " XX";
    QTest::newRow("seven, both on") << " XXabcd" << true << true << true << true << " XXabcd";
    QTest::newRow("seven, both cleared")
        << " XXabcd" << true << true << false << false << "   abcd";
    QTest::newRow("first character replaced")
        << "QX 1234" << true << false << true << false << " X 1234";
    // Lower-case x does not count as set, and " xx", being shorter than four, is appended whole
    // after the three flag characters.
    QTest::newRow("lower-case x is off") << " xx" << false << false << false << false << "    xx";
    QTest::newRow("one character") << "X" << false << false << true << false << " X X";
    QTest::newRow("two characters") << " X" << true << false << true << false << " X  X";
    QTest::newRow("three characters") << "  X" << false << true << false << true << "  X  X";
    QTest::newRow("four characters") << " X X" << true << false << true << false << " X  X X";
    QTest::newRow("longer keeps the last four")
        << " XX123456" << true << true << true << false << " X 3456";
    // Characters are counted as code points: each emoji is two UTF-16 units, yet exactly the last
    // four emoji are kept, and the third code point is not X so cheats reads false.
    QTest::newRow("beyond the basic plane")
        << " X\U0001F600\U0001F601\U0001F602\U0001F603\U0001F604" << true << false << false << false
        << "   \U0001F601\U0001F602\U0001F603\U0001F604";
}

// Runs the rule functions directly, with no dialog or registry involved.
void Tst_MultiPlayer::flagString() {
    QFETCH(QString, loaded);
    QFETCH(bool, friendly);
    QFETCH(bool, cheats);
    QFETCH(bool, setFriendly);
    QFETCH(bool, setCheats);
    QFETCH(QString, written);
    QCOMPARE(multiplayer::Friendly_Fire(loaded), friendly);
    QCOMPARE(multiplayer::Cheats_Allowed(loaded), cheats);
    QCOMPARE(multiplayer::Start_Options(setFriendly, setCheats, loaded), written);
}

void Tst_MultiPlayer::onOffRows_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("written");
    QTest::newRow("Y") << "Y" << true << "Y";
    QTest::newRow("N") << "N" << false << "N";
    // An empty value ticks the box, so a blank row is written back as "Y", as are "n" and "No".
    QTest::newRow("empty") << "" << true << "Y";
    QTest::newRow("lower-case n") << "n" << true << "Y";
    QTest::newRow("anything else") << "No" << true << "Y";
}

// "End Game After N ..." rows: cleared only by exactly "N", written as "Y" or "N".
void Tst_MultiPlayer::onOffRows() {
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    QFETCH(QString, written);
    // Both values go into the file before Start, so they are what the main window and the store
    // load.
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(
        Write_Elsewhere(f.file, Multiplayer_Key, "End Game After N Minutes", stored.toStdString()));
    QVERIFY(
        Write_Elsewhere(f.file, Multiplayer_Key, "End Game After N Kills", stored.toStdString()));
    QVERIFY(f.Start());
    // Opened by clicking the main window's button; a null result means the dialog never appeared.
    Tl_Dialog* dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    QCOMPARE(Tick(dialog, "Chk_Time")->isChecked(), ticked);
    QCOMPARE(Tick(dialog, "Chk_Kills")->isChecked(), ticked);
    Accept(dialog);
    QCOMPARE(
        QString::fromStdString(Read_Elsewhere(f.file, Multiplayer_Key, "End Game After N Minutes")),
        written);
    QCOMPARE(
        QString::fromStdString(Read_Elsewhere(f.file, Multiplayer_Key, "End Game After N Kills")),
        written);
}

// Seven characters with both flags: clearing both keeps characters 4 to 7.
void Tst_MultiPlayer::startOptionsThroughTheDialog() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(Write_Elsewhere(f.file, Multiplayer_Key, "Start Options", "-XX-ab-"));
    QVERIFY(f.Start());
    Tl_Dialog* dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    QVERIFY(Tick(dialog, "Chk_Friendly")->isChecked());
    QVERIFY(Tick(dialog, "Chk_Cheats")->isChecked());
    QCOMPARE(Box(dialog, "Txt_Start")->text(), QString("-XX-ab-"));
    // Real mouse clicks untick both boxes, as a user would, before Accept rebuilds the string.
    QTest::mouseClick(Tick(dialog, "Chk_Friendly"), Qt::LeftButton);
    QTest::mouseClick(Tick(dialog, "Chk_Cheats"), Qt::LeftButton);
    Accept(dialog);
    QCOMPARE(Read_Elsewhere(f.file, Multiplayer_Key, "Start Options"), std::string("   -ab-"));
}

void Tst_MultiPlayer::character_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("label");
    QTest::newRow("3") << "3" << 3 << "3"
                       << "Marcus Hale";
    QTest::newRow("0") << "0" << 0 << "0"
                       << "Nobody";
    QTest::newRow("6") << "6" << 6 << "6"
                       << "Sally Crane";
    // "03" selects entry 3 and is normalised to "3" both in the box and in what Accept writes
    // back.
    QTest::newRow("03 shows as 3") << "03" << 3 << "3"
                                   << "Marcus Hale";
    QTest::newRow("7") << "7" << -1 << "7"
                       << "";
    QTest::newRow("-1") << "-1" << -1 << "-1"
                        << "";
    QTest::newRow("empty") << "" << -1 << ""
                           << "";
    QTest::newRow("name") << "Marcus" << -1 << "Marcus"
                          << "";
}

// A number 0 to 6 selects its name; anything else selects nothing, shows no name, and goes back
// to the registry as it was.
void Tst_MultiPlayer::character() {
    QFETCH(QString, stored);
    QFETCH(int, selected);
    QFETCH(QString, shown);
    QFETCH(QString, label);
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(Write_Elsewhere(f.file, Multiplayer_Key, "Character", stored.toStdString()));
    QVERIFY(f.Start());
    Tl_Dialog* dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    // The box always holds seven names, whatever was stored, so 7, -1, text or empty select
    // nothing.
    QCOMPARE(Characters(dialog)->count(), 7);
    QCOMPARE(Characters(dialog)->currentIndex(), selected);
    QCOMPARE(Characters(dialog)->currentText(), label);
    QCOMPARE(Box(dialog, "Txt_Char")->text(), shown);
    Accept(dialog);
    // The dialog must be closed before the written value and the main window's label are read.
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(QString::fromStdString(Read_Elsewhere(f.file, Multiplayer_Key, "Character")), shown);
    QCOMPARE(f.Label("Lbl_Current_Char"), label);
}

// The fixture starts on character 3, shown as Marcus Hale. Picking entry 0 through the popup
// updates the box and combo at once, and Accept carries "0" to the registry and "Nobody" to the
// main window.
void Tst_MultiPlayer::choosingACharacterSetsTheLabel() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Marcus Hale"));
    Tl_Dialog* dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    Choose_Character(dialog, 0);
    QCOMPARE(Box(dialog, "Txt_Char")->text(), QString("0"));
    QCOMPARE(Characters(dialog)->currentText(), QString("Nobody"));
    Accept(dialog);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_Elsewhere(f.file, Multiplayer_Key, "Character"), std::string("0"));
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Nobody"));
}

// The list shows "Address #1" to "#10"; a click puts the entry, even an empty one, into the
// address box, and Accept makes it the server address and the main window's label.
void Tst_MultiPlayer::addressListFillsTheAddress() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    // Only entries 1 and 10 get values; entries 2 to 9 stay empty, so clicking row 4, entry 5,
    // empties the address box.
    QVERIFY(Write_Elsewhere(f.file, Ip_Key, "Address #1", "192.168.1.1"));
    QVERIFY(Write_Elsewhere(f.file, Ip_Key, "Address #10", "tolvane.example"));
    QVERIFY(f.Start());
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("10.0.0.7"));
    Tl_Dialog* dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    QCOMPARE(Box(dialog, "Txt_IP")->text(), QString("10.0.0.7"));
    QListWidget* list = Addresses(dialog);
    QCOMPARE(list->count(), 10);
    QCOMPARE(list->item(0)->text(), QString("192.168.1.1"));
    QCOMPARE(list->item(9)->text(), QString("tolvane.example"));
    // No row is current on opening, so the first click and then Home define where the selection
    // moves.
    QCOMPARE(list->currentRow(), -1);
    Click_Address(dialog, 9);
    QCOMPARE(Box(dialog, "Txt_IP")->text(), QString("tolvane.example"));
    // The Home key moves the current row to the first entry, and the address box follows keyboard
    // moves as well as clicks.
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(Box(dialog, "Txt_IP")->text(), QString("192.168.1.1"));
    Click_Address(dialog, 4);
    QCOMPARE(Box(dialog, "Txt_IP")->text(), QString());
    Accept(dialog);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    // The empty address is written and the label cleared, while the list entries themselves keep
    // their values.
    QCOMPARE(Read_Elsewhere(f.file, Ip_Key, "Server Address"), std::string());
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString());
    QCOMPARE(Read_Elsewhere(f.file, Ip_Key, "Address #1"), std::string("192.168.1.1"));
    QCOMPARE(Read_Elsewhere(f.file, Ip_Key, "Address #5"), std::string());
}

// Every row of both tables is written, typed texts as typed, and the labels follow.
void Tst_MultiPlayer::acceptWritesBothTablesWhole() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(Write_Elsewhere(f.file, Multiplayer_Key, "Maximum Players", "8"));
    QVERIFY(f.Start());
    Tl_Dialog* dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    QCOMPARE(Box(dialog, "Txt_Max")->text(), QString("8"));
    // The leading space and the unit stay as typed; nothing in the dialog trims or checks the
    // number.
    Box(dialog, "Txt_Time")->setText(" 20 min");
    Box(dialog, "Txt_Kills")->setText("");
    Box(dialog, "Txt_Game")->setText("Deathmatch");
    Box(dialog, "Txt_Name")->setText("J\u00fcrgen Gr\u00f6\u00dfe");
    Box(dialog, "Txt_IP")->setText("server.example:2300");
    // Chk_Time starts ticked, so one click writes "N" for minutes while kills stay "Y". Friendly
    // starts off, and one click makes Start Options " X " from an empty loaded text.
    QTest::mouseClick(Tick(dialog, "Chk_Time"), Qt::LeftButton);
    QTest::mouseClick(Tick(dialog, "Chk_Friendly"), Qt::LeftButton);
    Accept(dialog);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QVERIFY(f.errors.isEmpty());

    // A fresh Registry on the file shows what actually landed. "<missing>" as the default tells an
    // absent value from an empty one.
    Registry disk(f.file);
    const auto read = [&disk](const std::string& key, const std::string& name) {
        return disk.ReadStringValue(HKEY_LOCAL_MACHINE, key, name, "<missing>");
    };
    QCOMPARE(read(Multiplayer_Key, "End Game After N Minutes"), std::string("N"));
    QCOMPARE(read(Multiplayer_Key, "Minutes To End Game"), std::string(" 20 min"));
    QCOMPARE(read(Multiplayer_Key, "End Game After N Kills"), std::string("Y"));
    QCOMPARE(read(Multiplayer_Key, "Kills To End Game"), std::string());
    QCOMPARE(read(Multiplayer_Key, "Maximum Players"), std::string("8"));
    QCOMPARE(read(Multiplayer_Key, "Character"), std::string("3"));
    QCOMPARE(read(Multiplayer_Key, "Default Game"), std::string("Deathmatch"));
    QCOMPARE(QString::fromStdString(read(Multiplayer_Key, "Network Name")),
             QString("J\u00fcrgen Gr\u00f6\u00dfe"));
    QCOMPARE(read(Multiplayer_Key, "Start Options"), std::string(" X "));
    QCOMPARE(read(Ip_Key, "Server Address"), std::string("server.example:2300"));
    // All ten address entries read as empty rather than "<missing>", so each one exists on disk
    // even though none was touched.
    for (int r = 1; r <= 10; ++r)
        QCOMPARE(read(Ip_Key, "Address #" + std::to_string(r)), std::string());
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("server.example:2300"));
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Marcus Hale"));
}

// Escape writes nothing, leaves the labels, and reads both tables back from the registry, so
// the main window and the next opening show what the registry holds.
void Tst_MultiPlayer::escapeReloadsBothTables() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    const std::string before = Read_File(f.file);
    Tl_Dialog* dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    Box(dialog, "Txt_IP")->setText("typed");
    Box(dialog, "Txt_Name")->setText("typed");
    // The typed address, the name and character 5 change only the dialog; after Escape the store
    // still holds 3 and an empty row 7.
    Choose_Character(dialog, 5);
    // Another program changes the address meanwhile: Escape brings it into memory.
    QVERIFY(Write_Elsewhere(f.file, Ip_Key, "Server Address", "10.9.9.9"));
    const std::string changed = Read_File(f.file);
    QVERIFY(changed != before);
    // Escape is sent through the fixture's main-window key handler while the dialog is open.
    f.Key(Qt::Key_Escape);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_File(f.file), changed);
    QCOMPARE(f.store->Tbl_IP.Text(0), std::string("10.9.9.9"));
    QCOMPARE(f.store->Tbl_Multiplayer.Text(5), std::string("3"));
    QCOMPARE(f.store->Tbl_Multiplayer.Text(7), std::string());
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("10.0.0.7"));
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Marcus Hale"));

    // The reopened dialog shows the address read back at Escape and an empty name, not the typed
    // texts.
    dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    QCOMPARE(Box(dialog, "Txt_IP")->text(), QString("10.9.9.9"));
    QCOMPARE(Box(dialog, "Txt_Name")->text(), QString());
    QCOMPARE(Characters(dialog)->currentIndex(), 3);
}

// Checks the title, that there is no close button, nine captions with the Start Options caption
// (index 6) hidden, the text boxes and tick boxes, the disabled character and start boxes, and the
// character names.
void Tst_MultiPlayer::controlsNamed() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    Tl_Dialog* dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Multiplayer"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    const QStringList captions = {
        "End Games after Time", "End Games after Kills", "Maximum Players", "Character",
        "Default Game",         "Player Name",           "Start Options",   "Friendly Fire",
        "Allow Cheats"};
    for (int i = 0; i < captions.size(); ++i) {
        auto* label = dialog->findChild<QLabel*>(Control_Name("Lbl_MultiPlayer", i));
        QVERIFY(label);
        QCOMPARE(label->text(), captions[i]);
        QCOMPARE(label->isVisible(), i != 6);
    }
    for (const char* name : {"Txt_IP", "Txt_Time", "Txt_Kills", "Txt_Max", "Txt_Char", "Txt_Game",
                             "Txt_Name", "Txt_Start"}) {
        QVERIFY(Box(dialog, name));
        // Compared with a fresh QLineEdit, so none of the boxes sets its own length limit.
        QCOMPARE(Box(dialog, name)->maxLength(), QLineEdit().maxLength());
    }
    for (const char* name : {"Txt_Time", "Txt_Kills", "Txt_Max", "Txt_Char"})
        QVERIFY(Box(dialog, name)->alignment() & Qt::AlignRight);
    for (const char* name : {"Chk_Time", "Chk_Kills", "Chk_Friendly", "Chk_Cheats"})
        QVERIFY(Tick(dialog, name));
    QVERIFY(!Box(dialog, "Txt_Char")->isEnabled());
    QVERIFY(!Box(dialog, "Txt_Start")->isEnabled());
    QVERIFY(!Box(dialog, "Txt_Start")->isVisible());
    QCOMPARE(Characters(dialog)->itemText(0), QString("Nobody"));
    QCOMPARE(Characters(dialog)->itemText(6), QString("Sally Crane"));
    QCOMPARE(Child<QPushButton>(dialog, "Cmd_Accept")->text(), QString("Accept"));
}

// A save that cannot land says so and keeps the dialog with its input; the tables and labels
// keep what the registry holds; once the problem is gone the same Accept works.
void Tst_MultiPlayer::failedSaveKeepsDialogAndInput() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_MultiPlayer", "Frm_MultiPlayer");
    QVERIFY(dialog);
    Box(dialog, "Txt_IP")->setText("new.server");
    Choose_Character(dialog, 6);
    // As the undo below shows, this leaves something at f.folder and the real folder at
    // "moved-away"; removing the one and renaming the other reverses it.
    f.Break_Folder();
    Accept(dialog);
    // This file's Accept does not deliver deferred deletions, so they are delivered here;
    // otherwise a dialog that had closed would still look alive to the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog.isNull());
    QVERIFY(dialog->isVisible());
    QVERIFY(!f.window->isEnabled());
    QCOMPARE(f.errors.size(), 1);
    QVERIFY2(f.errors[0].contains("multiplayer"), qPrintable(f.errors[0]));
    QCOMPARE(Box(dialog, "Txt_IP")->text(), QString("new.server"));
    QCOMPARE(Box(dialog, "Txt_Char")->text(), QString("6"));
    // The store and both labels keep the old address and character, so a failed save changes
    // nothing in memory.
    QCOMPARE(f.store->Tbl_IP.Text(0), std::string("10.0.0.7"));
    QCOMPARE(f.store->Tbl_Multiplayer.Text(5), std::string("3"));
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("10.0.0.7"));
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Marcus Hale"));

    std::filesystem::remove(f.folder);
    std::filesystem::rename(f.dir.file("moved-away"), f.folder);
    Accept(dialog);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    // Still one error: the successful retry logs nothing new, and the same input lands in the file
    // and the labels.
    QCOMPARE(f.errors.size(), 1);
    QCOMPARE(Read_Elsewhere(f.file, Ip_Key, "Server Address"), std::string("new.server"));
    QCOMPARE(Read_Elsewhere(f.file, Multiplayer_Key, "Character"), std::string("6"));
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("new.server"));
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Sally Crane"));
}

QTEST_MAIN(Tst_MultiPlayer)
#include "tst_multiplayer.moc"
