// The mouse dialog on real registry files: every value text in and out, the untouched rows,
// activation of the current player, no player at all, and a save that fails.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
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
#include "ui/messages.h"

using namespace tl;
namespace fs = std::filesystem;

namespace {

// Root of the per-player keys; Keys_Of and Mouse_Of add a player and a leaf. For example,
// Mouse_Of("Alice") gives Users + "\\Alice\\MOUSE".
const std::string Users = std::string(Game_Key) + "\\Users";
std::string Keys_Of(const std::string& player) {
    return Users + "\\" + player + "\\Keys";
}
std::string Mouse_Of(const std::string& player) {
    return Users + "\\" + player + "\\MOUSE";
}
// Value whose entry named "Default User" must still read "Default User" after another player is
// edited and accepted.
const std::string Config = Users + "\\Default User\\TLConfig";
// Text expected both as a stored "no button" value and as what Accept writes for every row that
// ticks nothing. Missing, empty, two-digit, lower-case and axis-code texts all come back as this.
const QString None_Text = "Sel: 4294967295  Sens: 0";

using test::Message_Log;

// A registry file of its own, the store on it, and a main window that opens the dialog.
struct World : test::Dialog_World<> {
    // Each World works on its own copy of the given fixture, and Start runs at once so a test can
    // Put values and open the dialog straight away.
    explicit World(const std::string& fixture = test::Game_Keys_Fixture) : Dialog_World(fixture) {
        Start();
    }
    // Builds the dialog from this world's store and labels on every call, so tests reopen after
    // Accept to see what was read back rather than reusing the closed one.
    Tl_Dialog* Open() {
        return host.Open("Frm_Mouse", [this] { return Make_Frm_Mouse(*store, labels); });
    }
};

// Looks up one member of a numbered control array by the name Control_Name builds. A missing
// control ends the run with qFatal instead of failing later on a null pointer.
template <typename T>
T* Child(Tl_Dialog* dialog, const char* array, int i) {
    auto* child = dialog->findChild<T*>(Control_Name(array, i));
    if (!child) qFatal("no control %s(%d)", array, i);
    return child;
}
// Unlike Child, Players and Slider return null when the control is absent, so the tests rely on
// the names being right.
QComboBox* Players(Tl_Dialog* dialog) {
    return dialog->findChild<QComboBox*>("Cmb_Player");
}
QSlider* Slider(Tl_Dialog* dialog, const char* name) {
    return dialog->findChild<QSlider*>(name);
}
// Deferred deletions are delivered right after the click, so a dialog that deleted itself on
// success is already gone when a caller checks its QPointer.
void Accept(Tl_Dialog* dialog) {
    dialog->findChild<QPushButton*>("Cmd_Mouse_Accept")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
// Gives 0 to 2 for the single checked button of the three-member array, or -1 when none is
// checked.
int Chosen(Tl_Dialog* dialog, const char* array) {
    int chosen = -1;
    for (int k = 0; k < 3; ++k)
        if (Child<QRadioButton>(dialog, array, k)->isChecked()) {
            if (chosen != -1) return -2;  // two at once: the frame failed to make them exclusive
            chosen = k;
        }
    return chosen;
}

}  // namespace

class Tst_Mouse : public QObject {
    Q_OBJECT
  private slots:
    void buttonTexts_data();
    void buttonTexts();
    void leftWinsOverRight();
    void flipTexts_data();
    void flipTexts();
    void axisTexts_data();
    void axisTexts();
    void doNothingWritesSliderValue();
    void controlsNamedAsListed();
    void untouchedRowsKept();
    void otherPlayerWritesOnlyItsMouse();
    void currentPlayerIsActivated();
    void noPlayerKeyShowsNothingAndWritesNothing();
    void failedSaveKeepsDialogAndInput();
};

// Each row stores one text in every button row, names the box that should be ticked, and gives the
// text Accept should write back.
void Tst_Mouse::buttonTexts_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checked");  // "L", "M", "R" or ""
    QTest::addColumn<QString>("written");
    QTest::newRow("left") << "Sel: 1  Sens: 0"
                          << "L"
                          << "Sel: 1  Sens: 0";
    QTest::newRow("middle") << "Sel: 4  Sens: 0"
                            << "M"
                            << "Sel: 4  Sens: 0";
    QTest::newRow("right") << "Sel: 2  Sens: 0"
                           << "R"
                           << "Sel: 2  Sens: 0";
    QTest::newRow("none") << None_Text << "" << None_Text;
    QTest::newRow("missing") << "<unset>"
                             << "" << None_Text;
    QTest::newRow("empty") << ""
                           << "" << None_Text;
    // Buttons do not keep a sensitivity: "Sens: 13" still ticks R, but the row is written back
    // with Sens: 0.
    QTest::newRow("other sensitivity") << "Sel: 2  Sens: 13"
                                       << "R"
                                       << "Sel: 2  Sens: 0";
    // Only the start of the text counts. "Sel: 1 " with its trailing space ticks L, while "Sel: 1"
    // without it and "Sel: 12" tick nothing.
    QTest::newRow("only seven characters") << "Sel: 1 "
                                           << "L"
                                           << "Sel: 1  Sens: 0";
    QTest::newRow("two-digit code") << "Sel: 12  Sens: 0"
                                    << "" << None_Text;
    QTest::newRow("no space after code") << "Sel: 1"
                                         << "" << None_Text;
    QTest::newRow("lower case") << "sel: 1  Sens: 0"
                                << "" << None_Text;
    // Code 0 is what axisTexts treats as an axis being driven, so on a button row it ticks none of
    // the three boxes.
    QTest::newRow("axis code") << "Sel: 0  Sens: 0"
                               << "" << None_Text;
}

