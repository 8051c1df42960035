/*
 * Checks TDataBaseUpdate, the start-up schema upgrade, on SQLite and on PostgreSQL through one
 * subclass per backend. Each test brings the database to an older state: it loads a recorded
 * version-0 script, marks the current schema as version 0 in config item C9999, or drops an added
 * table, column, index, trigger or kept count. It then runs Func_UpdateDataBase and compares the
 * outcome with what a new database has, and what the log says. initTestCase snapshots the
 * new-database columns of the two person tables; init rebuilds them and T_USER and removes the log
 * before every test. Most tests run the upgrade a second time and expect an empty log, showing
 * that a finished step is skipped.
 */
#include "AdminRun.h"
#include "ConfigDataModule.h"
#include "DataBaseUpdate.h"
#include "DbSession.h"
#include "DesCipher.h"
#include "FileOper.h"
#include "HomeInstaller.h"
#include "MainDataModule.h"
#include "SqlDialect.h"
#include "TestDatabase.h"
#include "TestLog.h"
#include "UserOper.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlField>
#include <QSqlRecord>
#include <QTest>

#include <memory>

namespace {
// The value the version-0 upgrade writes into F_ZDRYLX of every existing row; the tests compare
// against it as a literal.
const QString ZdryValue = QStringLiteral("F867EFF573AFC0E0");

// Success lines of the six version-0 steps, in the order they run. idColumnIsNeverNarrowed selects
// entries by position, so the order must stay.
const QStringList StepSucceeded = {
    QStringLiteral("在T_BKRY_JBXX表中新增F_ZDRYLX字段成功"), QStringLiteral("更新T_BKRY_JBXX表中F_ZDRYLX字段值成功"),
    QStringLiteral("修改T_BKRY_JBXX表中主键长度成功"),       QStringLiteral("在T_AlarmBKRY表中新增F_ZDRYLX字段成功"),
    QStringLiteral("修改T_AlarmBKRY表中F_ID字段长度成功"),   QStringLiteral("更新T_AlarmBKRY表中F_ZDRYLX字段值成功")};

// Runs one statement with bound values. A failure prints the SQL and the driver's error, so a
// failed QVERIFY shows its cause.
bool exec(const QString& sql, const QVariantList& values = {})
{
    SqlCall call;
    if (call.exec(sql, values))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(call.errorText()));
    return false;
}

// First column of every row as text. Both a failed statement and an empty result give an empty
// list, so callers that must tell the two apart check another way.
QStringList column(const QString& sql, const QVariantList& bound = {})
{
    QStringList values;
    SqlCall call;
    if (call.exec(sql, bound))
        while (call.next())
            values << call.value(0).toString();
    return values;
}

// Names and, where the backend enforces them, widths: what a table takes.
QStringList columnsOf(const QString& table)
{
    QStringList columns;
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 <> 1")))
        return columns;
    const QSqlRecord record = call.record();
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i).toUpper() + QLatin1Char(':') + QString::number(record.field(i).length());
    columns.sort();
    return columns;
}

// Takes T_<kind> and the triggers that keep it off the counted tables, as before it existed.
bool dropKeptCount(const QString& kind, const QStringList& counted)
{
    // On PostgreSQL the count triggers hang on trigger functions, and dropping a function with
    // CASCADE takes its triggers too. Both the shared FN_<kind>() and the per-table
    // FN_<kind>_<table>() are dropped IF EXISTS, so either layout goes. Elsewhere the triggers are
    // named per table and event; for example, kind ListCount and table T_ZTRY_JBXX gives
    // TRG_ListCount_T_ZTRY_JBXX_Insert.
    const bool postgres = DbSession::dialect().driver() == QLatin1String("QPSQL");
    // One function for every table, or one per table.
    if (postgres && !exec(QStringLiteral("DROP FUNCTION IF EXISTS FN_") + kind + QStringLiteral("() CASCADE")))
        return false;
    for (const QString& table : counted) {
        if (postgres) {
            if (!exec(QStringLiteral("DROP FUNCTION IF EXISTS FN_") + kind + QLatin1Char('_') + table +
                      QStringLiteral("() CASCADE")))
                return false;
            continue;
        }
        for (const char* event : {"Insert", "Delete", "Update"})
            if (!exec(QStringLiteral("DROP TRIGGER IF EXISTS TRG_") + kind + QLatin1Char('_') + table +
                      QLatin1Char('_') + QLatin1String(event)))
                return false;
    }
    // Dropped without IF EXISTS: a database that already lacks the table makes this return false.
    return exec(QStringLiteral("DROP TABLE T_") + kind);
}

// Build-time directory holding the recorded old schema scripts.
QString versionRecordedDir()
{
    return QStringLiteral(KESTREL_SHELL_TEST_DIR);
}
} // namespace

// The upgrade from a recorded version-0 database to the current schema; one subclass per backend.
class DataBaseUpdateTest : public QObject
{
    Q_OBJECT

public:
    // Each subclass fixes the backend; initTestCase opens that backend's database.
    explicit DataBaseUpdateTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void upgradesVersion0ToCurrent();
    void existingColumnIsNotAddedAgain();
    void missingAlarmTableStillReachesVersion1();
    void currentVersionRunsNothing();
    void unknownVersionChangesNothing();
    void idColumnIsNeverNarrowed();
    void passwordColumnFitsAHashAfterTheUpgrade();
    void existingVersionItemIsUpdated();
    void listCountsAreAddedToAnOlderDatabase();
    void notUploadCountsAreAddedToAnOlderDatabase();
    void personCountsAreAddedToAnOlderDatabase();
    void uniqueKeyWaitsUntilNoNumberRepeats();
    void addedTableIsCreated_data();
    void addedTableIsCreated();
    void addedIndexIsCreated_data();
    void addedIndexIsCreated();
    void retiredIndexIsDropped_data();
    void retiredIndexIsDropped();
    void trigramTableIsCreatedAndFilled();
    void nameGramsAreAddedToAnOlderDatabase();
    void trigramTablesAreRebuiltAfterRowsWereRenumbered();
    void addedColumnIsAdded_data();
    void addedColumnIsAdded();
    void existsField_data();
    void existsField();

private:
    // Drops T_BKRY_JBXX, T_AlarmBKRY and T_USER and rebuilds them from the install schema, then
    // sets the version item back to "1".
    void restoreCurrentSchema();
    void recordVersion0();
    QString version();

