/*
 * Runs the alarm watcher thread by itself on each backend, with MainWindowStandIn as the window
 * its messages go to: each message is recorded as "number:wparam", and the matching alarm is
 * marked shown so later cycles do not send it again. init empties the tables and the log, lowers
 * StopFlag and installs a fresh MainWindowStandIn as DM_Main->MainWindowHandle. Each test makes a
 * watcher, whose first cycle runs on start, and drives further cycles with nextCycle. cleanup
 * raises StopFlag, wakes the watcher and waits for it to delete itself. setDatabaseAway puts the
 * alarm tables out of reach to test failure logging.
 */
#include "CompareFixture.h"
#include "DetectAlarmThread.h"
#include "PopupAlarmOper.h"
#include "TestLog.h"
#include "WindowMessage.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>

namespace {
// Stands in for the main window: records the watcher's messages and, like a pop-up, marks the
// alarm it was told about as shown.
class MainWindowStandIn : public QObject, public TMessageTarget
{
public:
    // Rebuilds the alarm type from the message: a control-list WParam gets a leading 0 (3 gives
    // "03"), and any other is zero-padded to two digits (11 stays "11", 5 gives "05"). The alarm
    // of that type for this installation's terminal is loaded and marked shown; if none is found,
    // nothing is marked.
    void WndProc(TMessage& message) override
    {
        received << QStringLiteral("%1:%2").arg(int(message.Msg)).arg(message.WParam);
        const bool controlList = message.Msg == WindowMessage::ControlListAlarm;
        const QString type = controlList ? QStringLiteral("0%1").arg(message.WParam)
                                         : QStringLiteral("%1").arg(message.WParam, 2, 10, QLatin1Char('0'));
        const auto table = controlList ? TPopupAlarmOper::Table::ControlList : TPopupAlarmOper::Table::HighRisk;
        TPopupAlarmInfo info;
        if (TPopupAlarmOper::LoadAlarm(table, type, DM_Main->InstallInfo.TerminalNum(), info))
            TPopupAlarmOper::MarkShown(table, info.AlarmId);
    }
    // Entries in arrival order, which the tests compare as whole lists.
    QStringList received;
};

// Message numbers in the text form that received uses, so an expected entry reads 4025:3.
const QString ControlList = QStringLiteral("4025");
const QString HighRisk = QStringLiteral("4028");
} // namespace

// The watcher thread on its own connection against real databases; one subclass per backend.
// The interval is an hour: each further cycle is started with Wake(), so nothing is timed.
class AlarmWatcherTest : public QObject
{
    Q_OBJECT

public:
    explicit AlarmWatcherTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void threeWaitingAlarmsAllInOneCycle();
    void otherTerminalsAlarmsNeverSent();
    void unknownTypeIsPassedOver();
    void highRiskAlarmSendsItsType();
    void stopFlagEndsAndFreesTheWatcher();
    void lostConnectionHealsBeforeNextPoll();
    void lostDatabaseIsLoggedWhenItGoesOnceAMinuteAndWhenItComesBack();

private:
    void addAlarm(const QString& table, const QString& id, const QString& type, const QString& terminal,
                  const QString& time = QStringLiteral("20240520093000"));
    void startWatcher();
    void nextCycle();
    bool setDatabaseAway(bool away);

    TestDatabase::Backend m_backend;
    std::unique_ptr<CompareFixture> m_f;
    std::unique_ptr<MainWindowStandIn> m_window;
    QPointer<TDetectAlarmThread> m_watcher;
};

void AlarmWatcherTest::initTestCase()
{
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
    // Set once for the whole case, before any test creates a watcher.
    DM_Config->S0030 = 3600000;
}

void AlarmWatcherTest::init()
{
    // The log is removed so todaysLog() holds only this test's lines, and the handle must point at
    // the new window before a watcher is made.
    CompareFixture::clearListsAndAlarms();
    QFile::remove(TFileOper::LogFilePath());
    DM_Main->StopFlag = false;
    m_window = std::make_unique<MainWindowStandIn>();
    DM_Main->MainWindowHandle = m_window.get();
}

void AlarmWatcherTest::cleanup()
{
    // Raised before the wake so the woken watcher leaves its loop and deletes itself; when a test
    // has already ended the watcher, the guarded pointer is null and no wake is sent.
    DM_Main->StopFlag = true;
    if (m_watcher)
        m_watcher->Wake();
    QTRY_VERIFY(m_watcher.isNull());
    // Lowered again and the handle cleared before init replaces the window for the next test.
    DM_Main->StopFlag = false;
    DM_Main->MainWindowHandle = nullptr;
}

void AlarmWatcherTest::cleanupTestCase()
{
    m_f.reset();
}

