/*
 * Runs the station's real startup against a PostgreSQL test database that it reaches only through
 * a TcpRelay, whose mode each test switches between Open, Cut, Silent and Stalled. It then checks
 * what lands in the central tables, the local outbox and the day's log. initTestCase points the
 * station's DBConn port at the relay, adds a connect time-out and the silent time-out, and opens a
 * second connection straight to the server for the checks. Each test reads cards through read(),
 * counts rows with direct() or directValue(), and counts stored registrations with outboxCount();
 * cleanup() reopens the relay after every test.
 */
#include "CompareFixture.h"
#include "GateRoad.h"
#include "GateStationWiring.h"
#include "LPersonOper.h"
#include "Main.h"
#include "PersonCollect.h"
#include "PersonCompare.h"
#include "ReadIDThread.h"
#include "RecordingSoundPlayer.h"
#include "SampleCard.h"
#include "SaveOutbox.h"
#include "ScriptedPrompt.h"
#include "StationHealth.h"
#include "TcpRelay.h"
#include "TestLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Milliseconds to wait for a read to be reported or the outbox to drain; replays and reconnects
// can take several passes.
constexpr int ReadTimeout = 30000;
// Written as the DbSilentTimeout install value and reused as the first term of the stalled test's
// time bound.
constexpr int SilentTimeout = 2000;
// Shown both in the save tip and in Lb_Info when a registration went to the outbox instead of the
// central database.
const QString StoredText = QStringLiteral("已暂存,待写入中心库");
// Registered as a fugitive in initTestCase, so reading a card with this number raises one alarm.
const QString ListedNumber = QStringLiteral("440524198503070016");

// Copies sampleCard() and replaces only name, number and nation; every other field stays as in the
// sample.
ReaderSim::CardFace card(const QString& name, const QString& number, const QString& nation = QStringLiteral("汉"))
{
    ReaderSim::CardFace face = sampleCard();
    face.name = name;
    face.idNumber = number;
    face.nation = nation;
    return face;
}
} // namespace

// Store and forward on the real GateStation wiring with the stand-in reader, PostgreSQL
// behind a relay that the test cuts or silences: registrations made while the central
// database is away wait in the outbox, survive a restart and are written once, in order,
// with their counts and their late alarms, when it answers again.
class StoreForwardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // QTest runs these slots in declaration order against one station and one database. Later
    // tests therefore take row counts as baselines instead of expecting empty tables.
    void cardsWhileAwayAreWrittenOnceAfterRestart();
    void silentServerTimesOutIntoTheOutbox();
    void serverFallingSilentMidSessionFailsIntoTheOutbox();
    void replayCutShortAfterCommitWritesNothingTwice();

private:
    // Also called in the middle of a test to model a process restart; stopStation() does nothing
    // when no main window exists.
    void startStation();
    void stopStation();
    QLabel* label(const char* name) const;
    // Reads a card on the screen and waits until its registration is reported.
    void read(const ReaderSim::CardFace& face, const QString& expected);
    // Straight to the test database, past the relay.
    int direct(const QString& sql, const QVariantList& values = {});
    // Returns the first column of the first row, trimmed, or an empty string after a warning when
    // the query fails or returns no row.
    QString directValue(const QString& sql, const QVariantList& values = {});
    // Negative when the outbox cannot be read; the error is logged as a warning.
    int outboxCount();

    // Restored in cleanupTestCase because the setup can leave a different current directory.
    QString m_workingDir;
    std::unique_ptr<CompareFixture> m_f;
    std::unique_ptr<TcpRelay> m_relay;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<RecordingSoundPlayer> m_sounds;
    std::unique_ptr<TFrm_Main> m_mainWindow;
    std::unique_ptr<QWidget> m_screen;
    TMainScreens m_screens;
    // Connection name of the direct session, which bypasses the relay so checks still work while
    // it is cut.
    QString m_direct;
};

