// The options dialog on real registry files: the volume and gamma scaling with its rounding, the
// on/off texts of the check boxes, what Accept and Escape write, and a save that fails.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <cfenv>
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
#include "ui/options_rules.h"

using namespace tl;
namespace fs = std::filesystem;

namespace {

// Every key below is a subkey of the game's key, joined with the single backslashes the registry
// uses; the file itself shows them doubled, as the check at the end of
// acceptRewritesEveryRowAndCloses expects.
const std::string Game = Game_Key;
const std::string Sound = Game + "\\Users\\Default User\\SOUND";
const std::string Music = Game + "\\Users\\Default User\\Music";
const std::string Cheats = Game + "\\Users\\Default User\\Cheats";
const std::string Options = Game + "\\Users\\Default User\\Options";
const std::string Install = Game + "\\v1.0";
const std::string Rcp = Game + "\\v1.0\\RCP";
// Indexed by slider number 0 to 4, in the same order as the captions Master, Movie, Effects,
// Taunts and Music checked in controlsNamedAndBounded.
const char* const Volume_Names[5] = {"Master Volume", "Unscaled Cutscene Volume",
                                     "Unscaled FX Volume", "Unscaled Taunts Volume",
                                     "Unscaled Music Volume"};
// A marker text for a value that should not exist. Put skips it, so the dialog loads an absent
// entry, and acceptRewritesEveryRowAndCloses compares disk reads against it to prove that each row
// now exists.
const char* const Missing = "<missing>";

using test::Child;
using test::Message_Log;

// A registry file of its own, the store on it, and a main window that opens the dialog.
struct World : test::Dialog_World<> {
    // Each test function builds its own World, so the rows of a data-driven test never share a
    // file or a store.
    World() { Start(); }
    // Values as another program left them; Missing deletes nothing, it just writes nothing.
    void Put(const std::string& key, const std::string& name, const std::string& text) {
        // Returning before the write leaves the value absent from the file, which is how the
        // "missing" rows are made.
        if (text == Missing) return;
        Dialog_World::Put(key, name, text);
    }
    using Disk = test::Disk;
    // Reads through a fresh Disk on the file rather than through the store, so it shows what
    // actually landed on disk.
    std::string On_Disk(const std::string& key, const std::string& name) const {
        return Disk(file)(key, name);
    }
    Tl_Dialog* Open() {
        // The factory builds the form from the store and labels. The lambda captures this, so the
        // World must outlive every dialog it opens.
        return host.Open("Frm_Options", [this] { return Make_Frm_Options(*store, labels); });
    }
};

// The indexed controls have names like the literal Lbl_Options(7) used below. Control_Name builds
// them from a base and an index.
QSlider* Volume(QWidget* d, int i) {
    return Child<QSlider>(d, Control_Name("Sld_Sound", i));
}
QLineEdit* Volume_Box(QWidget* d, int i) {
    return Child<QLineEdit>(d, Control_Name("Txt_Sound", i));
}
QCheckBox* Check(QWidget* d, int i) {
    return Child<QCheckBox>(d, Control_Name("Chk_Options", i));
}
QSlider* Gamma(QWidget* d) {
    return Child<QSlider>(d, "Sld_Gamma");
}
QLineEdit* Gamma_Box(QWidget* d) {
    return Child<QLineEdit>(d, "Txt_Gamma");
}

// The dialog leaves through a deferred delete. Delivering posted DeferredDelete events right after
// the click ensures a QPointer to a closed dialog reads null before the next check.
void Accept(QWidget* dialog) {
    Child<QPushButton>(dialog, "Cmd_Accept")->click();
    // Without this the dialog would still exist, and the isNull checks after Accept would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Escape as the user types it: to the control that has the focus.
void Escape(QWidget* dialog) {
    // With no focus widget, or focus in some other window, the key goes to the dialog itself so
    // Escape still reaches it.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != dialog) target = dialog;
    QTest::keyClick(target, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A move as the user makes it: the slider reports every new position.
void Move(QSlider* slider, int position) {
    // setValue emits valueChanged whenever the position changes. That signal is what the box
    // beside the slider follows in these tests.
    slider->setValue(position);
}

}  // namespace

class Tst_Options : public QObject {
    Q_OBJECT
  private slots:
    // QtTest runs each slot that has a _data partner once per row that partner adds, with the
    // columns read back by QFETCH.
    void rounding_data();
    void rounding();
    void readNumber_data();
    void readNumber();
    void volumes_data();
    void volumes();
    void gamma_data();
    void gamma();
    void checkBoxes_data();
    void checkBoxes();
    void clickingWritesOtherForm();
    void mapPreference_data();
    void mapPreference();
    void mapWordsCombined();
    void controlsNamedAndBounded();
    void acceptRewritesEveryRowAndCloses();
    void loadingAndEscapeWriteNothing();
    void failedSaveKeepsDialogAndInput();
};

void Tst_Options::rounding_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    // Ties go to the even neighbour: 31.5 becomes 32, 94.5 becomes 94, and -2.5 becomes -2. Values
    // a hair off the tie, such as 2.5000001, round to the nearer whole number.
    QTest::newRow("half to even up") << 31.5 << 32.0;
    QTest::newRow("half to even down") << 94.5 << 94.0;
    QTest::newRow("half at zero") << 0.5 << 0.0;
    QTest::newRow("one and a half") << 1.5 << 2.0;
    QTest::newRow("negative half") << -0.5 << -0.0;
    QTest::newRow("negative one and a half") << -1.5 << -2.0;
    QTest::newRow("negative two and a half") << -2.5 << -2.0;
    QTest::newRow("just above half") << 2.5000001 << 3.0;
    QTest::newRow("just below half") << 2.4999999 << 2.0;
    QTest::newRow("whole") << 7.0 << 7.0;
}

// Half to even whatever rounding mode the floating-point unit happens to be in.
void Tst_Options::rounding() {
    QFETCH(double, value);
    QFETCH(double, rounded);
    // Each value is rounded under all four standard rounding modes, so the result cannot depend on
    // the current mode.
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        const double result = options::Round_Half_Even(value);
        // The mode is restored before QCOMPARE. A failing compare returns from the slot, and it
        // must not leave a changed mode behind for later tests.
        std::fesetround(FE_TONEAREST);
        QCOMPARE(result, rounded);
    }
}

// Accepted forms include a sign, a leading or trailing point, an exponent and surrounding spaces.
// An overflowing exponent reads as infinity and an underflowing one as zero. Hex, inf, nan, a
// decimal comma and trailing letters are all rejected.
void Tst_Options::readNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "64" << true << 64.0;
    QTest::newRow("negative") << "-4" << true << -4.0;
    QTest::newRow("plus") << "+3" << true << 3.0;
    QTest::newRow("point") << "2.5" << true << 2.5;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1e2" << true << 100.0;
    QTest::newRow("spaces around") << " 17 " << true << 17.0;
    QTest::newRow("huge") << "1e999" << true << qInf();
    QTest::newRow("tiny") << "1e-999" << true << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("spaces only") << "  " << false << 0.0;
    QTest::newRow("word") << "abc" << false << 0.0;
    QTest::newRow("number then word") << "12abc" << false << 0.0;
    QTest::newRow("comma") << "2,5" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("exponent alone") << "e5" << false << 0.0;
    QTest::newRow("exponent without digits") << "5e" << false << 0.0;
}

