// The player manager on real registry files: which buttons show for which choice, Set Default,
// Delete (of the current and of the top player), Create from three sources and its refusals,
// Escape that only hides, and a save that fails.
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
#include "ui/dialog_fixture.h"
#include "ui/dialog_rule.h"
#include "ui/forms.h"
#include "ui/main_window_fixture.h"
#include "ui/messages.h"

using namespace tl;
namespace fs = std::filesystem;

namespace {

// Users is the key under which each player has a subkey of its own; Group_Of appends a player and
// one of its groups, so Group_Of("Bob", "Keys") gives Users + "\Bob\Keys".
const std::string Users = std::string(Game_Key) + "\\Users";
std::string Group_Of(const std::string& player, const char* group) {
    return Users + "\\" + player + "\\" + group;
}
// The value "Default User" under this key holds the name of the current player; World stores "Bob"
// there, and the tests read it back to see which player a button made current.
const std::string Config = Users + "\\Default User\\TLConfig";

// The main window's player label, as the dialog sets it.
class Labels : public Status_Labels {
  public:
    // Show_Player copies whatever Current_Player the store holds at the moment of the call, so
    // player shows what the dialog last pushed to the label; store must be set before the dialog
    // can call it, which the World constructor does first.
    void Show_Player() override { player = QString::fromStdString(store->Current_Player); }
    void Show_Ip() override {}
    void Show_Char() override {}
    // The marker differs from every player name, so a test can prove Show_Player was never called,
    // as the failed-save test does after a refused save.
    QString player = "<never set>";
    const Mdl_TL* store = nullptr;
};

using test::Message_Log;

// A registry file with players Alice, Bob and "Default User", each group of each player holding
// values that tell the players apart; Bob is current.
struct World : test::Dialog_World<Labels> {
    // With players false the registry file stays as the fixture has it, with no Alice, Bob or
    // Default User written and no current player stored; the no-player test relies on that.
    explicit World(const std::string& fixture = "win32-fresh-system.reg", bool players = true)
        : Dialog_World(fixture) {
        labels.store = store.get();
        store->Fill_Catalogue();
        if (players) {
            // The writes of all three players go out in one commit, and QVERIFY on Commit().ok
            // fails the test right here if the file could not be saved.
            Scope scope(*registry);
            for (const char* player : {"Alice", "Bob", "Default User"}) {
                const std::string name = player;
                // Each value ends in ":" and the owner's name, so a copy can be traced: once Alice
                // is made current, Default User's Keys value reads "Space:Alice".
                Write(Group_Of(name, "Keys"), "Jump", "Space:" + name);
                Write(Group_Of(name, "MOUSE"), "Shoot", "Sel: 1  Sens: 0:" + name);
                Write(Group_Of(name, "JOYSTICK"), "Fire", "Button 1:" + name);
            }
            // Bob is stored as current before Load_Current_Player runs, so the store starts with
            // Bob and the dialog opens on him.
            Write(Config, "Default User", "Bob");
            QVERIFY(scope.Commit().ok);
        }
        store->Load_Current_Player();
        main.show();
    }
    void Write(const std::string& key, const std::string& name, const std::string& text) {
        registry->WriteStringValue(HKEY_LOCAL_MACHINE, key, name, text);
    }
    // The subkeys of Users are the players on disk; the tests expect them in alphabetical order,
    // e.g. "Dan  Smith " comes before "Default User".
    std::vector<std::string> Players_On_Disk() {
        return Reader().ListSubkeys(HKEY_LOCAL_MACHINE, Users);
    }
    // host.Open gets the form name and a factory; the Escape tests show that a second Open returns
    // the same hidden dialog without filling its lists again.
    Tl_Dialog* Open() {
        return host.Open("Frm_Player", [this] { return Make_Frm_Player(*store, labels); });
    }
};

// A missing control stops the whole run with qFatal naming the control, instead of failing later
// on a null pointer.
template <typename T = QWidget>
T* Get(Tl_Dialog* dialog, const char* name) {
    auto* child = dialog->findChild<T*>(name);
    if (!child) qFatal("no control %s", name);
    return child;
}
QComboBox* Combo(Tl_Dialog* dialog, const char* name) {
    return Get<QComboBox>(dialog, name);
}
QPushButton* Button(Tl_Dialog* dialog, const char* name) {
    return Get<QPushButton>(dialog, name);
}
// isHidden reports the control's own hidden flag, so Shown gives the same answer whether or not
// the dialog itself is on screen.
bool Shown(Tl_Dialog* dialog, const char* name) {
    return !Get(dialog, name)->isHidden();
}
QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}
// The entry is found by its exact text and selected by index, which sends the combo's change
// signals as a user's pick would; an unknown name stops the run.
void Choose(Tl_Dialog* dialog, const char* combo, const QString& name) {
    const int index = Combo(dialog, combo)->findText(name);
    if (index < 0) qFatal("no entry %s", qPrintable(name));
    Combo(dialog, combo)->setCurrentIndex(index);
}
// These controls show only while a new player's name is being entered; the tests check them as a
// group.
const std::vector<const char*> New_Player_Controls = {
    "Lbl_Key", "Cmb_Keys", "Lbl_Mouse", "Cmb_Mouse", "Lbl_JoyStick", "Cmb_JoyStick", "Cmd_Create"};

}  // namespace