    // Which backend this run uses; every per-backend query and check reads it.
    TestDatabase::Backend m_backend;
    // Created once in initTestCase and released last in cleanupTestCase, after the data modules
    // that use its connection.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    // Column lists of a new database, taken in initTestCase before any test changes the tables;
    // every upgrade must end with exactly these.
    QStringList m_currentBkry;
    QStringList m_currentAlarmBkry;
};

// Order matters: the database first, then the main module reads the installation and connects,
// then the config module. The snapshot's F_ZDRYLX check confirms it was taken from the current
// schema.
void DataBaseUpdateTest::initTestCase()
{
    m_db = std::make_unique<TestDatabase>(m_backend);
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    m_main = std::make_unique<TDM_Main>();
    QVERIFY(DM_Main->ReadInstallInfo());
    QVERIFY(DM_Main->GetConnectionDB());
    m_config = std::make_unique<TDM_Config>();
    m_currentBkry = columnsOf(QStringLiteral("T_BKRY_JBXX"));
    m_currentAlarmBkry = columnsOf(QStringLiteral("T_AlarmBKRY"));
    QVERIFY(!m_currentBkry.filter(QStringLiteral("F_ZDRYLX:")).isEmpty());
}

void DataBaseUpdateTest::init()
{
    restoreCurrentSchema();
    QFile::remove(TFileOper::LogFilePath());
}

// Released in reverse order of creation.
void DataBaseUpdateTest::cleanupTestCase()
{
    m_config.reset();
    m_main.reset();
    m_db.reset();
}

// Leaves every other table as the previous test left it, so tests that change other tables restore
// those themselves.
void DataBaseUpdateTest::restoreCurrentSchema()
{
    QVERIFY(exec(QStringLiteral("DROP TABLE IF EXISTS T_BKRY_JBXX")));
    QVERIFY(exec(QStringLiteral("DROP TABLE IF EXISTS T_AlarmBKRY")));
    QVERIFY(exec(QStringLiteral("DROP TABLE IF EXISTS T_USER")));
    // The install schema for the active dialect, the same script a new database is built from.
    const QString schema =
        SchemaInstaller::findDbDir() + QStringLiteral("/schema/") + DbSession::dialect().schemaFile();
    QFile file(schema);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The two tables and their indexes as a new database has them.
    for (const QString& statement : SchemaInstaller::splitScript(QString::fromUtf8(file.readAll())))
        if (statement.contains(QStringLiteral(" T_BKRY_JBXX ")) ||
            statement.contains(QStringLiteral(" T_AlarmBKRY ")) || statement.contains(QStringLiteral(" T_USER ")))
            QVERIFY(exec(statement));
    // The rebuilt table must equal the snapshot, otherwise later comparisons would measure the
    // wrong target.
    QCOMPARE(columnsOf(QStringLiteral("T_BKRY_JBXX")), m_currentBkry);
    // Delete, then add, so the item ends up with the same value, memo and type whether or not a
    // test removed or changed it.
    QVERIFY(exec(QStringLiteral("DELETE FROM T_SysConfig WHERE F_ItemId = ?"), {"C9999"}));
    QVERIFY(DM_Config->AddLocalConfig(QStringLiteral("C9999"), QStringLiteral("1"), QStringLiteral("数据库当前版本"),
                                      QStringLiteral("0")));
}

// Loads the recorded version-0 schema over the main database. The checks afterwards confirm the
// state: no F_ZDRYLX and no version item. The upgrade reads that missing item as version 0, as
// upgradesVersion0ToCurrent shows by reaching "1".
void DataBaseUpdateTest::recordVersion0()
{
    QString error;
    QVERIFY2(
        SchemaInstaller::applyScript(DbSession::Main, versionRecordedDir() + QStringLiteral("/schema_v0.sql"), error),
        qPrintable(error));
    QVERIFY(columnsOf(QStringLiteral("T_BKRY_JBXX")).filter(QStringLiteral("F_ZDRYLX:")).isEmpty());
    QVERIFY(!DM_Config->ExistsConfigInfo(QStringLiteral("C9999")));
}

// "<unreadable>" marks a failed read, so it never compares equal to a real version number.
QString DataBaseUpdateTest::version()
{
    bool ok = false;
    const QString value = DM_Config->GetLocalConfig(QStringLiteral("C9999"), &ok);
    return ok ? value : QStringLiteral("<unreadable>");
}

// Full version-0 upgrade with data in place: two persons and one alarm that points at the first of
// them.
void DataBaseUpdateTest::upgradesVersion0ToCurrent()
{
    recordVersion0();
    QVERIFY(exec(QStringLiteral("INSERT INTO T_BKRY_JBXX(F_ID, F_NAME) VALUES (?, ?), (?, ?)"),
                 {"B1", "5byg5LiJ", "B2", "5p2O5Zub"}));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_AlarmBKRY(F_AlarmId, F_ID) VALUES (?, ?)"), {"A1", "B1"}));

    TDataBaseUpdate update;
    QVERIFY(update.Func_UpdateDataBase());

    // After the upgrade the version item must read "1", with item type "0" and the original memo.
    QCOMPARE(version(), QStringLiteral("1"));
    SqlCall item;
    QVERIFY(item.exec(QStringLiteral("SELECT F_ItemType, F_ItemMemo FROM T_SysConfig WHERE F_ItemId = ?"), {"C9999"}));
    QVERIFY(item.next());
    QCOMPARE(item.value(0).toString(), QStringLiteral("0"));
    // The memo is stored as hex-encrypted text; DecryptTextHex turns it back into the readable
    // memo.
    QCOMPARE(ZorvdesLib::DecryptTextHex(item.value(1).toString()), QStringLiteral("数据库当前版本"));

    // Every row that existed before the upgrade receives ZdryValue in both tables.
    QCOMPARE(column(QStringLiteral("SELECT F_ZDRYLX FROM T_BKRY_JBXX")), QStringList({ZdryValue, ZdryValue}));
    QCOMPARE(column(QStringLiteral("SELECT F_ZDRYLX FROM T_AlarmBKRY")), QStringList({ZdryValue}));
    // What a new database takes, the upgraded one takes.
    QCOMPARE(columnsOf(QStringLiteral("T_BKRY_JBXX")), m_currentBkry);
    QCOMPARE(columnsOf(QStringLiteral("T_AlarmBKRY")), m_currentAlarmBkry);
    // A 64-character key and a 200-character F_ZDRYLX fit after the upgrade. This shows that the
    // key was widened and the added column has the new database's width, even where columnsOf
    // cannot show widths.
    QVERIFY(exec(QStringLiteral("INSERT INTO T_BKRY_JBXX(F_ID, F_ZDRYLX) VALUES (?, ?)"),
                 {QString(64, QLatin1Char('9')), QString(200, QLatin1Char('x'))}));

    const QString log = todaysLog();
    for (const QString& line : StepSucceeded)
        QVERIFY2(log.contains(line), qPrintable(line));
    // Every step's failure message contains this word, so its absence means no step failed.
    QVERIFY2(!log.contains(QStringLiteral("失败")), qPrintable(log));
}