// Adds an unshown, unhandled row; a failing QVERIFY here returns only from this helper, and the
// test goes on but is recorded as failed.
void AlarmWatcherTest::addAlarm(const QString& table, const QString& id, const QString& type, const QString& terminal,
                                const QString& time)
{
    QVERIFY(CompareFixture::exec(QStringLiteral("INSERT INTO ") + table +
                                     QStringLiteral("(F_AlarmId,F_AlarmType,F_TerminalNum,F_AlarmTime,F_IsShow,"
                                                    "F_IsDeal) VALUES(?,?,?,?,'0','0')"),
                                 {id, type, terminal, time}));
}

void AlarmWatcherTest::startWatcher()
{
    // Created without a parent; the thread frees itself when it ends, which the guarded pointer
    // observes. Its first cycle runs on start, so the wait is for a count of 1.
    m_watcher = new TDetectAlarmThread(m_f->terminalNum());
    QTRY_COMPARE(m_watcher->Cycles(), 1);
}

void AlarmWatcherTest::nextCycle()
{
    // The count is read before the wake so a fast cycle is not missed; the compare fails if more
    // than one cycle runs.
    const int done = m_watcher->Cycles();
    m_watcher->Wake();
    QTRY_COMPARE(m_watcher->Cycles(), done + 1);
}

// A card on three lists: all three pop up in the cycle that finds them, oldest first.
void AlarmWatcherTest::threeWaitingAlarmsAllInOneCycle()
{
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("A1"), QStringLiteral("03"), m_f->terminalNum(),
             QStringLiteral("20240520093001"));
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("A2"), QStringLiteral("02"), m_f->terminalNum(),
             QStringLiteral("20240520093002"));
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("A3"), QStringLiteral("01"), m_f->terminalNum(),
             QStringLiteral("20240520093003"));
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("A4"), QStringLiteral("02"), m_f->terminalNum(),
             QStringLiteral("20240520093004"));
    startWatcher();
    // By time, A1 to A4 carry types 03, 02, 01, 02 and so wparams 3, 2, 1, 2; the order shows they
    // are sent oldest first rather than by type.
    QCOMPARE(m_window->received, (QStringList{ControlList + QStringLiteral(":3"), ControlList + QStringLiteral(":2"),
                                              ControlList + QStringLiteral(":1"), ControlList + QStringLiteral(":2")}));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_IsShow='0'")), 0);
    // A second cycle sends nothing more, since each sent alarm was marked shown, and the log stays
    // empty.
    nextCycle();
    QCOMPARE(m_window->received.size(), 4);
    QCOMPARE(todaysLog(), QString());
}

void AlarmWatcherTest::otherTerminalsAlarmsNeverSent()
{
    // One foreign row in each table; only T_AlarmInfo is counted afterwards, and its row is still
    // unshown after two cycles.
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("O1"), QStringLiteral("02"),
             QStringLiteral("JCZ9999999999"));
    addAlarm(QStringLiteral("T_AlarmGWRY"), QStringLiteral("O2"), QStringLiteral("11"),
             QStringLiteral("JCZ9999999999"));
    startWatcher();
    nextCycle();
    QCOMPARE(m_window->received, QStringList());
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_IsShow='0'")), 1);
}

void AlarmWatcherTest::unknownTypeIsPassedOver()
{
    // The unknown type is the older row, so an oldest-first scan meets it before U2.
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("U1"), QStringLiteral("04"), m_f->terminalNum(),
             QStringLiteral("20240520090000"));
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("U2"), QStringLiteral("03"), m_f->terminalNum(),
             QStringLiteral("20240520093000"));
    startWatcher();
    nextCycle();
    // A type none of the three pops nothing up and holds back no other alarm.
    QCOMPARE(m_window->received, QStringList{ControlList + QStringLiteral(":3")});
}

void AlarmWatcherTest::highRiskAlarmSendsItsType()
{
    // Added first but sent second: within the cycle the control-list message comes before the
    // high-risk one, and 11 travels unchanged as the wparam.
    addAlarm(QStringLiteral("T_AlarmGWRY"), QStringLiteral("G1"), QStringLiteral("11"), m_f->terminalNum());
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("L1"), QStringLiteral("03"), m_f->terminalNum());
    startWatcher();
    QCOMPARE(m_window->received, (QStringList{ControlList + QStringLiteral(":3"), HighRisk + QStringLiteral(":11")}));
}

void AlarmWatcherTest::stopFlagEndsAndFreesTheWatcher()
{
    // cleanup afterwards finds the guarded pointer null and sends no wake.
    startWatcher();
    DM_Main->StopFlag = true;
    m_watcher->Wake();
    QTRY_VERIFY(m_watcher.isNull());
}

