/*
 * Runs the data modules, DM_Main and DM_Config, against a real database built by TestDataModules,
 * once on SQLite and once on PostgreSQL through the two subclasses at the end. initTestCase fixes
 * the clock and sets up the modules together with a ScriptedPrompt that records message boxes.
 * init deletes the log file and clears the recorded boxes before every slot, so todaysLog() shows
 * only what that slot wrote. All slots share one database, so a slot that changes a config item
 * puts it back with ItemRestorer or a scope guard. Backend-only checks skip on the other backend.
 */
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "DesCipher.h"
#include "FixedClock.h"
#include "MainDataModule.h"
#include "ScriptedPrompt.h"
#include "SqlDialect.h"
#include "StrOper.h"
#include "TestDatabase.h"
#include "TestLog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
// The fixed time that initTestCase installs as the clock. Day is its date in the form that
// F_CollectDate holds.
const QDateTime Today(QDate(2024, 5, 20), QTime(9, 30));
const QString Day = QStringLiteral("20240520");

// Puts an item back as it was when the test ends, whatever the test did to it.
class ItemRestorer
{
public:
    // The current value is read at construction. A missing item reads as empty, as
    // missingItemReadsEmpty shows.
    explicit ItemRestorer(const QString& item) : m_item(item), m_value(DM_Config->GetLocalConfig(item)) {}
    ~ItemRestorer()
    {
        // If the slot deleted the row, SetLocalConfig would change nothing and fail, so the item
        // is added back instead, with an empty memo and "0" as the last argument.
        if (!DM_Config->ExistsConfigInfo(m_item))
            DM_Config->AddLocalConfig(m_item, m_value, QString(), QStringLiteral("0"));
        else
            DM_Config->SetLocalConfig(m_item, m_value);
    }

private:
    QString m_item;
    QString m_value;
};

// Gives the loaded DM_Config field for an item as text, with integers through QString::number, so
// that normalisation can compare it with a string. Only these seven items are mapped, and any
// other id gives an empty string.
QString configField(const QString& item)
{
    const TDM_Config& c = *DM_Config;
    const QMap<QString, QString> fields = {
        {"S0030", QString::number(c.S0030)},
        {"S0024", QString::number(c.S0024)},
        {"S0036", QString::number(c.S0036)},
        {"S0027", c.S0027},
        {"S0028", c.S0028},
        {"S0041", c.S0041},
        {"S0049", c.S0049},
    };
    return fields.value(item);
}
} // namespace

// The data modules against a real database; one subclass per backend.
class DataModulesTest : public QObject
{
    Q_OBJECT

public:
    // The backend decides which database TestDataModules builds in initTestCase.
    explicit DataModulesTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void scalarOfEmptyResultIsEmptyWithoutLogLine();
    void failingStatementsLogTheirOperation();
    void duplicateKeyLogMasksIdentityNumbers();
    void recordCountCountsInTheDatabase();
    void likeComparesCaseAsTheServerDoes();
    void personStatCountsFirstSecondAndForeign();
    void personStatConcurrentCountsLoseNothing();
    void alarmCaseInfo_data();
    void alarmCaseInfo();
    void alarmPhotoLoadsIntoImage();
    void personPhotoIsWrittenToTemp();
    void convertZdryType();
    void regionNameFallsBackToPrefectureAndProvince();
    void codeLookups();
    void sequenceGivesIncreasingValues();
    void nullTextIsBoundAsEmpty();
    void lostConnectionHealsWithOneReconnect();
    void statementsArePreparedOncePerConnection();
    void statementPlannedEachRunIsNotKept();
    void droppedConnectionPreparesAgain();
    void statementStillReadIsNotTakenOver();
    void keptStatementFollowsAChangedTable();
    void closingLetsGoOfTheFile();
    void statementsBuiltFromPartsStayBounded();
    void lostConnectionInATransactionIsReportedNotRetried();
    void refusedStatementIsNotALostConnection();
    void photoBytesRoundTrip();
    void nullAndEmptyTextStayApart();
    void valuesComeBackAsTheColumnsDeclare();
    void failedStatementInATransactionRollsItBack();
    void columnWidthsComeFromTheCatalogue();
    void connectionOfAnEndedThreadIsTakenOver();
    void workerWithoutConnectionIsLogged();
    void refusedPasswordIsTold();
    void timeOutsComeFromInstallIni_data();
    void timeOutsComeFromInstallIni();

    void seededCatalogueLoads();
    void missingAlarmSoundShowsBoxAndStillLoads();
    void normalisation_data();
    void normalisation();
    void missingIntegerItemFailsLoad();
    void integerItemNotANumberFailsLoad();
    void s0050_data();
    void s0050();
    void storedForms_data();
    void storedForms();
    void missingItemReadsEmpty();

private:
    QString statValue(const QString& column, const QString& collectType);

    TestDatabase::Backend m_backend;
    // Owns the modules and their database for the whole case.
    std::unique_ptr<TestDataModules> m_modules;
    // Borrowed from m_modules, and cleared before m_modules is destroyed.
    TestDatabase* m_db = nullptr;
    // Records the message boxes the modules raise, and is emptied in init.
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

// The password lives in Install.ini, not in DBConn: the start-up message must say so.
void DataModulesTest::refusedPasswordIsTold()
{
    // This check runs on PostgreSQL only.
    if (m_backend != TestDatabase::Backend::Postgres)
        QSKIP("an SQLite file has no password");
    // The real password is saved so it can be put back before any check is able to end the slot.
    const QString password = DM_Main->InstallInfo.DbPassword;
    DM_Main->InstallInfo.DbPassword = QStringLiteral("not-the-password");
    // A separate connection name leaves the main connection untouched.
    const bool connected = DM_Main->GetConnectionDB(QStringLiteral("refused"));
    const bool refused = DM_Main->DbPasswordRefused;
    // Restored before the checks, since a failing QVERIFY returns at once and would leave the
    // wrong password for later slots.
    DM_Main->InstallInfo.DbPassword = password;
    // A good connection clears DbPasswordRefused, so the flag reflects only the last attempt.
    QVERIFY(DM_Main->GetConnectionDB(QStringLiteral("refused")));
    QVERIFY(!DM_Main->DbPasswordRefused);
    DbSession::close(QStringLiteral("refused"));
    QVERIFY(!connected);
    QVERIFY(refused);
}

void DataModulesTest::timeOutsComeFromInstallIni_data()
{
    QTest::addColumn<QString>("lock");      // DbLockTimeout in Install.ini
    QTest::addColumn<QString>("statement"); // DbStatementTimeout
    QTest::addColumn<QString>("onServer");  // PostgreSQL lock_timeout|statement_timeout
    QTest::addColumn<QString>("busy");      // SQLite busy_timeout
    QTest::addColumn<bool>("logged");
    // Empty values fall back to the defaults, 5000 ms for locks and 30000 ms for statements, which
    // PostgreSQL shows as 5s and 30s.
    QTest::newRow("defaults") << ""
                              << ""
                              << "5s|30s"
                              << "5000" << false;
    // 1500 ms shows on the server as 1500ms. A statement limit of 0 is accepted and shown as 0,
    // which on PostgreSQL means no limit.
    QTest::newRow("set") << "1500"
                         << "0"
                         << "1500ms|0"
                         << "1500" << false;
    // A value that is not a whole number of at least 0 ms is logged and replaced by the default.
    QTest::newRow("not a number") << "soon"
                                  << "-1"
                                  << "5s|30s"
                                  << "5000" << true;
}

// A locked table must not hold a program for ever: every connection gets the time-outs.
void DataModulesTest::timeOutsComeFromInstallIni()
{
    QFETCH(QString, lock);
    QFETCH(QString, statement);
    QFETCH(QString, onServer);
    QFETCH(QString, busy);
    QFETCH(bool, logged);
    const QString name = QStringLiteral("timeouts");
    // Whatever the outcome, this empties both keys, rereads Install.ini and reconnects the main
    // connection, so later slots run with the defaults.
    const auto restore = qScopeGuard([&] {
        DbSession::close(name);
        TDM_Main::WriteInstallValue(QStringLiteral("DbLockTimeout"), QString());
        TDM_Main::WriteInstallValue(QStringLiteral("DbStatementTimeout"), QString());
        DM_Main->ReadInstallInfo();
        DM_Main->GetConnectionDB();
    });
    // The values are written before ReadInstallInfo, which is where connections take them from.
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("DbLockTimeout"), lock));
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("DbStatementTimeout"), statement));
    QVERIFY(DM_Main->ReadInstallInfo());
    // A fresh named connection must pick up the values that were just read.
    QVERIFY(DM_Main->GetConnectionDB(name));
    SqlCall call(name);
    if (m_backend == TestDatabase::Backend::Postgres) {
        QVERIFY2(call.exec(QStringLiteral("SELECT current_setting('lock_timeout') || '|' || "
                                          "current_setting('statement_timeout')")),
                 qPrintable(call.errorText()));
        QVERIFY(call.next());
        QCOMPARE(call.text(0), onServer);
    } else {
        // SQLite has only the busy timeout, and in every row it takes the lock value: 5000 by
        // default, 1500 when set.
        QVERIFY2(call.exec(QStringLiteral("PRAGMA busy_timeout")), qPrintable(call.errorText()));
        QVERIFY(call.next());
        QCOMPARE(call.text(0), busy);
    }
    // Both warnings appear for the bad row only.
    QCOMPARE(todaysLog().contains(QStringLiteral("DbLockTimeout应为不小于0的毫秒数,现为:soon")), logged);
    QCOMPARE(todaysLog().contains(QStringLiteral("DbStatementTimeout应为不小于0的毫秒数,现为:-1")), logged);
}