void StoreForwardTest::initTestCase()
{
    m_workingDir = QDir::currentPath();
    m_f = std::make_unique<CompareFixture>(TestDatabase::Backend::Postgres);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
    const TestHome& home = m_f->home();
    QVERIFY(GateRoad::installAlarmSounds(home));
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_sounds = std::make_unique<RecordingSoundPlayer>();
    QString error;
    QVERIFY2(ReaderSim::installInto(home.path(), &error), qPrintable(error));
    QVERIFY(DM_Config->Func_GetLocalConfigInfo());

    // The station reaches the server through the relay, with a short connect time-out.
    const DbConnSettings server = DbSession::settings();
    // Relays to the real server's host and port; a port of 0 means it could not listen.
    m_relay = std::make_unique<TcpRelay>(server.host, quint16(server.port));
    QVERIFY(m_relay->port() != 0);
    QString dbConn = TDM_Main::ReadConfigIni(QStringLiteral("SysInfo"), QStringLiteral("DBConn"));
    // Without this check, replace() would silently leave the station connecting straight to the
    // server, past the relay.
    QVERIFY(dbConn.contains(QStringLiteral("Port=") + QString::number(server.port)));
    dbConn.replace(QStringLiteral("Port=") + QString::number(server.port),
                   QStringLiteral("Port=") + QString::number(m_relay->port()));
    // connect_timeout is in seconds, which keeps each failed connect to about two seconds while
    // the relay is cut or stalled.
    QVERIFY(TDM_Main::WriteConfigIni(QStringLiteral("SysInfo"), QStringLiteral("DBConn"),
                                     dbConn + QStringLiteral(";Options=connect_timeout=2")));
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("DbSilentTimeout"), QString::number(SilentTimeout)));

    m_direct = QStringLiteral("storeforward-direct");
    QVERIFY2(m_f->database().openDirect(m_direct), qPrintable(m_f->errorText()));

    // Clearing first means the fugitive added next is the only listed person, so the alarm counts
    // below stay exact.
    CompareFixture::clearListsAndAlarms();
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), ListedNumber, ListedNumber, QStringLiteral("持刀抢劫")));
    startStation();
}

void StoreForwardTest::cleanupTestCase()
{
    // The station's threads stop before the prompt, sounds, fixture and relay they may still use
    // are released.
    stopStation();
    QCOMPARE(m_prompt->unanswered(), 0);
    m_sounds.reset();
    m_prompt.reset();
    // The connection is closed before removeDatabase so Qt does not report it as still in use.
    QSqlDatabase::database(m_direct, false).close();
    QSqlDatabase::removeDatabase(m_direct);
    m_f.reset();
    m_relay.reset();
    QDir::setCurrent(m_workingDir);
}

void StoreForwardTest::cleanup()
{
    // Returns the relay to Open after every test, including one that failed while the relay was
    // cut or silent.
    m_relay->setMode(TcpRelay::Mode::Open);
}

void StoreForwardTest::startStation()
{
    // The program's own start: configuration from the INI file (through the relay), the
    // comparison, the collection screen with its worker.
    // What a new process starts with.
    TStationHealth::Instance().Reset();
    // stopStation() may leave StopFlag set; a new start needs it cleared, as in a fresh process.
    DM_Main->StopFlag = false;
    QVERIFY(GateRoad::startStation(m_screens, m_mainWindow));
    // These settings are written after startStation() loads the configuration, so they override
    // the INI values.
    DM_Config->S0041 = QStringLiteral("YYY");
    DM_Config->S0049 = QStringLiteral("0");
    // 回族 (03) anywhere: a nation alarm that needs the card's nation looked up.
    DM_Config->S0044 = QStringLiteral("0|03");
    // m_screen owns the collect form, since it is created with no parent.
    m_screen.reset(m_screens.CollectForm(nullptr));
    m_screen->show();
    // The ready prompt shows only once the reader worker is running, so any card placed after this
    // is seen.
    QTRY_COMPARE_WITH_TIMEOUT(label("Lb_Info")->text(), QStringLiteral("请放卡..."), ReadTimeout);
}

void StoreForwardTest::stopStation()
{
    if (!m_mainWindow)
        return;
    // The reader thread is stopped before the wiring and widgets it reports to are destroyed.
    TReadIDThread::StopAndWait();
    GateStationWiring::Stop(*m_mainWindow);
    m_screen.reset();
    m_mainWindow.reset();
}

QLabel* StoreForwardTest::label(const char* name) const
{
    // Returns nullptr when no such label exists, which crashes the calling test instead of failing
    // it.
    return m_screen->findChild<QLabel*>(QLatin1String(name));
}