void Tst_Options::readNumber() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    // Read_Number takes a std::string, so the row's QString is converted first.
    const std::optional<double> read = options::Read_Number(text.toStdString());
    QCOMPARE(read.has_value(), number);
    // The value column only matters for rows that are numbers; for the others it is a placeholder
    // 0.
    if (number) QCOMPARE(*read, value);
}

// The columns are: which of the five sliders, the stored text, the position shown on opening,
// positions to move to in order, and the text Accept must write.
void Tst_Options::volumes_data() {
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<QString>("written");
    // Stored levels to positions, written back unchanged or mapped.
    QTest::newRow("1 shows 0, kept") << 0 << "1" << 0 << QList<int>{} << "1";
    QTest::newRow("2 shows 1") << 1 << "2" << 1 << QList<int>{} << "2";
    QTest::newRow("3 shows 2, written 4") << 2 << "3" << 2 << QList<int>{} << "4";
    QTest::newRow("64 shows 50") << 3 << "64" << 50 << QList<int>{} << "64";
    QTest::newRow("65 shows 51") << 4 << "65" << 51 << QList<int>{} << "65";
    QTest::newRow("127 shows 100") << 0 << "127" << 100 << QList<int>{} << "127";
    QTest::newRow("0 stays 0") << 1 << "0" << 0 << QList<int>{} << "0";
    // Positions to levels.
    QTest::newRow("0 moved to 50") << 2 << "0" << 0 << QList<int>{50} << "64";
    QTest::newRow("moved to 0") << 3 << "64" << 50 << QList<int>{0} << "0";
    QTest::newRow("1 moved away and back") << 4 << "1" << 0 << QList<int>{5, 0} << "0";
    QTest::newRow("position 1") << 0 << "64" << 50 << QList<int>{1} << "2";
    QTest::newRow("position 2") << 1 << "64" << 50 << QList<int>{2} << "4";
    QTest::newRow("position 25") << 2 << "64" << 50 << QList<int>{25} << "33";
    QTest::newRow("position 50") << 3 << "1" << 0 << QList<int>{50} << "64";
    QTest::newRow("position 75") << 4 << "64" << 50 << QList<int>{75} << "95";
    QTest::newRow("position 76") << 0 << "64" << 50 << QList<int>{76} << "97";
    QTest::newRow("position 100") << 1 << "64" << 50 << QList<int>{100} << "127";
    // Stored texts outside the expected ones: the nearest position, written as shown.
    QTest::newRow("missing") << 2 << Missing << 0 << QList<int>{} << "0";
    QTest::newRow("empty") << 3 << "" << 0 << QList<int>{} << "0";
    QTest::newRow("not a number") << 4 << "loud" << 0 << QList<int>{} << "0";
    QTest::newRow("not a number, moved") << 0 << "loud" << 0 << QList<int>{10} << "14";
    QTest::newRow("negative") << 1 << "-5" << 0 << QList<int>{} << "0";
    QTest::newRow("below the lowest level") << 2 << "0.3" << 0 << QList<int>{} << "0";
    QTest::newRow("128 shows at the top") << 3 << "128" << 100 << QList<int>{} << "127";
    QTest::newRow("far above") << 4 << "5000" << 100 << QList<int>{} << "127";
    QTest::newRow("decimal") << 0 << "64.0" << 50 << QList<int>{} << "64";
    QTest::newRow("spaces") << 1 << " 64 " << 50 << QList<int>{} << "64";
}