void DataModulesTest::initTestCase()
{
    // The clock is fixed before the modules start, so every time they stamp, such as F_OperTime,
    // is predictable.
    Clock::setInstance(new FixedClock(Today));
    m_modules = std::make_unique<TestDataModules>(m_backend);
    // If the database could not be built, the whole case stops here with its error.
    QVERIFY2(m_modules->isReady(), qPrintable(m_modules->errorText()));
    m_db = &m_modules->database();
    m_prompt = std::make_unique<ScriptedPrompt>();
}

void DataModulesTest::init()
{
    // Removing the log file makes todaysLog() start empty in every slot.
    QFile::remove(TFileOper::LogFilePath());
    m_prompt->clear();
}

void DataModulesTest::cleanupTestCase()
{
    // Torn down in the reverse order of creation, and the clock is reset last, once nothing uses
    // it.
    m_prompt.reset();
    m_db = nullptr;
    m_modules.reset();
    Clock::setInstance(nullptr);
}

// Reads one column of today's T_PersonStat row for this terminal and collect type. It gives an
// empty string when no such row exists.
QString DataModulesTest::statValue(const QString& column, const QString& collectType)
{
    return DM_Main->GetScalarValue(QStringLiteral("SELECT ") + column +
                                       QStringLiteral(" FROM T_PersonStat WHERE F_CLIENTID = ? AND F_CollectType = ? "
                                                      "AND F_CollectDate = ?"),
                                   {DM_Main->InstallInfo.TerminalNum(), collectType, Day});
}

void DataModulesTest::scalarOfEmptyResultIsEmptyWithoutLogLine()
{
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT F_NAME FROM T_ZV_ORG WHERE F_ID = ?"), {"nobody"}),
             QString());
    // An aggregate over no rows yields NULL, which also reads as an empty string.
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT SUM(F_CollectNum) FROM T_PersonStat WHERE 1 = 0")),
             QString());
    // Neither empty result counts as an error, so nothing is logged.
    QCOMPARE(todaysLog(), QString());
}

void DataModulesTest::failingStatementsLogTheirOperation()
{
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT X FROM T_Missing")), QString());
    QVERIFY(!DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_Missing WHERE F_ID = ?"), {"1"}));
    // A failed count reads as 0, just like an empty one, and only the log tells the two apart.
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT X FROM T_Missing")), 0);
    const QString log = todaysLog();
    // Each of the three calls logs its own message, naming the method and, for the reads, the SQL.
    QVERIFY2(log.contains(QStringLiteral(
                 "根据SQL语句返回一个值时失败,SQL语句:SELECT X FROM T_Missing;DM_Main->GetScalarValue中错误原因:")),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("执行非查询语句时失败,DM_Main->ExecuteInfo中错误:")));
    QVERIFY(log.contains(
        QStringLiteral("返回查询条数时失败，SQL语句:SELECT X FROM T_Missing; DM_Main->GetRecordCount中错误:")));
}

// PostgreSQL's DETAIL quotes the key's value; the log keeps first six and last four only.
void DataModulesTest::duplicateKeyLogMasksIdentityNumbers()
{
    // Eighteen characters: the log keeps the first six and the last four and stars out the eight
    // between them, giving 110101********001X.
    const QString number = QStringLiteral("11010119850307001X");
    const QString insert = QStringLiteral("INSERT INTO T_ZV_ORG(F_ID,F_NAME) VALUES(?,?)");
    QVERIFY(DM_Main->ExecuteInfo(insert, {number, "甲"}));
    QVERIFY(!DM_Main->ExecuteInfo(insert, {number, "乙"}));
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("执行非查询语句时失败,DM_Main->ExecuteInfo中错误:")), qPrintable(log));
    // Neither the whole number nor its first 17 characters may appear in the log.
    QVERIFY2(!log.contains(number) && !log.contains(number.left(17)), qPrintable(log));
    // The masked form is checked on PostgreSQL only, since there the error detail quotes the key's
    // value.
    if (m_backend == TestDatabase::Backend::Postgres)
        QVERIFY2(log.contains(QStringLiteral("110101********001X")), qPrintable(log));
}

void DataModulesTest::recordCountCountsInTheDatabase()
{
    // Three rows go in through one statement, two of them matching RC%.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_ZV_ORG(F_ID,F_NAME) VALUES(?,?),(?,?),(?,?)"),
                                 {"RC1", "甲", "RC2", "乙", "XX3", "丙"}));
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_ID FROM T_ZV_ORG WHERE F_ID LIKE ?"), {"RC%"}), 2);
    // The same count comes back with the pattern written inline and an ORDER BY added, so the
    // result does not depend on the statement's shape.
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_ID FROM T_ZV_ORG WHERE F_ID LIKE 'RC%' ORDER BY F_ID")),
             2);
}

void DataModulesTest::likeComparesCaseAsTheServerDoes()
{
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_ZV_ORG(F_ID,F_NAME) VALUES(?,?)"), {"CaseA", "x"}));
    // The lower-case pattern matches nothing, so LIKE compares case on both backends.
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_ID FROM T_ZV_ORG WHERE F_ID LIKE ?"), {"casea"}), 0);
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_ID FROM T_ZV_ORG WHERE F_ID LIKE ?"), {"CaseA"}), 1);
}

// One count on the calling thread's connection, as the person store makes it.
static bool countOne(const QString& kind, const QString& collectType)
{
    SqlCall call;
    return TDM_Main::UpdatePersonStat(call, DM_Main->InstallInfo.TerminalNum(), kind, collectType);
}

