#pragma once

#include "ConfigDataModule.h"
#include "MainDataModule.h"
#include "TestHome.h"

#include <QString>
#include <QTest>

#include <memory>

// A program directory whose database is installed by the same code as kestrel-admin init
// (demo installation values): SQLite inside the home, or a fresh PostgreSQL database on the
// test server (KESTREL_TEST_PG / KESTREL_TEST_PG_PASSWORD from scripts/pg-test-server.sh),
// dropped again when the object goes. Make one per test class; the session's "main"
// connection is left open on the calling thread.
class TestDatabase
{
public:
    enum class Backend
    {
        Sqlite,
        Postgres
    };

    explicit TestDatabase(Backend backend);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // False (with errorText) when the installation failed or PostgreSQL is not configured.
    bool isReady() const { return m_ready; }
    QString errorText() const { return m_error; }

    Backend backend() const { return m_backend; }
    QString backendName() const;
    const TestHome& home() const { return *m_home; }
    // PostgreSQL: the throw-away database's name.
    QString databaseName() const { return m_database; }

    // Runs one statement on a server connection of its own (not the session's), e.g. to end
    // the session's backend. PostgreSQL only; false with errorText on failure.
    bool execAsAdmin(const QString& sql);
    // PostgreSQL: a connection of the given name to the throw-away database, straight to the
    // test server whatever the programs' settings route through. False with errorText.
    bool openDirect(const QString& connectionName);

private:
    bool createPostgresDatabase();
    bool openAdmin();
    // A connection to database on the test server (empty: the one KESTREL_TEST_PG names).
    bool openServer(const QString& connectionName, const QString& database);

    Backend m_backend;
    std::unique_ptr<TestHome> m_home;
    QString m_adminConnection;
    QString m_database;
    bool m_ready = false;
    QString m_error;
};

// The installed test database with GateStation's two data modules on it: DM_Main with the
// installation values read and the main connection open, DM_Config created (items not loaded).
class TestDataModules
{
public:
    explicit TestDataModules(TestDatabase::Backend backend);
    ~TestDataModules();
    TestDataModules(const TestDataModules&) = delete;
    TestDataModules& operator=(const TestDataModules&) = delete;

    bool isReady() const { return m_ready; }
    QString errorText() const { return m_error; }
    TestDatabase& database() { return m_database; }

private:
    TestDatabase m_database;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    bool m_ready = false;
    QString m_error;
};

// Runs a fixture's SQLite subclass, then its PostgreSQL subclass; the main() of a database test.
template <typename SqliteFixture, typename PostgresFixture> int runOnBothBackends(int argc, char* argv[])
{
    int status = 0;
    {
        SqliteFixture sqlite;
        status |= QTest::qExec(&sqlite, argc, argv);
    }
    {
        PostgresFixture postgres;
        status |= QTest::qExec(&postgres, argc, argv);
    }
    return status;
}
