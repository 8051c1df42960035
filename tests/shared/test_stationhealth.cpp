/*
 * Tests TStationHealth, one board reached through Instance that turns reports from the station's
 * parts into a mark per part, holding a state and a text. Each test gets a fresh TestHome and a
 * FixedClock installed as the Clock, and then resets the board, so list ages and log entries
 * follow the pinned time. Changes are checked through mark, through the day's log, and through the
 * changed signal, which arrives later and is therefore awaited with QTRY_COMPARE.
 */
#include "FixedClock.h"
#include "StationHealth.h"
#include "TestHome.h"
#include "TestLog.h"

#include <QSignalSpy>
#include <QTest>

using Part = TStationHealth::Part;
using State = TStationHealth::State;
using Outcome = TStationHealth::DbOutcome;
using Source = TStationHealth::DbSource;

// The health board: what each part's mark says, and that a change is logged once.
class TestStationHealth : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void databaseShowsTheWorstOfWhatTheWorkersSawLast();
    void eachChangeOfStateIsLoggedOnce();
    void databaseMarkCountsTheOutbox();
    void listAge_data();
    void listAge();
    void remoteCheckCarriesTheQueue();
    void listsAgeWhileTheProgramRuns();
    void reportsFromAnotherThreadReachTheBoardsThread();

private:
    std::unique_ptr<TestHome> m_home;
    FixedClock* m_clock = nullptr;
    TStationHealth& board() { return TStationHealth::Instance(); }
};

void TestStationHealth::init()
{
    m_home = std::make_unique<TestHome>();
    // The pointer is kept so tests can move the time with set. 2024-05-20 09:30 is the base time
    // for the list ages below.
    m_clock = new FixedClock(QDateTime(QDate(2024, 5, 20), QTime(9, 30)));
    Clock::setInstance(m_clock);
    board().Reset();
    // The previous test's changes are delivered before this one listens.
    QCoreApplication::sendPostedEvents();
}

void TestStationHealth::cleanup()
{
    // The clock is unset before the home goes, and the next init installs a new one.
    Clock::setInstance(nullptr);
    m_home.reset();
}

void TestStationHealth::databaseShowsTheWorstOfWhatTheWorkersSawLast()
{
    // A part no one has reported on starts as Unknown after Reset.
    QCOMPARE(board().mark(Part::Database).state, State::Unknown);
    board().ReportDatabase(Source::Alarm, Outcome::Answering);
    QCOMPARE(board().mark(Part::Database).state, State::Good);
    board().ReportDatabase(Source::Save, Outcome::Unreachable, QStringLiteral("connection refused"));
    // The alarm watcher answering again does not hide that the saves do not get through.
    board().ReportDatabase(Source::Alarm, Outcome::Answering);
    // The database mark takes the worst of the sources' last outcomes, so Save's Unreachable
    // outranks Alarm's Answering.
    QCOMPARE(board().mark(Part::Database).state, State::Fault);
    QCOMPARE(board().mark(Part::Database).text, QStringLiteral("中心数据库无法连接:connection refused"));
    // Slow from the same source replaces its Unreachable, giving Warning with the detail appended
    // to the text.
    board().ReportDatabase(Source::Save, Outcome::Slow, QStringLiteral("数据库忙"));
    QCOMPARE(board().mark(Part::Database).state, State::Warning);
    QCOMPARE(board().mark(Part::Database).text, QStringLiteral("中心数据库响应缓慢:数据库忙"));
    board().ReportDatabase(Source::Save, Outcome::Answering);
    QCOMPARE(board().mark(Part::Database).state, State::Good);
}

void TestStationHealth::databaseMarkCountsTheOutbox()
{
    board().ReportDatabase(Source::Save, Outcome::Unreachable);
    board().ReportOutbox(3);
    // With 3 registrations waiting, the text adds the count to the fault.
    QCOMPARE(board().mark(Part::Database).state, State::Fault);
    QCOMPARE(board().mark(Part::Database).text, QStringLiteral("中心数据库无法连接,本地暂存3人待写入中心库"));
    // Answering again while registrations still wait is not yet healthy.
    board().ReportDatabase(Source::Save, Outcome::Answering);
    QCOMPARE(board().mark(Part::Database).state, State::Warning);
    QCOMPARE(board().mark(Part::Database).text, QStringLiteral("中心数据库应答正常,本地暂存3人待写入中心库"));
    board().ReportOutbox(0);
    // The mark is Good only when the saves answer and the outbox is empty, and the count then
    // leaves the text.
    QCOMPARE(board().mark(Part::Database).state, State::Good);
    QCOMPARE(board().mark(Part::Database).text, QStringLiteral("中心数据库应答正常"));
}

