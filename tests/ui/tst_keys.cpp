// The keyboard dialog on real registry files: the split and join rule of binding values, which
// player's key is read and written, activation of the current player, and a save that fails.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "store/catalogue.h"
#include "store/registry.h"
#include "support/test_support.h"
#include "ui/control_name.h"
#include "ui/dialog_fixture.h"
#include "ui/dialog_rule.h"
#include "ui/forms.h"
#include "ui/keys_rules.h"
#include "ui/messages.h"

using namespace tl;
namespace fs = std::filesystem;

namespace {

// Paths are built from Game_Key. Keys_Of("Alice") gives Game_Key + "\\Users\\Alice\\Keys", and
// Mouse_Of does the same ending in "\\MOUSE".
const std::string Users = std::string(Game_Key) + "\\Users";
std::string Keys_Of(const std::string& player) {
    return Users + "\\" + player + "\\Keys";
}
std::string Mouse_Of(const std::string& player) {
    return Users + "\\" + player + "\\MOUSE";
}
// The TLConfig value named "Default User" holds the current player's name. The tests below read it
// after Make_Current("Alice") and find "Alice".
const std::string Config = Users + "\\Default User\\TLConfig";

using test::Message_Log;

// A registry file of its own, the store on it, and a main window that opens the dialog.
struct World : test::Dialog_World<> {
    // Calls Start() at construction, so each test gets a ready store and main window on its own
    // copy of the fixture.
    explicit World(const std::string& fixture = test::Game_Keys_Fixture) : Dialog_World(fixture) {
        Start();
    }
    // The lambda captures this and dereferences store when the host calls it, so the World must
    // outlive the call.
    Tl_Dialog* Open() {
        return host.Open("Frm_Keys", [this] { return Make_Frm_Keys(*store, labels); });
    }
};

// Looks a row's box up by its array-style name. It returns null when the row has no such box.
QLineEdit* Box(Tl_Dialog* dialog, const char* array, int i) {
    return dialog->findChild<QLineEdit*>(Control_Name(array, i));
}
QComboBox* Players(Tl_Dialog* dialog) {
    return dialog->findChild<QComboBox*>("Cmb_Player");
}
// Clicks Accept, then flushes deferred deletes. A dialog that closed is then gone by the time this
// returns, which is what the QPointer checks rely on.
void Accept(Tl_Dialog* dialog) {
    dialog->findChild<QPushButton*>("Cmd_Keys_Accept")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class Tst_Keys : public QObject {
    Q_OBJECT
  private slots:
    void splitAndJoin_data();
    void splitAndJoin();
    void storedValueShownAndKept_data();
    void storedValueShownAndKept();
    void typedBoxesJoined_data();
    void typedBoxesJoined();
    void controlsNamedAndPlaced();
    void otherPlayerWritesOnlyItsKey();
    void currentPlayerIsActivated();
    void currentNameInOtherCaseIsNotPreselected();
    void switchingPlayerThenEscapeWritesNothing();
    void noPlayerKeyShowsNothingAndWritesNothing();
    void failedSaveKeepsDialogAndInput();
};

// Columns: the stored value, the two parts it splits into, and what joining those parts gives.
// Only the first ';' splits; the rest, separators included, stays in second. Join leaves out the
// ';' when second is empty, so "W;" becomes "W" and "W" again, and ";" becomes "" and "" and then
// "". Join keeps it when only first is empty: ";Up" becomes "" and "Up" and then ";Up".
void Tst_Keys::splitAndJoin_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("joined");
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << "";
    QTest::newRow("one key") << "Space"
                             << "Space"
                             << ""
                             << "Space";
    QTest::newRow("two keys") << "W;Up"
                              << "W"
                              << "Up"
                              << "W;Up";
    QTest::newRow("second only") << ";Up"
                                 << ""
                                 << "Up"
                                 << ";Up";
    QTest::newRow("first then separator") << "W;"
                                          << "W"
                                          << ""
                                          << "W";
    QTest::newRow("separator alone") << ";"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("two separators") << "a;b;c"
                                    << "a"
                                    << "b;c"
                                    << "a;b;c";
    QTest::newRow("separator as second key") << "T;;"
                                             << "T"
                                             << ";"
                                             << "T;;";
    // Nothing is trimmed: " W ; Up " splits at the ';' with the spaces kept on both sides.
    QTest::newRow("spaces kept") << " W ; Up "
                                 << " W "
                                 << " Up "
                                 << " W ; Up ";
    // The C++ literal "\\" is one backslash character, and it passes through split and join
    // unchanged.
    QTest::newRow("backslash and quote") << "T;\\"
                                         << "T"
                                         << "\\"
                                         << "T;\\";
    // toStdString gives UTF-8, so each of these letters is two bytes. The row checks the split
    // keeps them whole and fromStdString reads them back.
    QTest::newRow("not ASCII") << "\u00c4;\u00df"
                               << "\u00c4"
                               << "\u00df"
                               << "\u00c4;\u00df";
}

void Tst_Keys::splitAndJoin() {
    QFETCH(QString, value);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, joined);
    const keys::Binding_Parts parts = keys::Split_Binding(value.toStdString());
    QCOMPARE(QString::fromStdString(parts.first), first);
    QCOMPARE(QString::fromStdString(parts.second), second);
    // Joins the split parts, not the original value. This is why "W;" comes back as "W".
    QCOMPARE(QString::fromStdString(keys::Join_Binding(parts.first, parts.second)), joined);
}