// When F_ZDRYLX already exists, its add step is skipped without a log line. The value step still
// overwrites "old" with ZdryValue, and the alarm table still gets its column.
void DataBaseUpdateTest::existingColumnIsNotAddedAgain()
{
    recordVersion0();
    QVERIFY(exec(QStringLiteral("ALTER TABLE T_BKRY_JBXX ADD COLUMN F_ZDRYLX VARCHAR(200)")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_BKRY_JBXX(F_ID, F_ZDRYLX) VALUES (?, ?)"), {"B1", "old"}));

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());

    QCOMPARE(version(), QStringLiteral("1"));
    QCOMPARE(column(QStringLiteral("SELECT F_ZDRYLX FROM T_BKRY_JBXX")), QStringList({ZdryValue}));
    const QString log = todaysLog();
    QVERIFY(!log.contains(QStringLiteral("在T_BKRY_JBXX表中新增F_ZDRYLX字段")));
    QVERIFY(log.contains(QStringLiteral("更新T_BKRY_JBXX表中F_ZDRYLX字段值成功")));
    QVERIFY(log.contains(QStringLiteral("在T_AlarmBKRY表中新增F_ZDRYLX字段成功")));
}

// With the alarm table gone, its existence check fails and is logged, and each alarm step logs its
// failure. The person steps still succeed, Func_UpdateDataBase still returns true and the version
// still becomes 1: a failed step does not hold back the version.
void DataBaseUpdateTest::missingAlarmTableStillReachesVersion1()
{
    recordVersion0();
    QVERIFY(exec(QStringLiteral("DROP TABLE T_AlarmBKRY")));

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());

    QCOMPARE(version(), QStringLiteral("1"));
    const QString log = todaysLog();
    QVERIFY(log.contains(QStringLiteral("在T_BKRY_JBXX表中新增F_ZDRYLX字段成功")));
    QVERIFY(log.contains(QStringLiteral("判断表:T_AlarmBKRY中字段:F_ZDRYLX是否存在失败,错误原因:")));
    QVERIFY(log.contains(QStringLiteral("在T_AlarmBKRY表中新增F_ZDRYLX字段失败")));
    QVERIFY(log.contains(QStringLiteral("修改T_AlarmBKRY表中F_ID字段长度失败")));
    QVERIFY(log.contains(QStringLiteral("更新T_AlarmBKRY表中F_ZDRYLX字段值失败")));
    QVERIFY(log.contains(QStringLiteral("TDataBaseUpdate->ExecuteConfigInfo中错误:")));
}

// The upgrade goes by the stored version, not by the columns. An old schema marked "1" is left as
// it is, and nothing is logged.
void DataBaseUpdateTest::currentVersionRunsNothing()
{
    recordVersion0();
    QVERIFY(DM_Config->AddLocalConfig(QStringLiteral("C9999"), QStringLiteral("1"), QStringLiteral("数据库当前版本"),
                                      QStringLiteral("0")));
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QVERIFY(columnsOf(QStringLiteral("T_BKRY_JBXX")).filter(QStringLiteral("F_ZDRYLX:")).isEmpty());
    QCOMPARE(todaysLog(), QString());
}

// An unknown version makes the upgrade return false without touching schema, version or log.
void DataBaseUpdateTest::unknownVersionChangesNothing()
{
    recordVersion0();
    QVERIFY(DM_Config->AddLocalConfig(QStringLiteral("C9999"), QStringLiteral("3"), QStringLiteral("数据库当前版本"),
                                      QStringLiteral("0")));
    QVERIFY(!TDataBaseUpdate().Func_UpdateDataBase());
    QCOMPARE(version(), QStringLiteral("3"));
    QVERIFY(columnsOf(QStringLiteral("T_BKRY_JBXX")).filter(QStringLiteral("F_ZDRYLX:")).isEmpty());
    QCOMPARE(todaysLog(), QString());
}

// Starting from the current schema with only the version item set back to 0, the length steps
// still report success but leave the wider columns as they are. The 60-character alarm key
// survives unchanged.
void DataBaseUpdateTest::idColumnIsNeverNarrowed()
{
    // A current database marked version 0 has wider identifiers than the step asks for.
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("C9999"), QStringLiteral("0")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_AlarmBKRY(F_AlarmId, F_ID) VALUES (?, ?)"),
                 {"A1", QString(60, QLatin1Char('7'))}));
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QCOMPARE(version(), QStringLiteral("1"));
    QCOMPARE(columnsOf(QStringLiteral("T_BKRY_JBXX")), m_currentBkry);
    QCOMPARE(columnsOf(QStringLiteral("T_AlarmBKRY")), m_currentAlarmBkry);
    QCOMPARE(column(QStringLiteral("SELECT F_ID FROM T_AlarmBKRY")), QStringList({QString(60, QLatin1Char('7'))}));
    // Entries 1 and 2 (person value and key length) and 4 and 5 (alarm key length and value). The
    // two add steps are absent because both columns already exist.
    for (const QString& line : StepSucceeded.mid(1, 2) + StepSucceeded.mid(4))
        QVERIFY2(todaysLog().contains(line), qPrintable(line));
}

