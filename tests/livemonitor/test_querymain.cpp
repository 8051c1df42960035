/*
 * Tests the live query window TFrm_QueryMain on an SQLite database. init prepares everything each
 * test needs: it writes a GBK terminal list with T1 and T10, saves the QueryList settings (only T1
 * ticked, both collect-type filters on), inserts three registrations and one photo, and builds and
 * connects the TDM that each window is given. Every test then builds the window, shows it and
 * waits for its Shown signal, and finds the widgets by object name. The tests cover ticking
 * terminals and filters and what is saved, a missing list file, the pure placing function
 * OpeningPlace, and which window positions get written back.
 */
#include "Gbk.h"
#include "LiveDataModule.h"
#include "MainDataModule.h"
#include "QueryMain.h"
#include "ScriptedPrompt.h"
#include "TestDatabase.h"
#include "TestImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {
// Adds one T_LPerson row with fixed personal fields (birthday 19900305, sex '2', nation '01'). The
// bound list must follow the placeholder order: id, orderId, type, terminal. Reordering it would
// silently store, for example, the terminal as the order id.
bool insert(const QString& id, const QString& terminal, const QString& type, const QString& orderId)
{
    return DM_Main->ExecuteInfo(
        QStringLiteral(
            "INSERT INTO T_LPerson(F_PersonId,F_Name,F_Sex,F_BirthDay,F_Nation,F_CardNum,F_Address,F_OrderId,"
            "F_CollectType,F_TerminalNum) VALUES(?,'王五','2','19900305','01','110101199003050028',"
            "'北京市东城区',?,?,?)"),
        {id, orderId, type, terminal});
}

// Returns "<missing name>" instead of dereferencing null, so a renamed label fails the QCOMPARE
// with its name in the message.
QString text(QWidget* window, const char* name)
{
    auto* label = window->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}
} // namespace

class QueryMainTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheChosenTerminalsNewestOnTheCard();
    void emptyChoiceClearsTheListAndIsSaved();
    void missingTerminalListIsReported();
    void opensOnAScreen_data();
    void opensOnAScreen();
    void keepsOnlyAPlaceTheUserChose();

private:
    // Owns the database and the global data modules for one test; it is rebuilt in every init, so
    // no rows carry over.
    std::unique_ptr<TestDataModules> m_db;
    // Records every message box the window raises, so tests can compare the texts instead of
    // blocking on a dialog.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    // The data module each TFrm_QueryMain is built on; it lives longer than every window created
    // in a test body.
    std::unique_ptr<TDM> m_dm;
};

void QueryMainTest::init()
{
    // Created first so that a prompt raised during setup is also captured rather than shown.
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_db = std::make_unique<TestDataModules>(TestDatabase::Backend::Sqlite);
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    const TestHome& home = m_db->database().home();
    // GBK, as init and the old stations write it.
    home.write(QStringLiteral("Config/ZJList.txt"), Gbk::encode(QStringLiteral("T1-一号台\r\nT10-十号台\r\n")));
    // Only T1 is ticked at start, so the first grid holds T1's two rows and not T10's.
    QVERIFY(TDM_Main::WriteConfigIni(QStringLiteral("QueryList"), QStringLiteral("ZJList"), QStringLiteral("T1")));
    // With both filters on, readings of collect type 0 and type 1 are both listed.
    QVERIFY(TDM_Main::WriteConfigIni(QStringLiteral("QueryList"), QStringLiteral("Rdz"), QStringLiteral("1")));
    QVERIFY(TDM_Main::WriteConfigIni(QStringLiteral("QueryList"), QStringLiteral("Manual"), QStringLiteral("1")));
    // Both T1 rows differ in collect type, so that flipping the filters in
    // emptyChoiceClearsTheListAndIsSaved removes them all.
    QVERIFY(
        insert(QStringLiteral("P1"), QStringLiteral("T1"), QStringLiteral("0"), QStringLiteral("20261213080000001")));
    QVERIFY(
        insert(QStringLiteral("P2"), QStringLiteral("T1"), QStringLiteral("1"), QStringLiteral("20261213080000002")));
    // T10's row has the largest order id (…003), so it moves to the top once T10 is ticked; the
    // grid sorts newest order id first.
    QVERIFY(
        insert(QStringLiteral("P3"), QStringLiteral("T10"), QStringLiteral("0"), QStringLiteral("20261213080000003")));
    // Only P2, the newest T1 row, has a photo; this is why the card's Img_Head has a pixmap while
    // Img_LPhoto stays empty.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_Photo,F_FLAG) "
                                                "VALUES('P2','L',?,'1')"),
                                 {solidJpeg(Qt::green)}));
    m_dm = std::make_unique<TDM>();
    QVERIFY(m_dm->ReadParams({QStringLiteral("JCZ"), QString(), QString(), QString(), QString()}));
    QString error;
    // The error text is printed on failure so a connection problem is not reported as a bare
    // false.
    QVERIFY2(m_dm->ConfigureConnection(error), qPrintable(error));
}