void DataModulesTest::personStatCountsFirstSecondAndForeign()
{
    // Clears the table so every count starts from zero.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_PersonStat")));
    // The first count for a type and day inserts its row with the type's name, an L count of 1 and
    // a total of 1.
    QVERIFY(countOne(QStringLiteral("L"), QStringLiteral("0")));
    QCOMPARE(statValue(QStringLiteral("F_CollectLNum"), QStringLiteral("0")), QStringLiteral("1"));
    QCOMPARE(statValue(QStringLiteral("F_CollectNum"), QStringLiteral("0")), QStringLiteral("1"));
    QCOMPARE(statValue(QStringLiteral("F_COLLECTNAME"), QStringLiteral("0")), QStringLiteral("二代证读卡采集"));

    // The second count for the same type and day updates that row to 2 and 2, and no second row
    // appears.
    QVERIFY(countOne(QStringLiteral("L"), QStringLiteral("0")));
    QCOMPARE(statValue(QStringLiteral("F_CollectLNum"), QStringLiteral("0")), QStringLiteral("2"));
    QCOMPARE(statValue(QStringLiteral("F_CollectNum"), QStringLiteral("0")), QStringLiteral("2"));

    // An F count raises F_CollectFNum and the total but leaves L alone: the total 3 is 2 L plus 1
    // F.
    QVERIFY(countOne(QStringLiteral("F"), QStringLiteral("0")));
    QCOMPARE(statValue(QStringLiteral("F_CollectLNum"), QStringLiteral("0")), QStringLiteral("2"));
    QCOMPARE(statValue(QStringLiteral("F_CollectFNum"), QStringLiteral("0")), QStringLiteral("1"));
    QCOMPARE(statValue(QStringLiteral("F_CollectNum"), QStringLiteral("0")), QStringLiteral("3"));

    // Collect type 1 gets a row of its own with another name, and its L count starts at 0. That
    // makes two rows in all.
    QVERIFY(countOne(QStringLiteral("F"), QStringLiteral("1")));
    QCOMPARE(statValue(QStringLiteral("F_COLLECTNAME"), QStringLiteral("1")), QStringLiteral("手工采集"));
    QCOMPARE(statValue(QStringLiteral("F_CollectLNum"), QStringLiteral("1")), QStringLiteral("0"));
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_COLLECTID FROM T_PersonStat")), 2);
    QCOMPARE(todaysLog(), QString());
}

// Two workstations counting the same day at once: with a read and a separate write, both
// read the same count (or both insert) and one registration is lost.
void DataModulesTest::personStatConcurrentCountsLoseNothing()
{
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_PersonStat")));
    // 150 counts per thread, 300 in all, give two overlapping read-then-write sequences room to
    // lose counts.
    const int perThread = 150;
    auto counter = [perThread](const QString& name) {
        // Each thread opens its own named connection through DbThreadConnection, which lasts for
        // the lambda's run.
        return QThread::create([name, perThread] {
            DbThreadConnection connection(name);
            for (int i = 0; i < perThread; ++i)
                countOne(QStringLiteral("L"), QStringLiteral("1"));
        });
    };
    // The threads are owned here and deleted after their wait has returned.
    std::unique_ptr<QThread> first(counter(QStringLiteral("count-a")));
    std::unique_ptr<QThread> second(counter(QStringLiteral("count-b")));
    first->start();
    second->start();
    QVERIFY(first->wait());
    QVERIFY(second->wait());
    // Total and L count must both be 2 × 150 = 300.
    QCOMPARE(statValue(QStringLiteral("F_CollectNum"), QStringLiteral("1")), QString::number(2 * perThread));
    QCOMPARE(statValue(QStringLiteral("F_CollectLNum"), QStringLiteral("1")), QString::number(2 * perThread));
    // A single row shows the two threads' first counts did not each insert one.
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_COLLECTID FROM T_PersonStat")), 1);
    // No line in the log means none of the 300 counts failed, though countOne's result goes
    // unchecked in the threads.
    QCOMPARE(todaysLog(), QString());
}

void DataModulesTest::alarmCaseInfo_data()
{
    QTest::addColumn<QString>("alarmId");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");

    // The columns hold Base64 text, except F_AQJJ of T_AlarmLKRY, which stays plain.
    auto b64 = [](const char* text) { return TStrOper::Base64Encode(QString::fromUtf8(text)); };
    // Tables are cleared and seeded here, because the data function runs before any of
    // alarmCaseInfo's rows.
    DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_AlarmZTRY"));
    DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_AlarmBKRY"));
    DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_AlarmLKRY"));
    DM_Main->ExecuteInfo(
        QStringLiteral("INSERT INTO T_AlarmZTRY(F_AlarmId,JYAQ,ZB_DWXC,ZB_LXR,ZB_LXFS) VALUES(?,?,?,?,?)"),
        {"A01", b64("持刀抢劫"), b64("某市公安局刑侦支队"), b64("王警官"), b64("010-12345678")});
    // The T_ZV_ORG row lets type 02 show the organisation's name instead of its id.
    DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_ZV_ORG(F_ID,F_NAME) VALUES(?,?)"),
                         {"110000ORG", "北京市公安局"});
    DM_Main->ExecuteInfo(
        QStringLiteral("INSERT INTO T_AlarmBKRY(F_AlarmId,F_NOTE,F_ORGID,F_DIRECTOR,F_LINKWAY) VALUES(?,?,?,?,?)"),
        {"A02", b64("涉嫌诈骗"), b64("110000ORG"), b64("李警官"), b64("13800000000")});
    // A02X names an organisation with no T_ZV_ORG row, so its id is shown as it is.
    DM_Main->ExecuteInfo(
        QStringLiteral("INSERT INTO T_AlarmBKRY(F_AlarmId,F_NOTE,F_ORGID,F_DIRECTOR,F_LINKWAY) VALUES(?,?,?,?,?)"),
        {"A02X", b64("无机构"), b64("UNKNOWNORG"), b64("赵警官"), b64("139")});
    DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_AlarmLKRY(F_AlarmId,F_AQJJ) VALUES(?,?)"),
                         {"A03", "本地临控人员"});

    QTest::newRow("01 fugitive") << "A01"
                                 << "01"
                                 << "主办单位[某市公安局刑侦支队];主办人[王警官];主办联系方式[010-12345678];\n"
                                    "案情简介:持刀抢劫";
    QTest::newRow("02 surveillance, organisation by name")
        << "A02"
        << "02"
        << "主办单位[北京市公安局];主办人[李警官];主办联系方式[13800000000];\n案情简介:涉嫌诈骗";
    QTest::newRow("02 unknown organisation keeps its identifier")
        << "A02X"
        << "02"
        << "主办单位[UNKNOWNORG];主办人[赵警官];主办联系方式[139];\n案情简介:无机构";
    // Type 03 uses fixed texts for the unit, the person and the contact, plus the plain F_AQJJ.
    QTest::newRow("03 local list, plain, own unit")
        << "A03"
        << "03"
        << "主办单位[演示公安分局];主办人[本单位临控];主办联系方式[无];\n案情简介:本地临控人员";
    // A type outside 01 to 03 gives empty text, even for an id that has a row.
    QTest::newRow("04 other type") << "A03"
                                   << "04"
                                   << "";
    // A known type with no matching row also gives empty text.
    QTest::newRow("01 without row") << "NONE"
                                    << "01"
                                    << "";
}

void DataModulesTest::alarmCaseInfo()
{
    QFETCH(QString, alarmId);
    QFETCH(QString, type);
    // Each text ends its first line before the case summary. Any lookup failure would show in the
    // log, which must stay empty.
    QTEST(DM_Main->GetAlarmCaseInfo(alarmId, type), "expected");
    QCOMPARE(todaysLog(), QString());
}

void DataModulesTest::alarmPhotoLoadsIntoImage()
{
    // A 4×3 PNG is made in memory, so a size read back of 4×3 shows the stored bytes were decoded.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QVERIFY(DM_Main->ExecuteInfo(
        QStringLiteral("INSERT INTO T_AlarmPhoto(F_ID,F_AlarmId,F_PersonType,F_Photo,F_Flag) VALUES(?,?,?,?,?)"),
        {"P1", "APHOTO", "L", png, "1"}));
    QVERIFY(DM_Main->ExecuteInfo(
        QStringLiteral("INSERT INTO T_AlarmPhoto(F_ID,F_AlarmId,F_PersonType,F_Photo,F_Flag) VALUES(?,?,?,?,?)"),
        {"P2", "ABROKEN", "L", QByteArray("not an image"), "1"}));

    QImage image;
    // The id is padded with spaces, so the lookup trims it.
    QVERIFY(DM_Main->Func_GetPersonPhoto(QStringLiteral(" APHOTO "), image, QStringLiteral("1")));
    QCOMPARE(image.size(), QSize(4, 3));
    // Flag 2 finds no row. That is a plain miss and logs nothing.
    QVERIFY(!DM_Main->Func_GetPersonPhoto(QStringLiteral("APHOTO"), image, QStringLiteral("2")));
    QCOMPARE(todaysLog(), QString());
    // A row whose bytes are not an image fails, and the failure is logged with the alarm id.
    QVERIFY(!DM_Main->Func_GetPersonPhoto(QStringLiteral("ABROKEN"), image, QStringLiteral("1")));
    QVERIFY(todaysLog().contains(QStringLiteral("获取报警编号为:ABROKEN 的人员照片时失败")));
}

