// The three quick dialogs on a real registry file: what each one selects when it opens, what
// it writes when the user chooses, and that Escape, Enter and a failed save do what they should.

#include <QLineEdit>
#include <QtTest>

#include "main_window_fixture.h"

using namespace tl;
using namespace tl::test;

class Tst_Quick : public QObject {
    Q_OBJECT
  private slots:
    void quickNameSelectsTheCurrentPlayer();
    void quickNameSelectsTheFirstWhenTheCurrentHasNoKey();
    void quickNameOnTheCurrentPlayerWritesNothing();
    void quickNameMakesAnotherPlayerCurrent();
    void quickNameEscapeEnterAndSingleClickChooseNothing();
    void quickNameFailedSaveStaysOpen();

    void quickIpTypingReplacesTheAddressAndEnterSavesIt();
    void quickIpTakesAtMostFifteenCharacters();
    void quickIpKeepsALongerStoredAddress();
    void quickIpEmptyBoxClosesWithoutWriting();
    void quickIpEnterNeedsSomethingToAccept();
    void quickIpEscapeWritesNothing();
    void quickIpFailedSaveKeepsTheInput();

    void quickCharSelectsTheStoredCharacter();
    void quickCharDoubleClickStoresThePosition();
    void quickCharWithAnInvalidValue_data();
    void quickCharWithAnInvalidValue();
    void quickCharEscapeAndEnterChooseNothing();
    void quickCharFailedSaveStaysOpen();
};

namespace {

// The list is found by its object name; the tests then read its rows and selection directly.
QListWidget* List(Tl_Dialog* dialog, const char* name) {
    return dialog->findChild<QListWidget*>(QString::fromLatin1(name));
}

// Row texts are copied in order, so a test can find a name's row with indexOf or compare the whole
// list at once.
QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

}  // namespace

// ---- Quick Name

void Tst_Quick::quickNameSelectsTheCurrentPlayer() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    // Alice is written as current before Start, so the dialog opens with her row selected.
    QVERIFY(Write_Elsewhere(f.file, Config_Key, "Default User", "Alice"));
    QVERIFY(f.Start());
    Tl_Dialog* dialog = f.Open("Cmd_Fst_Name", "Frm_Quick_Name");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Quick Name"));
    QListWidget* list = List(dialog, "Lst_Name");
    QVERIFY(Items(list).contains("Default User"));
    QVERIFY(Items(list).contains("Alice"));
    QCOMPARE(list->currentItem()->text(), QString("Alice"));
}

void Tst_Quick::quickNameSelectsTheFirstWhenTheCurrentHasNoKey() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    // "Gone" has no player key, so the dialog selects the first row instead of nothing.
    QVERIFY(Write_Elsewhere(f.file, Config_Key, "Default User", "Gone"));
    QVERIFY(f.Start());
    Tl_Dialog* dialog = f.Open("Cmd_Fst_Name", "Frm_Quick_Name");
    QVERIFY(dialog);
    QCOMPARE(List(dialog, "Lst_Name")->currentRow(), 0);
}

void Tst_Quick::quickNameOnTheCurrentPlayerWritesNothing() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    const std::string before = Read_File(f.file);
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_Name", "Frm_Quick_Name");
    QVERIFY(dialog);
    QListWidget* list = List(dialog, "Lst_Name");
    // indexOf returns a size type; the cast gives the row number that Double_Click takes.
    f.Double_Click(list, static_cast<int>(Items(list).indexOf("Default User")));
    QVERIFY(f.Closed_Back_To_Main(dialog));
    // Double-clicking the player who is already current closes the dialog and leaves the file byte
    // for byte the same.
    QCOMPARE(Read_File(f.file), before);
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Default User"));
}

void Tst_Quick::quickNameMakesAnotherPlayerCurrent() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_Name", "Frm_Quick_Name");
    QVERIFY(dialog);
    QListWidget* list = List(dialog, "Lst_Name");
    f.Double_Click(list, static_cast<int>(Items(list).indexOf("Alice")));
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Alice"));
    QCOMPARE(f.store->Current_Player, std::string("Alice"));
    // Choosing another player changes the label, the store and the stored name together.
    QCOMPARE(Read_Elsewhere(f.file, Config_Key, "Default User"), std::string("Alice"));
}

void Tst_Quick::quickNameEscapeEnterAndSingleClickChooseNothing() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    const std::string before = Read_File(f.file);
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_Name", "Frm_Quick_Name");
    QVERIFY(dialog);
    QListWidget* list = List(dialog, "Lst_Name");
    const int alice = static_cast<int>(Items(list).indexOf("Alice"));
    // A single click only moves the selection to Alice, and Return does not accept it, since the
    // dialog stays open. Escape then closes it with nothing written.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(alice)).center());
    QCOMPARE(list->currentRow(), alice);
    f.Key(Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    f.Key(Qt::Key_Escape);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_File(f.file), before);
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Default User"));
}

