/*
 * Tests person-count statistics and log queries against a real database, once on SQLite and once
 * on PostgreSQL. init gives each test fresh data modules and cleanup drops them, so rows inserted
 * through DM_Main last for one test only. Helpers insert statistic rows and log entries. They also
 * flatten a statistics result into "name|l|f|all|time" strings, so each data row states its whole
 * expected table. The failure cases break a query, one with an overflowing sum and one with a
 * dropped table, then check the failed row or flag and the line written to today's log.
 */
#include "LogQueryOper.h"
#include "MainDataModule.h"
#include "PersonStatOper.h"
#include "TestDatabase.h"
#include "TestLog.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace {
const QString Terminal = QStringLiteral("JCZ0000000001");

// Inserts one T_PersonStat row and stores l + f as F_CollectNum, so the total column always agrees
// with the two counts.
bool stat(const QString& client, const QString& type, const QString& day, int l, int f, const QString& updated)
{
    return DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_PersonStat(F_CLIENTID,F_CollectType,F_CollectDate,"
                                               "F_CollectLNum,F_CollectFNum,F_CollectNum,F_UpdateTime) "
                                               "VALUES(?,?,?,?,?,?,?)"),
                                {client, type, day, l, f, l + f, updated});
}

bool log(const QString& type, const QString& time, const QString& text)
{
    QString error;
    return TLogQueryOper::AddLog(type, time, text, error);
}

// "name l f all time" per row, the totals row last.
QStringList lines(const TStatResult& result)
{
    QStringList out;
    for (const TStatRow& row : result.Rows)
        out << QStringList{row.Name, row.LNum, row.FNum, row.Num, row.LastTime}.join(QLatin1Char('|'));
    // The totals row puts "incomplete" in its time column when any kind failed, and leaves it
    // empty otherwise.
    out << QStringLiteral("合计|%1|%2|%3|%4")
               .arg(result.LTotal)
               .arg(result.FTotal)
               .arg(result.Total)
               .arg(result.AnyFailed ? QStringLiteral("incomplete") : QString());
    return out;
}
} // namespace

class StatsTest : public QObject
{
    Q_OBJECT

public:
    explicit StatsTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void init();
    void cleanup();

    void statistics_data();
    void statistics();
    void failingKindIsShownFailed();
    void logQuery_data();
    void logQuery();
    void failedLogQueryIsReported();

private:
    TestDatabase::Backend m_backend;
    std::unique_ptr<TestDataModules> m_db;
};

void StatsTest::init()
{
    // When the backend cannot be reached, the test is skipped rather than failed.
    m_db = std::make_unique<TestDataModules>(m_backend);
    if (!m_db->isReady())
        QSKIP(qPrintable(m_db->errorText()));
}

void StatsTest::cleanup()
{
    m_db.reset();
}

void StatsTest::statistics_data()
{
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("expected");

    // With no rows, each of the three kinds still appears with zero counts and an empty time.
    QTest::newRow("empty") << false << "9-全部"
                           << "2026-12-01"
                           << "2026-12-13"
                           << QStringList{"二代证读卡采集|0|0|0|", "手工采集|0|0|0|", "闸机采集|0|0|0|", "合计|0|0|0|"};
    // Gate rows come from any client and are listed per gate. G2 counts only its 12-12 row (2),
    // yet shows the 12-14 time, so the latest time is taken from all its rows. The total is 7 + 2
    // = 9.
    QTest::newRow("two gates, each with its own latest time")
        << true << "2-闸机采集"
        << "2026-12-01"
        << "2026-12-13"
        << QStringList{"G1号闸机采集|7|0|7|2026-12-13 10:00:00", "G2号闸机采集|2|0|2|2026-12-14 08:00:00",
                       "合计|9|0|9|"};
    // Only the 12-12 row counts (3, 1, 4), but the time comes from the later 12-13 row. The other
    // client's row is excluded, so card reading counts only this terminal.
    QTest::newRow("this terminal's card reading, latest time outside the range")
        << true << "0-二代证读卡采集"
        << "2026-12-12"
        << "2026-12-12" << QStringList{"二代证读卡采集|3|1|4|2026-12-13 09:30:00", "合计|3|1|4|"};
    // A start after the end matches nothing; the range is not swapped.
    QTest::newRow("start after end") << true << "9-全部"
                                     << "2026-12-13"
                                     << "2026-12-01"
                                     << QStringList{"二代证读卡采集|0|0|0|", "手工采集|0|0|0|", "闸机采集|0|0|0|",
                                                    "合计|0|0|0|"};
    // Card reading sums 3+2 and 1+0 for this terminal only. Manual's 12-digit time is shown
    // without seconds. G2 sums 2+2. The totals are 5+1+7+4 = 17, 1 and 18.
    QTest::newRow("no dates count every day")
        << true << "9-全部"
        << ""
        << ""
        << QStringList{"二代证读卡采集|5|1|6|2026-12-13 09:30:00", "手工采集|1|0|1|2026-12-13 09:00",
                       "G1号闸机采集|7|0|7|2026-12-13 10:00:00", "G2号闸机采集|4|0|4|2026-12-14 08:00:00",
                       "合计|17|1|18|"};
}