void DataModulesTest::personPhotoIsWrittenToTemp()
{
    // JPEG start and end markers around some text. The file written out must hold exactly these
    // bytes.
    const QByteArray jpeg("\xFF\xD8 photo bytes \xFF\xD9");
    QVERIFY(DM_Main->ExecuteInfo(
        QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_Photo,F_FLAG) VALUES(?,?,?,?)"),
        {"PID1", "L", jpeg, "0"}));
    // The bytes are written to Temp/ShowImage.jpg under AppDir, and that path is returned.
    const QString path = DM_Main->GetPersonPhoto(QStringLiteral("PID1"), QStringLiteral("L"), QStringLiteral("0"));
    QCOMPARE(path, DM_Main->AppDir + QStringLiteral("Temp/ShowImage.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), jpeg);
    // PID1 has no row for person type F, so no path comes back.
    QCOMPARE(DM_Main->GetPersonPhoto(QStringLiteral("PID1"), QStringLiteral("F"), QStringLiteral("0")), QString());
}

void DataModulesTest::convertZdryType()
{
    // Writes the key ZDRY_88 with an empty value into the ZDRYTYPE section of ZdryType.ini.
    TFileOper::WriteIniFile(TDM_Main::ZdryTypeIniPath(), QStringLiteral("ZDRYTYPE"), QStringLiteral("ZDRY_88"),
                            QString());
    // 05 maps to itself.
    QCOMPARE(DM_Main->ConvertZdryType(QStringLiteral("05")), QStringLiteral("05"));
    // A type with no key falls back to 01.
    QCOMPARE(DM_Main->ConvertZdryType(QStringLiteral("77")), QStringLiteral("01"));
    // A key whose value is empty falls back to 01 as well.
    QCOMPARE(DM_Main->ConvertZdryType(QStringLiteral("88")), QStringLiteral("01"));
}

void DataModulesTest::regionNameFallsBackToPrefectureAndProvince()
{
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_REGION(F_CODE,F_NAME) VALUES(?,?),(?,?)"),
                                 {"990000", "测试省", "990100", "测试省测试市"}));
    QCOMPARE(DM_Config->GetRegionNameEx(QStringLiteral("990100")), QStringLiteral("测试省测试市"));
    // 990123 has no row, so the lookup falls back to the prefecture code 990100: the first four
    // digits followed by 00.
    QCOMPARE(DM_Config->GetRegionNameEx(QStringLiteral("990123")), QStringLiteral("测试省测试市"));
    // Neither 998877 nor 998800 exists, so the province 990000, two digits followed by 0000,
    // answers.
    QCOMPARE(DM_Config->GetRegionNameEx(QStringLiteral("998877")), QStringLiteral("测试省"));
    // No province row exists for 98, so the name is empty.
    QCOMPARE(DM_Config->GetRegionNameEx(QStringLiteral("980000")), QString());
    // The name lookup trims surrounding spaces.
    QCOMPARE(DM_Config->Func_GetRegionIdByName(QStringLiteral(" 测试省 ")), QStringLiteral("990000"));
}

void DataModulesTest::codeLookups()
{
    // Code type 001 holds four codes, returned in this order. The kept-statement slots below rely
    // on that count of 4.
    QCOMPARE(DM_Config->Func_BindCodeToComBoBox(QStringLiteral("001")),
             QStringList({"男性", "女性", "未说明的性别", "未知的性别"}));
    QCOMPARE(DM_Config->Func_GetCodeByName(QStringLiteral("002"), QStringLiteral("汉族")), QStringLiteral("01"));
    QCOMPARE(DM_Config->Func_GetNameByCode(QStringLiteral("002"), QStringLiteral("01")), QStringLiteral("汉族"));
    QCOMPARE(DM_Config->Func_GetNameByCode(QStringLiteral("002"), QStringLiteral("xx")), QString());
}

void DataModulesTest::sequenceGivesIncreasingValues()
{
    SqlCall call;
    qint64 first = 0;
    qint64 second = 0;
    // Two values in a row from the same sequence must differ by exactly one.
    QVERIFY2(DbSession::dialect().nextSequenceValue(call, QStringLiteral("SEQ_ALARMINFO_ALARMID"), first),
             qPrintable(call.errorText()));
    QVERIFY(DbSession::dialect().nextSequenceValue(call, QStringLiteral("SEQ_ALARMINFO_ALARMID"), second));
    QCOMPARE(second, first + 1);
}

void DataModulesTest::nullTextIsBoundAsEmpty()
{
    // A null QString bound by name must arrive as '', so the row matches F_NAME = ''.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_ZV_ORG(F_ID,F_NAME) VALUES(:F_ID,:F_NAME)"),
                                 QVariantMap{{"F_ID", "NULLNAME"}, {"F_NAME", QString()}}));
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_ID FROM T_ZV_ORG WHERE F_ID = ? AND F_NAME = ''"),
                                     {"NULLNAME"}),
             1);
}

void DataModulesTest::lostConnectionHealsWithOneReconnect()
{
    if (m_backend == TestDatabase::Backend::Sqlite)
        QSKIP("an embedded SQLite file has no server connection to lose");
    // The pid of the server process behind the main connection.
    const QString pid = DM_Main->GetScalarValue(QStringLiteral("SELECT pg_backend_pid()"));
    QVERIFY(!pid.isEmpty());
    // Terminating that process from the admin connection drops the session from under the modules.
    QVERIFY2(m_db->execAsAdmin(QStringLiteral("SELECT pg_terminate_backend(") + pid + QStringLiteral(")")),
             qPrintable(m_db->errorText()));
    // The DO block raises while pg_stat_activity still lists the pid, which makes execAsAdmin
    // false. QTRY_VERIFY retries until the process is gone.
    QTRY_VERIFY(m_db->execAsAdmin(QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE pid = ") +
                                  pid + QStringLiteral(") THEN RAISE EXCEPTION 'alive'; END IF; END $$")));

    // The first statement after the loss reconnects and succeeds, with a new pid and nothing
    // logged.
    const QString healed = DM_Main->GetScalarValue(QStringLiteral("SELECT pg_backend_pid()"));
    QVERIFY(!healed.isEmpty());
    QVERIFY(healed != pid);
    QCOMPARE(todaysLog(), QString());
}