void Tst_Quick::quickNameFailedSaveStaysOpen() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_Name", "Frm_Quick_Name");
    QVERIFY(dialog);
    QListWidget* list = List(dialog, "Lst_Name");
    const int alice = static_cast<int>(Items(list).indexOf("Alice"));
    const std::string before = Read_File(f.file);
    {
        // The limit object lives only around the double-click, so the save fails while the reads
        // and checks that follow run after it is gone.
        Main_Window_Fixture::File_Size_Limit limit;
        f.Double_Click(list, alice);
    }
    QCOMPARE(f.errors.size(), 1);
    QCOMPARE(Read_File(f.file), before);
    // After the failure, Alice stays selected and the dialog stays open with the main window
    // disabled, so the user can try again.
    QCOMPARE(list->currentRow(), alice);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!f.window->isEnabled());
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Default User"));
}

// ---- Quick IP

void Tst_Quick::quickIpTypingReplacesTheAddressAndEnterSavesIt() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Quick IP"));
    auto* text = dialog->findChild<QLineEdit*>("Txt_IP");
    QCOMPARE(QApplication::focusWidget(), text);
    QCOMPARE(text->selectedText(), QString("10.0.0.7"));

    QTest::keyClicks(text, "172.16.5.4");
    QCOMPARE(text->text(), QString("172.16.5.4"));
    f.Key(Qt::Key_Return);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    // Return saves the typed address to the label, to row 0 of Tbl_IP and to "Server Address" in
    // the file.
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("172.16.5.4"));
    QCOMPARE(f.store->Tbl_IP.Text(0), std::string("172.16.5.4"));
    QCOMPARE(Read_Elsewhere(f.file, Ip_Key, "Server Address"), std::string("172.16.5.4"));
}

void Tst_Quick::quickIpTakesAtMostFifteenCharacters() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    auto* text = dialog->findChild<QLineEdit*>("Txt_IP");
    QTest::keyClicks(text, "255.255.255.2551");
    QCOMPARE(text->text(), QString("255.255.255.255"));
    // Clicking Cmd_Ok saves just as Return does.
    QTest::mouseClick(dialog->findChild<QPushButton*>("Cmd_Ok"), Qt::LeftButton);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_Elsewhere(f.file, Ip_Key, "Server Address"), std::string("255.255.255.255"));
}

// Another program, the multiplayer dialog or the command line may store a longer address.
void Tst_Quick::quickIpKeepsALongerStoredAddress() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(Write_Elsewhere(f.file, Ip_Key, "Server Address", "server.example:2300"));
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    // The stored value is nineteen characters long, yet it shows in full and Return saves it back
    // unchanged, so the fifteen-character limit only holds back typing.
    QCOMPARE(dialog->findChild<QLineEdit*>("Txt_IP")->text(), QString("server.example:2300"));
    f.Key(Qt::Key_Return);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_Elsewhere(f.file, Ip_Key, "Server Address"), std::string("server.example:2300"));
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("server.example:2300"));

    // Typing over it is held to fifteen characters as usual.
    dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    auto* text = dialog->findChild<QLineEdit*>("Txt_IP");
    QTest::keyClicks(text, "255.255.255.2551");
    QCOMPARE(text->text(), QString("255.255.255.255"));
}

void Tst_Quick::quickIpEmptyBoxClosesWithoutWriting() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    const std::string before = Read_File(f.file);
    // The loop runs twice, once closing with Cmd_Ok and once with Return.
    for (const bool byEnter : {false, true}) {
        QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
        QVERIFY(dialog);
        // The stored address is selected on opening, so a single Delete empties the box.
        f.Key(Qt::Key_Delete);
        QCOMPARE(dialog->findChild<QLineEdit*>("Txt_IP")->text(), QString());
        if (byEnter)
            f.Key(Qt::Key_Return);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>("Cmd_Ok"), Qt::LeftButton);
        QVERIFY(f.Closed_Back_To_Main(dialog));
        // Closing with an empty box writes nothing and keeps the old address on the label.
        QCOMPARE(Read_File(f.file), before);
        QCOMPARE(f.Label("Lbl_Current_Ip"), QString("10.0.0.7"));
    }
}

void Tst_Quick::quickIpEnterNeedsSomethingToAccept() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(Write_Elsewhere(f.file, Ip_Key, "Server Address", ""));
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    // The box opened empty, and Return leaves the dialog open. A box emptied with Delete, as in
    // the test above, closes on Return instead.
    f.Key(Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QTest::keyClicks(QApplication::focusWidget(), "10.1.1.1");
    // Key_Enter, the keypad key, accepts just as Return does once the box holds an address.
    f.Key(Qt::Key_Enter);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_Elsewhere(f.file, Ip_Key, "Server Address"), std::string("10.1.1.1"));
}

void Tst_Quick::quickIpEscapeWritesNothing() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    const std::string before = Read_File(f.file);
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    QTest::keyClicks(QApplication::focusWidget(), "10.2.2.2");
    f.Key(Qt::Key_Escape);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_File(f.file), before);
    // Escape discards the typed address, leaving the store's row 0 at its old value.
    QCOMPARE(f.store->Tbl_IP.Text(0), std::string("10.0.0.7"));
}