// Stored level to slider position and back, through the real dialog for each of the five
// sliders: what the box shows and what Accept writes.
void Tst_Options::volumes() {
    // The slider index also picks the stored name, so every row touches one slider and its value
    // only.
    QFETCH(int, slider);
    QFETCH(QString, stored);
    QFETCH(int, shown);
    QFETCH(QList<int>, moves);
    QFETCH(QString, written);
    World world;
    world.Put(Sound, Volume_Names[slider], stored.toStdString());
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(Volume(dialog, slider)->value(), shown);
    QCOMPARE(Volume_Box(dialog, slider)->text(), QString::number(shown));
    // After each move the box must show the new position at once, not only the final one.
    for (int position : moves) {
        Move(Volume(dialog, slider), position);
        QCOMPARE(Volume_Box(dialog, slider)->text(), QString::number(position));
    }
    Accept(dialog);
    // The result is read from the file, not the store, to check the text that was saved.
    QCOMPARE(QString::fromStdString(world.On_Disk(Sound, Volume_Names[slider])), written);
}

void Tst_Options::gamma_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    // Gamma positions run from -4 to 4, so 99 can never be a real move target.
    QTest::addColumn<int>("moveTo");  // 99: not moved
    QTest::addColumn<QString>("written");
    QTest::newRow("2") << "2" << 2 << "2" << 99 << "2";
    QTest::newRow("-4") << "-4" << -4 << "-4" << 99 << "-4";
    QTest::newRow("moved to -4") << "0" << 0 << "0" << -4 << "-4";
    QTest::newRow("moved to 4") << "-1" << -1 << "-1" << 4 << "4";
    // The box shows the stored 2.5 as loaded, while the slider sits at 2 by half-to-even rounding.
    // Accept writes the slider's 2.
    QTest::newRow("half to even") << "2.5" << 2 << "2.5" << 99 << "2";
    QTest::newRow("missing") << Missing << 0 << "0" << 99 << "0";
    QTest::newRow("not a number") << "bright" << 0 << "0" << 99 << "0";
    // Out-of-range values are clamped to the ends of the slider, and the box then shows the
    // clamped position.
    QTest::newRow("above") << "9" << 4 << "4" << 99 << "4";
    QTest::newRow("below") << "-7" << -4 << "-4" << 99 << "-4";
}