// The old system's databases, at version 0 or 1, kept passwords of 10 characters; a hash
// needs 128.
void DataBaseUpdateTest::passwordColumnFitsAHashAfterTheUpgrade()
{
    QString error;
    QVERIFY2(SchemaInstaller::applyScript(DbSession::Main, versionRecordedDir() + QStringLiteral("/schema_user_v0.sql"),
                                          error),
             qPrintable(error));
    // Declared width of F_USERPASS as the dialect reads it from the live table.
    const auto passWidth = [] {
        return DbSession::dialect().columnWidths(DbSession::Main, QStringLiteral("T_USER")).value("F_USERPASS");
    };
    QCOMPARE(passWidth(), 10);
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    // SQLite enforces no declared width: there the column is left as it is.
    if (m_backend == TestDatabase::Backend::Postgres) {
        // Only PostgreSQL shows the new width and logs the change; SQLite goes on with the
        // declared width unchanged.
        QCOMPARE(passWidth(), TDataBaseUpdate::UserPassWidth);
        QVERIFY(todaysLog().contains(QStringLiteral("修改T_USER表中F_UserPass字段长度成功")));
    }

    // A user added after the upgrade must validate with its own password and be refused with
    // another, which holds only if the stored form fits the column.
    TUserOper users;
    TUserInfo user;
    user.UserId = users.Func_GetNewUserId();
    user.UserName = QStringLiteral("升级后");
    user.JobNum = QStringLiteral("2001");
    QVERIFY(users.Func_AddUserInfo(user, QStringLiteral("Pass2001")));
    QVERIFY(users.Func_ValidateUserInfo(QStringLiteral("2001"), QStringLiteral("Pass2001")));
    QVERIFY(!users.Func_ValidateUserInfo(QStringLiteral("2001"), QStringLiteral("Pass2002")));

    // Once wide enough, later starts change nothing.
    QFile::remove(TFileOper::LogFilePath());
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QCOMPARE(todaysLog(), QString());
}

// UpdateVersion changes an existing item in place: the value becomes "1" and there is still
// exactly one C9999 row.
void DataBaseUpdateTest::existingVersionItemIsUpdated()
{
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("C9999"), QStringLiteral("0")));
    TDataBaseUpdate update;
    QVERIFY(update.UpdateVersion(QStringLiteral("1")));
    QCOMPARE(version(), QStringLiteral("1"));
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM T_SysConfig WHERE F_ItemId = 'C9999'")),
             QStringList({QStringLiteral("1")}));
}