void Tst_Mouse::buttonTexts() {
    QFETCH(QString, stored);
    QFETCH(QString, checked);
    QFETCH(QString, written);
    // A fresh World per data row means every row starts from the unmodified fixture file.
    World world;
    {
        // All thirteen Puts go through one Scope and land in a single Commit. Checking ok stops
        // the row before the dialog opens if the batch failed.
        Scope batch(*world.registry);
        // Every button line takes the same text, so each line's wiring is checked too.
        for (const char* name :
             {"Crouch / Dive", "Fast", "Slow", "Jump / Swim", "Shoot", "Shoot (Other)", "Reload",
              "Nudge", "Lamp", "Map", "Walk Forward", "Walk Backward", "Strafe Left"})
            if (stored != "<unset>")
                world.Put(Mouse_Of("Default User"), name, stored.toStdString());
        QVERIFY(batch.Commit().ok);
    }
    Tl_Dialog* dialog = world.Open();
    // Thirteen rows, matching the thirteen names written above. Checking all three boxes on each
    // row catches a row wired to the wrong value name or column.
    for (int i = 0; i < 13; ++i) {
        QCOMPARE(Child<QCheckBox>(dialog, "Chk_Left", i)->isChecked(), checked == "L");
        QCOMPARE(Child<QCheckBox>(dialog, "Chk_Mid", i)->isChecked(), checked == "M");
        QCOMPARE(Child<QCheckBox>(dialog, "Chk_Right", i)->isChecked(), checked == "R");
    }
    Accept(dialog);
    // Shoot and Strafe Left, the last row, are read back from the file itself, not from the store.
    QCOMPARE(QString::fromStdString(world.On_Disk(Mouse_Of("Default User"), "Shoot")), written);
    QCOMPARE(QString::fromStdString(world.On_Disk(Mouse_Of("Default User"), "Strafe Left")),
             written);
}