void Tst_Options::gamma() {
    QFETCH(QString, stored);
    QFETCH(int, position);
    QFETCH(QString, shown);
    QFETCH(int, moveTo);
    QFETCH(QString, written);
    World world;
    world.Put(Install, "Gamma", stored.toStdString());
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(Gamma(dialog)->value(), position);
    QCOMPARE(Gamma_Box(dialog)->text(), shown);
    // The 99 rows only test loading and the write of the loaded value.
    if (moveTo != 99) {
        Move(Gamma(dialog), moveTo);
        QCOMPARE(Gamma_Box(dialog)->text(), QString::number(moveTo));
    }
    Accept(dialog);
    QCOMPARE(QString::fromStdString(world.On_Disk(Install, "Gamma")), written);
}

// Each box loads by an exact, case-sensitive text test with no trimming: "y", "True", "TRUE " and
// "1" all load unticked. Boxes 9 and 10 test numbers instead. Gore is ticked unless the value
// reads as 17, so an empty text or a word ticks it and writes 19. Cutscenes is ticked only for a
// value reading as 0, including "-0", and writes 0 or 2.
void Tst_Options::checkBoxes_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("written");
    // Keys become QStrings here so they can fill a data column, and are converted back with
    // toStdString in the slot.
    const QString cheats = QString::fromStdString(Cheats),
                  options = QString::fromStdString(Options),
                  install = QString::fromStdString(Install), rcp = QString::fromStdString(Rcp);
    QTest::newRow("Invincibility Y") << 0 << cheats << "Invincibility"
                                     << "Y" << true << "Y";
    QTest::newRow("Invincibility N") << 0 << cheats << "Invincibility"
                                     << "N" << false << "N";
    QTest::newRow("Invincibility y") << 0 << cheats << "Invincibility"
                                     << "y" << false << "N";
    QTest::newRow("Invincibility missing")
        << 0 << cheats << "Invincibility" << Missing << false << "N";
    QTest::newRow("AutoPitch TRUE") << 1 << options << "AutoPitch"
                                    << "TRUE" << true << "TRUE";
    QTest::newRow("AutoPitch True") << 1 << options << "AutoPitch"
                                    << "True" << false << "FALSE";
    QTest::newRow("AutoAim TRUE") << 2 << options << "AutoAim"
                                  << "TRUE" << true << "TRUE";
    QTest::newRow("AutoAim 1") << 2 << options << "AutoAim"
                               << "1" << false << "FALSE";
    QTest::newRow("MovePitchReturn TRUE") << 3 << options << "MovePitchReturn"
                                          << "TRUE" << true << "TRUE";
    QTest::newRow("MovePitchReturn FALSE") << 3 << options << "MovePitchReturn"
                                           << "FALSE" << false << "FALSE";
    QTest::newRow("HeadWave TRUE") << 4 << options << "HeadWave"
                                   << "TRUE" << true << "TRUE";
    QTest::newRow("HeadWave TRUE ") << 4 << options << "HeadWave"
                                    << "TRUE " << false << "FALSE";
    QTest::newRow("Crosshair TRUE") << 5 << options << "Crosshair"
                                    << "TRUE" << true << "TRUE";
    QTest::newRow("Crosshair empty") << 5 << options << "Crosshair"
                                     << "" << false << "FALSE";
    QTest::newRow("Tinting Y") << 6 << install << "Palette Tinting"
                               << "Y" << true << "Y";
    QTest::newRow("Tinting yes") << 6 << install << "Palette Tinting"
                                 << "yes" << false << "N";
    QTest::newRow("Gore 19") << 9 << install << "Internal Backswitching"
                             << "19" << true << "19";
    QTest::newRow("Gore 17") << 9 << install << "Internal Backswitching"
                             << "17" << false << "17";
    QTest::newRow("Gore 18") << 9 << install << "Internal Backswitching"
                             << "18" << true << "19";
    QTest::newRow("Gore 17.0") << 9 << install << "Internal Backswitching"
                               << "17.0" << false << "17";
    QTest::newRow("Gore empty") << 9 << install << "Internal Backswitching"
                                << "" << true << "19";
    QTest::newRow("Gore word") << 9 << install << "Internal Backswitching"
                               << "on" << true << "19";
    QTest::newRow("Cutscenes 0") << 10 << rcp << "Module Mode"
                                 << "0" << true << "0";
    QTest::newRow("Cutscenes 2") << 10 << rcp << "Module Mode"
                                 << "2" << false << "2";
    QTest::newRow("Cutscenes 1") << 10 << rcp << "Module Mode"
                                 << "1" << false << "2";
    QTest::newRow("Cutscenes -0") << 10 << rcp << "Module Mode"
                                  << "-0" << true << "0";
    QTest::newRow("Cutscenes missing") << 10 << rcp << "Module Mode" << Missing << false << "2";
    QTest::newRow("Cutscenes word") << 10 << rcp << "Module Mode"
                                    << "off" << false << "2";
}