namespace {
// The clause 'kept' <> '' is always true. It only marks the text so that pg_prepared_statements
// can be searched for it.
const QString KeptStatement = QStringLiteral("SELECT COUNT(*) FROM T_CODE WHERE F_CODETYPE = ? AND 'kept' <> ''");

// How often the server holds the statement prepared for the session (PostgreSQL).
QString serverPreparedCount()
{
    // Inside the SQL literal, doubled quotes make the pattern match the text 'kept' <> ''.
    return DM_Main->GetScalarValue(
        QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE '%''kept'' <> ''''%'"));
}
} // namespace

void DataModulesTest::statementsArePreparedOncePerConnection()
{
    // The count is taken first, since earlier slots may have left statements in the cache.
    const int before = SqlCall::cachedStatementCount(DbSession::Main);
    // Four runs with two values add one cached statement, because the values are bound and never
    // written into the text.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(DM_Main->GetScalarValue(KeptStatement, {"001"}), QStringLiteral("4"));
    QCOMPARE(DM_Main->GetScalarValue(KeptStatement, {"nonesuch"}), QStringLiteral("0"));
    QCOMPARE(SqlCall::cachedStatementCount(DbSession::Main), before + 1);
    // On PostgreSQL the server holds that statement prepared exactly once.
    if (m_backend == TestDatabase::Backend::Postgres)
        QCOMPARE(serverPreparedCount(), QStringLiteral("1"));
    QCOMPARE(todaysLog(), QString());
}

// Planned for its values at every run: right answers, nothing left prepared.
void DataModulesTest::statementPlannedEachRunIsNotKept()
{
    const QString statement = QStringLiteral("SELECT COUNT(*) FROM T_CODE WHERE F_CODETYPE = ? AND 'each' <> ''");
    const int before = SqlCall::cachedStatementCount(DbSession::Main);
    // Seven runs with two different values.
    for (const char* codeType : {"001", "001", "nonesuch", "001", "001", "001", "001"}) {
        SqlCall call;
        call.setPlanEachRun(true);
        QVERIFY2(call.exec(statement, {QString::fromLatin1(codeType)}), qPrintable(call.errorText()));
        QVERIFY(call.next());
        QCOMPARE(call.value(0).toInt(), qstrcmp(codeType, "001") == 0 ? 4 : 0);
        // Every run must report ranNative.
        QVERIFY(call.ranNative());
    }
    // On PostgreSQL nothing is added to the local cache, and nothing marked 'each' stays prepared
    // on the server.
    if (m_backend == TestDatabase::Backend::Postgres) {
        QCOMPARE(SqlCall::cachedStatementCount(DbSession::Main), before);
        QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements "
                                                        "WHERE statement LIKE '%''each'' <> ''''%'")),
                 QStringLiteral("0"));
    }
    QCOMPARE(todaysLog(), QString());
}

void DataModulesTest::droppedConnectionPreparesAgain()
{
    QCOMPARE(DM_Main->GetScalarValue(KeptStatement, {"001"}), QStringLiteral("4"));
    // At least the kept statement is now cached.
    QVERIFY(SqlCall::cachedStatementCount(DbSession::Main) > 0);
    if (m_backend == TestDatabase::Backend::Postgres) {
        const QString pid = DM_Main->GetScalarValue(QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY2(m_db->execAsAdmin(QStringLiteral("SELECT pg_terminate_backend(") + pid + QStringLiteral(")")),
                 qPrintable(m_db->errorText()));
        QTRY_VERIFY(
            m_db->execAsAdmin(QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE pid = ") +
                              pid + QStringLiteral(") THEN RAISE EXCEPTION 'alive'; END IF; END $$")));
    } else {
        // The file handle goes away under the session, as when the connection is dropped.
        DbSession::connection(DbSession::Main).close();
    }
    // The kept statement belonged to the lost connection: the new one prepares it anew.
    QCOMPARE(DM_Main->GetScalarValue(KeptStatement, {"001"}), QStringLiteral("4"));
    // A direct SqlCall of the same text also runs natively after the loss.
    SqlCall call;
    QVERIFY2(call.exec(KeptStatement, {"001"}), qPrintable(call.errorText()));
    QVERIFY(call.ranNative());
    // Another value gives the same count as a plain literal query, so the statement prepared anew
    // binds its values correctly.
    QCOMPARE(DM_Main->GetScalarValue(KeptStatement, {"002"}),
             DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM T_CODE WHERE F_CODETYPE = '002'")));
    // The server holds one copy, not a second one left over.
    if (m_backend == TestDatabase::Backend::Postgres)
        QCOMPARE(serverPreparedCount(), QStringLiteral("1"));
    QCOMPARE(todaysLog(), QString());
}

// Statements whose text varies (values written into it) must not pile up on the server.
void DataModulesTest::statementsBuiltFromPartsStayBounded()
{
    // 600 distinct texts, since each number is written into the SQL.
    for (int i = 0; i < 600; ++i) {
        SqlCall call;
        QVERIFY2(call.exec(QStringLiteral("SELECT COUNT(*) FROM T_CODE WHERE F_CODE <> '") + QString::number(i) +
                           QLatin1Char('\'')),
                 qPrintable(call.errorText()));
        QVERIFY(call.next());
    }
    // The local cache holds at most 256 statements, and the server count may reach 258.
    QVERIFY(SqlCall::cachedStatementCount(DbSession::Main) <= 256);
    if (m_backend == TestDatabase::Backend::Postgres)
        QVERIFY(DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements")).toInt() <= 258);
    // The kept statement still answers correctly after the 600 distinct texts.
    QCOMPARE(DM_Main->GetScalarValue(KeptStatement, {"001"}), QStringLiteral("4"));
    QCOMPARE(todaysLog(), QString());
}

// A nested read of the same statement must not disturb the outer one's rows.
void DataModulesTest::statementStillReadIsNotTakenOver()
{
    const QString sql = QStringLiteral("SELECT F_CODE FROM T_CODE WHERE F_CODETYPE = ? ORDER BY F_CODE");
    // outer is still reading its rows while inner runs the same text with another value.
    SqlCall outer;
    QVERIFY2(outer.exec(sql, {"001"}), qPrintable(outer.errorText()));
    QStringList outerCodes;
    while (outer.next()) {
        outerCodes << outer.text(0);
        SqlCall inner;
        // inner must not take over the statement that outer is still reading, or the rest of
        // outer's rows would be lost.
        QVERIFY2(inner.exec(sql, {"nonesuch"}), qPrintable(inner.errorText()));
        QVERIFY(!inner.next());
    }
    // All four codes of type 001 came through despite the nested runs.
    QCOMPARE(outerCodes.size(), 4);
    SqlCall again;
    QVERIFY(again.exec(sql, {"001"}));
    QStringList againCodes;
    while (again.next())
        againCodes << again.text(0);
    QCOMPARE(againCodes, outerCodes);
}

// A kept statement over a table that gained a column reads the new shape.
void DataModulesTest::keptStatementFollowsAChangedTable()
{
    // T_SHAPE is dropped whatever happens in the slot.
    const auto drop = qScopeGuard([] { DM_Main->ExecuteInfo(QStringLiteral("DROP TABLE IF EXISTS T_SHAPE")); });
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("CREATE TABLE T_SHAPE(F_A VARCHAR(10))")));
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_SHAPE(F_A) VALUES('a')")));
    const QString select = QStringLiteral("SELECT * FROM T_SHAPE WHERE F_A = ?");
    SqlCall call;
    QVERIFY2(call.exec(select, {"a"}), qPrintable(call.errorText()));
    QVERIFY(call.next());
    QCOMPARE(call.record().count(), 1);
    // finish ends the read before the table changes.
    call.finish();
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("ALTER TABLE T_SHAPE ADD COLUMN F_B VARCHAR(10)")));
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("UPDATE T_SHAPE SET F_B = 'b'")));
    // The same call and text run natively again, yet return two columns and the new value.
    QVERIFY2(call.exec(select, {"a"}), qPrintable(call.errorText()));
    QVERIFY(call.ranNative());
    QVERIFY(call.next());
    QCOMPARE(call.record().count(), 2);
    QCOMPARE(call.value(QStringLiteral("F_B")).toString(), QStringLiteral("b"));
    QVERIFY(!call.next());
}