// T_ListCount keeps row counts per list and per category. The rows are inserted after the table
// and its triggers are dropped, so only the upgrade can count them.
void DataBaseUpdateTest::listCountsAreAddedToAnOlderDatabase()
{
    const QStringList lists = {"T_ZTRY_JBXX", "T_BKRY_JBXX", "T_LKRY_JBXX"};
    // A database from before the kept list sizes: no T_ListCount, no triggers.
    QVERIFY(dropKeptCount(QStringLiteral("ListCount"), lists));
    for (const QString& list : lists)
        QVERIFY(exec(QStringLiteral("DELETE FROM ") + list));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_ZTRY_JBXX (RYID) VALUES ('Z1'), ('Z2')")));
    QVERIFY(exec(
        QStringLiteral("INSERT INTO T_BKRY_JBXX (F_ID, F_ZDRYLXDM) VALUES ('B1', '4'), ('B2', '4'), ('B3', NULL)")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_LKRY_JBXX (F_ID, F_CardNum) VALUES ('L1', '110101199003071234')")));
    // Concatenation with || turns a NULL category into a NULL result, so a row such as
    // "T_BKRY_JBXX/=1" shows uncategorised rows are kept under an empty category. F_Count <> 0
    // hides zero rows.
    const QString kept = QStringLiteral("SELECT F_ListName || '/' || F_Category || '=' || F_Count FROM T_ListCount "
                                        "WHERE F_Count <> 0 ORDER BY F_ListName, F_Category");

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    // Trace: T_BKRY_JBXX has B1 and B2 in category 4 and B3 with NULL, giving "/4=2" and "/=1".
    // The lists without categories give "/=2" for T_ZTRY_JBXX and "/=1" for T_LKRY_JBXX.
    QCOMPARE(column(kept), QStringList({"T_BKRY_JBXX/=1", "T_BKRY_JBXX/4=2", "T_LKRY_JBXX/=1", "T_ZTRY_JBXX/=2"}));
    QVERIFY(todaysLog().contains(QStringLiteral("创建比对库条数表T_ListCount成功")));
    // From here on the lists' triggers keep them.
    QVERIFY(exec(QStringLiteral("DELETE FROM T_BKRY_JBXX WHERE F_ID = 'B1'")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_ZTRY_JBXX (RYID) VALUES ('Z3')")));
    // Deleting B1 takes category 4 from 2 to 1, and inserting Z3 takes T_ZTRY_JBXX from 2 to 3,
    // each done by the triggers.
    QCOMPARE(column(kept), QStringList({"T_BKRY_JBXX/=1", "T_BKRY_JBXX/4=1", "T_LKRY_JBXX/=1", "T_ZTRY_JBXX/=3"}));
    // A later start finds the table and changes nothing.
    QFile::remove(TFileOper::LogFilePath());
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QCOMPARE(todaysLog(), QString());
    // The lists are emptied so later tests start without these rows.
    for (const QString& list : lists)
        QVERIFY(exec(QStringLiteral("DELETE FROM ") + list));
}

// T_NotUploadCount counts rows whose F_IsUpload is '0'. Before the upgrade that is L1 and L3 in
// T_LPerson, and F1 in T_FPerson.
void DataBaseUpdateTest::notUploadCountsAreAddedToAnOlderDatabase()
{
    const QStringList tables = {"T_LPerson", "T_FPerson"};
    // A database from before the kept count: no T_NotUploadCount, no triggers.
    QVERIFY(dropKeptCount(QStringLiteral("NotUploadCount"), tables));
    for (const QString& table : tables)
        QVERIFY(exec(QStringLiteral("DELETE FROM ") + table));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_LPerson (F_PersonId, F_IsUpload) VALUES ('L1', '0'), ('L2', '1'), "
                                "('L3', '0')")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_FPerson (F_PersonId, F_IsUpload) VALUES ('F1', '0'), ('F2', '1')")));
    const QString kept =
        QStringLiteral("SELECT F_TableName || '=' || F_Count FROM T_NotUploadCount ORDER BY F_TableName");

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QCOMPARE(column(kept), QStringList({"T_FPerson=1", "T_LPerson=2"}));
    QVERIFY(todaysLog().contains(QStringLiteral("创建未上传条数表T_NotUploadCount成功")));
    // From here on the person tables' triggers keep it.
    QVERIFY(exec(QStringLiteral("UPDATE T_LPerson SET F_IsUpload = '1' WHERE F_PersonId = 'L1'")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_FPerson (F_PersonId, F_IsUpload) VALUES ('F3', '0')")));
    QCOMPARE(column(kept), QStringList({"T_FPerson=2", "T_LPerson=1"}));
    QFile::remove(TFileOper::LogFilePath());
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QCOMPARE(todaysLog(), QString());
    for (const QString& table : tables)
        QVERIFY(exec(QStringLiteral("DELETE FROM ") + table));
}

// T_PersonCount counts every row per table, both current and history. T_Old_FPerson starts empty,
// so the F_Count <> 0 filter hides it until it gains a row.
void DataBaseUpdateTest::personCountsAreAddedToAnOlderDatabase()
{
    const QStringList tables = {"T_LPerson", "T_Old_LPerson", "T_FPerson", "T_Old_FPerson"};
    // A database from before the kept table sizes: no T_PersonCount, no triggers.
    QVERIFY(dropKeptCount(QStringLiteral("PersonCount"), tables));
    for (const QString& table : tables)
        QVERIFY(exec(QStringLiteral("DELETE FROM ") + table));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_LPerson (F_PersonId) VALUES ('L1'), ('L2'), ('L3')")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_Old_LPerson (F_PersonId) VALUES ('L0')")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_FPerson (F_PersonId) VALUES ('F1')")));
    const QString kept = QStringLiteral("SELECT F_TableName || '=' || F_Count FROM T_PersonCount WHERE F_Count <> 0 "
                                        "ORDER BY F_TableName");

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QCOMPARE(column(kept), QStringList({"T_FPerson=1", "T_LPerson=3", "T_Old_LPerson=1"}));
    QVERIFY(todaysLog().contains(QStringLiteral("创建登记条数表T_PersonCount成功")));
    // From here on the person tables' triggers keep it: a clean-up moves rows to the history.
    QVERIFY(exec(QStringLiteral("INSERT INTO T_Old_LPerson (F_PersonId) SELECT F_PersonId FROM T_LPerson "
                                "WHERE F_PersonId IN ('L1', 'L2')")));
    QVERIFY(exec(QStringLiteral("DELETE FROM T_LPerson WHERE F_PersonId IN ('L1', 'L2')")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_Old_FPerson (F_PersonId) VALUES ('F0')")));
    QCOMPARE(column(kept), QStringList({"T_FPerson=1", "T_LPerson=1", "T_Old_FPerson=1", "T_Old_LPerson=3"}));
    QFile::remove(TFileOper::LogFilePath());
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QCOMPARE(todaysLog(), QString());
    for (const QString& table : tables)
        QVERIFY(exec(QStringLiteral("DELETE FROM ") + table));
}

// The upgrade must not build the unique key while a number repeats. It logs the repeated value
// with its count and tries again at each start.
void DataBaseUpdateTest::uniqueKeyWaitsUntilNoNumberRepeats()
{
    // A local list from before the unique key on the identity number.
    QVERIFY(exec(QStringLiteral("DROP TABLE T_LKRY_JBXX")));
    QVERIFY(exec(QStringLiteral("CREATE TABLE T_LKRY_JBXX (F_ID VARCHAR(28) PRIMARY KEY, F_CardNum VARCHAR(18))")));
    const QString insert = QStringLiteral("INSERT INTO T_LKRY_JBXX (F_ID, F_CardNum) VALUES (?, ?)");
    const QString number = QStringLiteral("110101199003071234");
    QVERIFY(exec(insert, {"L1", number}));
    QVERIFY(exec(insert, {"L2", number}));
    // Two rows without a number; the expected count of two for the repeated value shows that NULLs
    // are not counted as repeats.
    QVERIFY(exec(QStringLiteral("INSERT INTO T_LKRY_JBXX (F_ID) VALUES ('L3'), ('L4')")));

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QVERIFY2(todaysLog().contains(QStringLiteral("为T_LKRY_JBXX建立唯一约束(F_CardNum)失败:以下值重复,请先处理:") +
                                  number + QStringLiteral("(2条)")),
             qPrintable(todaysLog()));
    // A third copy is still accepted, which shows the constraint was not created.
    QVERIFY(exec(insert, {"L5", number}));

    // With L2 and L5 gone only L1 has the number, so the next start can build the key.
    QVERIFY(exec(QStringLiteral("DELETE FROM T_LKRY_JBXX WHERE F_ID IN ('L2', 'L5')")));
    QFile::remove(TFileOper::LogFilePath());
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QVERIFY2(todaysLog().contains(QStringLiteral("为T_LKRY_JBXX建立唯一约束(F_CardNum)成功")), qPrintable(todaysLog()));
    {
        // SqlCall is used instead of exec() so that this expected failure prints no warning.
        SqlCall call;
        QVERIFY(!call.exec(insert, {"L6", number}));
    }
    QFile::remove(TFileOper::LogFilePath());
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QCOMPARE(todaysLog(), QString());

    // The list as a new database has it, for the tests after this one.
    QVERIFY(exec(QStringLiteral("DROP TABLE T_LKRY_JBXX")));
    QFile file(SchemaInstaller::findDbDir() + QStringLiteral("/schema/") + DbSession::dialect().schemaFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Rebuilds the table plus its indexes and triggers, which carry the T_LKRY_JBXX_ prefix in
    // their names.
    for (const QString& statement : SchemaInstaller::splitScript(QString::fromUtf8(file.readAll())))
        if (statement.contains(QStringLiteral(" T_LKRY_JBXX ")) || statement.contains(QStringLiteral("T_LKRY_JBXX_")))
            QVERIFY(exec(statement));
}

// The added table must appear whichever version the database is at, so both starting versions are
// run.
void DataBaseUpdateTest::addedTableIsCreated_data()
{
    QTest::addColumn<bool>("fromVersion0");
    QTest::newRow("version 0") << true;
    QTest::newRow("version 1") << false;
}

// Databases installed before the remote check's queue existed lack it, at either version.
void DataBaseUpdateTest::addedTableIsCreated()
{
    QFETCH(bool, fromVersion0);
    const QString table = QStringLiteral("T_OnlineCheck");
    // The table must be on the upgrade's list, and the new database's column list is the target.
    QVERIFY(TDataBaseUpdate::AddedTables().contains(table));
    const QStringList current = columnsOf(table);
    QVERIFY(!current.isEmpty());
    if (fromVersion0)
        recordVersion0();
    QVERIFY(exec(QStringLiteral("DROP TABLE T_OnlineCheck")));

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());

    QCOMPARE(version(), QStringLiteral("1"));
    QCOMPARE(columnsOf(table), current);
    QVERIFY2(todaysLog().contains(QStringLiteral("新建T_OnlineCheck表成功")), qPrintable(todaysLog()));
    // With its defaults, its key and its index.
    QVERIFY(exec(QStringLiteral("INSERT INTO T_OnlineCheck(F_PersonId, F_TerminalNum) VALUES (?, ?)"), {"P1", "T1"}));
    // Inserting only the key and terminal must leave both defaults at 0, so their concatenation
    // reads "00".
    QCOMPARE(column(QStringLiteral("SELECT F_Fallback || F_Tries FROM T_OnlineCheck")), QStringList{"00"});
    SqlCall duplicate;
    // A second row for the same person is refused, which shows F_PersonId is the table's key.
    QVERIFY(!duplicate.exec(QStringLiteral("INSERT INTO T_OnlineCheck(F_PersonId, F_TerminalNum) VALUES (?, ?)"),
                            {"P1", "T2"}));
    // PostgreSQL stores unquoted names in lower case, hence lower(?) for the table name and the
    // case-insensitive match below.
    const QString index = m_backend == TestDatabase::Backend::Sqlite
                              ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?")
                              : QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename=lower(?)");
    QVERIFY(column(index, {table}).filter(QStringLiteral("TerminalNum_QueueTime"), Qt::CaseInsensitive).size() == 1);

    // Once there, later starts leave it alone.
    QFile::remove(TFileOper::LogFilePath());
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QVERIFY(!todaysLog().contains(table));
    // P1 is still there after the second start, so the existing table was neither dropped nor
    // recreated.
    QCOMPARE(column(QStringLiteral("SELECT F_PersonId FROM T_OnlineCheck")), QStringList{"P1"});
    QVERIFY(exec(QStringLiteral("DELETE FROM T_OnlineCheck")));
}

// Each row gives the index, its table, a statement the index is meant to serve and that
// statement's bound values.
void DataBaseUpdateTest::addedIndexIsCreated_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("query"); // a statement that SQLite answers through the index
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("alarm query of one type over a period")
        << "IX_T_AlarmInfo_AlarmType_AlarmTime_AlarmId"
        << "T_AlarmInfo"
        << "SELECT COUNT(*) FROM T_AlarmInfo WHERE F_AlarmTime >= ? AND F_AlarmTime <= ? AND F_AlarmType = ?"
        << QVariantList{"20261201000000", "20261207235959", "02"};
    QTest::newRow("hindsight check of registrations' alarms")
        << "IX_T_AlarmInfo_PersonId_AlarmType"
        << "T_AlarmInfo"
        << "SELECT F_PersonId FROM T_AlarmInfo WHERE F_AlarmType=? AND F_PersonId IN (?,?)"
        << QVariantList{"01", "P1", "P2"};
    QTest::newRow("person list of one region in time order")
        << "IX_T_Old_LPerson_Region_RegTime_PersonId"
        << "T_Old_LPerson"
        << "SELECT F_PersonId FROM T_Old_LPerson WHERE F_Region = ? ORDER BY F_RegTime DESC, F_PersonId DESC LIMIT 25"
        << QVariantList{"110101"};
    QTest::newRow("person list of pinyin initials in time order")
        << "IX_T_LPerson_Name_PY2_RegTime_PersonId"
        << "T_LPerson"
        << "SELECT F_PersonId FROM T_LPerson WHERE substr(F_Name_PY, 1, 2) = ? AND substr(F_Name_PY, 1, 3) = ? "
           "ORDER BY F_RegTime DESC, F_PersonId DESC LIMIT 25"
        << QVariantList{"ZW", "ZWX"};
}

// A database made before an index gets it at the next start, and the statement it serves
// uses it.
void DataBaseUpdateTest::addedIndexIsCreated()
{
    QFETCH(QString, index);
    QFETCH(QString, table);
    QFETCH(QString, query);
    QFETCH(QVariantList, values);
    // The index must be on the upgrade's list before it is dropped and expected back.
    QVERIFY(TDataBaseUpdate::AddedIndexes().contains(index));
    const QString indexes = m_backend == TestDatabase::Backend::Sqlite
                                ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?")
                                : QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename=lower(?)");
    QVERIFY(exec(QStringLiteral("DROP INDEX ") + index));
    QVERIFY(!column(indexes, {table}).contains(index, Qt::CaseInsensitive));

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());

    QVERIFY(column(indexes, {table}).contains(index, Qt::CaseInsensitive));
    // Recreating an index writes no log line.
    QCOMPARE(todaysLog(), QString());
    // Only SQLite is asked for a plan. Column 3 of EXPLAIN QUERY PLAN holds the detail text, which
    // names the index a step uses.
    if (m_backend == TestDatabase::Backend::Sqlite) {
        SqlCall call;
        QVERIFY(call.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + query, values));
        QString plan;
        while (call.next())
            plan += call.text(3) + QLatin1Char(' ');
        QVERIFY2(plan.contains(index), qPrintable(plan));
    }
}

// Each row gives the retired index and the table and column needed to recreate it as an old
// database had it.
void DataBaseUpdateTest::retiredIndexIsDropped_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::newRow("region alone") << "IX_T_Old_LPerson_Region"
                                  << "T_Old_LPerson"
                                  << "F_Region";
    QTest::newRow("pattern index of the initials") << "IX_T_LPerson_Name_PY_Prefix"
                                                   << "T_LPerson"
                                                   << "F_Name_PY";
}

// An index of a database made before the one that took its place is dropped at the next
// start, the new one kept.
void DataBaseUpdateTest::retiredIndexIsDropped()
{
    QFETCH(QString, index);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QString replacement;
    // RetiredIndexes pairs each retired index with its replacement. An index missing from the list
    // leaves replacement empty and fails the check below.
    for (const QStringList& retired : TDataBaseUpdate::RetiredIndexes())
        if (retired[0] == index)
            replacement = retired[1];
    QVERIFY(!replacement.isEmpty());
    const QString indexes = m_backend == TestDatabase::Backend::Sqlite
                                ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?")
                                : QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename=lower(?)");
    QVERIFY(exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(index, table, field)));

    // The upgrade drops the old index silently and keeps or creates the replacement.
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());

    const QStringList present = column(indexes, {table});
    QVERIFY(!present.contains(index, Qt::CaseInsensitive));
    QVERIFY(present.contains(replacement, Qt::CaseInsensitive));
    QCOMPARE(todaysLog(), QString());
}