// Each box loads by its exact test and is written back in its exact form; clicking it writes
// the other form.
void Tst_Options::checkBoxes() {
    QFETCH(int, box);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    QFETCH(QString, written);
    World world;
    world.Put(key.toStdString(), name.toStdString(), stored.toStdString());
    Tl_Dialog* dialog = world.Open();
    // Nothing is clicked, so Accept writes the loaded state in the box's own two spellings, for
    // example "y" comes back as "N".
    QCOMPARE(Check(dialog, box)->isChecked(), ticked);
    Accept(dialog);
    QCOMPARE(QString::fromStdString(world.On_Disk(key.toStdString(), name.toStdString())), written);
}

// A click on each box writes the other form of its value.
void Tst_Options::clickingWritesOtherForm() {
    World world;
    // Each stored value is chosen so that a click flips it to the other form.
    world.Put(Cheats, "Invincibility", "Y");
    world.Put(Options, "AutoPitch", "TRUE");
    world.Put(Install, "Palette Tinting", "N");
    world.Put(Install, "Internal Backswitching", "17");
    world.Put(Rcp, "Module Mode", "2");
    Tl_Dialog* dialog = world.Open();
    // Boxes 7 and 8 share the one MapPreference value and have their own tests, so they are
    // skipped here.
    for (int i = 0; i < 11; ++i)
        if (i != 7 && i != 8) QTest::mouseClick(Check(dialog, i), Qt::LeftButton);
    Accept(dialog);
    World::Disk disk(world.file);
    QCOMPARE(disk(Cheats, "Invincibility"), std::string("N"));
    QCOMPARE(disk(Options, "AutoPitch"), std::string("FALSE"));
    // Nothing was stored for these four, so they start unticked and the click makes each write
    // TRUE.
    for (const char* name : {"AutoAim", "MovePitchReturn", "HeadWave", "Crosshair"})
        QCOMPARE(disk(Options, name), std::string("TRUE"));
    QCOMPARE(disk(Install, "Palette Tinting"), std::string("Y"));
    QCOMPARE(disk(Install, "Internal Backswitching"), std::string("19"));
    QCOMPARE(disk(Rcp, "Module Mode"), std::string("0"));
}

