/*
 * Runs the history clean-up thread against a real database, on SQLite and on PostgreSQL through
 * two subclasses, with a fixed clock. Each test empties the registration, history and photo tables
 * and the day's log. It then inserts uploaded history rows with two photos each through
 * addHistory, runs the thread with a mode, a day count, a row count and a terminal, and compares
 * the remaining rows and photo owners. Mode "1" deletes by age and mode "2" keeps a number of the
 * newest rows per kind, and both leave other terminals' rows alone. run also checks that the
 * thread deletes itself and closes its own connection while the main one stays open.
 */
#include "ClearDataThread.h"
#include "DbSession.h"
#include "FileOper.h"
#include "FixedClock.h"
#include "MainDataModule.h"
#include "RefusingTrigger.h"
#include "TestDatabase.h"
#include "TestLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// Same length as the install's terminal number; rows under it must survive every run made for the
// install's own terminal.
const QString OtherTerminal = QStringLiteral("JCZ9999999999");

// Runs one statement on the current session; a failure prints its SQL and error, so the QVERIFY
// that follows has a cause in the output.
bool exec(const QString& sql, const QVariantList& values = {})
{
    SqlCall call;
    if (call.exec(sql, values))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(call.errorText()));
    return false;
}

// First column of every result row as text; a failing query gives an empty list, which the
// comparisons then report as a mismatch.
QStringList column(const QString& sql, const QVariantList& values = {})
{
    QStringList result;
    SqlCall call;
    if (call.exec(sql, values))
        while (call.next())
            result << call.value(0).toString();
    return result;
}

QString table(const QString& kind)
{
    // "L" selects the domestic history table and any other kind the foreign one.
    return kind == QLatin1String("L") ? QStringLiteral("T_Old_LPerson") : QStringLiteral("T_Old_FPerson");
}

// Terminal number, "yyyyMMddHHmmss", kind letter, two-digit serial: sorts by time of issue.
QString personId(const QString& terminal, const QString& regTime, const QString& kind)
{
    // The serial is always 01, so one kind and time give one id per terminal.
    return terminal + regTime + kind + QStringLiteral("01");
}
} // namespace

// The clean-up thread on its own connection against a real database; one subclass per backend.
class ClearDataThreadTest : public QObject
{
    Q_OBJECT

public:
    explicit ClearDataThreadTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void ageBoundary_data();
    void ageBoundary();
    void byAgeDeletesUpToBoundary();
    void byNumberKeepsTheNewest();
    void byNumberWithExactlyKeptRows();
    void keepingNoneDeletesNothing();
    void stopFlagEndsBetweenKinds();
    void emptyTerminalDeletesNothing();
    void failedRowDeleteKeepsItsPhotos();

private:
    // A history row of the kind with both photos, and the identifier it got.
    QString addHistory(const QString& kind, const QString& terminal, const QString& regTime);
    QStringList history(const QString& kind);
    QStringList photographed(const QString& kind);
    void run(const QString& mode, int days, int rows, const QString& terminal);
    // The install's terminal number read in initTestCase; initTestCase checks that it is 13
    // characters long.
    QString terminal() const { return DM_Main->InstallInfo.TerminalNum(); }

    TestDatabase::Backend m_backend;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
};

void ClearDataThreadTest::initTestCase()
{
    // "Now" for the runs and for the day of the log file.
    Clock::setInstance(new FixedClock(QDateTime(QDate(2024, 3, 15), QTime(10, 0))));
    m_db = std::make_unique<TestDatabase>(m_backend);
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    m_main = std::make_unique<TDM_Main>();
    // The main module reads the install values and opens its own connection, which the thread's
    // connection must leave untouched.
    QVERIFY(DM_Main->ReadInstallInfo());
    QVERIFY(DM_Main->GetConnectionDB());
    QCOMPARE(terminal().size(), 13);
}

// Clears all four tables the thread reads, resets the stop flag an earlier test may have set, and
// removes the day's log so todaysLog shows only this test's lines.
void ClearDataThreadTest::init()
{
    QVERIFY(exec(QStringLiteral("DELETE FROM T_PersonPhoto")));
    QVERIFY(exec(QStringLiteral("DELETE FROM T_Old_LPerson")));
    QVERIFY(exec(QStringLiteral("DELETE FROM T_Old_FPerson")));
    QVERIFY(exec(QStringLiteral("DELETE FROM T_LPerson")));
    DM_Main->StopFlag = false;
    QFile::remove(TFileOper::LogFilePath());
}

void ClearDataThreadTest::cleanupTestCase()
{
    // Releases in reverse order of initTestCase, then removes the fixed clock.
    m_main.reset();
    m_db.reset();
    Clock::setInstance(nullptr);
}

