// The About box: what it names, and every way of closing it giving the main window back.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "store/catalogue.h"
#include "store/registry.h"
#include "support/test_support.h"
#include "ui/dialog_fixture.h"
#include "ui/dialog_rule.h"
#include "ui/forms.h"
#include "ui/main_window_fixture.h"
#include "version.h"

using namespace tl;

namespace {

// Each test builds its own World, so every test starts on a fresh copy of the registry file with
// the store loaded and the main window shown.
struct World : test::Dialog_World<> {
    World() { Start(); }
    Tl_Dialog* Open() {
        // The host builds the box through this factory when it opens it.
        return host.Open("Frm_About", [this] { return Make_Frm_About(*store, labels); });
    }
};

QString Text(Tl_Dialog* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(name);
    // A missing label stops the whole test program here instead of dereferencing null.
    if (!label) qFatal("no label %s", name);
    return label->text();
}

// Every label's text, by name: what the box shows.
QMap<QString, QString> All_Texts(Tl_Dialog* dialog) {
    QMap<QString, QString> texts;
    // Keyed by object name, so the comparison in sameTextsTwice covers every label.
    for (auto* label : dialog->findChildren<QLabel*>()) texts[label->objectName()] = label->text();
    return texts;
}

}  // namespace

class Tst_About : public QObject {
    Q_OBJECT
  private slots:
    void namesProgramVersionAndFile();
    void closes_data();
    void closes();
    void sameTextsTwice();
    void closeBoxGivesMainWindowBack();
};

void Tst_About::namesProgramVersionAndFile() {
    World world;
    Tl_Dialog* dialog = world.Open();
    QCOMPARE(dialog->windowTitle(), QString("About TLConfig"));
    QCOMPARE(Text(dialog, "lblTitle"), QString("Tolvane Configuration Manager"));
    QCOMPARE(Text(dialog, "lblVersion"), QString("Version " TLCONFIG_VERSION));
    QVERIFY(Text(dialog, "lblRegistry").contains(QString::fromStdString(world.file)));
    QCOMPARE(Text(dialog, "lblDescription"),
             QString("This utility allows making changes directly into the registry. It is "
                     "possible that errors may occur while running a protection utility like "
                     "virus-scanners."));
    QVERIFY(Text(dialog, "lblAuthor").startsWith("Author : "));
    QVERIFY(Text(dialog, "LblEMail").startsWith("E-Mail : "));
    QCOMPARE(Text(dialog, "Lbl_Debug"), QString("Debugging :"));
    QCOMPARE(Text(dialog, "lblBeta"), QString("Beta-Testers:"));
    QCOMPARE(Text(dialog, "LblTesters(2)"), QString("Testers :"));
    QCOMPARE(Text(dialog, "LblTesters(3)"), QString("Readme:"));
    // The credits name this project, never people who did not take part.
    QVERIFY(Text(dialog, "lblAuthor").contains("TLConfig developers"));
    // These labels carry the credit names, which are only checked for being present and not empty.
    for (const char* name :
         {"LblDebug1(0)", "LblDebug1(1)", "LblDebug1(2)", "LblTesters(0)", "LblTesters(1)"})
        QVERIFY2(!Text(dialog, name).isEmpty(), name);
    QVERIFY(dialog->findChild<QWidget*>("Line1(0)"));
    QVERIFY(dialog->findChild<QWidget*>("Line1(1)"));
    auto* ok = dialog->findChild<QPushButton*>("cmdOK");
    QCOMPARE(ok->text(), QString("OK"));
    // Being the default button is what lets Enter press OK.
    QVERIFY(ok->isDefault());
    // The one dialog with a close box, and no minimise or maximise button.
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
}

void Tst_About::closes_data() {
    // Each row runs closes() with a World of its own.
    QTest::addColumn<QString>("how");
    QTest::newRow("OK clicked") << "click";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("keypad Enter") << "keypad";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void Tst_About::closes() {
    QFETCH(QString, how);
    World world;
    // Captured so the last check can prove that opening and closing the box writes nothing to the
    // file.
    const std::string before = test::Read_File(world.file);
    QPointer<Tl_Dialog> dialog = world.Open();
    // While the box is open, the main window takes no input.
    QVERIFY(!world.main.isEnabled());
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    auto* ok = dialog->findChild<QPushButton*>("cmdOK");
    QSignalSpy pressed(ok, &QPushButton::clicked);
    // Keys go where a user's keys would, to the focused control, and to the dialog itself when
    // nothing has the focus.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
    if (how == "click") QTest::mouseClick(ok, Qt::LeftButton);
    if (how == "enter") QTest::keyClick(focus, Qt::Key_Return);
    if (how == "keypad") QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
    if (how == "escape") QTest::keyClick(focus, Qt::Key_Escape);
    if (how == "close") QVERIFY(dialog->close());
    // Deleting the dialog is deferred, so deferred deletes are run now to make the QPointer null
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
    QVERIFY(world.main.isEnabled());
    // The host must forget the box, or a later Open would find the old one.
    QVERIFY(world.host.Loaded("Frm_About") == nullptr);
    // Enter and Escape press OK itself; the close box runs the same close step.
    if (how != "close") QCOMPARE(pressed.count(), 1);
    QCOMPARE(test::Read_File(world.file), before);
}

void Tst_About::sameTextsTwice() {
    World world;
    Tl_Dialog* dialog = world.Open();
    const auto first = All_Texts(dialog);
    // Closed by the button so the second Open below has to build a new box.
    dialog->findChild<QPushButton*>("cmdOK")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialog = world.Open();
    QCOMPARE(All_Texts(dialog), first);
}

// Through the real main window: the close box ends in the close step, so the window takes input
// and has the focus again.
void Tst_About::closeBoxGivesMainWindowBack() {
    test::Main_Window_Fixture f;
    // The fixture's own writes must have succeeded, or the rest of this test checks nothing.
    QVERIFY(f.prepared.ok);
    QVERIFY(f.Start());
    QPointer<Tl_Dialog> dialog = f.Open("Cmd_About", "Frm_About");
    QVERIFY(dialog);
    QVERIFY(!f.window->isEnabled());
    // Through the real main window, the box still names the file the program works on.
    QVERIFY(Text(dialog, "lblRegistry").contains(QString::fromStdString(f.file)));
    QVERIFY(dialog->close());
    QVERIFY(f.Closed_Back_To_Main(dialog));
    // A second opening is a fresh box again.
    dialog = f.Open("Cmd_About", "Frm_About");
    QVERIFY(dialog);
    // Return goes to the focused control of the new box, as a user's keypress would.
    f.Key(Qt::Key_Return);
    QVERIFY(f.Closed_Back_To_Main(dialog));
}

QTEST_MAIN(Tst_About)
#include "tst_about.moc"