// The rows show that the first box is ticked by a leading mapoverlay and the second by a trailing
// maporiented, so "no space" ticks both. A trailing space or upper case defeats the match. Accept
// always writes both words, separated by one space, in lower case.
void Tst_Options::mapPreference_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("mapRotate");
    QTest::addColumn<bool>("mapOverlay");
    QTest::addColumn<QString>("written");
    QTest::newRow("both") << "mapoverlay maporiented" << true << true << "mapoverlay maporiented";
    QTest::newRow("first only") << "mapoverlay mapaligned" << true << false
                                << "mapoverlay mapaligned";
    QTest::newRow("second only") << "mapoffscreen maporiented" << false << true
                                 << "mapoffscreen maporiented";
    QTest::newRow("neither") << "mapoffscreen mapaligned" << false << false
                             << "mapoffscreen mapaligned";
    QTest::newRow("first word alone") << "mapoverlay" << true << false << "mapoverlay mapaligned";
    QTest::newRow("second word alone")
        << "maporiented" << false << true << "mapoffscreen maporiented";
    QTest::newRow("empty") << "" << false << false << "mapoffscreen mapaligned";
    QTest::newRow("missing") << Missing << false << false << "mapoffscreen mapaligned";
    QTest::newRow("no space") << "mapoverlaymaporiented" << true << true
                              << "mapoverlay maporiented";
    QTest::newRow("upper case") << "MAPOVERLAY MAPORIENTED" << false << false
                                << "mapoffscreen mapaligned";
    QTest::newRow("trailing space")
        << "mapoverlay maporiented " << true << false << "mapoverlay mapaligned";
}

// "Map Rotate" chooses the first word and "Map Overlay" the second; each is tested alone.
void Tst_Options::mapPreference() {
    QFETCH(QString, stored);
    QFETCH(bool, mapRotate);
    QFETCH(bool, mapOverlay);
    QFETCH(QString, written);
    World world;
    world.Put(Options, "MapPreference", stored.toStdString());
    Tl_Dialog* dialog = world.Open();
    // The caption is checked so that box 7 is known to be the one labelled Map Rotate, even though
    // it governs the mapoverlay word.
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Options(7)")->text(), QString("Map Rotate"));
    QCOMPARE(Check(dialog, 7)->isChecked(), mapRotate);
    QCOMPARE(Check(dialog, 8)->isChecked(), mapOverlay);
    Accept(dialog);
    QCOMPARE(QString::fromStdString(world.On_Disk(Options, "MapPreference")), written);
}

// Every combination of the two boxes writes its two words, first word from "Map Rotate".
void Tst_Options::mapWordsCombined() {
    // One World serves all four passes. Each pass opens a new dialog on the same store, so the
    // file ends up holding the last combination, with both boxes ticked.
    World world;
    for (const bool rotate : {false, true}) {
        for (const bool overlay : {false, true}) {
            Tl_Dialog* dialog = world.Open();
            Check(dialog, 7)->setChecked(rotate);
            Check(dialog, 8)->setChecked(overlay);
            Accept(dialog);
            // Row 0 of the options table holds the map text: the final on-disk check shows the
            // last pass's text written under MapPreference.
            QCOMPARE(world.store->Tbl_Options.Text(0),
                     std::string(rotate ? "mapoverlay" : "mapoffscreen") + " " +
                         (overlay ? "maporiented" : "mapaligned"));
        }
    }
    QCOMPARE(world.On_Disk(Options, "MapPreference"), std::string("mapoverlay maporiented"));
}