void Tst_Quick::quickIpFailedSaveKeepsTheInput() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_IP", "Frm_Quick_IP");
    QVERIFY(dialog);
    QTest::keyClicks(QApplication::focusWidget(), "10.3.3.3");
    // Break_Folder makes the next save fail; the error must mention the server address.
    f.Break_Folder();
    f.Key(Qt::Key_Return);
    QCOMPARE(f.errors.size(), 1);
    QVERIFY2(f.errors[0].contains("server address"), qPrintable(f.errors[0]));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLineEdit*>("Txt_IP")->text(), QString("10.3.3.3"));
    QVERIFY(!f.window->isEnabled());
    QCOMPARE(f.store->Tbl_IP.Text(0), std::string("10.0.0.7"));
    QCOMPARE(f.Label("Lbl_Current_Ip"), QString("10.0.0.7"));
}

// ---- Quick Character

void Tst_Quick::quickCharSelectsTheStoredCharacter() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    Tl_Dialog* dialog = f.Open("Cmd_Fst_Char", "Frm_Quick_Char");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Quick Character"));
    QListWidget* list = List(dialog, "Lst_Char");
    // Seven characters, with "Nobody" in row 0.
    QCOMPARE(Items(list), QStringList({"Nobody", "Cole Baxter", "Wade Holloway", "Marcus Hale",
                                       "Victor Lusk", "Hank Mercer", "Sally Crane"}));
    // The stored character selects row 3, whose label the later tests read as "Marcus Hale".
    QCOMPARE(list->currentRow(), 3);
}

void Tst_Quick::quickCharDoubleClickStoresThePosition() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_Char", "Frm_Quick_Char");
    QVERIFY(dialog);
    f.Double_Click(List(dialog, "Lst_Char"), 0);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Nobody"));
    // Double-clicking row 0 stores the row's position as text, "0", in row 5 of Tbl_Multiplayer
    // and in "Character", not the character's name.
    QCOMPARE(f.store->Tbl_Multiplayer.Text(5), std::string("0"));
    QCOMPARE(Read_Elsewhere(f.file, Multiplayer_Key, "Character"), std::string("0"));
    // Nothing else of the table is written.
    QCOMPARE(Read_Elsewhere(f.file, Multiplayer_Key, "Maximum Players"), std::string("<missing>"));
}

void Tst_Quick::quickCharWithAnInvalidValue_data() {
    QTest::addColumn<QString>("stored");
    // The rows are an empty value, "7", which is one past the last row (6), and a name in place of
    // a number.
    QTest::newRow("empty") << "";
    QTest::newRow("past the last") << "7";
    QTest::newRow("not a number") << "Hale";
}

void Tst_Quick::quickCharWithAnInvalidValue() {
    QFETCH(QString, stored);
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(Write_Elsewhere(f.file, Multiplayer_Key, "Character", stored.toStdString()));
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_Char", "Frm_Quick_Char");
    QVERIFY(dialog);
    QListWidget* list = List(dialog, "Lst_Char");
    // No row matches an invalid value, so none is selected, and Escape leaves the value as it was.
    QCOMPARE(list->selectedItems().size(), 0);
    f.Key(Qt::Key_Escape);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_Elsewhere(f.file, Multiplayer_Key, "Character"), stored.toStdString());

    dialog = f.Open("Cmd_Fst_Char", "Frm_Quick_Char");
    QVERIFY(dialog);
    // Row 6 is the last row: choosing it writes "6" and shows "Sally Crane".
    f.Double_Click(List(dialog, "Lst_Char"), 6);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_Elsewhere(f.file, Multiplayer_Key, "Character"), std::string("6"));
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Sally Crane"));
}

void Tst_Quick::quickCharEscapeAndEnterChooseNothing() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    const std::string before = Read_File(f.file);
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_Char", "Frm_Quick_Char");
    QVERIFY(dialog);
    // Down moves from the stored row 3 to row 4, but Return does not choose it and Escape closes
    // with the file unchanged.
    f.Key(Qt::Key_Down);
    QCOMPARE(List(dialog, "Lst_Char")->currentRow(), 4);
    f.Key(Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    f.Key(Qt::Key_Escape);
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(Read_File(f.file), before);
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Marcus Hale"));
}

void Tst_Quick::quickCharFailedSaveStaysOpen() {
    Main_Window_Fixture f;
    QVERIFY(f.prepared);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Fst_Char", "Frm_Quick_Char");
    QVERIFY(dialog);
    f.Break_Folder();
    f.Double_Click(List(dialog, "Lst_Char"), 1);
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!f.window->isEnabled());
    // After the failed save, row 5 still holds "3" and the label still shows the stored character.
    QCOMPARE(f.store->Tbl_Multiplayer.Text(5), std::string("3"));
    QCOMPARE(f.Label("Lbl_Current_Char"), QString("Marcus Hale"));
}

QTEST_MAIN(Tst_Quick)
#include "tst_quick.moc"