// Statements kept on an SQLite connection must not keep its file open once the connection is
// closed: not by the session, not under it (the driver's own close fails while they live).
void DataModulesTest::closingLetsGoOfTheFile()
{
    if (m_backend != TestDatabase::Backend::Sqlite)
        QSKIP("a PostgreSQL connection holds no file of this process");
    // Counts every entry of /proc/self/fd whose link target starts with the database path, so
    // files beside it, such as a -journal or -wal file, count as well.
    const QString file = DbSession::settings().database;
    auto handles = [&file] {
        int held = 0;
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFileInfo(descriptors.filePath(fd)).symLinkTarget().startsWith(file))
                ++held;
        }
        return held;
    };
    QCOMPARE(DM_Main->GetScalarValue(KeptStatement, {"001"}), QStringLiteral("4"));
    // The number of open handles with the kept statement cached, used as the baseline below.
    const int open = handles();
    QVERIFY(open > 0);
    // A read left unfinished ends with the connection.
    SqlCall unfinished;
    QVERIFY2(unfinished.exec(QStringLiteral("SELECT F_CODE FROM T_CODE WHERE F_CODETYPE = ? ORDER BY F_CODE"), {"001"}),
             qPrintable(unfinished.errorText()));
    QVERIFY(unfinished.ranNative());
    QVERIFY(unfinished.next());
    // Closing the session ends even the unfinished read, and afterwards no handle is left.
    DbSession::close(DbSession::Main);
    QCOMPARE(handles(), 0);
    // The unfinished read yields no more rows.
    QVERIFY(!unfinished.next());
    QVERIFY(DM_Main->GetConnectionDB());
    QCOMPARE(DM_Main->GetScalarValue(KeptStatement, {"001"}), QStringLiteral("4"));
    // Reconnecting brings back the same number of handles as before.
    QCOMPARE(handles(), open);
    // Closed under the session: the next statement opens the file again, and only once.
    DbSession::connection(DbSession::Main).close();
    QCOMPARE(DM_Main->GetScalarValue(KeptStatement, {"001"}), QStringLiteral("4"));
    QCOMPARE(handles(), open);
    QCOMPARE(todaysLog(), QString());
}

void DataModulesTest::lostConnectionInATransactionIsReportedNotRetried()
{
    if (m_backend == TestDatabase::Backend::Sqlite)
        QSKIP("an embedded SQLite file has no server connection to lose");
    {
        // The first insert belongs to the server session that is then killed, so it could not be
        // carried over to a new connection.
        DbTransaction transaction;
        QVERIFY(transaction.isActive());
        SqlCall call;
        QVERIFY(call.exec(QStringLiteral("INSERT INTO T_ZV_ORG(F_ID,F_NAME) VALUES(?,?)"), {"LOST1", "a"}));
        const QString pid = DM_Main->GetScalarValue(QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY2(m_db->execAsAdmin(QStringLiteral("SELECT pg_terminate_backend(") + pid + QStringLiteral(")")),
                 qPrintable(m_db->errorText()));
        // The second insert fails, and connectionFailed says the connection was lost rather than
        // the statement refused.
        QVERIFY(!call.exec(QStringLiteral("INSERT INTO T_ZV_ORG(F_ID,F_NAME) VALUES(?,?)"), {"LOST2", "b"}));
        QVERIFY(call.connectionFailed());
    }
    // Outside the transaction the next statement heals the connection; nothing was kept.
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_ID FROM T_ZV_ORG WHERE F_ID LIKE 'LOST%'")), 0);
}

void DataModulesTest::refusedStatementIsNotALostConnection()
{
    const QString insert = QStringLiteral("INSERT INTO T_ZV_ORG(F_ID,F_NAME) VALUES(?,?)");
    SqlCall call;
    // A duplicate key is a refused statement: it fails, but connectionFailed stays false, both
    // outside a transaction and inside one.
    QVERIFY(call.exec(insert, {"DUP", "a"}));
    QVERIFY(!call.exec(insert, {"DUP", "b"}));
    QVERIFY(!call.connectionFailed());
    DbTransaction transaction;
    QVERIFY(!call.exec(insert, {"DUP", "c"}));
    QVERIFY(!call.connectionFailed());
}

// Every byte value, NUL and quote and backslash among them, as a card photo is stored.
void DataModulesTest::photoBytesRoundTrip()
{
    QByteArray photo;
    // 2400 bytes cycle through every value from 0 to 255, about nine times over.
    for (int i = 0; i < 2400; ++i)
        photo += char(i % 256);
    SqlCall call;
    QVERIFY2(call.exec(QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_Photo,F_FLAG,F_Time) "
                                      "VALUES(?,?,?,?,?)"),
                       {"BYTES1", "0", photo, "0", "20261214120000"}),
             qPrintable(call.errorText()));
    QVERIFY2(call.exec(QStringLiteral("SELECT F_Photo FROM T_PersonPhoto WHERE F_PersonId=?"), {"BYTES1"}),
             qPrintable(call.errorText()));
    // The read goes through the native path and returns the bytes unchanged, followed by no second
    // row.
    QVERIFY(call.ranNative());
    QVERIFY(call.next());
    QCOMPARE(call.value(0).toByteArray(), photo);
    QVERIFY(!call.next());
}

// A NULL value stays NULL, an empty or unset text is stored as ''.
void DataModulesTest::nullAndEmptyTextStayApart()
{
    SqlCall call;
    const QString insert = QStringLiteral("INSERT INTO T_OnlineCheck(F_PersonId,F_CardNum,F_TerminalNum,F_LastError,"
                                          "F_Tries) VALUES(:id,:card,:terminal,:error,:tries)");
    // Four ways of giving nothing: a null QString, an empty literal, an invalid QVariant, and an
    // int-typed QVariant holding no value.
    QVERIFY2(call.exec(insert, QVariantMap{{"id", "NULL1"},
                                           {"card", QString()},
                                           {"terminal", ""},
                                           {"error", QVariant()},
                                           {"tries", QVariant(QMetaType::fromType<int>())}}),
             qPrintable(call.errorText()));
    QVERIFY2(call.exec(QStringLiteral("SELECT F_CardNum,F_TerminalNum,F_LastError,F_Tries,"
                                      "CASE WHEN F_LastError IS NULL THEN 1 ELSE 0 END FROM T_OnlineCheck "
                                      "WHERE F_PersonId=? AND F_CardNum='' AND F_TerminalNum=''"),
                       {"NULL1"}),
             qPrintable(call.errorText()));
    QVERIFY(call.next());
    // The two texts come back as '' and not NULL, while the invalid and typed-empty values come
    // back NULL.
    QVERIFY(!call.isNull(0));
    QCOMPARE(call.value(0).toString(), QString(""));
    QVERIFY(!call.isNull(1));
    QVERIFY(call.isNull(2));
    QVERIFY(call.isNull(3));
    QCOMPARE(call.text(3), QString()); // not "0"
    // utf8 of a NULL is empty.
    QVERIFY(call.utf8(2).isEmpty());
    QVERIFY(call.utf8(3).isEmpty());
    // The CASE column confirms on the server side that F_LastError is NULL.
    QCOMPARE(call.value(4).toInt(), 1);
}

// Integers come back as numbers, texts as texts (a code with leading zeros stays one), and a
// column is found by its name in any case.
void DataModulesTest::valuesComeBackAsTheColumnsDeclare()
{
    SqlCall call;
    // A quote, a backslash, CJK characters and LIKE wildcards in one text, all to be stored
    // exactly as given.
    const QString text = QStringLiteral("0'5\\ 中文 %_");
    QVERIFY2(call.exec(QStringLiteral("INSERT INTO T_OnlineCheck(F_PersonId,F_TerminalNum,F_LastError,F_Tries) "
                                      "VALUES(?,?,?,?)"),
                       {"TYPES1", "007", text, 42}),
             qPrintable(call.errorText()));
    // F_Tries+1 gets the alias F_Next, and COUNT(*) needs the GROUP BY over the other columns.
    QVERIFY2(call.exec(QStringLiteral("SELECT F_Tries,F_TerminalNum,F_LastError,F_Tries+1 AS F_Next,COUNT(*) "
                                      "FROM T_OnlineCheck WHERE F_PersonId=? GROUP BY F_Tries,F_TerminalNum,"
                                      "F_LastError"),
                       {"TYPES1"}),
             qPrintable(call.errorText()));
    QVERIFY(call.next());
    // Either integer width is accepted, since the two backends may report different sizes.
    const QList<int> integers{QMetaType::Int, QMetaType::LongLong};
    QVERIFY2(integers.contains(call.value(0).metaType().id()), call.value(0).metaType().name());
    QCOMPARE(call.value(0).toInt(), 42);
    QCOMPARE(call.value(1).metaType().id(), int(QMetaType::QString));
    // A text column keeps 007 with its leading zeros.
    QCOMPARE(call.value(1).toString(), QStringLiteral("007"));
    QCOMPARE(call.value(2).toString(), text);
    // Looking up the lower-case name still finds F_Next.
    QCOMPARE(call.value(QStringLiteral("f_next")).toInt(), 43);
    QVERIFY(integers.contains(call.value(4).metaType().id()));
    QCOMPARE(call.text(4), QStringLiteral("1"));
    // The same values as UTF-8 bytes: a text as stored, a number as its digits.
    QCOMPARE(call.utf8(2).toByteArray(), text.toUtf8());
    QCOMPARE(call.utf8(1).toByteArray(), QByteArray("007"));
    // utf8 of an integer gives its decimal digits.
    QCOMPARE(call.utf8(0).toByteArray(), QByteArray("42"));
    const QSqlRecord record = call.record();
    QCOMPARE(record.count(), 5);
    QCOMPARE(record.fieldName(1).toUpper(), QStringLiteral("F_TERMINALNUM"));
    // An update says how many rows it changed.
    QVERIFY(call.exec(QStringLiteral("UPDATE T_OnlineCheck SET F_Tries=F_Tries+1 WHERE F_PersonId=?"), {"TYPES1"}));
    // One matching row gives 1, and a key with no row gives 0.
    QCOMPARE(call.numRowsAffected(), 1);
    QVERIFY(call.exec(QStringLiteral("UPDATE T_OnlineCheck SET F_Tries=F_Tries+1 WHERE F_PersonId=?"), {"NONE"}));
    QCOMPARE(call.numRowsAffected(), 0);
}

