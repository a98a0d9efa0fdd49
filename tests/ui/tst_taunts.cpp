// The taunts dialog on real registry files and a real folder of wave files: which taunts are
// files, the file list, playing, hiding on Escape and Accept, whose Keys key the key boxes
// write, and a save that fails.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <memory>

#include "store/catalogue.h"
#include "store/registry.h"
#include "store/wave.h"
#include "support/test_support.h"
#include "ui/control_name.h"
#include "ui/dialog_fixture.h"
#include "ui/dialog_rule.h"
#include "ui/forms.h"
#include "ui/frm_taunts.h"
#include "ui/messages.h"
#include "ui/taunts_rules.h"

using namespace tl;
namespace fs = std::filesystem;

namespace {

const std::string Game = Game_Key;
const std::string Users = Game + "\\Users";
const std::string Taunts = Users + "\\Default User\\Taunts";
const std::string Install = Game + "\\v1.0";
std::string Keys_Of(const std::string& player) {
    return Users + "\\" + player + "\\Keys";
}
const char* const Missing = "<missing>";
const QColor White(0xFF, 0xFF, 0xFF);
const QColor Grey(0xC0, 0xC0, 0xC0);

using test::Child;
using test::Message_Log;

// A short PCM tone, written byte by byte.
std::string Tone() {
    std::string samples;
    for (int i = 0; i < 1600; ++i) {
        const auto v = std::uint16_t(std::int16_t(6000 * std::sin(i * 0.35)));
        samples += char(v & 0xFF);
        samples += char(v >> 8);
    }
    const auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    return "RIFF" + le(36 + std::uint32_t(samples.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
           le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" +
           le(std::uint32_t(samples.size()), 4) + samples;
}

// A registry file of its own, a game folder with wave files, the store, and a main window.
struct World : test::Dialog_World<> {
    World() {
        store->Fill_Catalogue();
        store->Load_Current_Player();
        fs::create_directory(game);
        for (const char* name : {"boo.wav", "yell.wav", "LOUD.WAV"})
            test::Write_File(game + "/" + name, Tone());
        test::Write_File(game + "/fake.wav", "not a wave file");
        test::Write_File(game + "/notes.txt", "not listed");
        fs::create_directory(game + "/folder.wav");
        Put(Install, "Install Path", game);
        main.show();
    }
    void Put(const std::string& key, const std::string& name, const std::string& text) {
        if (text == Missing) return;
        Dialog_World::Put(key, name, text);
    }
    using Disk = test::Disk;
    Tl_Dialog* Open() {
        Tl_Dialog* dialog =
            host.Open("Frm_Taunts", [this] { return Make_Frm_Taunts(*store, labels); });
        if (!QTest::qWaitForWindowExposed(dialog)) return nullptr;
        return dialog;
    }

    std::string game = dir.file("Tolvane");
};

QLineEdit* File(QWidget* d, int i) {
    return Child<QLineEdit>(d, Control_Name("Txt_File", i));
}
QLineEdit* Key(QWidget* d, int i) {
    return Child<QLineEdit>(d, Control_Name("Txt_Key", i));
}
QLineEdit* Access(QWidget* d, int i) {
    return Child<QLineEdit>(d, Control_Name("Txt_Access", i));
}
QCheckBox* Text_Box(QWidget* d, int i) {
    return Child<QCheckBox>(d, Control_Name("Chk_Text", i));
}
QListWidget* List(QWidget* d) {
    return Child<QListWidget>(d, "Fle_Wav");
}
QPushButton* Play(QWidget* d) {
    return Child<QPushButton>(d, "Cmd_Play");
}
QColor Colour(QWidget* d, int i) {
    return File(d, i)->palette().color(QPalette::Base);
}
bool List_Shown(QWidget* d) {
    return List(d)->isVisible() && Play(d)->isVisible();
}

QStringList Entries(QWidget* d) {
    QStringList names;
    for (int row = 0; row < List(d)->count(); ++row) names << List(d)->item(row)->text();
    return names;
}
QString Selected(QWidget* d) {
    const QList<QListWidgetItem*> items = List(d)->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

void Click_File(QWidget* d, int i) {
    QTest::mouseClick(File(d, i), Qt::LeftButton);
}
// A double-click as the window system delivers it: click, press, double-click, release. (This
// Qt Test's own double-click spaces its presses too far apart to count as one.)
void Double_Click(QWidget* d, const QString& name) {
    const QList<QListWidgetItem*> items = List(d)->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    // The list lays its items out once shown; let it, so the item has its place.
    QCoreApplication::processEvents();
    QWidget* viewport = List(d)->viewport();
    const QPoint at = List(d)->visualItemRect(items.first()).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &twice);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}
void Accept(QWidget* d) {
    Child<QPushButton>(d, "Cmd_Accept")->click();
}
void Escape(QWidget* dialog) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != dialog) target = dialog;
    QTest::keyClick(target, Qt::Key_Escape);
}

}  // namespace

