/*
 * Tests TLiveQuery, which turns the chosen terminals and collection kinds into a list of
 * registrations shown newest first, together with day and total counts, photos of the newest row
 * and a status. The whole class runs twice through runOnBothBackends, once on SQLite and once on
 * PostgreSQL. init builds fresh TestDataModules for the chosen backend, skips the test when that
 * backend is unavailable and inserts the Registrations fixtures, and cleanup drops them. Each Tick
 * takes the date to count against, and the same TLiveQuery is ticked repeatedly to check what it
 * remembers between ticks: the last rows, the newest row, whether an empty choice or an outage has
 * already been logged.
 */
#include "DbSession.h"
#include "LiveChoice.h"
#include "LiveQuery.h"
#include "MainDataModule.h"
#include "TestDatabase.h"
#include "TestImages.h"
#include "TestLog.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>

#include <memory>

namespace {
const QDate Today(2026, 12, 13);

// One fixture row: type is F_CollectType ("0" card reader, "1" manual, "2" gate, as
// calculatedColumns shows), and old rows go to T_Old_LPerson instead of T_LPerson.
struct Registration
{
    QString id;
    QString terminal;
    QString type;
    QString orderId;
    bool old = false;
};

// Newest last in order numbers; ids name terminal, kind and place in time.
const QList<Registration> Registrations = {
    {QStringLiteral("A1"), QStringLiteral("T1"), QStringLiteral("0"), QStringLiteral("20261213080000001")},
    {QStringLiteral("A2"), QStringLiteral("T1"), QStringLiteral("1"), QStringLiteral("20261213080000002")},
    {QStringLiteral("A3"), QStringLiteral("T1"), QStringLiteral("2"), QStringLiteral("20261213080000003")},
    {QStringLiteral("B1"), QStringLiteral("T10"), QStringLiteral("0"), QStringLiteral("20261213080000004")},
    {QStringLiteral("B2"), QStringLiteral("T10"), QStringLiteral("1"), QStringLiteral("20261213080000005")},
    {QStringLiteral("C1"), QStringLiteral("T2"), QStringLiteral("1"), QStringLiteral("20261213080000006")},
    {QStringLiteral("O1"), QStringLiteral("T1"), QStringLiteral("0"), QStringLiteral("20261212080000000"), true},
    // Punctuation of a server-side list in an identifier.
    {QStringLiteral("E1"), QStringLiteral("T\"3,\\}"), QStringLiteral("0"), QStringLiteral("20261213080000007")},
};

// F_RegTime is the first 12 characters of the order id; every other column is fixed, so only id,
// name, order, kind and terminal vary between rows.
bool insert(const Registration& r, const QString& name = QStringLiteral("张三"))
{
    const QString table = r.old ? QStringLiteral("T_Old_LPerson") : QStringLiteral("T_LPerson");
    return DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO ") + table +
                                    QStringLiteral("(F_PersonId,F_Name,F_Sex,F_BirthDay,F_Nation,F_CardNum,F_Address,"
                                                   "F_OrderId,F_RegTime,F_CollectType,F_TerminalNum) "
                                                   "VALUES(?,?,'1','19800101','01','110101198001010011',"
                                                   "'北京市',?,?,?,?)"),
                                {r.id, name, r.orderId, r.orderId.left(12), r.type, r.terminal});
}

// F_FLAG selects the kind of photo: the tests read flag "0" back as CardPhoto and flag "1" as
// ScenePhoto.
bool insertPhoto(const QString& id, const QString& flag, const QByteArray& jpeg)
{
    return DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_Photo,F_FLAG) "
                                               "VALUES(?,'L',?,?)"),
                                {id, jpeg, flag});
}

// Reduces rows to their ids so whole result lists compare in one line.
QStringList ids(const QList<TLiveRow>& rows)
{
    QStringList list;
    for (const TLiveRow& row : rows)
        list << row.PersonId;
    return list;
}
} // namespace