// A SQLite database from before the contains-searches' trigram tables: the upgrade creates
// them, copies the rows already there and keeps them from then on.
void DataBaseUpdateTest::trigramTableIsCreatedAndFilled()
{
    if (!DbSession::dialect().hasTrigramTables())
        QSKIP("PostgreSQL searches through pg_trgm indexes on the columns");
    for (const char* trigger : {"TRG_LPerson_FtsInsert", "TRG_LPerson_FtsDelete", "TRG_LPerson_FtsUpdate"})
        QVERIFY(exec(QStringLiteral("DROP TRIGGER ") + QLatin1String(trigger)));
    QVERIFY(exec(QStringLiteral("DROP TABLE FTS_LPerson")));
    QVERIFY(exec(QStringLiteral("INSERT INTO T_LPerson(F_PersonId, F_Name) VALUES (?, ?)"), {"P1", "欧阳春花"}));

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    QVERIFY2(todaysLog().contains(QStringLiteral("新建FTS_LPerson表成功")), qPrintable(todaysLog()));

    // The column filter limits MATCH to F_Name, and each quoted phrase is three characters long,
    // the size the trigram search needs.
    const QString found = QStringLiteral("SELECT F_PersonId FROM FTS_LPerson WHERE FTS_LPerson MATCH ? ORDER BY 1");
    QCOMPARE(column(found, {"F_Name : \"阳春花\""}), QStringList{"P1"});
    QVERIFY(exec(QStringLiteral("INSERT INTO T_LPerson(F_PersonId, F_Name) VALUES (?, ?)"), {"P2", "司马春花"}));
    // The insert and the update must reach the trigram table at once, which shows the triggers
    // were recreated along with the table.
    QVERIFY(exec(QStringLiteral("UPDATE T_LPerson SET F_Name = ? WHERE F_PersonId = ?"), {"欧阳秋月", "P1"}));
    QCOMPARE(column(found, {"F_Name : \"马春花\""}), QStringList{"P2"});
    QCOMPARE(column(found, {"F_Name : \"阳秋月\""}), QStringList{"P1"});
    QVERIFY(exec(QStringLiteral("DELETE FROM T_LPerson")));
    // Deleting every registration must leave the trigram table empty as well.
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM FTS_LPerson")), QStringList{"0"});
}