class Tst_Taunts : public QObject {
    Q_OBJECT
  private slots:
    void waveRule_data();
    void waveRule();
    void rowsClassifiedAtLoad();
    void controlsNamed();
    void textBoxChangesColourOnly();
    void fileListOpensClosesAndChooses();
    void listShowsOnlyWaveFilesAndRereads();
    void selectionMatchesExactName();
    void playUsesTheListsFolder();
    void playWithoutChoiceOrUnplayableFile();
    void emptyOrMissingFolderExplains_data();
    void emptyOrMissingFolderExplains();
    void folderMappedThroughWinePrefix();
    void escapeHidesAndKeepsEverything();
    void acceptWritesAllRowsAndHides();
    void keysFollowAnotherPlayersKey();
    void keysNeverTakeAnotherPlayersRows();
    void failedSaveKeepsDialogAndInput();
};

void Tst_Taunts::waveRule_data() {
    QTest::addColumn<QString>("taunt");
    QTest::addColumn<bool>("file");
    QTest::newRow("text") << "Hello there" << false;
    QTest::newRow("lower case") << "yell.wav" << true;
    QTest::newRow("upper case") << "YELL.WAV" << true;
    QTest::newRow("mixed case") << "Yell.Wav" << true;
    QTest::newRow("text ending in .wav") << "I said .wav" << true;
    QTest::newRow(".wave") << "hello.wave" << false;
    QTest::newRow("extension alone") << ".wav" << true;
    QTest::newRow("shorter than four") << "wav" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("trailing space") << "yell.wav " << false;
    QTest::newRow("folder in the name") << "C:\\x\\yell.wav" << true;
    QTest::newRow("not ASCII") << "Gr\u00fc\u00dfe.wAv" << true;
}

void Tst_Taunts::waveRule() {
    QFETCH(QString, taunt);
    QFETCH(bool, file);
    QCOMPARE(taunts::Is_Wave_Name(taunt), file);
}

// Through the dialog: each row's "T" box and colour follow the rule at the first opening.
void Tst_Taunts::rowsClassifiedAtLoad() {
    World world;
    const QStringList values = {"Hello there", "yell.wav", "YELL.WAV", "Yell.Wav",
                                "hello.wave",  "",         "wav",      "I said .wav"};
    for (int i = 0; i < values.size(); ++i)
        world.Put(Taunts, "Taunt " + std::to_string(i + 1), values[i].toStdString());
    Tl_Dialog* dialog = world.Open();
    for (int i = 0; i < 10; ++i) {
        const QString value = i < values.size() ? values[i] : QString();
        const bool file = taunts::Is_Wave_Name(value);
        QCOMPARE(File(dialog, i)->text(), value);
        QCOMPARE(Text_Box(dialog, i)->isChecked(), !file);
        QCOMPARE(Colour(dialog, i), file ? Grey : White);
    }
    // A text row opens no list.
    Click_File(dialog, 0);
    QVERIFY(!List_Shown(dialog));
}