class LiveQueryTest : public QObject
{
    Q_OBJECT

public:
    // The backend is kept so that init can build a new database for every test function.
    explicit LiveQueryTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void init();
    void cleanup();

    void chosenRegistrations_data();
    void chosenRegistrations();
    void tickedTerminalsMatchExactly_data();
    void tickedTerminalsMatchExactly();
    void calculatedColumns_data();
    void calculatedColumns();
    void countsAddTodayToEarlierDays();
    void emptyChoiceShowsNothingAndLogsOnce();
    void photosAreReadOnlyWhenTheNewestChanges();
    void outageIsShownOnceAndHealsByItself();

private:
    TestDatabase::Backend m_backend;
    std::unique_ptr<TestDataModules> m_db;
};

void LiveQueryTest::init()
{
    m_db = std::make_unique<TestDataModules>(m_backend);
    // A backend that cannot be reached skips the test instead of failing it, with the reason as
    // the skip message.
    if (!m_db->isReady())
        QSKIP(qPrintable(m_db->errorText()));
    for (const Registration& r : Registrations)
        QVERIFY(insert(r));
}

void LiveQueryTest::cleanup()
{
    m_db.reset();
}

void LiveQueryTest::chosenRegistrations_data()
{
    QTest::addColumn<QStringList>("terminals");
    QTest::addColumn<bool>("cardRead");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QStringList>("expected");

    // Splits a space-separated literal into a list, which keeps the rows below short.
    const auto list = [](const char* text) { return QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts); };
    // Rows come back newest first by order id, and the matching row from the old table (O1)
    // follows the current ones.
    QTest::newRow("one terminal, both kinds, with its history") << list("T1") << true << true << list("A3 A2 A1 O1");
    // "T1" must not match "T10", so B1 and B2 stay out; with only manual ticked, only kind "1"
    // (A2) remains.
    QTest::newRow("a prefix of another terminal is not that terminal") << list("T1") << false << true << list("A2");
    QTest::newRow("the longer identifier alone") << list("T10") << true << true << list("B2 B1");
    // Card reading covers kinds "0" and "2", so A3 (gate) appears while the manual A2 does not; B1
    // leads because its order number is highest.
    QTest::newRow("card reading includes the gates") << list("T1 T10") << true << false << list("B1 A3 A1 O1");
    // Ticking both kinds still filters by terminal: T2 gives only C1, not T1's gate row A3.
    QTest::newRow("both kinds do not open every terminal") << list("T2") << true << true << list("C1");
    QTest::newRow("manual only") << list("T1 T10 T2") << false << true << list("C1 B2 A2");
    QTest::newRow("no kind ticked") << list("T1 T2") << false << false << QStringList();
    QTest::newRow("no terminal ticked") << QStringList() << true << true << QStringList();
    QTest::newRow("a terminal without rows") << list("T9") << true << true << QStringList();
    // The identifier is passed as a value, so its quote, comma, backslash and brace cannot break
    // the query.
    QTest::newRow("quote, comma, backslash and brace in an identifier")
        << QStringList{QStringLiteral("T\"3,\\}"), QStringLiteral("T2")} << true << true << list("E1 C1");
}

void LiveQueryTest::chosenRegistrations()
{
    QFETCH(QStringList, terminals);
    QFETCH(bool, cardRead);
    QFETCH(bool, manual);
    TLiveQuery query;
    query.SetChoice({terminals, cardRead, manual});
    const TLiveSnapshot snapshot = query.Tick(Today);
    QTEST(ids(snapshot.Rows), "expected");
    // EmptyChoice is reported exactly when no terminal or no kind is ticked; a terminal without
    // rows such as T9 is not EmptyChoice.
    QCOMPARE(snapshot.Status == TLiveSnapshot::State::EmptyChoice, terminals.isEmpty() || (!cardRead && !manual));
}