void QueryMainTest::cleanup()
{
    // Teardown runs in reverse order of creation: the data module goes before the database it
    // uses, and the prompt goes last so it still catches boxes raised during teardown.
    m_dm.reset();
    m_db.reset();
    m_prompt.reset();
}

void QueryMainTest::showsTheChosenTerminalsNewestOnTheCard()
{
    TFrm_QueryMain window(*m_dm, 20);
    // The spy must exist before show(), or a Shown emitted during show would be missed and wait()
    // would time out.
    QSignalSpy shown(&window, &TFrm_QueryMain::Shown);
    window.show();
    QVERIFY(shown.wait(5000));
    auto* list = window.findChild<QListWidget*>(QStringLiteral("Cb_ZJList"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    QCOMPARE(list->item(1)->checkState(), Qt::Unchecked); // "T10" is not "T1"
    // Checks that the GBK bytes from init were decoded correctly, not only that two entries were
    // read.
    QCOMPARE(list->item(1)->text(), QStringLiteral("T10-十号台"));
    // Each name has its cell; none runs into the next.
    QVERIFY(list->gridSize().width() >= list->sizeHintForIndex(list->model()->index(1, 0)).width());
    auto* grid = window.findChild<QTableWidget*>(QStringLiteral("DBGrid_Info"));
    // Two rows: P1 and P2, the T1 registrations. P3 is on the unticked T10.
    QCOMPARE(grid->rowCount(), 2);
    // Column 3 shows the newest order id's first fourteen digits as date and time. For example,
    // the digits …080000 of …080000002 become 08:00:00, and the trailing serial is dropped.
    QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("2026-12-13 08:00:00"));
    QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("手动采集"));
    QCOMPARE(text(&window, "Lb_Name"), QStringLiteral("王五"));
    // Sex code '2' from insert is shown as its name, and nation '01' (next line) likewise.
    QCOMPARE(text(&window, "Lb_Sex"), QStringLiteral("女"));
    QCOMPARE(text(&window, "Lb_Nation"), QStringLiteral("汉族"));
    // The month comes from digits 5–6 of the birthday 19900305, which gives "03".
    QCOMPARE(text(&window, "Lb_Month"), QStringLiteral("03"));
    QVERIFY(!window.findChild<QLabel*>(QStringLiteral("Img_Head"))->pixmap().isNull());
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("Img_LPhoto"))->pixmap().isNull());

    // Ticking the other terminal brings its newer registration to the card.
    QSignalSpy more(&window, &TFrm_QueryMain::Shown);
    // Ticking T10 re-queries. P3 (collect type 0, newest order id) then becomes row 0 and fills
    // the card.
    list->item(1)->setCheckState(Qt::Checked);
    QTRY_COMPARE_WITH_TIMEOUT(grid->rowCount(), 3, 5000);
    QTRY_COMPARE(grid->item(0, 4)->text(), QStringLiteral("读卡器采集"));
    // The ticked terminals are saved joined by commas, in list order.
    QCOMPARE(TDM_Main::ReadConfigIni(QStringLiteral("QueryList"), QStringLiteral("ZJList")), QStringLiteral("T1,T10"));

    // The wheel moves the current row.
    grid->selectRow(0);
    // A delta of -120 is one wheel notch downward. The grid turns it into a move of the current
    // row, from 0 to 1, instead of a scroll.
    QWheelEvent wheel(QPointF(5, 5), grid->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
    QCOMPARE(grid->currentRow(), 1);
}

void QueryMainTest::emptyChoiceClearsTheListAndIsSaved()
{
    TFrm_QueryMain window(*m_dm, 20);
    QSignalSpy shown(&window, &TFrm_QueryMain::Shown);
    window.show();
    QVERIFY(shown.wait(5000));
    auto* grid = window.findChild<QTableWidget*>(QStringLiteral("DBGrid_Info"));
    QCOMPARE(grid->rowCount(), 2);
    // Clicking at (5, 5) hits the box's indicator. Unticking both collect types leaves no type to
    // list.
    QTest::mouseClick(window.findChild<QCheckBox*>(QStringLiteral("Chb_Rdz")), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(window.findChild<QCheckBox*>(QStringLiteral("Chb_IsManual")), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE_WITH_TIMEOUT(grid->rowCount(), 0, 5000);
    // Lb_State appears as the empty-list notice; QTRY is used because it follows the re-query.
    QTRY_VERIFY(window.findChild<QLabel*>(QStringLiteral("Lb_State"))->isVisible());
    // Each check box is saved on its own, as "0", once it is unticked.
    QCOMPARE(TDM_Main::ReadConfigIni(QStringLiteral("QueryList"), QStringLiteral("Rdz")), QStringLiteral("0"));
    QCOMPARE(TDM_Main::ReadConfigIni(QStringLiteral("QueryList"), QStringLiteral("Manual")), QStringLiteral("0"));
    // The card keeps the last person it showed.
    QCOMPARE(text(&window, "Lb_Name"), QStringLiteral("王五"));
}

void QueryMainTest::missingTerminalListIsReported()
{
    // Removed before the window is built, so the window's first read finds no file.
    QFile::remove(m_db->database().home().file(QStringLiteral("Config/ZJList.txt")));
    TFrm_QueryMain window(*m_dm, 20);
    QSignalSpy shown(&window, &TFrm_QueryMain::Shown);
    window.show();
    QVERIFY(shown.wait(5000));
    // Exactly one box, with this text; a second prompt for the same failure would fail the
    // comparison.
    QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("未找到终端列表文件,无法显示实时刷卡信息")});
    QCOMPARE(window.findChild<QTableWidget*>(QStringLiteral("DBGrid_Info"))->rowCount(), 0);
}