class Tst_Player : public QObject {
    Q_OBJECT
  private slots:
    void buttonsForChoice_data();
    void buttonsForChoice();
    void loadFillsFourListsAlike();
    void setDefaultActivatesWhileOpen();
    void deleteCurrentPlayer();
    void deleteTopPlayer();
    void deleteOtherPlayerMakesTopCurrent();
    void createFromThreeSources();
    void createRefusals_data();
    void createRefusals();
    void createOverExistingAsksFirst_data();
    void createOverExistingAsksFirst();
    void nameBoxStates();
    void escapeHidesAndKeepsHalfTypedName();
    void escapeInNameBoxCancelsEntry();
    void acceptUnloadsAndSetsLabel();
    void noPlayerKeyAtAll();
    void failedSaveKeepsDialogAndInput_data();
    void failedSaveKeepsDialogAndInput();
    void fromTheMainWindow();
};

// Each row gives the stored current player, the entry the dialog should preselect on opening, the
// entry then chosen, and whether Set Default and Delete should show. Set Default hides only when
// the chosen entry is the current player, and Delete hides for "Default User".
void Tst_Player::buttonsForChoice_data() {
    QTest::addColumn<QString>("current");  // as stored
    QTest::addColumn<QString>("preselected");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("setDefault");
    QTest::addColumn<bool>("remove");
    QTest::newRow("current chosen") << "Bob"
                                    << "Bob"
                                    << "Bob" << false << true;
    QTest::newRow("another chosen") << "Bob"
                                    << "Bob"
                                    << "Alice" << true << true;
    QTest::newRow("Default User chosen") << "Bob"
                                         << "Bob"
                                         << "Default User" << true << false;
    QTest::newRow("Default User current and chosen") << "Default User"
                                                     << "Default User"
                                                     << "Default User" << false << false;
    QTest::newRow("Default User current, another chosen") << "Default User"
                                                          << "Default User"
                                                          << "Alice" << true << true;
    // With no name stored the dialog preselects the top entry, Alice, and treats her as just
    // another player, so both buttons show.
    QTest::newRow("no current player") << ""
                                       << "Alice"
                                       << "Alice" << true << true;
    // A stored name that has no key under Users falls back to the top entry in the same way.
    QTest::newRow("current has no key") << "Zoe"
                                        << "Alice"
                                        << "Alice" << true << true;
    // "bob" does not match the key "Bob": the top entry is preselected, and choosing Bob shows Set
    // Default as for any other player.
    QTest::newRow("current differs in case") << "bob"
                                             << "Alice"
                                             << "Bob" << true << true;
}