// Two boxes ticked on one row resolve to one code. Shoot (row 4) with L and R is written as 1, and
// Shoot (Other) (row 5) with M and R is written as 4, so left and middle both win over right.
void Tst_Mouse::leftWinsOverRight() {
    World world;
    Tl_Dialog* dialog = world.Open();
    Child<QCheckBox>(dialog, "Chk_Left", 4)->setChecked(true);
    Child<QCheckBox>(dialog, "Chk_Right", 4)->setChecked(true);
    Child<QCheckBox>(dialog, "Chk_Mid", 5)->setChecked(true);
    Child<QCheckBox>(dialog, "Chk_Right", 5)->setChecked(true);
    Accept(dialog);
    QCOMPARE(world.On_Disk(Mouse_Of("Default User"), "Shoot"), std::string("Sel: 1  Sens: 0"));
    QCOMPARE(world.On_Disk(Mouse_Of("Default User"), "Shoot (Other)"),
             std::string("Sel: 4  Sens: 0"));
    // Reopening reads the written codes back, so only the winning box of each pair is ticked.
    dialog = world.Open();
    QVERIFY(Child<QCheckBox>(dialog, "Chk_Left", 4)->isChecked());
    QVERIFY(!Child<QCheckBox>(dialog, "Chk_Right", 4)->isChecked());
    QVERIFY(Child<QCheckBox>(dialog, "Chk_Mid", 5)->isChecked());
    QVERIFY(!Child<QCheckBox>(dialog, "Chk_Right", 5)->isChecked());
}

// Only the exact text "Y" ticks the flip box; lower case, trailing space, "Yes" or no value all
// read as unticked and are written as "N".
void Tst_Mouse::flipTexts_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<QString>("written");
    QTest::newRow("Y") << "Y" << true << "Y";
    QTest::newRow("N") << "N" << false << "N";
    QTest::newRow("lower-case y") << "y" << false << "N";
    QTest::newRow("Y and a space") << "Y " << false << "N";
    QTest::newRow("Yes") << "Yes" << false << "N";
    QTest::newRow("missing") << "<unset>" << false << "N";
}

void Tst_Mouse::flipTexts() {
    QFETCH(QString, stored);
    QFETCH(bool, flipped);
    QFETCH(QString, written);
    World world;
    if (stored != "<unset>")
        world.Put(Mouse_Of("Default User"), "Flip Y Axis", stored.toStdString());
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(dialog->findChild<QCheckBox*>("Chk_Flip")->isChecked(), flipped);
    Accept(dialog);
    QCOMPARE(QString::fromStdString(world.On_Disk(Mouse_Of("Default User"), "Flip Y Axis")),
             written);
}

// The first text is stored in Turning and Forward Motion, the second in Strafing and Free Look.
// Option is 0 when the first is driven, 1 when only the second is, 2 when neither is; slider is
// the sensitivity read.
void Tst_Mouse::axisTexts_data() {
    QTest::addColumn<QString>("first");   // "Turning" / "Forward Motion"
    QTest::addColumn<QString>("second");  // "Strafing" / "Free Look"
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("firstWritten");
    QTest::addColumn<QString>("secondWritten");
    // "Sel: 0" marks a value as driven by the axis and the other code as not driven. The number
    // after "Sens: " feeds the slider.
    const QString on = "Sel: 0  Sens: ", off = "Sel: 4294967295  Sens: ";
    QTest::newRow("first driven") << on + "12" << off + "12" << 0 << 12 << on + "12" << off + "12";
    QTest::newRow("second driven") << off + "7" << on + "7" << 1 << 7 << off + "7" << on + "7";
    // When both are driven the first wins as option 0, and Accept writes the second as not driven,
    // so at most one of each pair stays driven.
    QTest::newRow("both driven: first wins")
        << on + "5" << on + "5" << 0 << 5 << on + "5" << off + "5";
    QTest::newRow("neither driven") << off + "9" << off + "9" << 2 << 9 << off + "9" << off + "9";
    // The slider takes the first row's sensitivity only: 5 and 20 give a slider of 5, and both
    // values are written with 5.
    QTest::newRow("sensitivity from first row only")
        << off + "5" << on + "20" << 1 << 5 << off + "5" << on + "5";
    QTest::newRow("single digit") << on + "5" << off + "5" << 0 << 5 << on + "5" << off + "5";
    QTest::newRow("maximum") << on + "32" << off + "32" << 0 << 32 << on + "32" << off + "32";
    // Sensitivity is held to the slider range 1 to 32: 45 becomes 32, 0 becomes 1, and a missing
    // or non-numeric text also gives 1.
    QTest::newRow("above range clamped")
        << on + "45" << off + "45" << 0 << 32 << on + "32" << off + "32";
    // Of three digits only the last two are taken: "100" yields 00 and is raised to 1, while "120"
    // yields 20.
    QTest::newRow("three digits read as last two")
        << on + "100" << off + "100" << 0 << 1 << on + "1" << off + "1";
    QTest::newRow("three digits within range")
        << on + "120" << off + "120" << 0 << 20 << on + "20" << off + "20";
    QTest::newRow("zero clamped") << on + "0" << off + "0" << 0 << 1 << on + "1" << off + "1";
    QTest::newRow("missing") << "<unset>"
                             << "<unset>" << 2 << 1 << off + "1" << off + "1";
    QTest::newRow("not a number") << on + "ab" << off + "ab" << 0 << 1 << on + "1" << off + "1";
    // A digit followed by a letter keeps the digit, so "7x" gives 7. The second value here has no
    // number at all and is still written with the first row's 7.
    QTest::newRow("digit then letter") << on + "7x" << off << 0 << 7 << on + "7" << off + "7";
    // "Sel: 01" lacks the space right after the 0, so it is not driven and option 2 is expected,
    // yet its sensitivity 3 still reaches the slider.
    QTest::newRow("driven needs the space")
        << "Sel: 01 Sens: 3" << off + "3" << 2 << 3 << off + "3" << off + "3";
}