void Tst_Taunts::controlsNamed() {
    World world;
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(dialog->windowTitle(), QString("Taunts"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    const QStringList headings = {"Play", "Change", "Text/File", "T"};
    for (int h = 0; h < 4; ++h)
        QCOMPARE(Child<QLabel>(dialog, Control_Name("Lbl_Text", 10 + h))->text(), headings[h]);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(Child<QLabel>(dialog, Control_Name("Lbl_Text", i))->text(),
                 QStringLiteral("Taunt %1").arg(i + 1));
        QVERIFY(File(dialog, i) && Key(dialog, i) && Access(dialog, i) && Text_Box(dialog, i));
        QCOMPARE(Key(dialog, i)->palette().color(QPalette::Base), White);
        QCOMPARE(Access(dialog, i)->palette().color(QPalette::Base), White);
        QCOMPARE(File(dialog, i)->maxLength(), QLineEdit().maxLength());
        QVERIFY(File(dialog, i)->isEnabled() && !File(dialog, i)->isReadOnly());
    }
    QVERIFY(!dialog->findChild<QLineEdit*>("Txt_File(10)"));
    QCOMPARE(Play(dialog)->text(), QString("Play"));
    QCOMPARE(Child<QPushButton>(dialog, "Cmd_Accept")->text(), QString("Accept"));
    // Hidden until a file row asks for it.
    QVERIFY(!List(dialog)->isVisible());
    QVERIFY(!Play(dialog)->isVisible());
}

// "T" only recolours: the text stays, an open list stays open, and a ticked row opens no list.
void Tst_Taunts::textBoxChangesColourOnly() {
    World world;
    world.Put(Taunts, "Taunt 2", "yell.wav");
    world.Put(Taunts, "Taunt 3", "boo.wav");
    Tl_Dialog* dialog = world.Open();
    QTest::mouseClick(Text_Box(dialog, 1), Qt::LeftButton);
    QVERIFY(Text_Box(dialog, 1)->isChecked());
    QCOMPARE(Colour(dialog, 1), White);
    QCOMPARE(File(dialog, 1)->text(), QString("yell.wav"));
    Click_File(dialog, 1);
    QVERIFY(!List_Shown(dialog));

    Click_File(dialog, 2);
    QVERIFY(List_Shown(dialog));
    QTest::mouseClick(Text_Box(dialog, 2), Qt::LeftButton);
    QCOMPARE(Colour(dialog, 2), White);
    QVERIFY(List_Shown(dialog));
    QTest::mouseClick(Text_Box(dialog, 2), Qt::LeftButton);
    QCOMPARE(Colour(dialog, 2), Grey);
    // Typing works either way.
    QTest::keyClicks(File(dialog, 1), "!");
    QCOMPARE(File(dialog, 1)->text(), QString("yell.wav!"));
}

void Tst_Taunts::fileListOpensClosesAndChooses() {
    World world;
    world.Put(Taunts, "Taunt 3", "yell.wav");
    world.Put(Taunts, "Taunt 4", "old.wav");
    Tl_Dialog* dialog = world.Open();
    Click_File(dialog, 2);
    QVERIFY(List_Shown(dialog));
    QCOMPARE(Selected(dialog), QString("yell.wav"));
    // A click on another row's box only closes the list; a second click opens it there.
    Click_File(dialog, 3);
    QVERIFY(!List_Shown(dialog));
    Click_File(dialog, 3);
    QVERIFY(List_Shown(dialog));
    QCOMPARE(Selected(dialog), QString("yell.wav"));  // no entry is "old.wav": kept as it was
    Double_Click(dialog, "boo.wav");
    QCOMPARE(File(dialog, 3)->text(), QString("boo.wav"));
    QVERIFY(!List_Shown(dialog));
    QVERIFY(!Text_Box(dialog, 3)->isChecked());
    QCOMPARE(File(dialog, 2)->text(), QString("yell.wav"));
    // Ticking "T" while the list is open for the row: the chosen name goes in, the tick stays.
    Click_File(dialog, 3);
    Text_Box(dialog, 3)->setChecked(true);
    Double_Click(dialog, "LOUD.WAV");
    QCOMPARE(File(dialog, 3)->text(), QString("LOUD.WAV"));
    QVERIFY(Text_Box(dialog, 3)->isChecked());
}

// Only files whose names end in .wav, in any case, sorted as a person reads them; the folder is
// read again each time the list opens, so files added meanwhile show up.
void Tst_Taunts::listShowsOnlyWaveFilesAndRereads() {
    World world;
    world.Put(Taunts, "Taunt 1", "boo.wav");
    Tl_Dialog* dialog = world.Open();
    Click_File(dialog, 0);
    QCOMPARE(Entries(dialog), QStringList({"boo.wav", "fake.wav", "LOUD.WAV", "yell.wav"}));
    QVERIFY(!Child<QLabel>(dialog, "Lbl_Wav_Note")->isVisible());
    Click_File(dialog, 0);
    test::Write_File(world.game + "/added.Wav", Tone());
    fs::remove(world.game + "/yell.wav");
    Click_File(dialog, 0);
    QCOMPARE(Entries(dialog), QStringList({"added.Wav", "boo.wav", "fake.wav", "LOUD.WAV"}));
    QCOMPARE(Selected(dialog), QString("boo.wav"));
    // The list is the game folder's own: everything it holds that is a wave file.
    QCOMPARE(Entries(dialog), taunts::List_Waves(QString::fromStdString(world.game)));
}

// A name that differs from the listed one only in letter case is not selected.
void Tst_Taunts::selectionMatchesExactName() {
    World world;
    world.Put(Taunts, "Taunt 1", "Boo.wav");
    world.Put(Taunts, "Taunt 2", "loud.wav");
    Tl_Dialog* dialog = world.Open();
    Click_File(dialog, 0);
    QCOMPARE(Selected(dialog), QString());
    Click_File(dialog, 0);
    Click_File(dialog, 1);
    QCOMPARE(Selected(dialog), QString());
}

// Play plays the chosen entry from the list's folder, whatever the working folder holds.
void Tst_Taunts::playUsesTheListsFolder() {
    World world;
    world.Put(Taunts, "Taunt 1", "boo.wav");
    const std::string elsewhere = world.dir.file("elsewhere");
    fs::create_directory(elsewhere);
    test::Write_File(elsewhere + "/boo.wav", "a file of the same name that is no wave");
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(elsewhere));
    Tl_Dialog* dialog = world.Open();
    Click_File(dialog, 0);
    QTest::mouseClick(Play(dialog), Qt::LeftButton);
    QDir::setCurrent(before);
    QCOMPARE(Last_Wave_Result(), Wave_Result::Started);
    // The dialog keeps working while the sound goes on (or gives up, with no sound device).
    QTest::qWait(200);
    QVERIFY(List_Shown(dialog));
    Double_Click(dialog, "boo.wav");
    QCOMPARE(File(dialog, 0)->text(), QString("boo.wav"));
    Stop_Wave();
}