// A refused statement inside a transaction is classified as before (a key taken twice, a value
// too wide), leaves the connection healthy, and the transaction's rows are not kept.
void DataModulesTest::failedStatementInATransactionRollsItBack()
{
    const QString insert = QStringLiteral("INSERT INTO T_ZV_ORG(F_ID,F_NAME) VALUES(?,?)");
    {
        DbTransaction transaction;
        QVERIFY(transaction.isActive());
        SqlCall call;
        QVERIFY2(call.exec(insert, {"TXN1", "a"}), qPrintable(call.errorText()));
        // The same key twice: the dialect sees a duplicate key, the failure is Other, and the
        // connection stays good.
        QVERIFY(!call.exec(insert, {"TXN1", "b"}));
        QVERIFY(DbSession::dialect().isDuplicateKey(call.lastError()));
        QCOMPARE(call.failure(), SqlCall::Failure::Other);
        QVERIFY(!call.connectionFailed());
    }
    // TXN1 was inserted without error, yet it is gone once the block has ended.
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_ID FROM T_ZV_ORG WHERE F_ID=?"), {"TXN1"}), 0);
    {
        DbTransaction transaction;
        SqlCall call;
        // A 19-digit card number is refused as ValueTooLong.
        QVERIFY(!call.exec(QStringLiteral("INSERT INTO T_OnlineCheck(F_PersonId,F_TerminalNum,F_CardNum) "
                                          "VALUES(?,?,?)"),
                           {"TXN2", "T", QStringLiteral("1234567890123456789")}));
        QCOMPARE(call.failure(), SqlCall::Failure::ValueTooLong);
    }
    // After both blocks, a plain insert outside any transaction succeeds, and only TXN3 remains.
    SqlCall after;
    QVERIFY2(after.exec(insert, {"TXN3", "c"}), qPrintable(after.errorText()));
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_ID FROM T_ZV_ORG WHERE F_ID LIKE ?"), {"TXN%"}), 1);
    QCOMPARE(todaysLog(), QString());
}

void DataModulesTest::columnWidthsComeFromTheCatalogue()
{
    // Widths are read from the database catalogue for the named table.
    const QHash<QString, int> widths =
        DbSession::dialect().columnWidths(DbSession::Main, QStringLiteral("T_BKRY_JBXX"));
    QCOMPARE(widths.value(QStringLiteral("F_ID")), 64);
    QCOMPARE(widths.value(QStringLiteral("F_NAME")), 400);
    // An unknown table gives an empty hash rather than an error.
    QVERIFY(DbSession::dialect().columnWidths(DbSession::Main, QStringLiteral("T_NO_SUCH_TABLE")).isEmpty());
}

// Start-up opens the connection in the initialisation thread; the user-interface thread
// carries on with it after that thread ended.
void DataModulesTest::connectionOfAnEndedThreadIsTakenOver()
{
    // The main connection is closed, so the starter thread has to open it.
    DbSession::close(DbSession::Main);
    bool connected = false;
    // connected is written in the thread and read only after wait has returned.
    std::unique_ptr<QThread> starter(QThread::create([&connected] { connected = DM_Main->GetConnectionDB(); }));
    starter->start();
    QVERIFY(starter->wait());
    QVERIFY(connected);
    // The main thread then goes on with the connection that the ended thread opened.
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM T_CODE WHERE F_CODETYPE = ?"), {"001"}),
             QStringLiteral("4"));
    QCOMPARE(todaysLog(), QString());
}

void DataModulesTest::workerWithoutConnectionIsLogged()
{
    // "unset" shows whether the worker really assigned a result.
    QString value = QStringLiteral("unset");
    // Unlike the counting threads, this worker opens no DbThreadConnection.
    std::unique_ptr<QThread> worker(
        QThread::create([&value] { value = DM_Main->GetScalarValue(QStringLiteral("SELECT 1")); }));
    worker->start();
    QVERIFY(worker->wait());
    QCOMPARE(value, QString());
    // The result is empty, and the log says the thread has no open database connection.
    QVERIFY(todaysLog().contains(QStringLiteral("当前线程未打开数据库连接")));
}

void DataModulesTest::seededCatalogueLoads()
{
    // The values below are those the seeded catalogue provides after loading.
    QVERIFY(DM_Config->Func_GetLocalConfigInfo());
    QCOMPARE(DM_Config->S0024, 500);
    QCOMPARE(DM_Config->S0018, 5);
    QCOMPARE(DM_Config->S0021, QStringLiteral("二代身份证"));
    QCOMPARE(DM_Config->C0008, QStringLiteral("N"));
    QCOMPARE(DM_Config->C0004, QStringLiteral("ZTAlarm.wav"));
    QCOMPARE(DM_Config->QueryUserId, QString());
    QVERIFY(DM_Config->Func_GetSysConfigLastTime());
    // The call succeeds, but LastConfigTime stays empty.
    QCOMPARE(DM_Config->LastConfigTime, QString());
}

void DataModulesTest::missingAlarmSoundShowsBoxAndStillLoads()
{
    // With no sound files, loading still succeeds but raises exactly one error box.
    QVERIFY(DM_Config->Func_GetLocalConfigInfo());
    QCOMPARE(m_prompt->boxes().size(), 1);
    const ScriptedPrompt::Box box = m_prompt->boxes().first();
    QCOMPARE(box.kind, PromptSink::Kind::Error);
    QCOMPARE(box.caption, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("请注意，未找到报警声音文件,报警时无法播放声音!"));

    // With both files present, the load raises no box.
    m_db->home().write(QStringLiteral("AlarmSound/ZTAlarm.wav"), "RIFF");
    m_db->home().write(QStringLiteral("AlarmSound/Alarm.wav"), "RIFF");
    m_prompt->clear();
    QVERIFY(DM_Config->Func_GetLocalConfigInfo());
    QCOMPARE(m_prompt->boxes().size(), 0);
    // Both files are removed again, so the other slots see the missing-file state.
    QFile::remove(m_db->home().file(QStringLiteral("AlarmSound/ZTAlarm.wav")));
    QFile::remove(m_db->home().file(QStringLiteral("AlarmSound/Alarm.wav")));
}