void Tst_Player::buttonsForChoice() {
    QFETCH(QString, current);
    QFETCH(QString, preselected);
    QFETCH(QString, chosen);
    QFETCH(bool, setDefault);
    QFETCH(bool, remove);
    World world;
    // Make_Current replaces the "Bob" that World stored, before Open, so the dialog reads the
    // row's own value.
    world.Make_Current(current.toStdString());
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(Combo(dialog, "Cmb_Player")->currentText(), preselected);
    Choose(dialog, "Cmb_Player", chosen);
    QCOMPARE(Shown(dialog, "Cmd_Default"), setDefault);
    QCOMPARE(Shown(dialog, "Cmd_Delete"), remove);
    QVERIFY(Shown(dialog, "Cmd_New"));
    QVERIFY(Shown(dialog, "Cmd_Accept"));
    // Until Cmd_New is pressed, the name box and every new-player control stay hidden, whatever
    // entry is chosen.
    QVERIFY(!Shown(dialog, "Txt_New"));
    for (const char* name : New_Player_Controls) QVERIFY(!Shown(dialog, name));
}

void Tst_Player::loadFillsFourListsAlike() {
    World world;
    Tl_Dialog* dialog = world.Open();
    const QStringList expected = {"Alice", "Bob", "Default User"};
    // All four lists hold the same players in the same order, so a player picked in any of them
    // names the same key.
    for (const char* name : {"Cmb_Player", "Cmb_Keys", "Cmb_Mouse", "Cmb_JoyStick"}) {
        QCOMPARE(Items(Combo(dialog, name)), expected);
        // Typed text never reaches the buttons: the boxes take only names from their lists.
        QVERIFY(!Combo(dialog, name)->isEditable());
    }
    // The three source lists start on the top entry even though Bob is current: a new player
    // copies from Alice unless the user picks another source.
    for (const char* name : {"Cmb_Keys", "Cmb_Mouse", "Cmb_JoyStick"})
        QCOMPARE(Combo(dialog, name)->currentIndex(), 0);
    QCOMPARE(dialog->windowTitle(), QString("Player"));
    // The title bar has no close button, so Escape and Accept are the ways out that the later
    // tests check.
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(Get<QLabel>(dialog, "Lbl_Player")->text(), QString("Player"));
    QCOMPARE(Button(dialog, "Cmd_Default")->text(), QString("Set Default"));
    QCOMPARE(Button(dialog, "Cmd_Create")->text(), QString("Create"));
    QCOMPARE(Get<QLabel>(dialog, "Lbl_JoyStick")->text(), QString("JoyStick"));
}

void Tst_Player::setDefaultActivatesWhileOpen() {
    World world;
    QPointer<Tl_Dialog> dialog = world.Open();
    Choose(dialog, "Cmb_Player", "Alice");
    // Set Default copies each of the chosen player's groups into Default User, stores the name,
    // and updates the store and the label, all while the dialog stays open.
    Button(dialog, "Cmd_Default")->click();
    QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Alice"));
    QCOMPARE(world.On_Disk(Group_Of("Default User", "Keys"), "Jump"), std::string("Space:Alice"));
    QCOMPARE(world.On_Disk(Group_Of("Default User", "MOUSE"), "Shoot"),
             std::string("Sel: 1  Sens: 0:Alice"));
    QCOMPARE(world.On_Disk(Group_Of("Default User", "JOYSTICK"), "Fire"),
             std::string("Button 1:Alice"));
    QCOMPARE(world.labels.player, QString("Alice"));
    QCOMPARE(world.store->Current_Player, std::string("Alice"));
    QVERIFY(!dialog.isNull() && dialog->isVisible());
    // The main window stays disabled because the dialog is still open.
    QVERIFY(!world.main.isEnabled());
    // Once Alice is current, Set Default hides, as in the "current chosen" row.
    QVERIFY(!Shown(dialog, "Cmd_Default"));
}