void Tst_Keys::storedValueShownAndKept_data() {
    // Reuses the splitAndJoin columns and rows, so each row also runs through the real dialog.
    splitAndJoin_data();
}

// Through the real dialog: what is stored shows in the two boxes, and accepting unchanged
// stores the joined text.
void Tst_Keys::storedValueShownAndKept() {
    QFETCH(QString, value);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, joined);
    World world;
    // "Crouch" is shown in row 7, hence index 7 in the box names below.
    world.Put(Keys_Of("Default User"), "Crouch", value.toStdString());  // row 7
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(Box(dialog, "Txt_Key1", 7)->text(), first);
    QCOMPARE(Box(dialog, "Txt_Key2", 7)->text(), second);
    Accept(dialog);
    // On_Disk reads the file, not the store, so this checks what was actually written.
    QCOMPARE(QString::fromStdString(world.On_Disk(Keys_Of("Default User"), "Crouch")), joined);
}

// stored is the join of the two typed texts, and shownFirst/shownSecond are that stored value
// split again. For example, "a;b" typed in the first box with the second empty is stored as "a;b"
// and reopens as "a" and "b".
void Tst_Keys::typedBoxesJoined_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shownFirst");
    QTest::addColumn<QString>("shownSecond");
    QTest::newRow("both empty") << ""
                                << ""
                                << ""
                                << ""
                                << "";
    QTest::newRow("first only") << "Q"
                                << ""
                                << "Q"
                                << "Q"
                                << "";
    QTest::newRow("second only") << ""
                                 << "E"
                                 << ";E"
                                 << ""
                                 << "E";
    QTest::newRow("separator typed in first") << "a;b"
                                              << ""
                                              << "a;b"
                                              << "a"
                                              << "b";
    QTest::newRow("spaces as typed") << " Q"
                                     << "E "
                                     << " Q;E "
                                     << " Q"
                                     << "E ";
}

// Typing into the boxes: what is stored, and what the next opening shows.
void Tst_Keys::typedBoxesJoined() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, stored);
    QFETCH(QString, shownFirst);
    QFETCH(QString, shownSecond);
    World world;
    Tl_Dialog* dialog = world.Open();
    // Row 41 is "Chat", as the captions test below confirms.
    Box(dialog, "Txt_Key1", 41)->setText(first);
    Box(dialog, "Txt_Key2", 41)->setText(second);
    Accept(dialog);
    QCOMPARE(QString::fromStdString(world.On_Disk(Keys_Of("Default User"), "Chat")), stored);
    // A fresh dialog reads the boxes back from the saved value, not from the typed texts.
    dialog = world.Open();
    QCOMPARE(Box(dialog, "Txt_Key1", 41)->text(), shownFirst);
    QCOMPARE(Box(dialog, "Txt_Key2", 41)->text(), shownSecond);
}

