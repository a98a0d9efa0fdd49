#include <QPushButton>
#include <QTest>

#include "ui/notice_area.h"

// The notice window beside the main window: notices come and go without blocking anything.
class Tst_Notices : public QObject {
    Q_OBJECT
  private slots:
    void Notices_Come_And_Go() {
        QWidget main;
        main.resize(200, 400);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        tl::Notice_Area& area = tl::Notices_Of(&main);
        QCOMPARE(&tl::Notices_Of(&main), &area);
        QVERIFY(!area.isVisible());

        int pressed = 0;
        area.Show_Notice("wine", "Wine runs", {{"Refresh", [&pressed] { ++pressed; }}});
        area.Show_Notice("file", "The file changed");
        QVERIFY(area.isVisible());
        QVERIFY(!area.isActiveWindow());
        QCOMPARE(area.Notice_Text("wine"), QString("Wine runs"));

        // Showing it again replaces it instead of adding a second one.
        area.Show_Notice("wine", "Wine still runs", {{"Refresh", [&pressed] { ++pressed; }}});
        QCOMPARE(area.findChildren<QPushButton*>("Refresh").size(), 1);
        QTest::mouseClick(area.findChild<QPushButton*>("Refresh"), Qt::LeftButton);
        QCOMPARE(pressed, 1);

        area.Hide_Notice("wine");
        QVERIFY(!area.Has_Notice("wine"));
        QVERIFY(area.isVisible());
        area.Hide_Notice("file");
        QVERIFY(!area.isVisible());
        // Hiding what is not there is harmless.
        area.Hide_Notice("file");
    }
};

QTEST_MAIN(Tst_Notices)
#include "tst_notices.moc"