void Tst_Player::deleteCurrentPlayer() {
    World world;
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(Combo(dialog, "Cmb_Player")->currentText(), QString("Bob"));
    Button(dialog, "Cmd_Delete")->click();
    // Delete removes Bob's key from disk, not just his entry in the lists.
    QCOMPARE(world.Players_On_Disk(), (std::vector<std::string>{"Alice", "Default User"}));
    // The top entry takes over, activated.
    QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Alice"));
    QCOMPARE(world.On_Disk(Group_Of("Default User", "Keys"), "Jump"), std::string("Space:Alice"));
    QCOMPARE(world.labels.player, QString("Alice"));
    // Both lists drop Bob, so a delete fills the lists again, unlike a reopening after Escape.
    QCOMPARE(Items(Combo(dialog, "Cmb_Player")), (QStringList{"Alice", "Default User"}));
    QCOMPARE(Items(Combo(dialog, "Cmb_Keys")), (QStringList{"Alice", "Default User"}));
    QCOMPARE(Combo(dialog, "Cmb_Player")->currentText(), QString("Alice"));
    QVERIFY(!Shown(dialog, "Cmd_Default"));
    // The store's group paths now point at Alice's own key, so it follows the player that took
    // over.
    QCOMPARE(world.store->Reg_Paths.Keys, Group_Of("Alice", "Keys"));
}

// The top entry is the fallback after a delete, unless it is the player just deleted: then the
// next one takes over, never a player that is gone.
void Tst_Player::deleteTopPlayer() {
    World world;
    world.Make_Current("Alice");
    Tl_Dialog* dialog = world.Open();
    // Alice, the current player, is the top entry, so the fallback has to skip her and go to Bob.
    QCOMPARE(Combo(dialog, "Cmb_Player")->currentIndex(), 0);
    Button(dialog, "Cmd_Delete")->click();
    QCOMPARE(world.Players_On_Disk(), (std::vector<std::string>{"Bob", "Default User"}));
    QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Bob"));
    QCOMPARE(world.On_Disk(Group_Of("Default User", "Keys"), "Jump"), std::string("Space:Bob"));
    QCOMPARE(world.On_Disk(Group_Of("Default User", "JOYSTICK"), "Fire"),
             std::string("Button 1:Bob"));
    QCOMPARE(world.labels.player, QString("Bob"));
    QCOMPARE(Combo(dialog, "Cmb_Player")->currentText(), QString("Bob"));
}

void Tst_Player::deleteOtherPlayerMakesTopCurrent() {
    World world;
    // Default User is current and Bob, who is not current, gets deleted.
    world.Make_Current("Default User");
    Tl_Dialog* dialog = world.Open();
    Choose(dialog, "Cmb_Player", "Bob");
    Button(dialog, "Cmd_Delete")->click();
    QCOMPARE(world.Players_On_Disk(), (std::vector<std::string>{"Alice", "Default User"}));
    // Even though the current player was not deleted, the top entry, Alice, becomes current and is
    // activated.
    QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Alice"));
    QCOMPARE(world.labels.player, QString("Alice"));
}

void Tst_Player::createFromThreeSources() {
    Message_Log messages;
    World world;
    Tl_Dialog* dialog = world.Open();
    // Cmd_New shows only the name box; typing into it then brings up the source lists and Create.
    Button(dialog, "Cmd_New")->click();
    QVERIFY(Shown(dialog, "Txt_New"));
    QTest::keyClicks(Get<QLineEdit>(dialog, "Txt_New"), "Carol");
    // Each group comes from a different player, so the suffixes on disk show which source fed
    // which group: Keys from Alice, MOUSE from Default User and JOYSTICK from Bob.
    Choose(dialog, "Cmb_Keys", "Alice");
    Choose(dialog, "Cmb_Mouse", "Default User");
    Choose(dialog, "Cmb_JoyStick", "Bob");
    Button(dialog, "Cmd_Create")->click();

    QVERIFY2(messages.errors.isEmpty(), qPrintable(messages.errors.join('\n')));
    // No question is asked, since no player named Carol exists yet.
    QVERIFY(messages.questions.isEmpty());
    QCOMPARE(world.On_Disk(Group_Of("Carol", "Keys"), "Jump"), std::string("Space:Alice"));
    QCOMPARE(world.On_Disk(Group_Of("Carol", "MOUSE"), "Shoot"),
             std::string("Sel: 1  Sens: 0:Default User"));
    QCOMPARE(world.On_Disk(Group_Of("Carol", "JOYSTICK"), "Fire"), std::string("Button 1:Bob"));
    // The current player stays as it was, and stays chosen.
    QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Bob"));
    // Carol is added to every list, in alphabetical order.
    QCOMPARE(Items(Combo(dialog, "Cmb_Player")),
             (QStringList{"Alice", "Bob", "Carol", "Default User"}));
    QCOMPARE(Items(Combo(dialog, "Cmb_JoyStick")),
             (QStringList{"Alice", "Bob", "Carol", "Default User"}));
    QCOMPARE(Combo(dialog, "Cmb_Player")->currentText(), QString("Bob"));
    // After a successful Create, the source lists return to the top entry and the name box is
    // emptied and hidden.
    QCOMPARE(Combo(dialog, "Cmb_Keys")->currentIndex(), 0);
    QVERIFY(!Shown(dialog, "Txt_New"));
    QCOMPARE(Get<QLineEdit>(dialog, "Txt_New")->text(), QString());
    for (const char* name : New_Player_Controls) QVERIFY(!Shown(dialog, name));
}