void Tst_Taunts::playWithoutChoiceOrUnplayableFile() {
    World world;
    world.Put(Taunts, "Taunt 1", "nothing.wav");
    Tl_Dialog* dialog = world.Open();
    Click_File(dialog, 0);
    QCOMPARE(Selected(dialog), QString());
    QTest::mouseClick(Play(dialog), Qt::LeftButton);
    QCOMPARE(Last_Wave_Result(), Wave_Result::Not_Playable);
    QTest::mouseClick(List(dialog)->viewport(), Qt::LeftButton, {},
                      List(dialog)->visualItemRect(List(dialog)->item(1)).center());
    QCOMPARE(Selected(dialog), QString("fake.wav"));
    QTest::mouseClick(Play(dialog), Qt::LeftButton);
    QCOMPARE(Last_Wave_Result(), Wave_Result::Not_Playable);
    QVERIFY(List_Shown(dialog));
}

void Tst_Taunts::emptyOrMissingFolderExplains_data() {
    QTest::addColumn<QString>("installPath");
    QTest::addColumn<QString>("explains");
    QTest::newRow("missing value") << Missing << "empty";
    QTest::newRow("empty value") << ""
                                 << "empty";
    QTest::newRow("no such folder") << "/no/such/folder"
                                    << "does not exist";
    QTest::newRow("a file") << "<file>"
                            << "not a folder";
    QTest::newRow("no wave files") << "<empty folder>"
                                   << "no wave files";
}