QString ClearDataThreadTest::addHistory(const QString& kind, const QString& terminal, const QString& regTime)
{
    // The row stores regTime to the minute while the id carries seconds, with "00" appended.
    const QString id = personId(terminal, regTime + QStringLiteral("00"), kind);
    // The row is marked uploaded with '1', and two photos with flags 0 and 1 share its id and
    // kind.
    exec(QStringLiteral("INSERT INTO ") + table(kind) +
             QStringLiteral("(F_PersonId, F_RegTime, F_TerminalNum, F_IsUpload) VALUES (?, ?, ?, '1')"),
         {id, regTime, terminal});
    for (const QString& flag : {QStringLiteral("0"), QStringLiteral("1")})
        exec(QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId, F_PersonType, F_Photo, F_FLAG) VALUES (?, ?, ?, ?)"),
             {id, kind, QByteArray("\xFF\xD8 jpeg"), flag});
    return id;
}

QStringList ClearDataThreadTest::history(const QString& kind)
{
    return column(QStringLiteral("SELECT F_PersonId FROM ") + table(kind) + QStringLiteral(" ORDER BY F_PersonId"));
}

QStringList ClearDataThreadTest::photographed(const QString& kind)
{
    return column(QStringLiteral("SELECT DISTINCT F_PersonId FROM T_PersonPhoto WHERE F_PersonType = ? "
                                 "ORDER BY F_PersonId"),
                  {kind});
}

void ClearDataThreadTest::run(const QString& mode, int days, int rows, const QString& terminalNum)
{
    // Arguments in order: mode, days kept, rows kept and terminal. The QPointer turns null once
    // the thread has deleted itself, which the check below waits for.
    QPointer<TClearDataThread> thread = new TClearDataThread({mode, days, rows, terminalNum});
    QSignalSpy finished(thread.data(), &QThread::finished);
    thread->start();
    // Waits up to a minute for the thread to finish.
    QVERIFY(finished.wait(60000));
    // The thread deletes itself once its run has ended.
    QTRY_VERIFY(thread.isNull());
    // The worker's connection is gone with it; this thread's own is untouched.
    QCOMPARE(DbSession::currentName(), DbSession::Main);
    QVERIFY(DbSession::isOpen(DbSession::Main));
    QVERIFY(!DbSession::isOpen(DbSession::ClearData));
}

void ClearDataThreadTest::ageBoundary_data()
{
    // The boundary is 23:59 of the day that many days before the given date: 7 days before day 15
    // gives day 08 at 2359. Counts of 0, above 30 or below zero fall back to 5 days, giving day
    // 10.
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("boundary");
    QTest::newRow("7 days") << 7 << "202403082359";
    QTest::newRow("1 day") << 1 << "202403142359";
    QTest::newRow("30 days") << 30 << "202402142359";
    QTest::newRow("0 keeps 5") << 0 << "202403102359";
    QTest::newRow("31 keeps 5") << 31 << "202403102359";
    QTest::newRow("negative keeps 5") << -3 << "202403102359";
}

void ClearDataThreadTest::ageBoundary()
{
    QFETCH(int, days);
    QFETCH(QString, boundary);
    QCOMPARE(TClearDataThread::AgeBoundary(QDate(2024, 3, 15), days), boundary);
}

void ClearDataThreadTest::byAgeDeletesUpToBoundary()
{
    // For 7 days the boundary is 202403082359: this row, exactly at it, is deleted, and the one a
    // minute later stays.
    addHistory("L", terminal(), "202403082359");
    addHistory("L", terminal(), "202403010000");
    const QString keptL = addHistory("L", terminal(), "202403090000");
    // Another terminal's row stays however old.
    const QString otherL = addHistory("L", OtherTerminal, "202401010000");
    addHistory("F", terminal(), "202403010800");
    const QString keptF = addHistory("F", terminal(), "202403100000");
    // A registration not yet uploaded is never touched, however old.
    const QString pending = personId(terminal(), "20230101000000", "L");
    QVERIFY(exec("INSERT INTO T_LPerson(F_PersonId, F_RegTime, F_TerminalNum) VALUES (?, ?, ?)",
                 {pending, "202301010000", terminal()}));
    QVERIFY(exec("INSERT INTO T_PersonPhoto(F_PersonId, F_PersonType, F_FLAG) VALUES (?, 'L', '0')", {pending}));

    // Deletes by age, keeping 7 days.
    run("1", 7, 0, terminal());

    QStringList keptLRows = {keptL, otherL};
    keptLRows.sort();
    QCOMPARE(history("L"), keptLRows);
    QCOMPARE(history("F"), QStringList({keptF}));
    // The pending registration's photo stays, beside those of the kept history rows.
    QStringList photoL = keptLRows + QStringList({pending});
    photoL.sort();
    QCOMPARE(photographed("L"), photoL);
    QCOMPARE(photographed("F"), QStringList({keptF}));
    QVERIFY2(todaysLog().contains(QStringLiteral("系统按天自动清理数据成功！")), qPrintable(todaysLog()));
}

