#pragma once

#include "DbSession.h"

#include "ConfigDataModule.h"
#include "FileOper.h"
#include "HomeInstaller.h"
#include "MainDataModule.h"
#include "SqlDialect.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

// What the benchmarks share: output, figures over measured times, a throw-away PostgreSQL
// database on the server that KESTREL_BENCH_PG names.
namespace BenchSupport {
inline void print(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

struct Figures
{
    double perSecond = 0;
    double p50 = 0; // milliseconds
    double p95 = 0;
    double p99 = 0;
    double totalSeconds = 0;
};

inline Figures figures(std::vector<qint64> nanos)
{
    Figures f;
    if (nanos.empty())
        return f;
    std::sort(nanos.begin(), nanos.end());
    const double total = double(std::accumulate(nanos.begin(), nanos.end(), qint64(0)));
    const auto at = [&nanos](double q) {
        return double(nanos[std::min(nanos.size() - 1, size_t(q * double(nanos.size())))]) / 1e6;
    };
    f.totalSeconds = total / 1e9;
    f.perSecond = double(nanos.size()) / f.totalSeconds;
    f.p50 = at(0.50);
    f.p95 = at(0.95);
    f.p99 = at(0.99);
    return f;
}

// p50, p95 and p99 (ms) of the measured path, then of the floor, then their ratios, as text.
inline QStringList percentiles(const Figures& ours, const Figures& floor)
{
    QStringList cells;
    for (const double value : {ours.p50, ours.p95, ours.p99, floor.p50, floor.p95, floor.p99, ours.p50 / floor.p50,
                               ours.p95 / floor.p95, ours.p99 / floor.p99})
        cells << QString::number(value, 'f', 2);
    return cells;
}

inline QString withThousands(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QChar(0x2009));
    return digits;
}

class PostgresDatabase
{
public:
    // postgres: "Host=…;Port=…;Database=…;User=…" of the new database.
    bool create(QString& postgres, QString& password, QString& error)
    {
        DbConnSettings s;
        if (!DbSession::parseDBConn(qEnvironmentVariable("KESTREL_BENCH_PG"),
                                    qEnvironmentVariable("KESTREL_BENCH_PG_PASSWORD"), s, error))
            return false;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        db.setPassword(s.password);
        if (!db.open()) {
            error = db.lastError().text();
            return false;
        }
        m_name = QStringLiteral("kestrel_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("CREATE DATABASE ") + m_name + QStringLiteral(" ENCODING 'UTF8'"))) {
            error = query.lastError().text();
            m_name.clear();
            return false;
        }
        postgres = QStringLiteral("Host=%1;Port=%2;Database=%3;User=%4").arg(s.host).arg(s.port).arg(m_name, s.user);
        password = s.password;
        return true;
    }

    ~PostgresDatabase()
    {
        if (m_name.isEmpty())
            return;
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("bench-admin")));
        query.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"));
    }

private:
    QString m_name;
};
// Installs a demo home (SQLite in the home, or a new database on KESTREL_BENCH_PG's server).
inline bool installDemoHome(const QString& home, bool postgres, PostgresDatabase& database, QString& error)
{
    InitContext context;
    context.options.home = home;
    context.options.demo = true;
    context.options.force = true;
    if (postgres) {
        if (!database.create(context.options.postgres, context.options.dbPassword, error)) {
            error = QStringLiteral("PostgreSQL (KESTREL_BENCH_PG): ") + error;
            return false;
        }
        context.options.driver = QStringLiteral("QPSQL");
    }
    if (!HomeInstaller::run(context)) {
        error = context.error;
        return false;
    }
    return true;
}

// A folder that holds a home already: a bench given it opens it as it is, on the database its
// DBConn names (SQLite or PostgreSQL), and uses the registrations on file instead of
// generating them, so that one generated set serves every bench.
inline bool holdsHome(const QString& home)
{
    return QFileInfo::exists(home + QStringLiteral("/Config/Config.ini"));
}

