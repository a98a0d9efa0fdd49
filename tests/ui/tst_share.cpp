// Export… and Import… in the player manager, on real registry files, with the file dialogs and
// message boxes answered by the test: what reaches the .reg file and the registry, cancelling,
// replacing a player only when the user agrees, and failures that leave the dialog open.
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "store/catalogue.h"
#include "store/reg_reader.h"
#include "store/registry.h"
#include "support/test_support.h"
#include "ui/dialog_fixture.h"
#include "ui/dialog_rule.h"
#include "ui/forms.h"
#include "ui/messages.h"
#include "ui/player_share.h"

using namespace tl;
namespace fs = std::filesystem;

namespace {

// Key under the game key that holds one subkey per player; it builds both the registry paths the
// tests read and the bracketed key lines of the player files they write.
const std::string Users = std::string(Game_Key) + "\\Users";
// Header that Player_File puts before the key lines, with CRLF line ends and a blank line, before
// the whole text is widened to UTF-16.
const std::string Header = "Windows Registry Editor Version 5.00\r\n\r\n";

// Answers the file dialogs and the message boxes, and puts the real ones back afterwards.
struct Answers : test::Message_Log {
    // Saves the current hooks before replacing them, and the destructor puts them back. Each test
    // declares Answers before World, so the dialog is destroyed while the hooks still point at
    // this object.
    Answers() : savedSave(Share_Dialogs::save), savedOpen(Share_Dialogs::open) {
        // Records each suggested name and returns saveAs; a saveAs left as constructed is what the
        // tests treat as a cancelled save.
        Share_Dialogs::save = [this](QWidget*, const QString& suggested) {
            suggestions << suggested;
            return saveAs;
        };
        // Counts each opening and returns openFile; an empty openFile is the cancelled case.
        Share_Dialogs::open = [this](QWidget*) {
            ++opened;
            return openFile;
        };
    }
    ~Answers() {
        Share_Dialogs::save = savedSave;
        Share_Dialogs::open = savedOpen;
    }
    // File name and REGEDIT4 flag, as tests assign them with {path, regedit4}.
    Share_Dialogs::Save_Choice saveAs;
    QString openFile;
    QStringList suggestions;
    int opened = 0;
    decltype(Share_Dialogs::save) savedSave;
    decltype(Share_Dialogs::open) savedOpen;
};

// A 32-bit registry with players Alice and Bob, Bob current, and the player manager open.
struct World : test::Dialog_World<> {
    // Each value ends in its player's name, such as "Sel: 1:Alice", so a test can tell whose value
    // reached the disk. The TLConfig value makes Bob current, and a failed commit stops the whole
    // run.
    World() : Dialog_World("win32-fresh-system.reg") {
        {
            Scope scope(*registry);
            for (const std::string name : {"Alice", "Bob", "Default User"}) {
                Write(Users + "\\" + name + "\\Keys", "Jump", "Space:" + name);
                Write(Users + "\\" + name + "\\MOUSE", "Shoot", "Sel: 1:" + name);
                Write(Users + "\\" + name + "\\JOYSTICK", "Fire", "Button 1:" + name);
            }
            Write(Users + "\\Default User\\TLConfig", "Default User", "Bob");
            if (!scope.Commit().ok) qFatal("cannot prepare %s", file.c_str());
        }
        // The catalogue and current player are read from the committed file before the dialog
        // opens, so its player list shows Alice, Bob and Default User with Bob current.
        store->Fill_Catalogue();
        store->Load_Current_Player();
        main.show();
        // Held as a QPointer, so tests can check that the dialog still exists after a failure.
        dialog = host.Open("Frm_Player", [this] { return Make_Frm_Player(*store, labels); });
    }
    void Write(const std::string& key, const std::string& name, const std::string& text) {
        registry->WriteStringValue(HKEY_LOCAL_MACHINE, key, name, text);
    }
    // What reached the disk, read apart from the store.
    std::string On_Disk(const std::string& key, const std::string& name) {
        // Reads the file again through test::Disk, so a value held only in the store's memory does
        // not count; an absent value reads as "<missing>".
        return test::Disk(file)(key, name);
    }
    QComboBox* Players() { return dialog->findChild<QComboBox*>("Cmb_Player"); }
    // Stops the run if the button does not exist, and fails the check if it is hidden.
    void Click(const char* button) {
        auto* widget = dialog->findChild<QPushButton*>(button);
        if (!widget) qFatal("no button %s", button);
        QVERIFY(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // Selects the player as a user would, stopping the run if the list lacks that name.
    void Choose(const QString& player) {
        const int index = Players()->findText(player);
        if (index < 0) qFatal("no player %s", qPrintable(player));
        Players()->setCurrentIndex(index);
    }
    // A player file, as another machine would have exported it.
    QString Player_File(const std::string& player, const std::string& forward) {
        const std::string path = dir.file(player + ".reg");
        std::string text = Header + "[HKEY_LOCAL_MACHINE\\" + Users + "\\" + player +
                           "\\Keys]\r\n\"Move Forward\"=\"" + forward + "\"\r\n\r\n";
        std::string bytes = "\xFF\xFE";
        for (char c : text) bytes += std::string{c, '\0'};
        test::Write_File(path, bytes);
        return QString::fromStdString(path);
    }

    QPointer<Tl_Dialog> dialog;
};

}  // namespace

class Tst_Share : public QObject {
    Q_OBJECT
  private slots:
    void exportWritesTheChosenPlayer_data();
    void exportWritesTheChosenPlayer();
    void exportCancelledOrFailed();
    void importAddsAndSelectsThePlayer();
    void importOverAPlayerAsksFirst_data();
    void importOverAPlayerAsksFirst();
    void importFailuresChangeNothing_data();
    void importFailuresChangeNothing();
};

// Runs the export once in each output format.
void Tst_Share::exportWritesTheChosenPlayer_data() {
    QTest::addColumn<bool>("regedit4");
    QTest::newRow("Version 5.00") << false;
    QTest::newRow("REGEDIT4") << true;
}

// Exports Alice while Bob is current. The suggested name comes from the chosen player, and parsing
// the written file must give back Alice and her Keys\Jump value.
void Tst_Share::exportWritesTheChosenPlayer() {
    QFETCH(bool, regedit4);
    Answers answers;
    World world;
    const QString out = QString::fromStdString(world.dir.file("alice.reg"));
    answers.saveAs = {out, regedit4};
    world.Choose("Alice");
    world.Click("Cmd_Export");

    QVERIFY2(answers.errors.isEmpty(), qPrintable(answers.errors.join("\n")));
    QCOMPARE(answers.suggestions.size(), 1);
    QVERIFY(answers.suggestions[0].endsWith("/Alice.reg"));
    const std::string bytes = test::Read_File(out.toStdString());
    // rfind at position 0 is a starts-with test: a REGEDIT4 header, or the UTF-16 BOM for Version
    // 5.00.
    QVERIFY(bytes.rfind(regedit4 ? "REGEDIT4\r\n" : "\xFF\xFE", 0) == 0);
    Player_File parsed;
    QVERIFY(Parse_Player_File(bytes, "alice.reg", parsed).ok);
    QCOMPARE(parsed.player, std::string("Alice"));
    bool jump = false;
    for (const Player_File_Key& key : parsed.keys)
        for (const auto& [name, value] : key.values)
            jump = jump || (key.subPath == "Keys" && name == "Jump");
    QVERIFY(jump);
}

// The first click leaves saveAs empty and must stay silent. The second aims at a missing folder
// and must give exactly one error naming Alice, keep the dialog open with Alice selected, and
// create no folder.
void Tst_Share::exportCancelledOrFailed() {
    Answers answers;
    World world;
    world.Choose("Alice");
    world.Click("Cmd_Export");  // cancelled: no file name
    QVERIFY(answers.errors.isEmpty());

    answers.saveAs = {QString::fromStdString(world.dir.file("gone/alice.reg")), false};
    world.Click("Cmd_Export");
    QCOMPARE(answers.errors.size(), 1);
    QVERIFY2(answers.errors[0].contains("Alice") && answers.errors[0].contains("does not exist"),
             qPrintable(answers.errors[0]));
    QVERIFY(world.dialog && world.dialog->isVisible());
    QCOMPARE(world.Players()->currentText(), QString("Alice"));
    QVERIFY(!fs::exists(world.dir.file("gone")));
}

// The first click finds openFile empty and changes nothing. Carol is then a new player, so there
// is no question. She ends up selected in the list while the store's current player stays Bob.
void Tst_Share::importAddsAndSelectsThePlayer() {
    Answers answers;
    World world;
    world.Click("Cmd_Import");  // cancelled
    QCOMPARE(answers.opened, 1);
    QVERIFY(answers.errors.isEmpty());
    QCOMPARE(world.Players()->findText("Carol"), -1);

    answers.openFile = world.Player_File("Carol", "Key C");
    world.Click("Cmd_Import");
    QVERIFY2(answers.errors.isEmpty(), qPrintable(answers.errors.join("\n")));
    QVERIFY(answers.questions.isEmpty());
    QCOMPARE(world.On_Disk(Users + "\\Carol\\Keys", "Move Forward"), std::string("Key C"));
    QCOMPARE(world.Players()->currentText(), QString("Carol"));
    QCOMPARE(world.store->Current_Player, std::string("Bob"));
}

// Declining leaves the file byte for byte as before; agreeing to replace the current player also
// updates the game's own keys.
void Tst_Share::importOverAPlayerAsksFirst_data() {
    QTest::addColumn<QString>("player");
    QTest::addColumn<bool>("answer");
    QTest::newRow("another player, no") << "Alice" << false;
    QTest::newRow("another player, yes") << "Alice" << true;
    // Over the current player, the game's own copy in "Default User" follows.
    QTest::newRow("current player, yes") << "Bob" << true;
}

// The bytes are taken before the click, so a declined import can be checked against them exactly.
void Tst_Share::importOverAPlayerAsksFirst() {
    QFETCH(QString, player);
    QFETCH(bool, answer);
    Answers answers;
    World world;
    const std::string name = player.toStdString();
    const std::string before = test::Read_File(world.file);
    answers.openFile = world.Player_File(name, "Key Q");
    answers.answer = answer;
    world.Click("Cmd_Import");

    QCOMPARE(answers.questions.size(), 1);
    QVERIFY2(answers.questions[0].contains(player), qPrintable(answers.questions[0]));
    QVERIFY(answers.errors.isEmpty());
    if (!answer) {
        QCOMPARE(test::Read_File(world.file), before);
        return;
    }
    QCOMPARE(world.On_Disk(Users + "\\" + name + "\\Keys", "Move Forward"), std::string("Key Q"));
    // The file held only Keys; the player's other settings stay.
    QCOMPARE(world.On_Disk(Users + "\\" + name + "\\MOUSE", "Shoot"), "Sel: 1:" + name);
    QCOMPARE(world.Players()->currentText(), player);
    const std::string game = world.On_Disk(world.store->Default_Keys_Path, "Move Forward");
    // Only an import over the current player, Bob, copies the value into the game's own keys key;
    // for Alice it must stay absent.
    QCOMPARE(game, std::string(name == "Bob" ? "Key Q" : "<missing>"));
}

// Each row names a failure and a piece of text the single error message must contain.
void Tst_Share::importFailuresChangeNothing_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("says");
    QTest::newRow("outside the players") << "outside"
                                         << "CurrentVersion\\Run]";
    QTest::newRow("not a .reg file") << "text"
                                     << "not a .reg file";
    QTest::newRow("Wine running") << "guard"
                                  << "wineserver";
}

// Every row starts from a valid Carol file. "outside" swaps in a file that also names a key
// outside the players, "text" swaps in a file with no registry header, and the rest refuse the
// commit.
void Tst_Share::importFailuresChangeNothing() {
    QFETCH(QString, failure);
    QFETCH(QString, says);
    Answers answers;
    World world;
    const std::string before = test::Read_File(world.file);
    answers.openFile = world.Player_File("Carol", "Key C");
    if (failure == "outside") {
        test::Write_File(
            world.dir.file("evil.reg"),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + Users +
                "\\Carol\\Keys]\r\n\"Jump\"=\"x\"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE"
                "\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n\"x\"=\"evil.exe\"\r\n");
        answers.openFile = QString::fromStdString(world.dir.file("evil.reg"));
    } else if (failure == "text") {
        test::Write_File(world.dir.file("notes.reg"), "a shopping list\n");
        answers.openFile = QString::fromStdString(world.dir.file("notes.reg"));
    } else {
        world.registry->Set_Commit_Guard(std::make_shared<test::Refusing_Guard>());
    }
    // Alice is selected first, so the test can check that a failed import leaves the selection
    // alone.
    world.Choose("Alice");
    world.Click("Cmd_Import");

    QCOMPARE(answers.errors.size(), 1);
    QVERIFY2(answers.errors[0].contains(says), qPrintable(answers.errors[0]));
    QCOMPARE(test::Read_File(world.file), before);
    QVERIFY(world.dialog && world.dialog->isVisible());
    QCOMPARE(world.Players()->currentText(), QString("Alice"));
    QCOMPARE(world.Players()->findText("Carol"), -1);
    QCOMPARE(world.store->Current_Player, std::string("Bob"));

    // Once the way is clear, the same button works.
    if (failure == "guard") {
        world.registry->Set_Commit_Guard(nullptr);
        world.Click("Cmd_Import");
        QCOMPARE(answers.errors.size(), 1);
        QCOMPARE(world.On_Disk(Users + "\\Carol\\Keys", "Move Forward"), std::string("Key C"));
    }
}

QTEST_MAIN(Tst_Share)
#include "tst_share.moc"