void Tst_Taunts::emptyOrMissingFolderExplains() {
    QFETCH(QString, installPath);
    QFETCH(QString, explains);
    World world;
    std::string path = installPath.toStdString();
    if (installPath == "<file>") path = world.game + "/notes.txt";
    if (installPath == "<empty folder>") {
        path = world.dir.file("empty");
        fs::create_directory(path);
    }
    if (installPath == Missing) {
        // Only a fresh key lacks the value: start from a file without the game's folder key.
        world.registry->DeleteKeyPath(HKEY_LOCAL_MACHINE, Install);
        QVERIFY(world.registry->Last_Status().ok);
    } else {
        world.Put(Install, "Install Path", path);
    }
    world.Put(Taunts, "Taunt 1", "boo.wav");
    Tl_Dialog* dialog = world.Open();
    Click_File(dialog, 0);
    QVERIFY(List_Shown(dialog));
    QCOMPARE(List(dialog)->count(), 0);
    auto* note = Child<QLabel>(dialog, "Lbl_Wav_Note");
    QVERIFY(note->isVisible());
    QVERIFY2(note->text().contains(explains, Qt::CaseInsensitive), qPrintable(note->text()));
    QTest::mouseClick(Play(dialog), Qt::LeftButton);
    QCOMPARE(Last_Wave_Result(), Wave_Result::Not_Playable);
    Click_File(dialog, 0);
    QVERIFY(!List_Shown(dialog));
    QVERIFY(!note->isVisible());
}

// On a Wine prefix, the game's Windows folder is found through the prefix's drive links,
// whatever the letter case of the folder on disk.
void Tst_Taunts::folderMappedThroughWinePrefix() {
    World world;
    const std::string prefix = world.dir.file("prefix");
    fs::create_directories(prefix + "/drive_c/games/tolvane");
    fs::create_directories(prefix + "/dosdevices");
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    test::Write_File(prefix + "/drive_c/games/tolvane/Hurra.wav", Tone());
    world.Put(Install, "Install Path", "C:\\Games\\Tolvane\\");
    world.store->Wine_Prefix = prefix;
    world.Put(Taunts, "Taunt 1", "Hurra.wav");
    Tl_Dialog* dialog = world.Open();
    Click_File(dialog, 0);
    QCOMPARE(Entries(dialog), QStringList({"Hurra.wav"}));
    QCOMPARE(Selected(dialog), QString("Hurra.wav"));
    QTest::mouseClick(Play(dialog), Qt::LeftButton);
    QCOMPARE(Last_Wave_Result(), Wave_Result::Started);
    Stop_Wave();
}