// Each row gives a name that is refused and a word its error must contain. The two long rows are
// 255 characters, one over the 254 the message names, and they are refused with plain "x" as with
// "é".
void Tst_Player::createRefusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");  // part of the message
    QTest::newRow("empty") << ""
                           << "empty";
    QTest::newRow("backslash") << "Al\\ice"
                               << "backslash";
    QTest::newRow("too long") << QString(255, 'x') << "254";
    QTest::newRow("too long, not ASCII") << QString(255, QChar(0x00e9)) << "254";
}

// A name that cannot become a key is refused with the reason; nothing is written and the name
// stays in the box to be corrected.
void Tst_Player::createRefusals() {
    QFETCH(QString, name);
    QFETCH(QString, said);
    Message_Log messages;
    World world;
    const std::string before = test::Read_File(world.file);
    Tl_Dialog* dialog = world.Open();
    Button(dialog, "Cmd_New")->click();
    // The new-player controls come with the first character; emptying the box again keeps them.
    Get<QLineEdit>(dialog, "Txt_New")->setText("x");
    // Setting "x" first brings up Create, so the empty row can still reach the refusal; the next
    // line checks that it stayed.
    Get<QLineEdit>(dialog, "Txt_New")->setText(name);
    QVERIFY(Shown(dialog, "Cmd_Create"));
    Button(dialog, "Cmd_Create")->click();
    QCOMPARE(messages.errors.size(), 1);
    QVERIFY2(messages.errors[0].contains(said), qPrintable(messages.errors[0]));
    // Comparing the whole file before and after proves that nothing at all was written, not only
    // that no new key appeared.
    QCOMPARE(test::Read_File(world.file), before);
    QCOMPARE(Get<QLineEdit>(dialog, "Txt_New")->text(), name);
    QVERIFY(Shown(dialog, "Txt_New"));
    QCOMPARE(Items(Combo(dialog, "Cmb_Player")), (QStringList{"Alice", "Bob", "Default User"}));
}

// The uppercase rows show that a name clash is found regardless of case. A confirmed overwrite
// lands in the existing Alice key, since no ALICE key appears on disk.
void Tst_Player::createOverExistingAsksFirst_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<std::string>("aliceKeys");
    QTest::newRow("declined") << "Alice" << false << std::string("Space:Alice");
    QTest::newRow("confirmed") << "Alice" << true << std::string("Space:Bob");
    QTest::newRow("other case, declined") << "ALICE" << false << std::string("Space:Alice");
    QTest::newRow("other case, confirmed") << "ALICE" << true << std::string("Space:Bob");
}

void Tst_Player::createOverExistingAsksFirst() {
    QFETCH(QString, name);
    QFETCH(bool, answer);
    QFETCH(std::string, aliceKeys);
    Message_Log messages;
    // The answer is set before the dialog asks, as the reply to its question about overwriting.
    messages.answer = answer;
    World world;
    Tl_Dialog* dialog = world.Open();
    Button(dialog, "Cmd_New")->click();
    Get<QLineEdit>(dialog, "Txt_New")->setText(name);
    // Keys come from Bob, so a confirmed overwrite shows as "Space:Bob" in Alice's Keys; the other
    // two groups stay on the top entry, Alice.
    Choose(dialog, "Cmb_Keys", "Bob");
    Button(dialog, "Cmd_Create")->click();
    QCOMPARE(messages.questions.size(), 1);
    // The question names the key as stored, "Alice", in curly quotes, even when "ALICE" was typed.
    QVERIFY2(messages.questions[0].contains("\u201cAlice\u201d already exists"),
             qPrintable(messages.questions[0]));
    QVERIFY(messages.errors.isEmpty());
    QCOMPARE(world.On_Disk(Group_Of("Alice", "Keys"), "Jump"), aliceKeys);
    QCOMPARE(world.Players_On_Disk(), (std::vector<std::string>{"Alice", "Bob", "Default User"}));
    // Declined: the entry stays for another try; confirmed: done, the box goes.
    QCOMPARE(Shown(dialog, "Txt_New"), !answer);
}