void StoreForwardTest::read(const ReaderSim::CardFace& face, const QString& expected)
{
    QString error;
    // Any failure to place the card aborts the test here, before the wait.
    QVERIFY2(ReaderSim::placeCard(m_f->home().path(), face, &error), qPrintable(error));
    // The tip shows the name in 【】 followed by the outcome, for example the stored text when the
    // relay is cut.
    QTRY_COMPARE_WITH_TIMEOUT(label("Lb_LSaveTip")->text(),
                              QStringLiteral("【") + face.name + QStringLiteral("】") + expected, ReadTimeout);
    // The tip can appear before the background save finishes; waiting for zero pending saves keeps
    // later row and outbox counts stable.
    QTRY_COMPARE(qobject_cast<TFrm_PersonCollect*>(m_screen.get())->PendingSaves(), 0);
}

int StoreForwardTest::direct(const QString& sql, const QVariantList& values)
{
    // Counts the rows of any query by wrapping it, e.g. "SELECT F_PersonId FROM T_LPerson" becomes
    // "SELECT COUNT(*) FROM (SELECT F_PersonId FROM T_LPerson) T". A failed query yields 0.
    return directValue(QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral(") T"), values).toInt();
}

QString StoreForwardTest::directValue(const QString& sql, const QVariantList& values)
{
    // Passing false does not open the connection; it was opened in initTestCase.
    QSqlQuery query(QSqlDatabase::database(m_direct, false));
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return {};
    }
    return query.value(0).toString().trimmed();
}

int StoreForwardTest::outboxCount()
{
    // A fresh outbox object each call reads the persisted state, as the station would after a
    // restart.
    TSaveOutbox outbox;
    QString error;
    const int count = outbox.Count(error);
    if (count < 0)
        qWarning("%s", qPrintable(error));
    return count;
}