// The engine of the open session, as the tables name it.
inline QString engineName()
{
    return DbSession::dialect().driver() == u"QPSQL" ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
}

// Registrations on file, current and history of both kinds; -1 when they cannot be counted.
inline qint64 registrationsOnFile()
{
    qint64 total = 0;
    for (const char* table : {"T_LPerson", "T_Old_LPerson", "T_FPerson", "T_Old_FPerson"}) {
        SqlCall call;
        if (!call.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table), QVariantList{}) ||
            !call.next()) {
            std::fprintf(stderr, "%s\n", qPrintable(call.errorText()));
            return -1;
        }
        total += call.value(0).toLongLong();
    }
    return total;
}

// A benchmark's demo home (the folder given, else a temporary one), installed and opened with
// its two data modules; members go in reverse order, the data modules before the database.
// A folder that holds a home is opened as it is (reused).
struct DemoHome
{
    QTemporaryDir temporary;
    QString home; // with a trailing "/"
    bool reused = false;
    PostgresDatabase database;
    std::unique_ptr<TDM_Main> main;
    std::unique_ptr<TDM_Config> config;

    // 0 when the home is installed and open, else the exit code with the reason printed.
    int open(const char* bench, const QString& given, bool postgres)
    {
        home = given.isEmpty() ? temporary.path() : given;
        if (!home.endsWith(QLatin1Char('/')))
            home += QLatin1Char('/');
        reused = holdsHome(home);
        qputenv("KESTREL_HOME", home.toLocal8Bit());
        QString error;
        if (!reused && !installDemoHome(home, postgres, database, error)) {
            std::fprintf(stderr, "%s: %s\n", bench, qPrintable(error));
            return 1;
        }
        main = std::make_unique<TDM_Main>();
        config = std::make_unique<TDM_Config>();
        if (!main->ReadInstallInfo() || !main->GetConnectionDB() || !config->Func_GetLocalConfigInfo()) {
            std::fprintf(stderr, "%s: the home does not open, see %s\n", bench, qPrintable(TFileOper::LogFilePath()));
            return 1;
        }
        return 0;
    }
};

// Statements issued bare through the engine's own C interface on the session's connection
// (its driver handle), each prepared once per text: the floor a measured call is held against.
class BareStatements
{
public:
    explicit BareStatements(const QString& connectionName = DbSession::Main)
    {
        const QVariant handle = DbSession::connection(connectionName).driver()->handle();
        if (DbSession::dialect().driver() == u"QPSQL")
            m_pg = *static_cast<PGconn* const*>(handle.constData());
        else
            m_lite = *static_cast<sqlite3* const*>(handle.constData());
    }
    ~BareStatements()
    {
        for (sqlite3_stmt* statement : std::as_const(m_statements))
            sqlite3_finalize(statement);
    }
    BareStatements(const BareStatements&) = delete;
    BareStatements& operator=(const BareStatements&) = delete;