void Tst_Player::nameBoxStates() {
    Message_Log messages;
    World world;
    Tl_Dialog* dialog = world.Open();
    auto* box = Get<QLineEdit>(dialog, "Txt_New");
    // Focus can only land in an active window, so the wait comes before checking that Cmd_New
    // moved focus to the name box.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    Button(dialog, "Cmd_New")->click();
    QVERIFY(Shown(dialog, "Txt_New"));
    QCOMPARE(QApplication::focusWidget(), box);
    for (const char* name : New_Player_Controls) QVERIFY(!Shown(dialog, name));
    // One typed character brings up every new-player control, and erasing it hides none of them
    // again.
    QTest::keyClick(box, Qt::Key_D);
    for (const char* name : New_Player_Controls) QVERIFY(Shown(dialog, name));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QString());
    for (const char* name : New_Player_Controls) QVERIFY(Shown(dialog, name));
    // Inner and trailing spaces are part of the name.
    QTest::keyClicks(box, "Dan  Smith ");
    // Create succeeds and the key on disk is named exactly as typed, with both inner spaces and
    // the trailing one.
    Button(dialog, "Cmd_Create")->click();
    QVERIFY2(messages.errors.isEmpty(), qPrintable(messages.errors.join('\n')));
    QCOMPARE(world.Players_On_Disk(),
             (std::vector<std::string>{"Alice", "Bob", "Dan  Smith ", "Default User"}));
}

void Tst_Player::escapeHidesAndKeepsHalfTypedName() {
    World world;
    QPointer<Tl_Dialog> dialog = world.Open();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    Choose(dialog, "Cmb_Player", "Alice");
    Button(dialog, "Cmd_New")->click();
    QTest::keyClicks(Get<QLineEdit>(dialog, "Txt_New"), "Ca");
    // Escape is sent from a source list, not from the name box. From here it hides the dialog,
    // while in the name box it cancels the entry instead.
    Combo(dialog, "Cmb_Mouse")->setFocus();
    QTest::keyClick(Combo(dialog, "Cmb_Mouse"), Qt::Key_Escape);
    // Flushing deferred deletes shows that the dialog was only hidden; had it been scheduled for
    // deletion, the QPointer would now be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog.isNull());
    QVERIFY(!dialog->isVisible());
    QVERIFY(world.main.isEnabled());

    // A player made meanwhile does not show: the second opening does not fill the lists again.
    {
        // Eve is written straight to the file while the dialog is hidden.
        Scope scope(*world.registry);
        world.Write(Group_Of("Eve", "Keys"), "Jump", "E");
        QVERIFY(scope.Commit().ok);
    }
    // The same dialog object comes back, with the chosen entry, the half-typed name and its
    // controls as they were, and still without Eve.
    QCOMPARE(world.Open(), dialog.data());
    QVERIFY(dialog->isVisible());
    QVERIFY(!world.main.isEnabled());
    QCOMPARE(Get<QLineEdit>(dialog, "Txt_New")->text(), QString("Ca"));
    QVERIFY(Shown(dialog, "Txt_New"));
    for (const char* name : New_Player_Controls) QVERIFY(Shown(dialog, name));
    QCOMPARE(Combo(dialog, "Cmb_Player")->currentText(), QString("Alice"));
    QVERIFY(Shown(dialog, "Cmd_Default"));
    QCOMPARE(Items(Combo(dialog, "Cmb_Player")), (QStringList{"Alice", "Bob", "Default User"}));
}