// Both axes get the same texts, so the table checks the X and the Y wiring alike.
void Tst_Mouse::axisTexts() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, option);
    QFETCH(int, slider);
    QFETCH(QString, firstWritten);
    QFETCH(QString, secondWritten);
    World world;
    const std::string mouse = Mouse_Of("Default User");
    {
        Scope batch(*world.registry);
        for (const char* name : {"Turning", "Forward Motion"})
            if (first != "<unset>") world.Put(mouse, name, first.toStdString());
        for (const char* name : {"Strafing", "Free Look"})
            if (second != "<unset>") world.Put(mouse, name, second.toStdString());
        QVERIFY(batch.Commit().ok);
    }
    Tl_Dialog* dialog = world.Open();
    // The same texts went into both pairs, so X and Y must show identical options and slider
    // values.
    QCOMPARE(Chosen(dialog, "Opt_Axis_X"), option);
    QCOMPARE(Chosen(dialog, "Opt_Axis_Y"), option);
    QCOMPARE(Slider(dialog, "Sld_Axis_X")->value(), slider);
    QCOMPARE(Slider(dialog, "Sld_Axis_Y")->value(), slider);
    Accept(dialog);
    QCOMPARE(QString::fromStdString(world.On_Disk(mouse, "Turning")), firstWritten);
    QCOMPARE(QString::fromStdString(world.On_Disk(mouse, "Strafing")), secondWritten);
    QCOMPARE(QString::fromStdString(world.On_Disk(mouse, "Forward Motion")), firstWritten);
    QCOMPARE(QString::fromStdString(world.On_Disk(mouse, "Free Look")), secondWritten);
}

// Do Nothing still writes the slider value. X on Do Nothing with 9 writes Turning and Strafing as
// not driven with Sens 9, and Y on option 1 drives Free Look rather than Forward Motion, so X owns
// Turning/Strafing and Y owns Forward Motion/Free Look.
void Tst_Mouse::doNothingWritesSliderValue() {
    World world;
    world.Put(Mouse_Of("Default User"), "Turning", "Sel: 0  Sens: 3");
    Tl_Dialog* dialog = world.Open();
    Child<QRadioButton>(dialog, "Opt_Axis_X", 2)->setChecked(true);
    // Turning was stored as driven, so option 0 starts checked. Getting 2 rather than -2 shows
    // that checking index 2 unchecked it.
    QCOMPARE(Chosen(dialog, "Opt_Axis_X"), 2);
    Slider(dialog, "Sld_Axis_X")->setValue(9);
    Child<QRadioButton>(dialog, "Opt_Axis_Y", 1)->setChecked(true);
    Slider(dialog, "Sld_Axis_Y")->setValue(32);
    Accept(dialog);
    const std::string mouse = Mouse_Of("Default User");
    QCOMPARE(world.On_Disk(mouse, "Turning"), std::string("Sel: 4294967295  Sens: 9"));
    QCOMPARE(world.On_Disk(mouse, "Strafing"), std::string("Sel: 4294967295  Sens: 9"));
    QCOMPARE(world.On_Disk(mouse, "Forward Motion"), std::string("Sel: 4294967295  Sens: 32"));
    QCOMPARE(world.On_Disk(mouse, "Free Look"), std::string("Sel: 0  Sens: 32"));
}