void Tst_Options::controlsNamedAndBounded() {
    World world;
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(dialog->windowTitle(), QString("Options"));
    // The title bar offers no close button, so the dialog can be left only by Accept or Escape.
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Sound(7)")->text(), QString("Sound"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Options(0)")->text(), QString("Options"));
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Gamma")->text(), QString("Gamma"));
    const char* const volumes[5] = {"Master", "Movie", "Effects", "Taunts", "Music"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(Child<QLabel>(dialog, Control_Name("Lbl_Sound", i))->text(), QString(volumes[i]));
        QSlider* slider = Volume(dialog, i);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(slider->singleStep(), 1);
        QCOMPARE(slider->pageStep(), 5);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        // The boxes beside the sliders are disabled and only display the position; they cannot
        // take typed input.
        QVERIFY(!Volume_Box(dialog, i)->isEnabled());
        QVERIFY(Volume_Box(dialog, i)->alignment() & Qt::AlignRight);
    }
    QCOMPARE(Gamma(dialog)->minimum(), -4);
    QCOMPARE(Gamma(dialog)->maximum(), 4);
    QCOMPARE(Gamma(dialog)->singleStep(), 1);
    QCOMPARE(Gamma(dialog)->pageStep(), 1);
    QVERIFY(!Gamma_Box(dialog)->isEnabled());
    QCOMPARE(Child<QLabel>(dialog, "Lbl_Cheats(0)")->text(), QString("Invincibility"));
    // Box 0 is captioned through Lbl_Cheats(0), so its slot here is a null placeholder that the
    // loop skips.
    const char* const captions[11] = {
        nullptr,   "Auto Pitch", "Auto Aim",    "Pitch Return", "Head Wave",        "Cross Hair",
        "Tinting", "Map Rotate", "Map Overlay", "Gore",         "Disable Cutscenes"};
    for (int i = 0; i < 11; ++i) {
        QVERIFY(Check(dialog, i));
        if (i > 0)
            QCOMPARE(Child<QLabel>(dialog, Control_Name("Lbl_Options", i))->text(),
                     QString(captions[i]));
    }
    // Exactly eleven boxes exist: indices 0 to 10 were found above, and index 11 is absent.
    QVERIFY(!dialog->findChild<QCheckBox*>("Chk_Options(11)"));
    QCOMPARE(Child<QPushButton>(dialog, "Cmd_Accept")->text(), QString("Accept"));
    // The keyboard moves a slider like the mouse: the box follows.
    Volume(dialog, 0)->setFocus();
    // Nothing is stored for the master volume, so it starts at 0. PageUp adds the page step of 5,
    // and the box must read "5".
    QTest::keyClick(Volume(dialog, 0), Qt::Key_PageUp);
    QCOMPARE(Volume_Box(dialog, 0)->text(), QString("5"));
}

// Accept writes every row of the six tables, shown or not, with the texts it loaded, creating
// the ones that were missing as empty values; then the dialog goes.
void Tst_Options::acceptRewritesEveryRowAndCloses() {
    // The log is made before the World so that it catches every error message raised while the
    // dialog runs.
    Message_Log messages;
    World world;
    world.Put(Sound, "Effects Volume", "77");
    // This row is not the taunts slider, which reads the Unscaled name. Its odd text must
    // therefore survive Accept unchanged.
    world.Put(Sound, "Taunts Volume", "oops");
    world.Put(Music, "Volume", "55");
    world.Put(Install, "Display Width", "640");
    world.Put(Install, "Saved Game Count", "");
    QPointer<Tl_Dialog> dialog = world.Open();
    Accept(dialog);
    QVERIFY(dialog.isNull());
    QVERIFY(world.main.isEnabled());
    QVERIFY(messages.errors.isEmpty());
    World::Disk disk(world.file);
    QCOMPARE(disk(Sound, "Effects Volume"), std::string("77"));
    QCOMPARE(disk(Sound, "Taunts Volume"), std::string("oops"));
    QCOMPARE(disk(Music, "Volume"), std::string("55"));
    // These values were not put by this test, yet Accept leaves them with these texts.
    QCOMPARE(disk(Install, "Install Path"), std::string("C:\\Games\\Tolvane\\"));
    QCOMPARE(disk(Install, "Version"), std::string("1.0.3"));
    QCOMPARE(disk(Install, "Display Width"), std::string("640"));
    QCOMPARE(disk(Install, "Saved Game Count"), std::string());
    // Video Driver was never put; Accept creates it as an empty value.
    QCOMPARE(disk(Install, "Video Driver"), std::string());
    const std::vector<std::pair<const Setting_Table*, std::string>> tables = {
        {&world.store->Tbl_Sound, Sound},     {&world.store->Tbl_Music, Music},
        {&world.store->Tbl_Cheats, Cheats},   {&world.store->Tbl_Options, Options},
        {&world.store->Tbl_Install, Install}, {&world.store->Tbl_RCP, Rcp}};
    // A read equal to the Missing marker would mean Accept skipped that row. The row's name is the
    // failure message.
    for (const auto& [table, key] : tables)
        for (int r = 0; r < table->Size(); ++r)
            QVERIFY2(disk(key, table->Name(r)) != Missing, table->Name(r).c_str());
    // The game key stays where Wine keeps a 32-bit program's keys on a 64-bit prefix.
    const std::string text = test::Read_File(world.file);
    // In the file each backslash of the key path is doubled, which is why the literal uses four in
    // source.
    QVERIFY(text.find("[Software\\\\Wow6432Node\\\\Brightmoor Entertainment Company\\\\Tolvane"
                      "\\\\Users\\\\Default User\\\\SOUND]") != std::string::npos);
}

