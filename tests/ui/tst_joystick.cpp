// The joystick notice: its texts as written, and closing it changes nothing.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "store/catalogue.h"
#include "store/registry.h"
#include "support/test_support.h"
#include "ui/control_name.h"
#include "ui/dialog_rule.h"
#include "ui/forms.h"

using namespace tl;

namespace {

// Labels satisfies the Status_Labels interface that Make_Frm_JoyStick takes, with empty Show_
// methods, because neither test checks the main window's labels.
class Labels : public Status_Labels {
  public:
    void Show_Player() override {}
    void Show_Ip() override {}
    void Show_Char() override {}
};

}  // namespace

class Tst_JoyStick : public QObject {
    Q_OBJECT
  private slots:
    void texts();
    void closesWithoutChanges_data();
    void closesWithoutChanges();
};

// Builds the dialog straight from the factory, without a Dialog_Host, on a copy of the fixture. It
// then checks the title, that no close button is asked for, the eight texts in order, that the
// first is bold, and the Accept caption.
void Tst_JoyStick::texts() {
    test::TempDir dir;
    Registry registry(test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("s.reg")));
    Mdl_TL store(registry);
    Labels labels;
    std::unique_ptr<Tl_Dialog> dialog(Make_Frm_JoyStick(store, labels));
    QCOMPARE(dialog->windowTitle(), QString("JoyStick"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    // Compared character for character, spelling included, so any change to the wording in the
    // form must be made here too.
    const QStringList expected = {
        "Joystick settings can not be altered thru this utility",
        "The reason for this is that the variety of joysticks are to great to include support for "
        "all. If there is a need to have support for it, please contact me so i can see if it is "
        "possible to include it in here. The configurations including the joystick for different "
        "player configurations can be used.",
        "There is a way around the problem : ",
        "- Change the settings in Tolvane for the joystick",
        "- These settings will be made in the Default User",
        "- Create a new player, and use Default User - Joystick as a base for the player"};
    // The count comes from expected, so Lbl_Text(0) to Lbl_Text(7) must exist. QVERIFY stops the
    // test on a missing label before text() is called on a null pointer.
    for (int i = 0; i < expected.size(); ++i) {
        auto* label = dialog->findChild<QLabel*>(Control_Name("Lbl_Text", i));
        QVERIFY(label);
        QCOMPARE(label->text(), expected[i]);
    }
    // Uses the written name directly. It matches what Control_Name("Lbl_Text", 0) gave in the loop
    // above.
    QVERIFY(dialog->findChild<QLabel*>("Lbl_Text(0)")->font().bold());
    QCOMPARE(dialog->findChild<QPushButton*>("Cmd_Joystick_Accept")->text(), QString("Accept"));
}

// Two ways to leave: clicking Cmd_Joystick_Accept (escape false) and pressing Escape (escape
// true).
void Tst_JoyStick::closesWithoutChanges_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Accept") << false;
    QTest::newRow("Escape") << true;
}

void Tst_JoyStick::closesWithoutChanges() {
    QFETCH(bool, escape);
    test::TempDir dir;
    const std::string file =
        test::Copy_Fixture("win64-tolvane-default-system.reg", dir.file("system.reg"));
    Registry registry(file);
    Mdl_TL store(registry);
    // Loading the catalogue, current player and keys before taking the snapshots gives Reg_Paths
    // and Tbl_Keys real content. A dialog that touched them would then show up in the comparisons
    // below.
    store.Fill_Catalogue();
    store.Load_Current_Player();
    store.Load_Keys();
    // Taken after the loads, so only the dialog's own effect on the file can differ later.
    const std::string before = test::Read_File(file);
    const Reg_Paths_Table paths = store.Reg_Paths;
    const auto keys = store.Tbl_Keys.rows;
    Labels labels;
    QWidget main;
    Dialog_Host host(&main);
    main.show();
    QPointer<Tl_Dialog> dialog =
        host.Open("Frm_JoyStick", [&] { return Make_Frm_JoyStick(store, labels); });
    // The host disables the main window while its dialog is open. Its enabled state below shows
    // the dialog has let go.
    QVERIFY(!main.isEnabled());
    // The window must be active before Escape is sent, or the key event would not reach the
    // dialog.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    if (escape) {
        // Sends the key to the focused widget, and to the dialog itself when nothing has focus.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
        QTest::keyClick(focus, Qt::Key_Escape);
    } else {
        dialog->findChild<QPushButton*>("Cmd_Joystick_Accept")->click();
    }
    // Runs pending deleteLater calls so that a closed dialog is destroyed and the QPointer reads
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
    QVERIFY(main.isEnabled());
    QCOMPARE(test::Read_File(file), before);
    QCOMPARE(store.Reg_Paths.Keys, paths.Keys);
    QCOMPARE(store.Reg_Paths.Mouse, paths.Mouse);
    QVERIFY(store.Tbl_Keys.rows.size() == keys.size());
    for (std::size_t r = 0; r < keys.size(); ++r)
        QCOMPARE(store.Tbl_Keys.rows[r].text, keys[r].text);
}

QTEST_MAIN(Tst_JoyStick)
#include "tst_joystick.moc"