// Checks the captions at the ends of each label array, the 1 to 32 slider range with steps of 1
// and 5, the non-editable player box and both axis frames.
void Tst_Mouse::controlsNamedAsListed() {
    World world;
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(dialog->windowTitle(), QString("Mouse"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Button", 0)->text(), QString("Crouch"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Button", 12)->text(), QString("Strafe"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Ttl_Button", 1)->text(), QString("L"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Ttl_Button", 3)->text(), QString("R"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Ttl_Button", 4)->text(), QString("X - Axis"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Ttl_Button", 5)->text(), QString("Y - Axis"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Axis_X", 0)->text(), QString("Turn Left/Right"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Axis_Y", 1)->text(), QString("Look Up/Down"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Axis_Y", 2)->text(), QString("Do Nothing"));
    QCOMPARE(dialog->findChild<QLabel*>("Lbl_Flip")->text(), QString("Flip X/Y Axis"));
    for (const char* name : {"Sld_Axis_X", "Sld_Axis_Y"}) {
        QCOMPARE(Slider(dialog, name)->minimum(), 1);
        QCOMPARE(Slider(dialog, name)->maximum(), 32);
        QCOMPARE(Slider(dialog, name)->singleStep(), 1);
        QCOMPARE(Slider(dialog, name)->pageStep(), 5);
    }
    QVERIFY(!Players(dialog)->isEditable());
    QVERIFY(dialog->findChild<QWidget*>("Frm_Axis_X"));
    QVERIFY(dialog->findChild<QWidget*>("Frm_Axis_Y"));
}

// Names the dialog has no row for and texts of any shape, including an empty one, must come back
// byte for byte after an unchanged Accept.
void Tst_Mouse::untouchedRowsKept() {
    World world;
    const std::string mouse = Mouse_Of("Default User");
    const std::vector<std::pair<std::string, std::string>> kept = {
        {"Strafe Right", "Sel: 7  Sens: 3"},
        {"Kick", "anything"},
        {"Active", "TRUE"},
        {"Turn Left", "x;y"},
        {"Turn Right", ""}};
    {
        Scope batch(*world.registry);
        for (const auto& [name, text] : kept) world.Put(mouse, name, text);
        QVERIFY(batch.Commit().ok);
    }
    Accept(world.Open());
    for (const auto& [name, text] : kept) QCOMPARE(world.On_Disk(mouse, name), text);
    // Values outside the table are not the dialog's: the fixture's own survive.
    QCOMPARE(world.On_Disk(mouse, "Sensitivity"), std::string("5"));
}

// Choosing Alice reloads the boxes from her MOUSE key, where code 2 shows as R. Accept then writes
// only there: Default User's Shoot is unchanged, the Config entry still names Default User, and
// the store's mouse path now points at Alice.
void Tst_Mouse::otherPlayerWritesOnlyItsMouse() {
    World world;
    world.Put(Mouse_Of("Alice"), "Shoot", "Sel: 2  Sens: 0");
    const std::string defaultBefore = world.On_Disk(Mouse_Of("Default User"), "Shoot");
    Tl_Dialog* dialog = world.Open();
    Players(dialog)->setCurrentIndex(Players(dialog)->findText("Alice"));
    QVERIFY(Child<QCheckBox>(dialog, "Chk_Right", 4)->isChecked());
    Child<QCheckBox>(dialog, "Chk_Right", 4)->setChecked(false);
    Child<QCheckBox>(dialog, "Chk_Mid", 4)->setChecked(true);
    Accept(dialog);
    QCOMPARE(world.On_Disk(Mouse_Of("Alice"), "Shoot"), std::string("Sel: 4  Sens: 0"));
    QCOMPARE(world.On_Disk(Mouse_Of("Default User"), "Shoot"), defaultBefore);
    QCOMPARE(world.On_Disk(Config, "Default User"), std::string("Default User"));
    QCOMPARE(world.store->Reg_Paths.Mouse, Mouse_Of("Alice"));
}

// With Alice current the box opens on her, and after Accept Default User is expected to hold her
// values too: her flip setting, her Shoot code and her Jump key.
void Tst_Mouse::currentPlayerIsActivated() {
    World world;
    world.Put(Keys_Of("Alice"), "Jump", "Space");
    world.Put(Mouse_Of("Alice"), "Shoot", "Sel: 1  Sens: 0");
    world.Make_Current("Alice");
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(Players(dialog)->currentText(), QString("Alice"));
    dialog->findChild<QCheckBox*>("Chk_Flip")->setChecked(true);
    Accept(dialog);
    QCOMPARE(world.On_Disk(Mouse_Of("Alice"), "Flip Y Axis"), std::string("Y"));
    QCOMPARE(world.On_Disk(Mouse_Of("Default User"), "Flip Y Axis"), std::string("Y"));
    QCOMPARE(world.On_Disk(Mouse_Of("Default User"), "Shoot"), std::string("Sel: 1  Sens: 0"));
    QCOMPARE(world.On_Disk(Keys_Of("Default User"), "Jump"), std::string("Space"));
}

// On a fresh-system file there is no player to show. Accept still closes the dialog and re-enables
// the main window, the file stays byte-identical, and no error is logged.
void Tst_Mouse::noPlayerKeyShowsNothingAndWritesNothing() {
    Message_Log messages;
    World world("win32-fresh-system.reg");
    const std::string before = test::Read_File(world.file);
    // The QPointer turns null once the dialog is deleted, which is how the test sees that Accept
    // closed it.
    QPointer<Tl_Dialog> dialog = world.Open();
    QCOMPARE(Players(dialog)->count(), 0);
    Accept(dialog);
    QVERIFY(dialog.isNull());
    QVERIFY(world.main.isEnabled());
    QCOMPARE(test::Read_File(world.file), before);
    QVERIFY(messages.errors.isEmpty());
}

void Tst_Mouse::failedSaveKeepsDialogAndInput() {
    Message_Log messages;
    World world;
    world.Put(Mouse_Of("Alice"), "Shoot", "Sel: 2  Sens: 0");
    // Snapshot of the file after Alice's value was added, put back later so the retried Accept can
    // land.
    const std::string good = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    Players(dialog)->setCurrentIndex(Players(dialog)->findText("Alice"));
    Child<QCheckBox>(dialog, "Chk_Left", 4)->setChecked(true);
    Slider(dialog, "Sld_Axis_X")->setValue(17);

    // The file turns into a folder: the save cannot land.
    test::Turn_Into_Folder(world.file);
    // The failed Accept must log exactly one error naming the mouse, keep the dialog shown with
    // the main window still disabled, and leave the ticked box and the slider value of 17 as they
    // were.
    Accept(dialog);
    QVERIFY(!dialog.isNull());
    QVERIFY(dialog->isVisible());
    QVERIFY(!world.main.isEnabled());
    QCOMPARE(messages.errors.size(), 1);
    QVERIFY2(messages.errors[0].contains("mouse"), qPrintable(messages.errors[0]));
    QVERIFY(Child<QCheckBox>(dialog, "Chk_Left", 4)->isChecked());
    QCOMPARE(Slider(dialog, "Sld_Axis_X")->value(), 17);

    // With the file's bytes restored, the same dialog's second Accept closes it and writes Alice's
    // Shoot as code 1. Only the sensitivity part of Turning is checked.
    test::Put_File_Back(world.file, good);
    Accept(dialog);
    QVERIFY(dialog.isNull());
    QCOMPARE(world.On_Disk(Mouse_Of("Alice"), "Shoot"), std::string("Sel: 1  Sens: 0"));
    QVERIFY(world.On_Disk(Mouse_Of("Alice"), "Turning").ends_with("Sens: 17"));
}

QTEST_MAIN(Tst_Mouse)
#include "tst_mouse.moc"