// Opening shows odd values without touching the file; moving sliders and leaving with Escape
// writes nothing either, and the next opening shows the registry's values again.
void Tst_Options::loadingAndEscapeWriteNothing() {
    World world;
    // Each of these stored values is out of range or unreadable. They are shown corrected but must
    // not be rewritten just by opening the dialog.
    world.Put(Sound, "Master Volume", "300");
    world.Put(Install, "Gamma", "12");
    world.Put(Install, "Internal Backswitching", "x");
    world.Put(Rcp, "Module Mode", "");
    const std::string before = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    // Escape is delivered to the focus widget, so the window must be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(Volume(dialog, 0)->value(), 100);
    QCOMPARE(Gamma(dialog)->value(), 4);
    Move(Volume(dialog, 0), 20);
    Move(Volume(dialog, 3), 70);
    Move(Gamma(dialog), -2);
    Check(dialog, 0)->setChecked(true);
    // Escape must close the dialog without saving the moves and the tick made above.
    Escape(dialog);
    QVERIFY(dialog.isNull());
    QVERIFY(world.main.isEnabled());
    // The file is compared byte for byte, so even a rewrite of the same values would fail.
    QCOMPARE(test::Read_File(world.file), before);

    // The reopened dialog loads from the registry again, not from the discarded positions: 300
    // shows at 100, gamma 12 at 4, and unstored volume 3 at 0.
    dialog = world.Open();
    QCOMPARE(Volume(dialog, 0)->value(), 100);
    QCOMPARE(Volume(dialog, 3)->value(), 0);
    QCOMPARE(Gamma(dialog)->value(), 4);
    QVERIFY(!Check(dialog, 0)->isChecked());
    QCOMPARE(test::Read_File(world.file), before);
}

// A save that cannot land says so and keeps the dialog with its input; once the problem is
// gone, the same Accept writes it.
void Tst_Options::failedSaveKeepsDialogAndInput() {
    Message_Log messages;
    World world;
    // Only this row is put. The good text is snapshotted so the file can be restored after the
    // failure.
    world.Put(Sound, "Master Volume", "1");
    const std::string good = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    Move(Volume(dialog, 0), 25);
    Move(Gamma(dialog), 3);
    Check(dialog, 2)->setChecked(true);

    // With a folder where the file was, the save cannot be written.
    test::Turn_Into_Folder(world.file);
    Accept(dialog);
    QVERIFY(!dialog.isNull());
    QVERIFY(dialog->isVisible());
    // The main window stays disabled while the dialog is still open.
    QVERIFY(!world.main.isEnabled());
    // Exactly one error message is expected for the one failed Accept.
    QCOMPARE(messages.errors.size(), 1);
    QVERIFY2(messages.errors[0].contains("Saving the options"), qPrintable(messages.errors[0]));
    QCOMPARE(Volume(dialog, 0)->value(), 25);
    QCOMPARE(Volume_Box(dialog, 0)->text(), QString("25"));
    QCOMPARE(Gamma(dialog)->value(), 3);
    QVERIFY(Check(dialog, 2)->isChecked());
    // The tables are as before the attempt: the volume row still holds the slider position.
    QCOMPARE(world.store->Tbl_Sound.Text(0), std::string("25"));

    // The second click of Accept, with the file back, must succeed and add no further message.
    test::Put_File_Back(world.file, good);
    Accept(dialog);
    QVERIFY(dialog.isNull());
    QCOMPARE(messages.errors.size(), 1);
    World::Disk disk(world.file);
    // The 25 held in the table becomes 33 on disk, matching the "position 25" row of volumes.
    QCOMPARE(disk(Sound, "Master Volume"), std::string("33"));
    QCOMPARE(disk(Install, "Gamma"), std::string("3"));
    QCOMPARE(disk(Options, "AutoAim"), std::string("TRUE"));
}

// QTEST_MAIN creates the application object and runs every private slot in turn.
QTEST_MAIN(Tst_Options)
#include "tst_options.moc"