void Tst_Player::escapeInNameBoxCancelsEntry() {
    Message_Log messages;
    World world;
    const std::string before = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    Button(dialog, "Cmd_New")->click();
    auto* box = Get<QLineEdit>(dialog, "Txt_New");
    QTest::keyClicks(box, "Ca");
    QCOMPARE(QApplication::focusWidget(), box);
    // Escape in the name box hides the whole dialog too, but without writing, and the entry is
    // cancelled.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!dialog.isNull());
    QVERIFY(!dialog->isVisible());
    QVERIFY(world.main.isEnabled());
    QVERIFY(messages.errors.isEmpty());
    QCOMPARE(test::Read_File(world.file), before);

    world.Open();
    // On reopening, the entry is gone: the box is hidden and empty, and the new-player controls
    // are hidden.
    QVERIFY(!Shown(dialog, "Txt_New"));
    QCOMPARE(box->text(), QString());
    for (const char* name : New_Player_Controls) QVERIFY(!Shown(dialog, name));
}

void Tst_Player::acceptUnloadsAndSetsLabel() {
    World world;
    QPointer<Tl_Dialog> dialog = world.Open();
    Button(dialog, "Cmd_Accept")->click();
    // After deferred deletes are flushed, the QPointer is null, so Accept deletes the dialog
    // rather than hiding it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
    QVERIFY(world.main.isEnabled());
    // The label shows Bob although Set Default was never pressed, so closing with Accept pushes
    // the current player to the label.
    QCOMPARE(world.labels.player, QString("Bob"));
}

// No player keys: empty lists, no button that acts on a player, and a Create that says why it
// cannot work instead of inventing players.
void Tst_Player::noPlayerKeyAtAll() {
    Message_Log messages;
    World world("win32-fresh-system.reg", false);
    const std::string before = test::Read_File(world.file);
    Tl_Dialog* dialog = world.Open();
    for (const char* name : {"Cmb_Player", "Cmb_Keys", "Cmb_Mouse", "Cmb_JoyStick"})
        QCOMPARE(Combo(dialog, name)->count(), 0);
    QVERIFY(!Shown(dialog, "Cmd_Default"));
    QVERIFY(!Shown(dialog, "Cmd_Delete"));
    Button(dialog, "Cmd_New")->click();
    Get<QLineEdit>(dialog, "Txt_New")->setText("Frank");
    // Create is refused with one error, the file is left byte for byte as it was, and the typed
    // name stays.
    Button(dialog, "Cmd_Create")->click();
    QCOMPARE(messages.errors.size(), 1);
    QCOMPARE(test::Read_File(world.file), before);
    QCOMPARE(Get<QLineEdit>(dialog, "Txt_New")->text(), QString("Frank"));
}

void Tst_Player::failedSaveKeepsDialogAndInput_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("failure");
    // Six rows: each of the three buttons meets each of the two ways a save can fail.
    for (const char* failure : {"folder", "guard"}) {
        for (const char* action : {"Cmd_Default", "Cmd_Delete", "Cmd_Create"})
            QTest::addRow("%s, %s", action, failure) << action << failure;
    }
}