// Five own L rows with 3 kept: the two oldest go with their photos. The two F rows are under the
// limit of 3, so both stay and that kind logs its own line.
void ClearDataThreadTest::byNumberKeepsTheNewest()
{
    QStringList own;
    for (const char* time : {"202403010800", "202403020800", "202403030800", "202403040800", "202403050800"})
        own << addHistory("L", terminal(), QString::fromLatin1(time));
    const QString otherOld = addHistory("L", OtherTerminal, "202301010000");
    const QStringList foreign = {addHistory("F", terminal(), "202403010800"),
                                 addHistory("F", terminal(), "202403020800")};

    run("2", 0, 3, terminal());

    // own is in time order, so mid(2) is the three newest; ids sort by time too, because they
    // start with the terminal and then the time.
    QStringList expected = own.mid(2) + QStringList({otherOld});
    expected.sort();
    QCOMPARE(history("L"), expected);
    QCOMPARE(photographed("L"), expected);
    QCOMPARE(history("F"), foreign);
    QCOMPARE(photographed("F"), foreign);
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("按数量清理历史数据成功,本次共清理2条历史数据")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("没有可清理的历史数据")), qPrintable(log));
}

// Exactly as many rows as are kept: nothing is deleted and the logged count is 0.
void ClearDataThreadTest::byNumberWithExactlyKeptRows()
{
    const QStringList own = {addHistory("F", terminal(), "202403010800"), addHistory("F", terminal(), "202403020800"),
                             addHistory("F", terminal(), "202403030800")};
    run("2", 0, 3, terminal());
    QCOMPARE(history("F"), own);
    QCOMPARE(photographed("F"), own);
    QVERIFY2(todaysLog().contains(QStringLiteral("按数量清理历史数据成功,本次共清理0条历史数据")),
             qPrintable(todaysLog()));
}

// A keep count of 0 is refused with a logged error naming item S0019 and the value, and no row is
// deleted.
void ClearDataThreadTest::keepingNoneDeletesNothing()
{
    const QString id = addHistory("L", terminal(), "202403010800");
    run("2", 0, 0, terminal());
    QCOMPARE(history("L"), QStringList({id}));
    QVERIFY(
        todaysLog().contains(QStringLiteral("按数量清理历史数据时出错,函数ClearDataByNum中错误:保留条数S0019无效:0")));
}

// With the stop flag set before the start, the L kind is still cleaned down to one row, but the
// thread ends before the F kind, so both F rows stay.
void ClearDataThreadTest::stopFlagEndsBetweenKinds()
{
    const QString keptL = addHistory("L", terminal(), "202403050800");
    addHistory("L", terminal(), "202403010800");
    const QStringList foreign = {addHistory("F", terminal(), "202403010800"),
                                 addHistory("F", terminal(), "202403020800")};
    DM_Main->StopFlag = true;
    run("2", 0, 1, terminal());
    QCOMPARE(history("L"), QStringList({keptL}));
    QCOMPARE(history("F"), foreign);
}

void ClearDataThreadTest::emptyTerminalDeletesNothing()
{
    // An empty terminal number is refused before any delete, even for rows stored with an empty
    // terminal.
    const QString id = addHistory("L", QString(), "202001010000");
    run("1", 7, 0, QString());
    QCOMPARE(history("L"), QStringList({id}));
    QVERIFY(todaysLog().contains(QStringLiteral("按天清理历史数据时失败,ClearDataBaseDay中错误:终端编号为空")));
}

void ClearDataThreadTest::failedRowDeleteKeepsItsPhotos()
{
    const QString oldL = addHistory("L", terminal(), "202403010800");
    addHistory("F", terminal(), "202403010800");
    {
        // Refuses deleting L history rows registered before the second day of the month with the
        // message "row kept"; it exists only for this block, around the single run.
        RefusingTrigger refuse(QStringLiteral("T_Old_LPerson"), QStringLiteral("DELETE"),
                               QStringLiteral("OLD.F_RegTime < '202403020000'"), QStringLiteral("row kept"));
        QVERIFY(refuse.isReady());
        run("1", 7, 0, terminal());
    }
    // The domestic photos stay with the row they belong to; the foreign pair went as a whole.
    QCOMPARE(history("L"), QStringList({oldL}));
    QCOMPARE(photographed("L"), QStringList({oldL}));
    QCOMPARE(history("F"), QStringList());
    QCOMPARE(photographed("F"), QStringList());
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("事务执行非查询语句时失败,错误Sql语句:delete from T_Old_LPerson")) &&
                 log.contains(QStringLiteral("row kept")),
             qPrintable(log));
    // The success line is not written because one kind failed.
    QVERIFY(!log.contains(QStringLiteral("系统按天自动清理数据成功！")));
}

// Runs every slot of the base class on SQLite.
class SqliteClearDataThread : public ClearDataThreadTest
{
    Q_OBJECT
public:
    SqliteClearDataThread() : ClearDataThreadTest(TestDatabase::Backend::Sqlite) {}
};

// Runs every slot of the base class on PostgreSQL.
class PostgresClearDataThread : public ClearDataThreadTest
{
    Q_OBJECT
public:
    PostgresClearDataThread() : ClearDataThreadTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // The application object lives through both runs, which the signal waits and the thread need.
    QCoreApplication app(argc, argv);
    return runOnBothBackends<SqliteClearDataThread, PostgresClearDataThread>(argc, argv);
}

#include "test_cleardatathread.moc"