// Checks sample captions, that rows 0 to 41 each have two boxes and row 42 has none, the absence
// of a length limit, the split of a fixture value, a read-only player list, and the two-column
// layout.
void Tst_Keys::controlsNamedAndPlaced() {
    World world;
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(dialog->windowTitle(), QString("Keys"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    const std::vector<std::pair<int, QString>> captions = {
        {0, "Forward"}, {13, "Look Backward"}, {14, "Look Free"}, {20, "Previous Item"},
        {22, "Fire"},   {26, "Nudge"},         {39, "Lamp"},      {41, "Chat"}};
    for (const auto& [i, caption] : captions) {
        auto* label = dialog->findChild<QLabel*>(Control_Name("Lbl_Keys", i));
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
    }
    for (int i = 0; i < 42; ++i) {
        QVERIFY(Box(dialog, "Txt_Key1", i));
        QVERIFY(Box(dialog, "Txt_Key2", i));
        // Equal to a default QLineEdit's maxLength, so the form sets no length limit of its own.
        QCOMPARE(Box(dialog, "Txt_Key1", i)->maxLength(), QLineEdit().maxLength());
    }
    QVERIFY(!Box(dialog, "Txt_Key1", 42));
    // Array members are named as written elsewhere: Txt_Key1(5).
    QCOMPARE(Box(dialog, "Txt_Key1", 5), dialog->findChild<QLineEdit*>("Txt_Key1(5)"));
    // The fixture's "Move Forward" is "W;Up": line 0 shows it split.
    QCOMPARE(Box(dialog, "Txt_Key1", 0)->text(), QString("W"));
    QCOMPARE(Box(dialog, "Txt_Key2", 0)->text(), QString("Up"));
    // Not editable, so only players present in the list can be chosen.
    QVERIFY(!Players(dialog)->isEditable());
    // Rows 0 and 1 share a line; row 27 heads the right-hand column.
    const int y0 = Box(dialog, "Txt_Key1", 0)->geometry().top();
    QCOMPARE(Box(dialog, "Txt_Key1", 1)->geometry().top(), y0);
    QCOMPARE(Box(dialog, "Txt_Key1", 27)->geometry().top(), y0);
    QVERIFY(Box(dialog, "Txt_Key1", 1)->geometry().left() >
            Box(dialog, "Txt_Key2", 0)->geometry().right());
    QVERIFY(Box(dialog, "Txt_Key1", 27)->geometry().left() >
            Box(dialog, "Txt_Key2", 26)->geometry().right());
}

void Tst_Keys::otherPlayerWritesOnlyItsKey() {
    World world;
    {
        // The four writes go through one Scope and are committed together. The test stops here if
        // the commit reports failure.
        Scope batch(*world.registry);
        world.Put(Keys_Of("Alice"), "Move Forward", "Up");
        // "Kick" and "Quick Taunt 10" have no box in the dialog, yet must come through the save
        // unchanged, as must "Not Ours" below.
        world.Put(Keys_Of("Alice"), "Kick", "K");            // row 42, not shown
        world.Put(Keys_Of("Alice"), "Quick Taunt 10", "0");  // row 68, not shown
        world.Put(Keys_Of("Alice"), "Not Ours", "kept");
        QVERIFY(batch.Commit().ok);
    }
    const std::string defaultBefore = world.On_Disk(Keys_Of("Default User"), "Move Forward");
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(Players(dialog)->currentText(), QString("Default User"));
    // Choosing Alice reloads the boxes from Alice's key, which is why row 0 now shows "Up".
    Players(dialog)->setCurrentIndex(Players(dialog)->findText("Alice"));
    QCOMPARE(Box(dialog, "Txt_Key1", 0)->text(), QString("Up"));
    Box(dialog, "Txt_Key2", 0)->setText("Numpad8");
    Accept(dialog);

    // "Up" from the first box and the typed "Numpad8" are joined with ';'.
    QCOMPARE(world.On_Disk(Keys_Of("Alice"), "Move Forward"), std::string("Up;Numpad8"));
    QCOMPARE(world.On_Disk(Keys_Of("Alice"), "Kick"), std::string("K"));
    QCOMPARE(world.On_Disk(Keys_Of("Alice"), "Quick Taunt 10"), std::string("0"));
    QCOMPARE(world.On_Disk(Keys_Of("Alice"), "Not Ours"), std::string("kept"));
    // Every row now exists, empty where nothing was stored.
    QCOMPARE(world.On_Disk(Keys_Of("Alice"), "Chat"), std::string());
    QCOMPARE(world.On_Disk(Keys_Of("Default User"), "Move Forward"), defaultBefore);
    // Only choosing a player in the list does not make it current: TLConfig still names "Default
    // User".
    QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Default User"));
    QVERIFY(world.main.isEnabled());
    // The dialog leaves the keys path on the player it showed.
    QCOMPARE(world.store->Reg_Paths.Keys, Keys_Of("Alice"));
}

// With Alice made current, the list preselects her. Saving writes Alice's key and then copies her
// key and mouse groups to Default User, the key the game reads.
void Tst_Keys::currentPlayerIsActivated() {
    World world;
    world.Put(Keys_Of("Alice"), "Jump", "Space");
    world.Put(Mouse_Of("Alice"), "Shoot", "Sel: 2  Sens: 0");
    world.Make_Current("Alice");
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(Players(dialog)->currentText(), QString("Alice"));
    // Row 6 is "Jump". The typed second part is joined to the stored "Space".
    Box(dialog, "Txt_Key2", 6)->setText("Numpad0");
    Accept(dialog);
    QCOMPARE(world.On_Disk(Keys_Of("Alice"), "Jump"), std::string("Space;Numpad0"));
    // Activation copied the player's groups into the key the game reads.
    QCOMPARE(world.On_Disk(Keys_Of("Default User"), "Jump"), std::string("Space;Numpad0"));
    QCOMPARE(world.On_Disk(Mouse_Of("Default User"), "Shoot"), std::string("Sel: 2  Sens: 0"));
    QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Alice"));
}

// The current name is matched with case: "alice" finds no entry, so the list falls back to index
// 0. The edit goes to that entry's player, no activation happens, and Default User is compared
// only when it is not entry 0.
void Tst_Keys::currentNameInOtherCaseIsNotPreselected() {
    World world;
    world.Put(Keys_Of("Alice"), "Jump", "J");
    world.Make_Current("alice");
    const std::string defaultJump = world.On_Disk(Keys_Of("Default User"), "Jump");
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(Players(dialog)->currentIndex(), 0);
    const std::string shown = Players(dialog)->currentText().toStdString();
    QVERIFY(shown != "alice");
    Box(dialog, "Txt_Key1", 6)->setText("X");
    Accept(dialog);
    // Entry 0 got the change; nothing was activated.
    QCOMPARE(world.On_Disk(Keys_Of(shown), "Jump").substr(0, 1), std::string("X"));
    QCOMPARE(world.On_Disk(Config, "Default User"), std::string("alice"));
    if (shown != "Default User")
        QCOMPARE(world.On_Disk(Keys_Of("Default User"), "Jump"), defaultJump);
}

void Tst_Keys::switchingPlayerThenEscapeWritesNothing() {
    World world;
    world.Put(Keys_Of("Alice"), "Jump", "J");
    // Snapshot of the file after the fixture write, so that the Escape path must leave it byte for
    // byte the same.
    const std::string before = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    Players(dialog)->setCurrentIndex(Players(dialog)->findText("Alice"));
    Box(dialog, "Txt_Key1", 6)->setText("changed");
    // The window must be active and the box focused so that Escape goes to the dialog and not
    // elsewhere.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    Box(dialog, "Txt_Key1", 6)->setFocus();
    QTest::keyClick(Box(dialog, "Txt_Key1", 6), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
    QVERIFY(world.main.isEnabled());
    QCOMPARE(test::Read_File(world.file), before);
    // Switching players already moved the store to Alice's key. Row 6 holds her stored "J", not
    // the typed "changed", which Escape discarded.
    QCOMPARE(world.store->Reg_Paths.Keys, Keys_Of("Alice"));
    QCOMPARE(world.store->Tbl_Keys.Text(6), std::string("J"));
}

void Tst_Keys::noPlayerKeyShowsNothingAndWritesNothing() {
    // Created before the World so it records every message from the start.
    Message_Log messages;
    // A fixture with no player keys: the list is empty and the boxes are blank. Accept closes the
    // dialog without writing or reporting anything.
    World world("win32-fresh-system.reg");
    const std::string before = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    QCOMPARE(Players(dialog)->count(), 0);
    QCOMPARE(Box(dialog, "Txt_Key1", 0)->text(), QString());
    Accept(dialog);
    QVERIFY(dialog.isNull());
    QVERIFY(world.main.isEnabled());
    QCOMPARE(test::Read_File(world.file), before);
    QVERIFY(messages.errors.isEmpty());
}

// A save that cannot land says so and keeps the dialog with what the user typed; once the
// problem is gone, the same Accept works.
void Tst_Keys::failedSaveKeepsDialogAndInput() {
    Message_Log messages;
    World world;
    world.Put(Keys_Of("Alice"), "Jump", "J");
    const std::string good = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    Players(dialog)->setCurrentIndex(Players(dialog)->findText("Alice"));
    Box(dialog, "Txt_Key2", 6)->setText("Numpad0");

    // Replaces the registry file with a folder so that the save's write cannot succeed.
    test::Turn_Into_Folder(world.file);
    Accept(dialog);
    QVERIFY(!dialog.isNull());
    QVERIFY(dialog->isVisible());
    QVERIFY(!world.main.isEnabled());
    QCOMPARE(messages.errors.size(), 1);
    QVERIFY2(messages.errors[0].contains("key bindings"), qPrintable(messages.errors[0]));
    // The first box still shows Alice's stored "J", and the typed second part is kept alongside
    // it.
    QCOMPARE(Box(dialog, "Txt_Key1", 6)->text(), QString("J"));
    QCOMPARE(Box(dialog, "Txt_Key2", 6)->text(), QString("Numpad0"));
    QCOMPARE(Players(dialog)->currentText(), QString("Alice"));

    // Restores the file's earlier contents. The same open dialog's Accept then saves, closes it,
    // and adds no second error.
    test::Put_File_Back(world.file, good);
    Accept(dialog);
    QVERIFY(dialog.isNull());
    QCOMPARE(messages.errors.size(), 1);
    QCOMPARE(world.On_Disk(Keys_Of("Alice"), "Jump"), std::string("J;Numpad0"));
}

QTEST_MAIN(Tst_Keys)
#include "tst_keys.moc"