// Each row gives the available screen areas, the saved top-left (a null QPoint means nothing
// saved) and the expected top-left for an 856 x 624 frame.
void QueryMainTest::opensOnAScreen_data()
{
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QPoint>("saved");
    QTest::addColumn<QPoint>("expected"); // for a frame of 856 x 624
    const QRect demo(0, 0, 1600, 1000);
    // The bottom edge is y 999, the last row of a 1000-high area, and the margin is 20, so y = 999
    // - 20 - 624 = 355. x is the area's left edge plus 20.
    QTest::newRow("nothing saved: bottom left") << QList<QRect>{demo} << QPoint() << QPoint(20, 999 - 20 - 624);
    QTest::newRow("nothing saved, panel on the left")
        << QList<QRect>{QRect(48, 0, 1552, 1000)} << QPoint() << QPoint(68, 999 - 20 - 624);
    QTest::newRow("saved place kept") << QList<QRect>{demo} << QPoint(700, 300) << QPoint(700, 300);
    QTest::newRow("saved left edge only") << QList<QRect>{demo} << QPoint(0, 300) << QPoint(0, 300);
    // 600 + 624 = 1224 runs past the 1000-high area. The window is pulled up to 1000 - 624 = 376,
    // and x is kept.
    QTest::newRow("saved place sticking out below") << QList<QRect>{demo} << QPoint(700, 600) << QPoint(700, 376);
    QTest::newRow("saved on the second screen")
        << QList<QRect>{demo, QRect(1600, 0, 1920, 1080)} << QPoint(2000, 100) << QPoint(2000, 100);
    // x 2000 lies on no area, so it is clamped into the only one: 1600 - 856 = 744. y 100 already
    // fits.
    QTest::newRow("saved on a screen now gone") << QList<QRect>{demo} << QPoint(2000, 100) << QPoint(744, 100);
    // The frame is larger than the area in both directions, so the area's own top-left is used.
    QTest::newRow("screen smaller than the window") << QList<QRect>{QRect(0, 0, 800, 600)} << QPoint() << QPoint(0, 0);
}

void QueryMainTest::opensOnAScreen()
{
    QFETCH(QList<QRect>, areas);
    QFETCH(QPoint, saved);
    QFETCH(QPoint, expected);
    // OpeningPlace is static and depends only on its arguments, so no window or screen is needed
    // here.
    QCOMPARE(TFrm_QueryMain::OpeningPlace(areas, saved, QSize(856, 624)), expected);
}

// The program's own placing (the first opening, and again once the frame is known) is not the
// user's choice and is not kept; a move by the user is.
void QueryMainTest::keepsOnlyAPlaceTheUserChose()
{
    // Reads the saved position as "left,top", so one comparison covers both items.
    const auto saved = [] {
        return TDM_Main::ReadConfigIni(QStringLiteral("SysInfo"), QStringLiteral("QueryFormLeft")) + QLatin1Char(',') +
               TDM_Main::ReadConfigIni(QStringLiteral("SysInfo"), QStringLiteral("QueryFormTop"));
    };
    // Kept last time where the screen (then larger) had room; now it is moved onto the screen.
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    // 100 pixels from the bottom-right corner leaves too little room for the frame, so the window
    // must open somewhere else (checked below).
    const QPoint last(area.right() - 100, area.bottom() - 100);
    // The position is saved as if a previous session had left it there.
    QVERIFY(m_dm->SaveFormPlace(last.x(), last.y()));
    TFrm_QueryMain window(*m_dm, 20);
    QSignalSpy shown(&window, &TFrm_QueryMain::Shown);
    window.show();
    QVERIFY(shown.wait(5000));
    QVERIFY(window.pos() != last);
    // Past the last placing and the pause after a move.
    QTest::qWait(1600);
    // The saved item is still the old position: the window's own corrections after opening were
    // not written back.
    QCOMPARE(saved(), QStringLiteral("%1,%2").arg(last.x()).arg(last.y()));

    // This call stands for the user moving the window; it is the only move the test expects to be
    // saved.
    window.move(area.left() + 300, area.top() + 120);
    QTRY_COMPARE(saved(), QStringLiteral("%1,%2").arg(area.left() + 300).arg(area.top() + 120));
}

QTEST_MAIN(QueryMainTest)
#include "test_querymain.moc"
