/*
 * Builds a throw-away installation for a test: a TestHome plus HomeInstaller::run with demo
 * values. For Postgres it first creates a new database on the test server named by
 * KESTREL_TEST_PG; otherwise it uses the installer's settings for the home. One admin connection
 * with a random name is opened lazily and reused to create and later force-drop that database.
 * TestDataModules puts the main and config data modules on a ready TestDatabase and destroys them
 * in reverse order before the database member goes.
 */
#include "TestDatabase.h"

#include "DbSession.h"
#include "HomeInstaller.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
QString postgresUnset()
{
    return QStringLiteral("KESTREL_TEST_PG is not set: run the tests with scripts/test.sh "
                          "(or source scripts/pg-test-server.sh first)");
}
} // namespace

TestDatabase::TestDatabase(Backend backend) : m_backend(backend), m_home(std::make_unique<TestHome>())
{
    InitContext context;
    context.options.home = m_home->path();
    context.options.demo = true;
    if (backend == Backend::Postgres) {
        // If creation fails, nothing is installed and m_ready stays false with m_error set.
        if (!createPostgresDatabase())
            return;
        DbConnSettings server;
        // Only host, port and user are used; the password reaches the installer separately through
        // dbPassword.
        DbSession::parseDBConn(qEnvironmentVariable("KESTREL_TEST_PG"), QString(), server, m_error);
        context.options.driver = QStringLiteral("QPSQL");
        context.options.postgres = QStringLiteral("Host=%1;Port=%2;Database=%3;User=%4")
                                       .arg(server.host)
                                       .arg(server.port)
                                       .arg(m_database, server.user);
        context.options.dbPassword = qEnvironmentVariable("KESTREL_TEST_PG_PASSWORD");
    }
    m_ready = HomeInstaller::run(context);
    if (!m_ready)
        m_error = context.error;
}

TestDatabase::~TestDatabase()
{
    // The main session is closed first. For SQLite m_database is empty, so nothing is sent to a
    // server.
    DbSession::close(DbSession::Main);
    if (!m_database.isEmpty() && openAdmin())
        execAsAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + m_database + QStringLiteral(" WITH (FORCE)"));
    if (!m_adminConnection.isEmpty())
        QSqlDatabase::removeDatabase(m_adminConnection);
}

QString TestDatabase::backendName() const
{
    return m_backend == Backend::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

bool TestDatabase::openAdmin()
{
    // Once a name exists, later calls only report whether that connection is open; they never open
    // it again.
    if (!m_adminConnection.isEmpty())
        return QSqlDatabase::database(m_adminConnection, false).isOpen();
    // A random name keeps several TestDatabase objects from sharing an entry in Qt's connection
    // registry.
    m_adminConnection = QStringLiteral("testadmin-") + QUuid::createUuid().toString(QUuid::Id128);
    return openServer(m_adminConnection, QString());
}

bool TestDatabase::openDirect(const QString& connectionName)
{
    return !m_database.isEmpty() && openServer(connectionName, m_database);
}

bool TestDatabase::openServer(const QString& connectionName, const QString& database)
{
    const QString dbConn = qEnvironmentVariable("KESTREL_TEST_PG");
    if (dbConn.isEmpty()) {
        m_error = postgresUnset();
        return false;
    }
    DbConnSettings s;
    if (!DbSession::parseDBConn(dbConn, qEnvironmentVariable("KESTREL_TEST_PG_PASSWORD"), s, m_error))
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(s.host);
    db.setPort(s.port);
    // Empty means the database KESTREL_TEST_PG names (used for admin work); otherwise the
    // throw-away one.
    db.setDatabaseName(database.isEmpty() ? s.database : database);
    db.setUserName(s.user);
    db.setPassword(s.password);
    if (!db.open()) {
        m_error = QStringLiteral("PostgreSQL test server: ") + db.lastError().text();
        return false;
    }
    return true;
}

bool TestDatabase::createPostgresDatabase()
{
    if (!openAdmin())
        return false;
    // Id128 gives 32 lowercase hex digits; keeping 16 yields kestrel_t_ plus 16 hex digits, a
    // lowercase name usable unquoted in CREATE and DROP.
    const QString name = QStringLiteral("kestrel_t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    if (!execAsAdmin(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" ENCODING 'UTF8'")))
        return false;
    // Set only after CREATE succeeds, so the destructor drops only a database this object made.
    m_database = name;
    return true;
}

bool TestDatabase::execAsAdmin(const QString& sql)
{
    if (!openAdmin())
        return false;
    QSqlQuery query(QSqlDatabase::database(m_adminConnection, false));
    if (query.exec(sql))
        return true;
    m_error = query.lastError().text();
    return false;
}

TestDataModules::TestDataModules(TestDatabase::Backend backend) : m_database(backend)
{
    if (!m_database.isReady()) {
        m_error = m_database.errorText();
        return;
    }
    m_main = std::make_unique<TDM_Main>();
    // If ReadInstallInfo fails, GetConnectionDB is not called; m_main stays set and is reset in
    // the destructor.
    if (!m_main->ReadInstallInfo() || !m_main->GetConnectionDB()) {
        m_error = QStringLiteral("installation values or connection of ") + m_database.home().path() +
                  QStringLiteral(" failed; see its LogFiles");
        return;
    }
    m_config = std::make_unique<TDM_Config>();
    m_ready = true;
}

TestDataModules::~TestDataModules()
{
    // Config goes before main, the reverse of creation; m_database, a member, is destroyed after
    // this body, so the modules are gone before its database is dropped.
    m_config.reset();
    m_main.reset();
}