// Escape hides without writing; the next opening shows everything as it was left, without
// loading again, and a later Accept stores the abandoned edits.
void Tst_Taunts::escapeHidesAndKeepsEverything() {
    World world;
    world.Put(Taunts, "Taunt 1", "boo.wav");
    const std::string before = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    File(dialog, 5)->setText("edited");
    Key(dialog, 5)->setText("F1;F2");
    Text_Box(dialog, 5)->setChecked(false);
    Click_File(dialog, 0);
    Escape(dialog);
    QVERIFY(!dialog.isNull());
    QVERIFY(!dialog->isVisible());
    QVERIFY(world.main.isEnabled());
    QCOMPARE(world.host.Loaded("Frm_Taunts"), dialog.data());
    QCOMPARE(test::Read_File(world.file), before);

    // Another program changes a taunt meanwhile: a hidden dialog does not load again.
    world.Put(Taunts, "Taunt 7", "changed elsewhere");
    QCOMPARE(world.Open(), dialog.data());
    QCOMPARE(File(dialog, 5)->text(), QString("edited"));
    QCOMPARE(Key(dialog, 5)->text(), QString("F1;F2"));
    QVERIFY(!Text_Box(dialog, 5)->isChecked());
    QCOMPARE(Colour(dialog, 5), Grey);
    QVERIFY(List_Shown(dialog));
    QCOMPARE(File(dialog, 6)->text(), QString());
    // The list is still open for row 0: a double-click fills that row.
    Double_Click(dialog, "yell.wav");
    QCOMPARE(File(dialog, 0)->text(), QString("yell.wav"));
    Accept(dialog);
    World::Disk disk(world.file);
    QCOMPARE(disk(Taunts, "Taunt 6"), std::string("edited"));
    QCOMPARE(disk(Taunts, "Taunt 1"), std::string("yell.wav"));
    QCOMPARE(disk(Keys_Of("Default User"), "Taunt 6"), std::string("F1;F2"));
}

// Accept writes all ten taunts and all 69 key rows, then only hides the dialog.
void Tst_Taunts::acceptWritesAllRowsAndHides() {
    Message_Log messages;
    World world;
    world.Put(Keys_Of("Default User"), "Quick Taunt 10", "F10");
    world.Put(Keys_Of("Default User"), "Taunt 1", "1");
    QPointer<Tl_Dialog> dialog = world.Open();
    QCOMPARE(Access(dialog, 9)->text(), QString("F10"));
    QCOMPARE(Key(dialog, 0)->text(), QString("1"));
    Access(dialog, 0)->setText("F1;F2");
    File(dialog, 9)->setText("Last words");
    Accept(dialog);
    QVERIFY(!dialog.isNull());
    QVERIFY(!dialog->isVisible());
    QVERIFY(world.main.isEnabled());
    QVERIFY(messages.errors.isEmpty());
    World::Disk disk(world.file);
    QCOMPARE(disk(Keys_Of("Default User"), "Quick Taunt 1"), std::string("F1;F2"));
    QCOMPARE(disk(Keys_Of("Default User"), "Quick Taunt 10"), std::string("F10"));
    QCOMPARE(disk(Taunts, "Taunt 10"), std::string("Last words"));
    for (int r = 0; r < world.store->Tbl_Taunts.Size(); ++r)
        QCOMPARE(disk(Taunts, world.store->Tbl_Taunts.Name(r)),
                 r == 9 ? std::string("Last words") : std::string());
    for (int r = 0; r < world.store->Tbl_Keys.Size(); ++r)
        QVERIFY2(disk(Keys_Of("Default User"), world.store->Tbl_Keys.Name(r)) != Missing,
                 world.store->Tbl_Keys.Name(r).c_str());
    // The fixture's own bindings came back as they were.
    QCOMPARE(disk(Keys_Of("Default User"), "Move Forward"), std::string("W;Up"));
}