void TestStationHealth::eachChangeOfStateIsLoggedOnce()
{
    QSignalSpy changed(&board(), &TStationHealth::changed);
    for (int i = 0; i < 5; ++i)
        board().ReportReader(true);
    for (int i = 0; i < 3; ++i)
        board().ReportReader(false, QStringLiteral("端口打不开"));
    board().ReportReader(true);
    const QString log = todaysLog();
    // A healthy start is no change; the return to health is.
    QCOMPARE(log.count(QStringLiteral("运行状态变化,读卡器:读卡器就绪")), 1);
    QCOMPARE(log.count(QStringLiteral("运行状态变化,读卡器:读卡器连接中断:端口打不开")), 1);
    // changed fires 3 times: Unknown to ready, ready to broken, and back again. The three
    // identical fault reports count once.
    QTRY_COMPARE(changed.size(), 3);
}

void TestStationHealth::listAge_data()
{
    QTest::addColumn<QString>("fugitive");
    QTest::addColumn<QString>("surveillance");
    QTest::addColumn<int>("maxDays");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("starts");
    QTest::newRow("fresh") << "2024-05-19 08:00"
                           << "2024-05-18 08:00:00" << 7 << int(State::Good) << "比对库更新及时";
    // With today at 2024-05-20, a list from 2024-05-01 08:00 is 19 days old. That is over 7, so
    // Warning, but under 30, so Good in the next row.
    QTest::newRow("fugitive list stale") << "2024-05-01 08:00"
                                         << "2024-05-18 08:00" << 7 << int(State::Warning) << "在逃人员库已19天未更新";
    QTest::newRow("setting of 30 days") << "2024-05-01 08:00"
                                        << "2024-05-18 08:00" << 30 << int(State::Good) << "比对库更新及时";
    // 未知 as a time means the list was never loaded, which gives Warning whatever the limit.
    QTest::newRow("surveillance list never loaded") << "2024-05-19 08:00"
                                                    << "未知" << 7 << int(State::Warning) << "布控人员库更新时间未知";
}

void TestStationHealth::listAge()
{
    QFETCH(QString, fugitive);
    QFETCH(QString, surveillance);
    QFETCH(int, maxDays);
    QFETCH(int, state);
    QFETCH(QString, starts);
    board().ReportListTimes(fugitive, surveillance, maxDays);
    const TStationHealth::Mark mark = board().mark(Part::Lists);
    QCOMPARE(int(mark.state), state);
    QVERIFY2(mark.text.startsWith(starts), qPrintable(mark.text));
    // Every text, whatever its state, includes the limit, for example 7天未更新即提醒.
    QVERIFY(mark.text.contains(QString::number(maxDays) + QStringLiteral("天未更新即提醒")));
}

void TestStationHealth::remoteCheckCarriesTheQueue()
{
    board().ReportRemoteCheck(true, 0);
    // The queue count is appended even when it is 0.
    QCOMPARE(board().mark(Part::RemoteCheck).text, QStringLiteral("重点人员远程比对服务应答正常,待比对0人"));
    // A failure puts the detail in brackets before the count.
    board().ReportRemoteCheck(false, 3, QStringLiteral("HTTP 500"));
    QCOMPARE(board().mark(Part::RemoteCheck).state, State::Fault);
    QCOMPARE(board().mark(Part::RemoteCheck).text, QStringLiteral("重点人员远程比对服务失败(HTTP 500),待比对3人"));
}

// A fresh list ages while the program runs, without being read again.
void TestStationHealth::listsAgeWhileTheProgramRuns()
{
    board().ReportListTimes(QStringLiteral("2024-05-19 08:00"), QStringLiteral("2024-05-19 08:00"), 7);
    QCOMPARE(board().mark(Part::Lists).state, State::Good);
    // From 2024-05-19 08:00 to 2024-05-28 09:30 is over 9 days, more than 7, so after
    // RefreshListAge the mark turns Warning.
    m_clock->set(QDateTime(QDate(2024, 5, 28), QTime(9, 30)));
    board().RefreshListAge();
    QCOMPARE(board().mark(Part::Lists).state, State::Warning);
}

void TestStationHealth::reportsFromAnotherThreadReachTheBoardsThread()
{
    QSignalSpy changed(&board(), &TStationHealth::changed);
    // The report comes from a thread other than the board's, and the signal must still reach the
    // spy.
    QThread* worker = QThread::create([this] { board().ReportDatabase(Source::Save, Outcome::Unreachable); });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    // QTRY_COMPARE keeps processing events until the change from the worker thread has arrived.
    QTRY_COMPARE(changed.size(), 1);
    // The signal's first argument names the part that changed.
    QCOMPARE(changed.at(0).at(0).value<Part>(), Part::Database);
}

QTEST_GUILESS_MAIN(TestStationHealth)
#include "test_stationhealth.moc"