void AlarmWatcherTest::lostConnectionHealsBeforeNextPoll()
{
    // SQLite has no server session that could be ended.
    if (m_backend != TestDatabase::Backend::Postgres)
        QSKIP("a server connection is needed to lose");
    startWatcher();
    // Ends every server session on the test database, the watcher's included; the alarm added
    // afterwards must still arrive, so the watcher's next poll has to reconnect.
    QVERIFY2(m_f->database().execAsAdmin(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                        "WHERE datname = '") +
                                         m_f->database().databaseName() + QStringLiteral("'")),
             qPrintable(m_f->database().errorText()));
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("H1"), QStringLiteral("02"), m_f->terminalNum());
    nextCycle();
    QCOMPARE(m_window->received, QStringList{ControlList + QStringLiteral(":2")});
}

// Each && chain stops at the first failing statement and reports false. Coming back on PostgreSQL
// only allows connections again, since sessions ended while away stay ended.
bool AlarmWatcherTest::setDatabaseAway(bool away)
{
    TestDatabase& db = m_f->database();
    if (m_backend == TestDatabase::Backend::Postgres) {
        // No connection to the database at all until it is back.
        const QString allow =
            QStringLiteral("ALTER DATABASE ") + db.databaseName() +
            (away ? QStringLiteral(" ALLOW_CONNECTIONS false") : QStringLiteral(" ALLOW_CONNECTIONS true"));
        return db.execAsAdmin(allow) &&
               (!away || db.execAsAdmin(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                       "WHERE datname = '") +
                                        db.databaseName() + QStringLiteral("'")));
    }
    // The file stays open: what the watcher reads goes instead.
    return away ? CompareFixture::exec(QStringLiteral("ALTER TABLE T_AlarmInfo RENAME TO T_AlarmInfo_Away")) &&
                      CompareFixture::exec(QStringLiteral("ALTER TABLE T_AlarmGWRY RENAME TO T_AlarmGWRY_Away"))
                : CompareFixture::exec(QStringLiteral("ALTER TABLE T_AlarmInfo_Away RENAME TO T_AlarmInfo")) &&
                      CompareFixture::exec(QStringLiteral("ALTER TABLE T_AlarmGWRY_Away RENAME TO T_AlarmGWRY"));
}

// An outage of 43 seconds wrote 69 kB: four lines a second. Now each table's failure is written
// when it starts, then once a minute with the count, and once when the database is back.
void AlarmWatcherTest::lostDatabaseIsLoggedWhenItGoesOnceAMinuteAndWhenItComesBack()
{
    // Cycle 1 succeeded at start. The five cycles while away fail and log once per table, giving 2
    // lines. 61 seconds later, cycle 7 logs both tables again with the count 5 (four unlogged
    // failures plus this one), giving 4 lines. Once the tables are back, cycle 8 delivers B1 and
    // logs a recovery line per table naming 6 failures, cycles 2 to 7; a further cycle adds
    // nothing.
    startWatcher();
    QVERIFY2(setDatabaseAway(true), qPrintable(m_f->database().errorText()));
    // Restores the tables and the clock if a check fails on the way; it is dismissed before the
    // deliberate restore so it does not run twice.
    auto back = qScopeGuard([this] {
        setDatabaseAway(false);
        CompareFixture::setNow(CompareFixture::Now);
    });
    const QString failed = QStringLiteral("DetectAlarmThread中查询报警信息时失败");
    for (int cycle = 0; cycle < 5; ++cycle)
        nextCycle();
    QCOMPARE(todaysLog().count(failed), 2);

    CompareFixture::setNow(CompareFixture::Now.addSecs(61));
    nextCycle();
    QCOMPARE(todaysLog().count(failed), 4);
    QCOMPARE(todaysLog().count(QStringLiteral("(上次记录后又失败5次)")), 2);

    back.dismiss();
    QVERIFY2(setDatabaseAway(false), qPrintable(m_f->database().errorText()));
    addAlarm(QStringLiteral("T_AlarmInfo"), QStringLiteral("B1"), QStringLiteral("02"), m_f->terminalNum());
    nextCycle();
    QCOMPARE(m_window->received, QStringList{ControlList + QStringLiteral(":2")});
    QCOMPARE(todaysLog().count(QStringLiteral("恢复正常(此前连续失败6次)")), 2);
    const QString settled = todaysLog();
    nextCycle();
    QCOMPARE(todaysLog(), settled);
    // The guard was dismissed, so the clock is put back here.
    CompareFixture::setNow(CompareFixture::Now);
}

class SqliteAlarmWatcher : public AlarmWatcherTest
{
    Q_OBJECT
public:
    SqliteAlarmWatcher() : AlarmWatcherTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresAlarmWatcher : public AlarmWatcherTest
{
    Q_OBJECT
public:
    PostgresAlarmWatcher() : AlarmWatcherTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // QGuiApplication is enough here, since no widget is created.
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqliteAlarmWatcher, PostgresAlarmWatcher>(argc, argv);
}

#include "test_alarmwatcher.moc"