void StoreForwardTest::cardsWhileAwayAreWrittenOnceAfterRestart()
{
    // Baseline, because earlier runs or tests may have left alarms.
    const int alarms = direct(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo"));
    m_relay->setMode(TcpRelay::Mode::Cut);
    const QList<ReaderSim::CardFace> cards{
        card(QStringLiteral("王五"), QStringLiteral("110105199003071239")),
        card(QStringLiteral("张三丰"), ListedNumber),
        card(QStringLiteral("马六"), QStringLiteral("640104198807070015"), QStringLiteral("回"))};
    for (const ReaderSim::CardFace& face : cards) {
        read(face, StoredText);
        QCOMPARE(label("Lb_Info")->text(), StoredText);
        // A region that could not be looked up is no sign of a forged card.
        QCOMPARE(label("Lb_CardCheck")->text(), QString());
    }
    QCOMPARE(outboxCount(), 3);
    // Every permission bit, so the comparison below proves the outbox file is readable and
    // writable by its owner only.
    const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(TSaveOutbox::FilePath()).permissions() & all, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), 0);
    // The status line's database mark counts them.
    auto* mark = m_mainWindow->findChild<QLabel*>(TFrm_Main::HealthMarkName(TStationHealth::Part::Database));
    QVERIFY(mark);
    QTRY_VERIFY(mark->toolTip().contains(QStringLiteral("本地暂存3人待写入中心库")));
    QCOMPARE(TStationHealth::Instance().mark(TStationHealth::Part::Database).state, TStationHealth::State::Fault);

    // GateStation restarts; then the server answers again.
    stopStation();
    QCOMPARE(outboxCount(), 3);
    m_relay->setMode(TcpRelay::Mode::Open);
    startStation();
    QTRY_COMPARE_WITH_TIMEOUT(outboxCount(), 0, ReadTimeout);
    QTRY_VERIFY(mark = m_mainWindow->findChild<QLabel*>(TFrm_Main::HealthMarkName(TStationHealth::Part::Database)));
    QTRY_COMPARE(mark->toolTip(), QStringLiteral("中心数据库应答正常"));

    // PersonIds end in a two-digit sequence; card i gets "0" plus i+2, so the three cards are …02,
    // …03 and …04.
    const QString prefix = m_f->terminalNum() + QStringLiteral("20240520093015L");
    QCOMPARE(direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), 3);
    for (int i = 0; i < cards.size(); ++i) {
        const QString id = prefix + QStringLiteral("0%1").arg(i + 2);
        QCOMPARE(directValue(QStringLiteral("SELECT F_CardNum || '/' || F_RegTime || '/' || F_Nation FROM T_LPerson "
                                            "WHERE F_PersonId=?"),
                             {id}),
                 cards.at(i).idNumber + QStringLiteral("/202405200930/") +
                     (i == 2 ? QStringLiteral("03") : QStringLiteral("01")));
        QCOMPARE(direct(QStringLiteral("SELECT F_PersonId FROM T_PersonPhoto WHERE F_PersonId=?"), {id}), 1);
    }
    // The region is derived on replay from the number, whose first two digits are 64.
    QCOMPARE(
        directValue(QStringLiteral("SELECT F_Region FROM T_LPerson WHERE F_CardNum=?"), {cards.at(2).idNumber}).left(2),
        QStringLiteral("64"));
    // Counted on the registrations' day, once each.
    QCOMPARE(directValue(QStringLiteral("SELECT F_CollectLNum FROM T_PersonStat WHERE F_CollectDate=?"),
                         {CompareFixture::Today}),
             QStringLiteral("3"));
    // The listed person's alarm, dated at the registration, and the nation alarm: once each.
    QCOMPARE(direct(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), alarms + 1);
    // The listed card was read second, so its alarm belongs to PersonId …03 and is marked as found
    // late.
    QCOMPARE(directValue(QStringLiteral("SELECT F_PersonId || '/' || F_AlarmTime || '/' || F_AlarmType || '/' || "
                                        "F_FoundBy FROM T_AlarmInfo WHERE F_CardNum=?"),
                         {ListedNumber}),
             prefix + QStringLiteral("03/20240520093015/01/") + AlarmFoundBy::Late);
    QCOMPARE(directValue(QStringLiteral("SELECT F_CardNum || '/' || F_AlarmTime || '/' || F_FoundBy FROM T_AlarmGWRY")),
             cards.at(2).idNumber + QStringLiteral("/20240520093015/") + AlarmFoundBy::Late);
    // Written in the order read.
    const QString log = todaysLog();
    const QString written = QStringLiteral("已写入中心库");
    // The log must hold each write message in read order: a missing entry gives -1 and fails the
    // check.
    const qsizetype first = log.indexOf(prefix + QStringLiteral("02") + written);
    const qsizetype second = log.indexOf(prefix + QStringLiteral("03") + written);
    const qsizetype third = log.indexOf(prefix + QStringLiteral("04") + written);
    QVERIFY(first >= 0 && first < second && second < third);

    // Nothing more happens on a later pass.
    QTest::qWait(TCollectWorker::ReplayIntervalMs + 500);
    QCOMPARE(direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), 3);
    QCOMPARE(direct(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), alarms + 1);
}

void StoreForwardTest::silentServerTimesOutIntoTheOutbox()
{
    const int rows = direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson"));
    // Moving the clock one minute on keeps these registrations' ids and times apart from the first
    // test's.
    CompareFixture::setNow(CompareFixture::Now.addSecs(60));
    m_relay->setMode(TcpRelay::Mode::Silent);
    read(card(QStringLiteral("赵七"), QStringLiteral("110105199003071247")), StoredText);
    QCOMPARE(outboxCount(), 1);
    QCOMPARE(direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), rows);
    m_relay->setMode(TcpRelay::Mode::Open);
    QTRY_COMPARE_WITH_TIMEOUT(outboxCount(), 0, ReadTimeout);
    QCOMPARE(direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), rows + 1);
    // The next card is saved as usual.
    read(card(QStringLiteral("钱八"), QStringLiteral("110105199003071255")), QStringLiteral("的信息保存成功"));
    QCOMPARE(direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), rows + 2);
    CompareFixture::setNow(CompareFixture::Now);
}

