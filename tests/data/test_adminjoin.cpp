/*
 * Checks that join sets up a second home against a PostgreSQL database that already holds the
 * schema, writing only local files and leaving table rows alone. initTestCase creates the test
 * database once for every slot, cleanupTestCase releases it, and each slot gets a fresh TestHome.
 * The join helper builds the --postgres connection string from KESTREL_TEST_PG and hands the
 * passwords over through the environment. tableCounts reads row counts on this process's own
 * connection, so a slot can compare them before and after a join.
 */
#include "AdminRun.h"
#include "DbSession.h"
#include "TestDatabase.h"
#include "TestHome.h"

#include <QFile>
#include <QTest>

#include <memory>

// kestrel-admin join: a second workstation on a PostgreSQL database that init installed.
class TestAdminJoin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void joinWritesTheHomeAndTouchesNoTable();
    void joinRefusesAnotherConfigKey();
    void joinRefusesADatabaseWithoutTheSchema();

private:
    AdminRun join(const QString& home, const QString& database, const QMap<QString, QString>& variables = {}) const;
    static QString tableCounts();

    // Owned here, so the one database lives from initTestCase to cleanupTestCase across all slots.
    std::unique_ptr<TestDatabase> m_db;
};

void TestAdminJoin::initTestCase()
{
    m_db = std::make_unique<TestDatabase>(TestDatabase::Backend::Postgres);
    // Without the server no slot can run, so the case fails here with the database's own error
    // text.
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
}

void TestAdminJoin::cleanupTestCase()
{
    m_db.reset();
}

AdminRun TestAdminJoin::join(const QString& home, const QString& database,
                             const QMap<QString, QString>& variables) const
{
    DbConnSettings server;
    QString error;
    // Only the host, port and user are taken from KESTREL_TEST_PG. The database name comes from
    // the caller, so the same helper can also point at a database without the schema.
    DbSession::parseDBConn(qEnvironmentVariable("KESTREL_TEST_PG"), QString(), server, error);
    // Host h, port 5432, database d and user u give Host=h;Port=5432;Database=d;User=u. No
    // password goes into this string.
    const QString postgres = QStringLiteral("Host=%1;Port=%2;Database=%3;User=%4")
                                 .arg(server.host)
                                 .arg(server.port)
                                 .arg(database, server.user);
    QMap<QString, QString> environment = variables;
    // These two entries are inserted after the caller's variables, so on equal keys they replace
    // what the caller passed.
    environment.insert(QStringLiteral("KESTREL_DB_PASSWORD"), qEnvironmentVariable("KESTREL_TEST_PG_PASSWORD"));
    environment.insert(QStringLiteral("KESTREL_ADMIN_PASSWORD"), QStringLiteral("Admin2"));
    // Install.ini of the new home must carry company id 0000000002, as the first slot checks.
    return AdminRun::run(QStringLiteral(KESTREL_ADMIN),
                         {"join", "--home", home, "--postgres", postgres, "--company-type", "JCZ", "--company-id",
                          "0000000002", "--admin-name", "admin"},
                         environment);
}

// Rows of the tables an installation writes: a join must leave them as they are.
QString TestAdminJoin::tableCounts()
{
    QStringList counts;
    // These four tables stand for what an installation writes. A table whose count fails is left
    // out of the string rather than failing the slot.
    for (const char* table : {"T_SysConfig", "T_USER", "T_CODE", "T_REGION"}) {
        SqlCall call;
        if (call.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)) && call.next())
            counts << QLatin1String(table) + QLatin1Char('=') + call.text(0);
    }
    // A result looks like T_SysConfig=52,T_USER=1,T_CODE=4,T_REGION=10. Two equal strings mean
    // every count stayed the same.
    return counts.join(QLatin1Char(','));
}

void TestAdminJoin::joinWritesTheHomeAndTouchesNoTable()
{
    const QString before = tableCounts();
    TestHome second;
    const AdminRun r = join(second.path(), m_db->databaseName());
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    // The output carries no "database:" line, and together with the unchanged counts below this
    // shows nothing was installed.
    QVERIFY(!r.out.contains(QStringLiteral("database:")));
    QVERIFY(second.read(QStringLiteral("Config/Config.ini")).contains("Database=" + m_db->databaseName().toUtf8()));
    const QByteArray install = second.read(QStringLiteral("Config/Install.ini"));
    QVERIFY(install.contains("CompanyId=0000000002"));
    QCOMPARE(QFile::permissions(second.file(QStringLiteral("Config/Install.ini"))),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QVERIFY(QFile::exists(second.file(QStringLiteral("Config/PersonType.txt"))));
    QCOMPARE(tableCounts(), before);
}

void TestAdminJoin::joinRefusesAnotherConfigKey()
{
    TestHome second;
    // The tool is handed a config key that differs from the database's.
    const AdminRun r = join(second.path(), m_db->databaseName(), {{"KESTREL_CONFIG_KEY", "Other123"}});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("配置密钥与数据库不一致")) && r.err.contains(QStringLiteral("ConfigKey")),
             qPrintable(r.err));
    // The refusal comes before Install.ini is written, so a failed join leaves no settings file
    // behind.
    QVERIFY(!QFile::exists(second.file(QStringLiteral("Config/Install.ini"))));
}

void TestAdminJoin::joinRefusesADatabaseWithoutTheSchema()
{
    const QString empty = m_db->databaseName() + QStringLiteral("_empty");
    // The admin connection creates a database that has no tables at all.
    QVERIFY2(m_db->execAsAdmin(QStringLiteral("CREATE DATABASE ") + empty), qPrintable(m_db->errorText()));
    TestHome second;
    const AdminRun r = join(second.path(), empty);
    // The database is dropped before the checks, so a failing check cannot leave it behind. WITH
    // (FORCE) ends any session still attached to it.
    QVERIFY(m_db->execAsAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + empty + QStringLiteral(" WITH (FORCE)")));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("数据库中没有Kestrel的表")), qPrintable(r.err));
    QVERIFY(!QFile::exists(second.file(QStringLiteral("Config/Install.ini"))));
}

QTEST_GUILESS_MAIN(TestAdminJoin)
#include "test_adminjoin.moc"