void LiveQueryTest::tickedTerminalsMatchExactly_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("ticked");
    QTest::newRow("prefix saved") << "T1" << QStringList{QStringLiteral("T1")};
    QTest::newRow("longer saved") << "T10" << QStringList{QStringLiteral("T10")};
    // Saved ids are comma-separated with spaces allowed, and the result follows the terminal list
    // order, not the saved order.
    QTest::newRow("both, spaced") << "T10, T1" << QStringList{QStringLiteral("T1"), QStringLiteral("T10")};
    // Ids not in the list and empty entries are dropped, so "X,,T" ticks nothing.
    QTest::newRow("unknown and empty") << "X,,T" << QStringList();
}

void LiveQueryTest::tickedTerminalsMatchExactly()
{
    QFETCH(QString, saved);
    // Blank lines and "\r\n" endings are skipped; the id is the text before '-', or the whole line
    // when there is none, as for T2.
    const QList<TLiveTerminal> terminals =
        TLiveChoiceOper::ParseTerminalList(QStringLiteral("T1-一号闸机\n\nT10-十号闸机\r\nT2\n"));
    QCOMPARE(terminals.size(), 3);
    QCOMPARE(terminals[0].Text, QStringLiteral("T1-一号闸机"));
    QCOMPARE(terminals[2].Id, QStringLiteral("T2"));
    QTEST(TLiveChoiceOper::TickedTerminals(terminals, saved), "ticked");
}

void LiveQueryTest::calculatedColumns_data()
{
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("tempSex");
    QTest::addColumn<QString>("tempType");
    QTest::newRow("card reader, man") << "1"
                                      << "0"
                                      << "男"
                                      << "读卡器采集";
    QTest::newRow("manual, woman") << "2"
                                   << "1"
                                   << "女"
                                   << "手动采集";
    // Kind "2" names the terminal: ClientId "T7" gives "T7号终端采集", and an unknown sex code gives
    // the same text as an empty one.
    QTest::newRow("gate") << "9"
                          << "2"
                          << "未知"
                          << "T7号终端采集";
    QTest::newRow("unknown kind") << ""
                                  << "5"
                                  << "未知"
                                  << "未知";
}

void LiveQueryTest::calculatedColumns()
{
    TLiveRow row;
    QFETCH(QString, sex);
    QFETCH(QString, type);
    row.Sex = sex;
    row.CollectType = type;
    row.ClientId = QStringLiteral("T7");
    row.OrderId = QStringLiteral("20261213080910123");
    QTEST(row.TempSex(), "tempSex");
    QTEST(row.TempCollectType(), "tempType");
    // The registration time is formatted from the first 14 digits of OrderId, as yyyy-MM-dd
    // HH:mm:ss.
    QCOMPARE(row.TempRegTime(), QStringLiteral("2026-12-13 08:09:10"));
}