// A server whose host vanishes after the connections are open answers nothing, not even the
// kernel's keepalive probes: a statement fails within the silent time-out (then the one
// reconnect within the connect time-out) instead of after the kernel's minutes, and the card
// goes to the outbox.
void StoreForwardTest::serverFallingSilentMidSessionFailsIntoTheOutbox()
{
    const QString name = QStringLiteral("silent");
    // The scope guard closes the extra session even when a check below fails and returns early.
    const auto close = qScopeGuard([&] { DbSession::close(name); });
    QVERIFY(DbSession::open(name));
    {
        SqlCall call(name);
        // A working first statement makes the later failure happen on an already open connection.
        QVERIFY2(call.exec(QStringLiteral("SELECT 1")), qPrintable(call.errorText()));
    }
    const int rows = direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson"));
    CompareFixture::setNow(CompareFixture::Now.addSecs(180));
    m_relay->setMode(TcpRelay::Mode::Stalled);
    QElapsedTimer clock;
    clock.start();
    {
        SqlCall call(name);
        QVERIFY(!call.exec(QStringLiteral("SELECT 1")));
        QCOMPARE(call.failure(), SqlCall::Failure::ConnectionLost);
    }
    // Silent time-out, connect time-out of the reconnect, and some slack for a busy machine;
    // without the time-out the statement waits for as long as the server stays silent.
    QVERIFY2(clock.elapsed() < SilentTimeout + 2000 + 8000, qPrintable(QString::number(clock.elapsed())));

    // The station's own sessions meet the same stalled server and must also fall back to the
    // outbox.
    read(card(QStringLiteral("孙九"), QStringLiteral("110105199003071263")), StoredText);
    QCOMPARE(outboxCount(), 1);
    QCOMPARE(TStationHealth::Instance().mark(TStationHealth::Part::Database).state, TStationHealth::State::Fault);
    m_relay->setMode(TcpRelay::Mode::Open);
    QTRY_COMPARE_WITH_TIMEOUT(outboxCount(), 0, ReadTimeout);
    QCOMPARE(direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), rows + 1);
    CompareFixture::setNow(CompareFixture::Now);
}

void StoreForwardTest::replayCutShortAfterCommitWritesNothingTwice()
{
    // A registration committed with its alarm, the program ended before the outbox forgot it.
    CompareFixture::setNow(CompareFixture::Now.addSecs(120));
    // The time 093215 is the fixture's 093015 plus the two minutes just added to the clock.
    TLPersonInfo person = m_f->person(ListedNumber);
    person.PersonId = m_f->terminalNum() + QStringLiteral("20240520093215L01");
    person.RegTime = QStringLiteral("202405200932");
    const int alarms = direct(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo"));
    const QString counted = directValue(QStringLiteral("SELECT F_CollectLNum FROM T_PersonStat WHERE F_CollectDate=?"),
                                        {CompareFixture::Today});
    {
        TLPersonOper oper(TPersonStoreContext::GateStation());
        // The person is committed straight to the central database and also put in the outbox, as
        // when the program ends between those steps.
        QVERIFY(oper.Func_AddPersionInfo(person));
        TSaveOutbox outbox;
        QString error;
        QVERIFY2(outbox.Put(person, error), qPrintable(error));
    }
    QCOMPARE(direct(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), alarms + 1);
    const QString stat = directValue(QStringLiteral("SELECT F_CollectLNum FROM T_PersonStat WHERE F_CollectDate=?"),
                                     {CompareFixture::Today});
    QCOMPARE(stat.toInt(), counted.toInt() + 1);
    // The worker's replay must drain the outbox without adding a second row, alarm or count.
    QTRY_COMPARE_WITH_TIMEOUT(outboxCount(), 0, ReadTimeout);
    QCOMPARE(direct(QStringLiteral("SELECT F_PersonId FROM T_LPerson WHERE F_PersonId=?"), {person.PersonId}), 1);
    QCOMPARE(direct(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), alarms + 1);
    QCOMPARE(directValue(QStringLiteral("SELECT F_CollectLNum FROM T_PersonStat WHERE F_CollectDate=?"),
                         {CompareFixture::Today}),
             stat);
    QVERIFY(todaysLog().contains(QStringLiteral("本地暂存的人员编号:") + person.PersonId +
                                 QStringLiteral("已在中心库中,不再重复写入")));
    CompareFixture::setNow(CompareFixture::Now);
}

int main(int argc, char* argv[])
{
    // QApplication rather than QCoreApplication, because the test creates widgets.
    QApplication app(argc, argv);
    StoreForwardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_storeforward.moc"