// A database from before the short names' grams gets them at the next start, filled from the
// registrations already there (SQLite: the view, the FTS table and its triggers; PostgreSQL: the
// function and its GIN indexes).
void DataBaseUpdateTest::nameGramsAreAddedToAnOlderDatabase()
{
    const bool sqlite = m_backend == TestDatabase::Backend::Sqlite;
    if (sqlite) {
        for (const char* trigger :
             {"TRG_LPersonGrams_FtsInsert", "TRG_LPersonGrams_FtsDelete", "TRG_LPersonGrams_FtsUpdate"})
            QVERIFY(exec(QStringLiteral("DROP TRIGGER ") + QLatin1String(trigger)));
        QVERIFY(exec(QStringLiteral("DROP TABLE FTS_LPersonGrams")));
        QVERIFY(exec(QStringLiteral("DROP VIEW V_LPersonGrams")));
    } else {
        // CASCADE also drops the indexes built on this function.
        QVERIFY(exec(QStringLiteral("DROP FUNCTION FN_NameGrams CASCADE")));
    }
    QVERIFY(exec(QStringLiteral("INSERT INTO T_LPerson(F_PersonId, F_Name) VALUES (?, ?)"), {"P1", "欧阳春花"}));

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());

    const QString found =
        sqlite ? QStringLiteral("SELECT F_PersonId FROM FTS_LPersonGrams WHERE FTS_LPersonGrams MATCH ? ORDER BY 1")
               : QStringLiteral("SELECT F_PersonId FROM T_LPerson WHERE FN_NameGrams(F_Name) @> ARRAY[CAST(? AS text)] "
                                "ORDER BY 1");
    // SQLite's MATCH needs the gram quoted as a phrase; PostgreSQL compares against a one-element
    // text array.
    auto phrase = [&](const char* text) {
        return sqlite ? QStringLiteral("\"%1\"").arg(QString::fromUtf8(text)) : QString::fromUtf8(text);
    };
    // P1 existed before the upgrade, so finding it shows the existing rows were filled in. P2,
    // added afterwards, shows the triggers or the function keep the grams up to date.
    QCOMPARE(column(found, {phrase("春花")}), QStringList{"P1"});
    QVERIFY(exec(QStringLiteral("INSERT INTO T_LPerson(F_PersonId, F_Name) VALUES (?, ?)"), {"P2", "王五"}));
    QCOMPARE(column(found, {phrase("五")}), QStringList{"P2"});
    if (!sqlite) {
        // In the C++ source, "\\_" puts \_ into the SQL, so the underscore matches only itself and
        // the pattern matches names ending in _grams.
        const QStringList indexes = column(QStringLiteral("SELECT indexname FROM pg_indexes WHERE indexname LIKE "
                                                          "'%\\_grams' ORDER BY 1"));
        QCOMPARE(indexes.size(), 6);
        // Analysed at once: the planner knows how common a gram is.
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM pg_stats WHERE tablename = 'ix_t_lperson_name_grams'")),
                 QStringList{"1"});
    }
    QVERIFY(exec(QStringLiteral("DELETE FROM T_LPerson")));
}