// Whatever button meets a save that cannot land: a message, nothing changed on disk or in the
// store's idea of the current player, the dialog open with its choice and its typed name; the
// same button works once the problem is gone. The file either turns into a folder (unreadable
// too) or stays readable while its guard refuses to let a save through.
void Tst_Player::failedSaveKeepsDialogAndInput() {
    QFETCH(QString, action);
    QFETCH(QString, failure);
    Message_Log messages;
    World world;
    const std::string good = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    // Alice is chosen and Carol is typed before the failure, so each button has something to act
    // on: Set Default and Delete act on Alice, and Create acts on Carol.
    Choose(dialog, "Cmb_Player", "Alice");
    Button(dialog, "Cmd_New")->click();
    Get<QLineEdit>(dialog, "Txt_New")->setText("Carol");

    if (failure == "folder") {
        test::Turn_Into_Folder(world.file);
    } else {
        world.registry->Set_Commit_Guard(std::make_shared<test::Refusing_Guard>());
    }
    Button(dialog, qPrintable(action))->click();
    QCOMPARE(messages.errors.size(), 1);
    // A folder failure is expected to say "folder", and a refusing guard is expected to name
    // wineserver.
    const QString expected = failure == "folder" ? "folder" : "wineserver";
    QVERIFY2(messages.errors[0].contains(expected), qPrintable(messages.errors[0]));
    QVERIFY(!dialog.isNull() && dialog->isVisible());
    QVERIFY(!world.main.isEnabled());
    // The store keeps Bob and his group paths, so a refused save changes nothing in memory either.
    QCOMPARE(world.store->Current_Player, std::string("Bob"));
    QCOMPARE(world.store->Reg_Paths.Keys, Group_Of("Bob", "Keys"));
    QCOMPARE(world.store->Reg_Paths.Mouse, Group_Of("Bob", "MOUSE"));
    QCOMPARE(world.labels.player, QString("<never set>"));
    QCOMPARE(Combo(dialog, "Cmb_Player")->currentText(), QString("Alice"));
    QCOMPARE(Items(Combo(dialog, "Cmb_Player")), (QStringList{"Alice", "Bob", "Default User"}));
    QCOMPARE(Get<QLineEdit>(dialog, "Txt_New")->text(), QString("Carol"));
    QVERIFY(Shown(dialog, "Cmd_Create"));
    QVERIFY(Shown(dialog, "Cmd_Default"));

    if (failure == "folder") {
        test::Put_File_Back(world.file, good);
    } else {
        // With the guard, the file must still equal the saved copy, so the refusal came before any
        // byte was written.
        QCOMPARE(test::Read_File(world.file), good);
        world.registry->Set_Commit_Guard(nullptr);
    }
    // The same button is retried. The error count stays at 1, so the retry works without a new
    // message.
    Button(dialog, qPrintable(action))->click();
    QVERIFY2(messages.errors.size() == 1, qPrintable(messages.errors.join('\n')));
    if (action == "Cmd_Create") {
        QCOMPARE(world.On_Disk(Group_Of("Carol", "Keys"), "Jump"), std::string("Space:Alice"));
        QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Bob"));
    } else if (action == "Cmd_Delete") {
        // Alice, the chosen player, is gone, and the top remaining entry, Bob, is current, as when
        // another player is deleted.
        QCOMPARE(world.Players_On_Disk(), (std::vector<std::string>{"Bob", "Default User"}));
        QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Bob"));
    } else {
        // Set Default made Alice current both on disk and on the label.
        QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Alice"));
        QCOMPARE(world.labels.player, QString("Alice"));
    }
}

// The real main window: its player label follows Set Default while the dialog is open, Escape
// gives the window back and a second click shows the same dialog, Accept unloads it.
void Tst_Player::fromTheMainWindow() {
    test::Main_Window_Fixture f;
    QVERIFY(f.prepared.ok);
    QVERIFY(f.Start());
    // The main window fixture's file starts with Default User as the current player.
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Default User"));
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_Player", "Frm_Player");
    QVERIFY(dialog);
    QVERIFY(!f.window->isEnabled());
    Choose(dialog, "Cmb_Player", "Alice");
    Button(dialog, "Cmd_Default")->click();
    // The real label changes while the dialog is still open and the main window still disabled.
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Alice"));
    QVERIFY(!f.window->isEnabled());
    QVERIFY(f.errors.isEmpty());

    f.Key(Qt::Key_Escape);
    QVERIFY(!dialog.isNull());
    QVERIFY(!dialog->isVisible());
    QVERIFY(f.window->isEnabled());
    // Opening again after Escape returns the same hidden dialog object.
    QCOMPARE(f.Open("Cmd_Player", "Frm_Player"), dialog.data());

    Button(dialog, "Cmd_Accept")->click();
    QVERIFY(f.Closed_Back_To_Main(dialog));
    QCOMPARE(f.Label("Lbl_Current_Player"), QString("Alice"));
    // The stored current player is checked straight in the file, not through the store.
    QCOMPARE(test::Read_Elsewhere(f.file, test::Config_Key, "Default User"), std::string("Alice"));
}

QTEST_MAIN(Tst_Player)
#include "tst_player.moc"