// Hidden while another dialog points the store at another player's Keys key: the key boxes
// then show that player's bindings, and Accept writes only that player's key.
void Tst_Taunts::keysFollowAnotherPlayersKey() {
    World world;
    world.Put(Keys_Of("Default User"), "Taunt 1", "D1");
    world.Put(Keys_Of("Alice"), "Taunt 1", "A1");
    world.Put(Keys_Of("Alice"), "Move Forward", "Up");
    QPointer<Tl_Dialog> dialog = world.Open();
    QCOMPARE(Key(dialog, 0)->text(), QString("D1"));
    Key(dialog, 0)->setText("typed for Default User");
    Escape(dialog);

    // What the keyboard dialog does when the user picks Alice.
    world.store->Reg_Paths.Keys = Keys_Of("Alice");
    world.store->Load_Keys();
    QCOMPARE(world.Open(), dialog.data());
    QCOMPARE(Key(dialog, 0)->text(), QString("A1"));
    Key(dialog, 1)->setText("A2");
    Accept(dialog);
    World::Disk disk(world.file);
    QCOMPARE(disk(Keys_Of("Alice"), "Taunt 1"), std::string("A1"));
    QCOMPARE(disk(Keys_Of("Alice"), "Taunt 2"), std::string("A2"));
    QCOMPARE(disk(Keys_Of("Alice"), "Move Forward"), std::string("Up"));
    QCOMPARE(disk(Keys_Of("Default User"), "Taunt 1"), std::string("D1"));
    QCOMPARE(disk(Keys_Of("Default User"), "Taunt 2"), Missing);
}

// An activation points the store back at the first player without loading its keys: the table
// in memory still holds the other player's rows. Accept must not write them into this key.
void Tst_Taunts::keysNeverTakeAnotherPlayersRows() {
    World world;
    world.Put(Keys_Of("Alice"), "Move Forward", "Up");
    world.Put(Keys_Of("Alice"), "Jump", "J");
    QPointer<Tl_Dialog> dialog = world.Open();
    Escape(dialog);

    // The keyboard dialog shows Alice; then the player manager makes Default User current.
    world.store->Reg_Paths.Keys = Keys_Of("Alice");
    world.store->Load_Keys();
    QVERIFY(world.store->Activate_Player("Default User").ok);
    QCOMPARE(world.store->Tbl_Keys.Text(0), std::string("Up"));
    QCOMPARE(world.Open(), dialog.data());
    Key(dialog, 2)->setText("F3");
    Accept(dialog);
    World::Disk disk(world.file);
    QCOMPARE(disk(Keys_Of("Default User"), "Move Forward"), std::string("W;Up"));
    QCOMPARE(disk(Keys_Of("Default User"), "Jump"), std::string("Space"));
    QCOMPARE(disk(Keys_Of("Default User"), "Taunt 3"), std::string("F3"));
    QCOMPARE(disk(Keys_Of("Alice"), "Taunt 3"), Missing);
}

void Tst_Taunts::failedSaveKeepsDialogAndInput() {
    Message_Log messages;
    World world;
    const std::string good = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    File(dialog, 0)->setText("Take that");
    Key(dialog, 0)->setText("F4");
    test::Turn_Into_Folder(world.file);
    Accept(dialog);
    QVERIFY(!dialog.isNull());
    QVERIFY(dialog->isVisible());
    QVERIFY(!world.main.isEnabled());
    QCOMPARE(messages.errors.size(), 1);
    QVERIFY2(messages.errors[0].contains("Saving the taunts"), qPrintable(messages.errors[0]));
    QCOMPARE(File(dialog, 0)->text(), QString("Take that"));
    QCOMPARE(Key(dialog, 0)->text(), QString("F4"));
    QCOMPARE(world.store->Tbl_Taunts.Text(0), std::string());

    test::Put_File_Back(world.file, good);
    Accept(dialog);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(messages.errors.size(), 1);
    World::Disk disk(world.file);
    QCOMPARE(disk(Taunts, "Taunt 1"), std::string("Take that"));
    QCOMPARE(disk(Keys_Of("Default User"), "Taunt 1"), std::string("F4"));
}

QTEST_MAIN(Tst_Taunts)
#include "tst_taunts.moc"