    // Runs the statement ("?" placeholders) and reads every value of every row; the number of
    // rows (of a statement without rows: 0), -1 on failure. planEachRun (PostgreSQL): sent
    // unnamed with its values, so the server plans it for them every time.
    int run(const QString& sql, const QVariantList& values, bool planEachRun = false)
    {
        QList<QByteArray> texts;
        for (const QVariant& value : values)
            texts << value.toString().toUtf8();
        return m_pg ? runPostgres(sql, texts, planEachRun) : runSqlite(sql, texts);
    }

private:
    int runSqlite(const QString& sql, const QList<QByteArray>& texts)
    {
        sqlite3_stmt*& statement = m_statements[sql];
        if (!statement && sqlite3_prepare_v2(m_lite, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            return -1;
        for (int i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(statement, i + 1, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT);
        int rows = 0;
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                m_sink += sqlite3_column_bytes(statement, c) + (sqlite3_column_text(statement, c) ? 1 : 0);
            ++rows;
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return step == SQLITE_DONE ? rows : -1;
    }

    static QByteArray numbered(const QString& sql)
    {
        QString text;
        int n = 0;
        for (const QChar c : sql)
            text += c == u'?' ? QStringLiteral("$%1").arg(++n) : QString(c);
        return text.toUtf8();
    }

    int runPostgres(const QString& sql, const QList<QByteArray>& texts, bool planEachRun)
    {
        std::vector<const char*> values;
        for (const QByteArray& text : texts)
            values.push_back(text.constData());
        if (planEachRun) {
            QByteArray& text = m_numbered[sql];
            if (text.isEmpty())
                text = numbered(sql);
            return readPostgres(
                PQexecParams(m_pg, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
        }
        QByteArray& name = m_names[sql];
        if (name.isEmpty()) {
            name = "floor" + QByteArray::number(m_names.size());
            PGresult* prepared = PQprepare(m_pg, name.constData(), numbered(sql).constData(), 0, nullptr);
            const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
            PQclear(prepared);
            if (!ok) {
                m_names.remove(sql);
                return -1;
            }
        }
        return readPostgres(
            PQexecPrepared(m_pg, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0));
    }

    int readPostgres(PGresult* result)
    {
        const ExecStatusType status = PQresultStatus(result);
        const int rows = status == PGRES_TUPLES_OK ? PQntuples(result) : status == PGRES_COMMAND_OK ? 0 : -1;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < PQnfields(result); ++c)
                m_sink += PQgetlength(result, r, c) + (PQgetvalue(result, r, c) ? 1 : 0);
        PQclear(result);
        return rows;
    }

    PGconn* m_pg = nullptr;
    sqlite3* m_lite = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
    QHash<QString, QByteArray> m_names;
    QHash<QString, QByteArray> m_numbered;
    qint64 m_sink = 0;
};

// One measured case: the program's times and the floor's, in nanoseconds.
struct Measured
{
    QString name;
    std::vector<qint64> store;
    std::vector<qint64> floor;
};

// The action's time; ok becomes false when it fails.
inline qint64 timed(const std::function<bool()>& action, bool& ok)
{
    QElapsedTimer timer;
    timer.start();
    ok = action() && ok;
    return timer.nsecsElapsed();
}

// Times the program's action and then the floor's; keeps both unless the round is a warm-up.
inline void timePair(Measured& m, bool keep, const std::function<bool()>& program, const std::function<bool()>& floor,
                     bool& ok)
{
    const qint64 s = timed(program, ok);
    const qint64 f = timed(floor, ok);
    if (keep) {
        m.store.push_back(s);
        m.floor.push_back(f);
    }
}

// The README table: p50/p95/p99 in milliseconds of both and the ratio at each.
inline void printTable(const QString& engine, const QString& size, const QList<Measured>& results)
{
    print(QStringLiteral("| engine | size | case | p50 ms | p95 ms | p99 ms | floor p50 | floor p95 | floor p99 | "
                         "ratio p50 | ratio p95 | ratio p99 |"));
    for (const Measured& m : results) {
        if (m.store.empty() || m.floor.empty()) {
            // No figures rather than zeros and a ratio of nothing to nothing.
            print(QStringLiteral("| %1 | %2 | %3 | %4")
                      .arg(engine, size, m.name, QStringList(9, QStringLiteral("—")).join(QStringLiteral(" | "))) +
                  QStringLiteral(" |"));
            print(QStringLiteral("(%1: no round measured)").arg(m.name));
            continue;
        }
        const Figures s = figures(m.store);
        const Figures f = figures(m.floor);
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 |")
                  .arg(engine, size, m.name)
                  .arg(s.p50, 0, 'f', 2)
                  .arg(s.p95, 0, 'f', 2)
                  .arg(s.p99, 0, 'f', 2)
                  .arg(f.p50, 0, 'f', 2)
                  .arg(f.p95, 0, 'f', 2)
                  .arg(f.p99, 0, 'f', 2)
                  .arg(s.p50 / f.p50, 0, 'f', 2)
                  .arg(s.p95 / f.p95, 0, 'f', 2)
                  .arg(s.p99 / f.p99, 0, 'f', 2));
    }
}
} // namespace BenchSupport