void StatsTest::statistics()
{
    QFETCH(bool, filled);
    QFETCH(QString, entry);
    QFETCH(QString, start);
    QFETCH(QString, end);
    if (filled) {
        QVERIFY(stat(Terminal, "0", "20261212", 3, 1, "20261212180000"));
        QVERIFY(stat(Terminal, "0", "20261213", 2, 0, "20261213093000"));
        // A 12-digit update time, without seconds.
        QVERIFY(stat(Terminal, "1", "20261213", 1, 0, "202612130900"));
        // Another client's card-reading row, which must never be counted for Terminal.
        QVERIFY(stat(QStringLiteral("OTHER00000001"), "0", "20261213", 9, 9, "20261213120000"));
        QVERIFY(stat(QStringLiteral("G1"), "2", "20261213", 7, 0, "20261213100000"));
        QVERIFY(stat(QStringLiteral("G2"), "2", "20261212", 2, 0, "20261212100000"));
        QVERIFY(stat(QStringLiteral("G2"), "2", "20261214", 2, 0, "20261214080000"));
    }
    QTEST(lines(TPersonStatOper::Run(entry, start, end, Terminal)), "expected");
}

void StatsTest::failingKindIsShownFailed()
{
    if (m_backend != TestDatabase::Backend::Sqlite)
        QSKIP("an integer sum that overflows fails only on SQLite");
    QVERIFY(stat(Terminal, "0", "20261213", 2, 0, "20261213093000"));
    // Two counts whose sum leaves 64 bits: the manual kind's SUM fails.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_PersonStat(F_CLIENTID,F_CollectType,F_CollectDate,"
                                                "F_CollectNum) VALUES(?,'1',?,9223372036854775807)"),
                                 {Terminal, QStringLiteral("20261211")}));
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_PersonStat(F_CLIENTID,F_CollectType,F_CollectDate,"
                                                "F_CollectNum) VALUES(?,'1',?,9)"),
                                 {Terminal, QStringLiteral("20261212")}));
    // Empty dates cover every day, so both manual rows are summed and the sum overflows.
    const TStatResult result = TPersonStatOper::Run(QStringLiteral("9-全部"), QString(), QString(), Terminal);
    // The failed kind shows "统计失败" in all three counts and is left out of the totals, which hold
    // only card reading's 2.
    QCOMPARE(lines(result),
             QStringList({"二代证读卡采集|2|0|2|2026-12-13 09:30:00", "手工采集|统计失败|统计失败|统计失败|",
                          "闸机采集|0|0|0|", "合计|2|0|2|incomplete"}));
    QVERIFY(result.Rows[1].Failed);
    // The failure is also written to today's log file.
    QVERIFY(todaysLog().contains(QStringLiteral("统计人员信息失败,Frm_PersonStat->StatPersonInfo中错误:")));
}

void StatsTest::logQuery_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("expected");
    // The end minute "23:59" must include 23:59:30, and rows come newest first.
    QTest::newRow("today, newest first, 23:59:30 included")
        << "2026-12-13 00:00"
        << "2026-12-13 23:59"
        << "99-全部"
        << QStringList{"在逃库更新|2026-12-13 23:59:30", "国内人员上传|2026-12-13 08:00:00",
                       "布控库更新|2026-12-13 00:00:00"};
    // The type code 11 filters to that kind over two days; the code 12 and 01 entries drop out.
    QTest::newRow("one kind") << "2026-12-12 00:00"
                              << "2026-12-13 23:59"
                              << "11-在逃更新"
                              << QStringList{"在逃库更新|2026-12-13 23:59:30", "在逃库更新|2026-12-12 10:00:00"};
    // Code 07 has no name, so the type column shows the code itself.
    QTest::newRow("unknown code shows itself") << "2026-12-01 00:00"
                                               << "2026-12-02 00:00"
                                               << "99-全部" << QStringList{"07|2026-12-01 12:00:00"};
    // Empty start and end fall back to the day passed to Query, which drops the 12-10 entry of the
    // same kind.
    QTest::newRow("emptied fields keep to today") << ""
                                                  << ""
                                                  << "12-布控更新" << QStringList{"布控库更新|2026-12-13 00:00:00"};
}

void StatsTest::logQuery()
{
    QVERIFY(log("01", "20261213080000", QStringLiteral("上传国内人员10条")));
    QVERIFY(log("11", "20261213235930", QStringLiteral("在逃库更新完成")));
    QVERIFY(log("12", "20261213000000", QStringLiteral("布控库更新完成")));
    QVERIFY(log("11", "20261212100000", QStringLiteral("昨日在逃库更新")));
    QVERIFY(log("12", "20261210100000", QStringLiteral("早先布控库更新")));
    QVERIFY(log("07", "20261201120000", QStringLiteral("其他")));
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, type);
    QList<TLogRow> rows;
    QString error;
    // The date argument stands for today, so the empty-field fallback does not depend on the real
    // clock.
    QVERIFY2(TLogQueryOper::Query({start, end, type}, QDate(2026, 12, 13), rows, error), qPrintable(error));
    QStringList shown;
    for (const TLogRow& row : rows)
        shown << row.TempLogType() + QLatin1Char('|') + row.TempLogTime();
    QTEST(shown, "expected");
}

void StatsTest::failedLogQueryIsReported()
{
    // Dropping the log table makes the next query fail.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DROP TABLE T_USER_LOG")));
    // Starts with one default row, so the test shows that a failed query clears the list.
    QList<TLogRow> rows{{}};
    QString error;
    QVERIFY(!TLogQueryOper::Query(TLogQueryOper::DefaultFilter(QDate(2026, 12, 13)), QDate(2026, 12, 13), rows, error));
    QVERIFY(rows.isEmpty());
    QVERIFY(todaysLog().contains(QStringLiteral("查询日志信息列表时失败,错误原因:")));
}

// Fixes the shared tests to one backend; main hands both subclasses to runOnBothBackends.
class SqliteStats : public StatsTest
{
    Q_OBJECT
public:
    SqliteStats() : StatsTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresStats : public StatsTest
{
    Q_OBJECT
public:
    PostgresStats() : StatsTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return runOnBothBackends<SqliteStats, PostgresStats>(argc, argv);
}

#include "test_personstat.moc"