void DataModulesTest::normalisation_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // S0030 below 200 is raised to 200, higher values stay, and an empty value becomes 500.
    QTest::newRow("S0030 150 → 200") << "S0030"
                                     << "150"
                                     << "200";
    QTest::newRow("S0030 200 → 200") << "S0030"
                                     << "200"
                                     << "200";
    QTest::newRow("S0030 201 stays") << "S0030"
                                     << "201"
                                     << "201";
    QTest::newRow("S0030 empty → 500") << "S0030"
                                       << ""
                                       << "500";
    // S0024 outside 100 to 5000 becomes 200, so 50 and 9000 both do, while the ends 100 and 5000
    // stay.
    QTest::newRow("S0024 50 → 200") << "S0024"
                                    << "50"
                                    << "200";
    QTest::newRow("S0024 9000 → 200") << "S0024"
                                      << "9000"
                                      << "200";
    QTest::newRow("S0024 100 stays") << "S0024"
                                     << "100"
                                     << "100";
    QTest::newRow("S0024 5000 stays") << "S0024"
                                      << "5000"
                                      << "5000";
    // S0036 at 0 or empty becomes 2.
    QTest::newRow("S0036 0 → 2") << "S0036"
                                 << "0"
                                 << "2";
    QTest::newRow("S0036 empty → 2") << "S0036"
                                     << ""
                                     << "2";
    // An S0027 shorter than five characters becomes YYNNN, and a longer one is kept as it is.
    QTest::newRow("S0027 two characters → YYNNN") << "S0027"
                                                  << "YN"
                                                  << "YYNNN";
    QTest::newRow("S0027 empty → YYNNN") << "S0027"
                                         << ""
                                         << "YYNNN";
    QTest::newRow("S0027 six characters stay") << "S0027"
                                               << "NNNNNY"
                                               << "NNNNNY";
    // An S0028 shorter than two characters becomes NN, an empty S0041 becomes YYY, and an empty
    // S0049 becomes 0.
    QTest::newRow("S0028 one character → NN") << "S0028"
                                              << "Y"
                                              << "NN";
    QTest::newRow("S0041 empty → YYY") << "S0041"
                                       << ""
                                       << "YYY";
    QTest::newRow("S0049 empty → 0") << "S0049"
                                     << ""
                                     << "0";
}

void DataModulesTest::normalisation()
{
    QFETCH(QString, item);
    QFETCH(QString, value);
    // Puts the stored value back after the slot.
    ItemRestorer restore(item);
    // SetLocalConfig stores the value as given, as it also does with abc for S0018 below.
    // Normalising happens when the items are loaded.
    QVERIFY(DM_Config->SetLocalConfig(item, value));
    QVERIFY(DM_Config->Func_GetLocalConfigInfo());
    QTEST(configField(item), "expected");
}

void DataModulesTest::missingIntegerItemFailsLoad()
{
    ItemRestorer restore(QStringLiteral("S0016"));
    // With S0016's row deleted the load fails, and ItemRestorer adds the row back afterwards.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_SysConfig WHERE F_ItemId = ?"), {"S0016"}));
    QVERIFY(!DM_Config->Func_GetLocalConfigInfo());
    QVERIFY(todaysLog().contains(QStringLiteral("获取本地配置信息失败,TDM_Config->Func_GetLocalConfigInfo中错误:")));
}

void DataModulesTest::integerItemNotANumberFailsLoad()
{
    ItemRestorer restore(QStringLiteral("S0018"));
    // The non-number is stored without complaint, and only the load refuses it.
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("S0018"), QStringLiteral("abc")));
    QVERIFY(!DM_Config->Func_GetLocalConfigInfo());
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("S0018")) && log.contains(QStringLiteral("abc")), qPrintable(log));
    // The start-up message shows what the log says.
    QCOMPARE(DM_Config->LoadErrorText(), QStringLiteral("配置项S0018的值'abc'不是有效的整数"));
}

void DataModulesTest::s0050_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QStringList>("credentials");
    // Five comma-separated parts, with spaces around them trimmed.
    QTest::newRow("five parts") << "uid, pwd ,110101199001011234,张三,刑侦支队" << true
                                << QStringList{"uid", "pwd", "110101199001011234", "张三", "刑侦支队"};
    // Four parts fail the whole load.
    QTest::newRow("four parts fail") << "uid,pwd,110101199001011234,张三" << false << QStringList();
    // An empty value is accepted and leaves all five fields empty.
    QTest::newRow("empty leaves them empty") << "" << true << QStringList{"", "", "", "", ""};
}

void DataModulesTest::s0050()
{
    QFETCH(QString, value);
    QFETCH(bool, loads);
    ItemRestorer restore(QStringLiteral("S0050"));
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("S0050"), value));
    QCOMPARE(DM_Config->Func_GetLocalConfigInfo(), loads);
    if (!loads)
        return;
    const TDM_Config& c = *DM_Config;
    QTEST(QStringList({c.QueryUserId, c.QueryPassword, c.RequestUserCardId, c.RequestUserName, c.RequestUserDept}),
          "credentials");
}

void DataModulesTest::storedForms_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("base64");
    // The C items here are stored as Base64 and the others as DES hex.
    QTest::newRow("C0003 base64") << "C0003"
                                  << "20240101" << true;
    QTest::newRow("C0008 base64") << "C0008"
                                  << "Y" << true;
    QTest::newRow("S0003 DES hex") << "S0003"
                                   << "测试值" << false;
    QTest::newRow("00000 DES hex") << "00000"
                                   << "202405200930" << false;
}

void DataModulesTest::storedForms()
{
    QFETCH(QString, item);
    QFETCH(QString, value);
    QFETCH(bool, base64);
    ItemRestorer restore(item);
    // The expected stored form is computed with the same encoders, so the check is about which
    // form each item takes.
    const QString expected = base64 ? TStrOper::Base64Encode(value) : ZorvdesLib::EncryptTextHex(value);
    const QString rawSql = QStringLiteral("SELECT F_ItemValue FROM T_SysConfig WHERE F_ItemId = ?");

    QVERIFY(DM_Config->SetLocalConfig(item, value));
    // The raw column holds the encoded form, while GetLocalConfig returns the plain value.
    QCOMPARE(DM_Main->GetScalarValue(rawSql, {item}), expected);
    QCOMPARE(DM_Config->GetLocalConfig(item), value);

    // Added items take the same form, and the memo is enciphered.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_SysConfig WHERE F_ItemId = ?"), {item}));
    // Re-adding the item after deleting its row must store the same form.
    QVERIFY(DM_Config->AddLocalConfig(item, value, QStringLiteral("说明"), QStringLiteral("0")));
    QCOMPARE(DM_Main->GetScalarValue(rawSql, {item}), expected);
    QCOMPARE(DM_Config->GetLocalConfig(item), value);
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT F_ItemMemo FROM T_SysConfig WHERE F_ItemId = ?"), {item}),
             ZorvdesLib::EncryptTextHex(QStringLiteral("说明")));
    // F_OperTime is the fixed clock's time, written as yyyyMMddhhmm.
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT F_OperTime FROM T_SysConfig WHERE F_ItemId = ?"), {item}),
             QStringLiteral("202405200930"));
}

void DataModulesTest::missingItemReadsEmpty()
{
    bool ok = false;
    // A missing item reads as empty with ok still true, and nothing is logged.
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("Z0000"), &ok), QString());
    QVERIFY(ok);
    QVERIFY(!DM_Config->ExistsConfigInfo(QStringLiteral("Z0000")));
    QCOMPARE(todaysLog(), QString());
    // Saving an item that is not stored changes no row: a failure, not a success.
    QVERIFY(!DM_Config->SetLocalConfig(QStringLiteral("Z0000"), QStringLiteral("x")));
    QVERIFY(todaysLog().contains(QStringLiteral("SetLocalConfig错误:配置项Z0000不存在,未保存任何内容")));
    // The failed save does not create the row either.
    QVERIFY(!DM_Config->ExistsConfigInfo(QStringLiteral("Z0000")));
}

class SqliteDataModules : public DataModulesTest
{
    Q_OBJECT
public:
    // The SQLite run of every slot.
    SqliteDataModules() : DataModulesTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresDataModules : public DataModulesTest
{
    Q_OBJECT
public:
    // The PostgreSQL run of every slot.
    PostgresDataModules() : DataModulesTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // Both subclasses run under this one application object, and the image slots use QImage.
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqliteDataModules, PostgresDataModules>(argc, argv);
}

#include "test_datamodules.moc"