void LiveQueryTest::countsAddTodayToEarlierDays()
{
    const QString stat = QStringLiteral("INSERT INTO T_PersonStat(F_CLIENTID,F_CollectType,F_CollectDate,F_CollectLNum,"
                                        "F_CollectFNum,F_CollectNum) VALUES(?,?,?,?,0,?)");
    // Today's T1 row counts 3 and G1's gate row counts 4; the day count of 7 shows the gate row is
    // added although G1 is not ticked.
    QVERIFY(DM_Main->ExecuteInfo(stat, {QStringLiteral("T1"), QStringLiteral("0"), QStringLiteral("20261213"), 3, 3}));
    QVERIFY(DM_Main->ExecuteInfo(stat, {QStringLiteral("G1"), QStringLiteral("2"), QStringLiteral("20261213"), 4, 4}));
    QVERIFY(DM_Main->ExecuteInfo(stat, {QStringLiteral("T1"), QStringLiteral("0"), QStringLiteral("20261101"), 5, 5}));
    TLiveQuery query;
    query.SetChoice({{QStringLiteral("T1")}, true, true});
    TLiveSnapshot snapshot = query.Tick(Today);
    // DayCount sums today's rows; TotalCount adds the earlier T1 day: 7 + 5 = 12.
    QCOMPARE(snapshot.DayCount, QStringLiteral("7"));
    QCOMPARE(snapshot.TotalCount, QStringLiteral("12"));

    // Today's count moves; a new day starts from zero and counts the old today in the total.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("UPDATE T_PersonStat SET F_CollectNum=F_CollectNum+1 "
                                                "WHERE F_CLIENTID='T1' AND F_CollectDate='20261213'")));
    snapshot = query.Tick(Today);
    // After today's T1 count goes from 3 to 4: day 8, total 8 + 5 = 13.
    QCOMPARE(snapshot.DayCount, QStringLiteral("8"));
    QCOMPARE(snapshot.TotalCount, QStringLiteral("13"));
    // On the next day nothing is dated today, so the day count is 0, while yesterday's 8 now sits
    // among the earlier days and the total stays 13.
    snapshot = query.Tick(Today.addDays(1));
    QCOMPARE(snapshot.DayCount, QStringLiteral("0"));
    QCOMPARE(snapshot.TotalCount, QStringLiteral("13"));
}

void LiveQueryTest::emptyChoiceShowsNothingAndLogsOnce()
{
    const QString text = QStringLiteral("获取实时进站人员查询语句为空,不能查询信息");
    TLiveQuery query;
    query.SetChoice({{QStringLiteral("T1")}, true, true});
    // T1 with both kinds shows A3, A2, A1 and O1 before the choice is emptied.
    QCOMPARE(query.Tick(Today).Rows.size(), 4);
    query.SetChoice({{}, true, true});
    for (int i = 0; i < 3; ++i) {
        const TLiveSnapshot snapshot = query.Tick(Today);
        QCOMPARE(snapshot.Status, TLiveSnapshot::State::EmptyChoice);
        QVERIFY(snapshot.Rows.isEmpty());
    }
    // Three empty ticks log the message only once, so a timer does not flood the log.
    QCOMPARE(todaysLog().count(text), 1);
    // Ticking a terminal shows again; emptying once more logs once more.
    query.SetChoice({{QStringLiteral("T2")}, true, true});
    QCOMPARE(ids(query.Tick(Today).Rows), QStringList{QStringLiteral("C1")});
    // Unticking both kinds is also an empty choice and counts as a new transition into it.
    query.SetChoice({{QStringLiteral("T2")}, false, false});
    query.Tick(Today);
    query.Tick(Today);
    QCOMPARE(todaysLog().count(text), 2);
}

