/*
 * Drives the statistics and log-query screens as widgets, with the clock fixed at 2026-12-13 15:00
 * and a fresh SQLite database for each test. Each test shows a screen and waits for the signal it
 * emits after a query. It then finds widgets by object name and checks their text. init sets the
 * clock before building the data modules, and cleanup releases them in the reverse order.
 */
#include "Clock.h"
#include "ConfigDataModule.h"
#include "FixedClock.h"
#include "LogQuery.h"
#include "LogQueryOper.h"
#include "MainDataModule.h"
#include "PersonStat.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <memory>

class StatScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statisticsOpenOnTheRetentionPeriod();
    void logQueryListsTodayAndFollowsTheRow();
    void failedLogQueryClearsTheGridAndSaysSo();

private:
    std::unique_ptr<TestDataModules> m_db;
};

void StatScreensTest::init()
{
    // A fixed clock makes "today" and the default ranges the same on every run.
    Clock::setInstance(new FixedClock(QDateTime(QDate(2026, 12, 13), QTime(15, 0))));
    m_db = std::make_unique<TestDataModules>(TestDatabase::Backend::Sqlite);
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
}

void StatScreensTest::cleanup()
{
    m_db.reset();
    Clock::setInstance(nullptr);
}

void StatScreensTest::statisticsOpenOnTheRetentionPeriod()
{
    // A retention period of 10 days makes the screen open on 12-13 minus 10, which is 12-03,
    // through today.
    DM_Config->S0018 = 10;
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_PersonStat(F_CLIENTID,F_CollectType,F_CollectDate,"
                                                "F_CollectLNum,F_CollectNum,F_UpdateTime) VALUES(?,'0','20261205',4,4,"
                                                "'20261205101010')"),
                                 {DM_Main->InstallInfo.TerminalNum()}));
    TFrm_PersonStat screen;
    QSignalSpy counted(&screen, &TFrm_PersonStat::Counted);
    screen.show();
    // Waits up to 5 s for Counted, which the screen emits once its opening query has filled the
    // grid.
    QVERIFY(counted.wait(5000));
    QCOMPARE(screen.findChild<QLineEdit*>(QStringLiteral("MEd_StartDate"))->text(), QStringLiteral("2026-12-03"));
    QCOMPARE(screen.findChild<QLineEdit*>(QStringLiteral("MEd_EndDate"))->text(), QStringLiteral("2026-12-13"));
    auto* grid = screen.findChild<QTableWidget*>(QStringLiteral("SG_Person"));
    // Three kinds plus the totals row.
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("4"));
    // A 14-digit update time is shown as yyyy-MM-dd hh:mm:ss.
    QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("2026-12-05 10:10:10"));
    QCOMPARE(grid->item(3, 0)->text(), QStringLiteral("合    计"));
    QCOMPARE(grid->item(3, 3)->text(), QStringLiteral("4"));

    // Picks another kind first, so Clear has something to reset.
    screen.findChild<QComboBox*>(QStringLiteral("Cb_TypeList"))->setCurrentIndex(2);
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("Btn_Clear")), Qt::LeftButton);
    // Clear resets the kind to "9-全部" and empties the start date; it does not restore the
    // retention range.
    QCOMPARE(screen.findChild<QComboBox*>(QStringLiteral("Cb_TypeList"))->currentText(), QStringLiteral("9-全部"));
    QVERIFY(screen.findChild<QLineEdit*>(QStringLiteral("MEd_StartDate"))->text().isEmpty());
}

void StatScreensTest::logQueryListsTodayAndFollowsTheRow()
{
    QString error;
    QVERIFY(TLogQueryOper::AddLog("01", "20261213080000", QStringLiteral("上传国内人员10条"), error));
    QVERIFY(TLogQueryOper::AddLog("11", "20261213235930", QStringLiteral("在逃库更新完成"), error));
    // Yesterday's entry, outside the default range of today only.
    QVERIFY(TLogQueryOper::AddLog("11", "20261212235930", QStringLiteral("昨天的"), error));
    TFrm_LogQuery screen;
    QSignalSpy queried(&screen, &TFrm_LogQuery::Queried);
    screen.show();
    QVERIFY(queried.wait(5000));
    auto* grid = screen.findChild<QTableWidget*>(QStringLiteral("DBGrid_Info"));
    QCOMPARE(grid->rowCount(), 2);
    // Newest first, so the 23:59:30 entry leads.
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("在逃库更新"));
    QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("Lb_Status"))->text(), QStringLiteral("共查询到【2】条记录"));
    auto* detail = screen.findChild<QPlainTextEdit*>(QStringLiteral("Me_LogDetail"));
    // The detail pane shows the current row's text, and the first row is current after the query.
    QCOMPARE(detail->toPlainText(), QStringLiteral("在逃库更新完成"));
    grid->selectRow(1);
    QCOMPARE(detail->toPlainText(), QStringLiteral("上传国内人员10条"));

    auto* start = screen.findChild<QLineEdit*>(QStringLiteral("MEd_StartTime"));
    start->setText(QStringLiteral("2026-12-01 00:00"));
    // Unlike the statistics screen, Clear here restores today's full range rather than emptying
    // the fields.
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("Btn_Clear")), Qt::LeftButton);
    QCOMPARE(start->text(), QStringLiteral("2026-12-13 00:00"));
    QCOMPARE(screen.findChild<QLineEdit*>(QStringLiteral("MEd_EndTime"))->text(), QStringLiteral("2026-12-13 23:59"));
}

void StatScreensTest::failedLogQueryClearsTheGridAndSaysSo()
{
    QString error;
    QVERIFY(TLogQueryOper::AddLog("01", "20261213080000", QStringLiteral("上传"), error));
    TFrm_LogQuery screen;
    QSignalSpy queried(&screen, &TFrm_LogQuery::Queried);
    screen.show();
    QVERIFY(queried.wait(5000));
    auto* grid = screen.findChild<QTableWidget*>(QStringLiteral("DBGrid_Info"));
    QCOMPARE(grid->rowCount(), 1);
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DROP TABLE T_USER_LOG")));
    // The query button runs the query again; Queried is emitted even when the query fails.
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("Btn_QueryAlarm")), Qt::LeftButton);
    QVERIFY(queried.wait(5000));
    // A failed query empties the grid instead of keeping the earlier row.
    QCOMPARE(grid->rowCount(), 0);
    QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("Lb_Status"))->text(),
             QStringLiteral("查询日志失败,详见日志文件"));
}

QTEST_MAIN(StatScreensTest)
#include "test_statscreens.moc"