// A restore from a dump (or a VACUUM) may renumber the registration rows; the trigram table
// keeps the old rowids, and the next registration whose rowid one of them holds is refused.
void DataBaseUpdateTest::trigramTablesAreRebuiltAfterRowsWereRenumbered()
{
    if (!DbSession::dialect().hasTrigramTables())
        QSKIP("PostgreSQL searches through pg_trgm indexes on the columns");
    const QString insert = QStringLiteral("INSERT INTO T_LPerson(rowid, F_PersonId, F_Name) VALUES (?, ?, ?)");
    QVERIFY(exec(insert, {11, "P1", "欧阳春花"}));
    QVERIFY(exec(insert, {12, "P2", "司马秋月"}));
    QVERIFY(exec(QStringLiteral("UPDATE T_LPerson SET rowid = rowid - 10")));
    QVERIFY(!exec(insert, {11, "P3", "诸葛明亮"}));

    // Runs the admin tool's trigram rebuild on this test's home directory; it must exit with 0 and
    // report the rebuild.
    const AdminRun run =
        AdminRun::run(QStringLiteral(KESTREL_ADMIN), {QStringLiteral("trigrams"), QStringLiteral("rebuild"),
                                                      QStringLiteral("--home"), m_db->home().path()});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains(QStringLiteral("已按登记记录重建")), qPrintable(run.out + run.err));

    // Counts registrations whose trigram row has both the same rowid and the same person id. Two
    // paired rows and two rows in total mean the stale entries are gone.
    const QString paired = QStringLiteral("SELECT COUNT(*) FROM T_LPerson p JOIN FTS_LPerson f "
                                          "ON f.rowid = p.rowid AND f.F_PersonId = p.F_PersonId");
    QCOMPARE(column(paired), QStringList{"2"});
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM FTS_LPerson")), QStringList{"2"});
    // The triggers are back: the next registration goes in and is found, a deleted one is gone.
    QVERIFY(exec(insert, {11, "P3", "诸葛明亮"}));
    const QString found = QStringLiteral("SELECT F_PersonId FROM FTS_LPerson WHERE FTS_LPerson MATCH ? ORDER BY 1");
    QCOMPARE(column(found, {"F_Name : \"葛明亮\""}), QStringList{"P3"});
    QVERIFY(exec(QStringLiteral("DELETE FROM T_LPerson WHERE F_PersonId = 'P1'")));
    QCOMPARE(column(found, {"F_Name : \"阳春花\""}), QStringList{});
    // After P1 is deleted, P2 and P3 stay paired.
    QCOMPARE(column(paired), QStringList{"2"});
    QVERIFY(exec(QStringLiteral("DELETE FROM T_LPerson")));
}

// One row per entry of AddedColumns at each starting version. Entry [0] is the table and [1] the
// column, giving row names such as "T_X.F_Y at version 0".
void DataBaseUpdateTest::addedColumnIsAdded_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("fromVersion0");
    for (const QStringList& added : TDataBaseUpdate::AddedColumns())
        for (const bool fromVersion0 : {true, false})
            QTest::addRow("%s.%s at version %d", qPrintable(added.at(0)), qPrintable(added.at(1)), fromVersion0 ? 0 : 1)
                << added.at(0) << added.at(1) << fromVersion0;
}

// Alarm tables from before "how found" lack its column: it is added as a new database has it,
// existing alarms stay (NULL: found at the card) and later starts change nothing.
void DataBaseUpdateTest::addedColumnIsAdded()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(bool, fromVersion0);
    const QStringList current = columnsOf(table);
    // The column must appear exactly once in the new database, so the target is unambiguous.
    QVERIFY(current.filter(field.toUpper() + QLatin1Char(':')).size() == 1);
    if (fromVersion0)
        recordVersion0();
    // The column is dropped and then a row inserted with only F_AlarmId, so each added column's
    // table must have that column.
    QVERIFY(exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + field));
    QVERIFY(exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral("(F_AlarmId) VALUES (?)"), {"A1"}));

    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());

    QCOMPARE(version(), QStringLiteral("1"));
    QCOMPARE(columnsOf(table), current);
    const QString added =
        QStringLiteral("在") + table + QStringLiteral("表中新增") + field + QStringLiteral("字段成功");
    QVERIFY2(todaysLog().contains(added), qPrintable(todaysLog()));
    // The existing alarm keeps NULL in the added column.
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + field +
                    QStringLiteral(" IS NULL AND F_AlarmId = 'A1'")),
             QStringList{"1"});
    QVERIFY(exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral("(F_AlarmId, ") + field +
                     QStringLiteral(") VALUES (?, ?)"),
                 {"A2", "H"}));
    // The width holds on SQLite too, as in a new database.
    SqlCall tooWide;
    // One character fits and two are refused, so the added column's width holds.
    QVERIFY(!tooWide.exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral("(F_AlarmId, ") + field +
                              QStringLiteral(") VALUES (?, ?)"),
                          {"A3", "HH"}));

    QFile::remove(TFileOper::LogFilePath());
    QVERIFY(TDataBaseUpdate().Func_UpdateDataBase());
    // The second start must not mention the column at all.
    QVERIFY2(!todaysLog().contains(field), qPrintable(todaysLog()));
    QVERIFY(exec(QStringLiteral("DELETE FROM ") + table));
}

// Each row gives table, field, the expected answer and whether a failure line must be logged. Case
// and surrounding blanks in the field name are ignored. A missing field returns false without
// logging; only a missing table logs.
void DataBaseUpdateTest::existsField_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("logged");
    QTest::newRow("present") << "T_BKRY_JBXX"
                             << "F_CARDID18" << true << false;
    QTest::newRow("other case, blanks") << "T_BKRY_JBXX"
                                        << " f_cardid18 " << true << false;
    QTest::newRow("absent") << "T_BKRY_JBXX"
                            << "F_NOSUCH" << false << false;
    QTest::newRow("no such table") << "T_NOSUCH"
                                   << "F_ID" << false << true;
}

void DataBaseUpdateTest::existsField()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(bool, exists);
    QFETCH(bool, logged);
    QCOMPARE(TDataBaseUpdate().ExistsField(table, field), exists);
    QCOMPARE(todaysLog().contains(QStringLiteral("判断表:") + table + QStringLiteral("中字段:") + field +
                                  QStringLiteral("是否存在失败,错误原因:")),
             logged);
}

// Fixes the backend so runOnBothBackends can construct the fixture without arguments.
class SqliteDataBaseUpdate : public DataBaseUpdateTest
{
    Q_OBJECT
public:
    SqliteDataBaseUpdate() : DataBaseUpdateTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresDataBaseUpdate : public DataBaseUpdateTest
{
    Q_OBJECT
public:
    PostgresDataBaseUpdate() : DataBaseUpdateTest(TestDatabase::Backend::Postgres) {}
};

// The application object is made first. runOnBothBackends then runs both fixtures with the
// command-line arguments, and its result becomes the exit code.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return runOnBothBackends<SqliteDataBaseUpdate, PostgresDataBaseUpdate>(argc, argv);
}

#include "test_databaseupdate.moc"