void LiveQueryTest::photosAreReadOnlyWhenTheNewestChanges()
{
    const QByteArray red = solidJpeg(Qt::red, QSize(8, 10));
    const QByteArray blue = solidJpeg(Qt::blue, QSize(8, 10));
    QVERIFY(insertPhoto(QStringLiteral("C1"), QStringLiteral("0"), red));
    QVERIFY(insertPhoto(QStringLiteral("C1"), QStringLiteral("1"), blue));
    TLiveQuery query;
    query.SetChoice({{QStringLiteral("T2")}, true, true});
    TLiveSnapshot first = query.Tick(Today);
    QVERIFY(first.NewestChanged);
    // The first tick has a new newest row (C1), so its photos are read: the flag "0" photo as the
    // card photo, the flag "1" photo as the scene photo.
    QCOMPARE(first.CardPhoto, red);
    QCOMPARE(first.ScenePhoto, blue);
    QCOMPARE(first.NationName, QStringLiteral("汉族"));

    // The stored photo changes behind the monitor's back: an unchanged newest row is not read again.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("UPDATE T_PersonPhoto SET F_Photo=? WHERE F_PersonId='C1'"), {blue}));
    TLiveSnapshot second = query.Tick(Today);
    // The newest row is still C1, so the photo is not read again and the old image is kept even
    // though the database now holds another.
    QVERIFY(!second.NewestChanged);
    QCOMPARE(second.CardPhoto, red);

    // A registration of another terminal changes the tables but not this list's newest row.
    QVERIFY(
        insert({QStringLiteral("D1"), QStringLiteral("T3"), QStringLiteral("1"), QStringLiteral("20261213090000000")}));
    // D1 belongs to T3, which is not ticked, so this list's newest row is unchanged.
    QVERIFY(!query.Tick(Today).NewestChanged);

    QVERIFY(
        insert({QStringLiteral("C2"), QStringLiteral("T2"), QStringLiteral("1"), QStringLiteral("20261213090000001")},
               QStringLiteral("李四")));
    TLiveSnapshot third = query.Tick(Today);
    QVERIFY(third.NewestChanged);
    QCOMPARE(ids(third.Rows), QStringList({QStringLiteral("C2"), QStringLiteral("C1")}));
    // C2 has no stored photo, so the card photo is cleared rather than kept from C1.
    QVERIFY(third.CardPhoto.isEmpty());
    // Photos are handled without leaving files behind in the application's Temp directory.
    QVERIFY(QDir(DM_Main->AppDir + QStringLiteral("Temp")).isEmpty());
}

void LiveQueryTest::outageIsShownOnceAndHealsByItself()
{
    TLiveQuery query;
    query.SetChoice({{QStringLiteral("T2")}, true, true});
    QCOMPARE(query.Tick(Today).Status, TLiveSnapshot::State::Ok);

    // The good settings are kept so that they can be restored after the outage.
    const DbConnSettings good = DbSession::settings();
    DbConnSettings bad = good;
    // Port 1 makes the PostgreSQL connection fail; for SQLite, a database in a missing directory
    // does the same.
    if (good.driver == QLatin1String("QPSQL"))
        bad.port = 1; // nobody listens there
    else
        bad.database = DM_Main->AppDir + QStringLiteral("missing/kestrel.db");
    DbSession::configure(bad);
    // Closing the open session forces the next tick to reconnect with the bad settings.
    DbSession::close(DbSession::Main);
    for (int i = 0; i < 2; ++i) {
        const TLiveSnapshot down = query.Tick(Today);
        QCOMPARE(down.Status, TLiveSnapshot::State::DbDown);
        // While the database is down, the last rows stay on screen rather than being cleared.
        QCOMPARE(ids(down.Rows), QStringList{QStringLiteral("C1")});
    }
    // The failure is logged once for the two failed ticks.
    QCOMPARE(todaysLog().count(QStringLiteral("实进查询进站人员信息失败,QueryPersonInfo错误原因:")), 1);

    DbSession::configure(good);
    QVERIFY(
        insert({QStringLiteral("C2"), QStringLiteral("T2"), QStringLiteral("1"), QStringLiteral("20261213090000001")}));
    const TLiveSnapshot back = query.Tick(Today);
    QCOMPARE(back.Status, TLiveSnapshot::State::Ok);
    QCOMPARE(ids(back.Rows), QStringList({QStringLiteral("C2"), QStringLiteral("C1")}));
    // The query reconnects by itself on the next tick and logs that the connection is back.
    QVERIFY(todaysLog().contains(QStringLiteral("数据库连接已恢复")));
}

class SqliteLiveQuery : public LiveQueryTest
{
    Q_OBJECT
public:
    // Runs every test on SQLite.
    SqliteLiveQuery() : LiveQueryTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresLiveQuery : public LiveQueryTest
{
    Q_OBJECT
public:
    // Runs the same tests on PostgreSQL.
    PostgresLiveQuery() : LiveQueryTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // A GUI application object is created before any test runs, then both backend classes are run
    // in turn with the same arguments.
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqliteLiveQuery, PostgresLiveQuery>(argc, argv);
}

#include "test_livequery.moc"
