#include "SqlDialect.h"

#include "DbSession.h"
#include "FileOper.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {
// SQLite's busy wait when the settings name none.
constexpr int DefaultBusyTimeoutMs = 10000;
// PostgreSQL: a server silent this long is given up, as one that does not answer a connect.
constexpr int DefaultSilentTimeoutMs = 10000;

int busyTimeout(const DbConnSettings& s)
{
    return s.lockTimeoutMs >= 0 ? s.lockTimeoutMs : DefaultBusyTimeoutMs;
}

// Runs one session statement; a refused one is logged.
void setUp(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement))
        TFileOper::WriteLog(QStringLiteral("数据库连接设置失败:") + statement + QStringLiteral(";") +
                            q.lastError().text());
}

// The views and tables of the schema, each as one DROP statement.
QStringList dropObjects(const QString& connectionName, const QString& suffix)
{
    QStringList statements;
    const QSqlDatabase db = DbSession::connection(connectionName);
    for (const QString& view : db.tables(QSql::Views))
        statements << QStringLiteral("DROP VIEW IF EXISTS ") + view + suffix;
    for (const QString& table : db.tables(QSql::Tables)) {
        if (!table.startsWith(QLatin1String("sqlite_")))
            statements << QStringLiteral("DROP TABLE IF EXISTS ") + table + suffix;
    }
    return statements;
}

class SqliteDialect : public SqlDialect
{
public:
    QString driver() const override { return QStringLiteral("QSQLITE"); }
    QString schemaFile() const override { return QStringLiteral("sqlite.sql"); }

    void setConnectOptions(QSqlDatabase& db, const DbConnSettings& s) const override
    {
        db.setConnectOptions(s.options.isEmpty()
                                 ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(busyTimeout(s))
                                 : s.options);
        db.setDatabaseName(s.database);
    }

    void prepareConnection(QSqlDatabase& db, const DbConnSettings& s) const override
    {
        // WAL lets readers go on while another connection writes; LIKE compares case as the
        // server does. The busy wait is the lock time-out: a file another program holds
        // locked fails the statement as busy once it has passed. SQLite has no statement
        // time-out of its own; a statement that waits for nothing does not hang.
        setUp(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        setUp(db, QStringLiteral("PRAGMA busy_timeout=") + QString::number(busyTimeout(s)));
        setUp(db, QStringLiteral("PRAGMA case_sensitive_like=ON"));
    }

    // Transactions here write. Taking the write lock at the start lets a file held by another
    // connection be waited for up to the busy time-out; a deferred transaction that has read
    // first is refused at once when it comes to write (SQLite does not wait then).
    bool beginTransaction(QSqlDatabase& db, QSqlError& error) const override
    {
        QSqlQuery begin(db);
        if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        error = begin.lastError();
        return false;
    }

    // An embedded file has no connection to lose; the driver reports every failed step as a
    // connection error, so that type says nothing here.
    bool isConnectionLost(const QSqlError&) const override { return false; }

    // The driver reports SQLITE_CONSTRAINT with or without its extended code; the text names
    // the kind of constraint.
    bool isDuplicateKey(const QSqlError& error) const override
    {
        return error.databaseText().contains(QLatin1String("UNIQUE constraint failed"));
    }

    // Primary codes (the low byte of an extended one): a constraint (unique, check, not
    // null), a value of the wrong type, a value too big.
    bool isRowFault(const QSqlError& error) const override
    {
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok) & 0xFF;
        return ok && (code == 19 /* SQLITE_CONSTRAINT */ || code == 20 /* SQLITE_MISMATCH */ ||
                      code == 18 /* SQLITE_TOOBIG */);
    }

    // SQLite has no sequences: the schema gives each one a one-row table whose value is
    // raised and returned by one statement.
    bool nextSequenceValue(SqlCall& call, const QString& sequence, qint64& value) const override
    {
        if (!call.exec(QStringLiteral("UPDATE ") + sequence +
                       QStringLiteral(" SET F_VALUE = F_VALUE + 1 WHERE F_ID = 1 RETURNING F_VALUE AS NEWID")) ||
            !call.next())
            return false;
        value = call.value(0).toLongLong();
        call.finish();
        return true;
    }

    bool raiseSequence(SqlCall& call, const QString& sequence, qint64 atLeast) const override
    {
        return call.exec(QStringLiteral("UPDATE ") + sequence +
                             QStringLiteral(" SET F_VALUE = MAX(F_VALUE, ?) WHERE F_ID = 1"),
                         {atLeast});
    }

    // SQLite keeps the declared type as text and enforces no width: read it from there, so
    // that a value too long for the server is refused here as well.
    QHash<QString, int> columnWidths(const QString& connectionName, const QString& table) const override
    {
        static const QRegularExpression width(QStringLiteral("\\((\\d+)\\)"));
        QHash<QString, int> widths;
        SqlCall call(connectionName);
        if (!call.exec(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}))
            return widths;
        while (call.next()) {
            const QRegularExpressionMatch m = width.match(call.text(1));
            if (m.hasMatch())
                widths.insert(call.text(0).toUpper(), m.captured(1).toInt());
        }
        return widths;
    }

    QString modifyColumnSql(const QString&, const QString&, const QString&) const override { return {}; }

    bool hasTrigramTables() const override { return true; }

    bool dropSchemaSql(const QString& connectionName, QStringList& statements, QString& error) const override
    {
        // Virtual tables first: each takes its shadow tables along, which the list names too.
        SqlCall call(connectionName);
        if (!call.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE "
                                      "'CREATE VIRTUAL TABLE%'"))) {
            error = call.errorText();
            return false;
        }
        statements.clear();
        while (call.next())
            statements << QStringLiteral("DROP TABLE IF EXISTS ") + call.value(0).toString();
        statements += dropObjects(connectionName, QString());
        return true;
    }
};

class PostgresDialect : public SqlDialect
{
public:
    QString driver() const override { return QStringLiteral("QPSQL"); }
    QString schemaFile() const override { return QStringLiteral("postgresql.sql"); }

    void setConnectOptions(QSqlDatabase& db, const DbConnSettings& s) const override
    {
        db.setHostName(s.host);
        if (s.port > 0)
            db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        db.setPassword(s.password);
        QStringList options;
        if (!s.options.isEmpty())
            options << s.options;
        const auto add = [&options, &s](const QString& key, int value) {
            static const QRegularExpression named(QStringLiteral("(^|[;\\s])\\s*(\\w+)\\s*="));
            for (auto it = named.globalMatch(s.options); it.hasNext();) {
                if (it.next().captured(2).compare(key, Qt::CaseInsensitive) == 0)
                    return; // the configured value holds
            }
            options << key + QLatin1Char('=') + QString::number(value);
        };
        add(QStringLiteral("connect_timeout"), 10);
        // A server that accepted the connection and then fell silent (its host gone, a cable
        // pulled) would hold a statement until the kernel gives up, minutes later: probe an
        // idle connection and bound how long sent data may stay unanswered.
        const int silentMs = s.silentTimeoutMs >= 0 ? s.silentTimeoutMs : DefaultSilentTimeoutMs;
        if (silentMs > 0) {
            const int idle = std::max(1, silentMs / 2000);
            add(QStringLiteral("keepalives"), 1);
            add(QStringLiteral("keepalives_idle"), idle);
            add(QStringLiteral("keepalives_interval"), std::max(1, (silentMs / 1000 - idle) / 3));
            add(QStringLiteral("keepalives_count"), 3);
            add(QStringLiteral("tcp_user_timeout"), silentMs);
        }
        db.setConnectOptions(options.join(QLatin1Char(';')));
    }

    // Per connection, so that the limits hold for every statement of the session; the server
    // ends a statement past them with 55P03 or 57014, which the caller reports as busy.
    void prepareConnection(QSqlDatabase& db, const DbConnSettings& s) const override
    {
        if (s.lockTimeoutMs >= 0)
            setUp(db, QStringLiteral("SET lock_timeout = ") + QString::number(s.lockTimeoutMs));
        if (s.statementTimeoutMs >= 0)
            setUp(db, QStringLiteral("SET statement_timeout = ") + QString::number(s.statementTimeoutMs));
    }

    bool isConnectionLost(const QSqlError& error) const override
    {
        if (SqlDialect::isConnectionLost(error))
            return true;
        // SQLSTATE class 08 (connection exception) and 57P01-57P03 (server shut down).
        const QString code = error.nativeErrorCode();
        return code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0"));
    }

    bool isDuplicateKey(const QSqlError& error) const override
    {
        return error.nativeErrorCode() == QLatin1String("23505"); // unique_violation
    }

    bool isRowFault(const QSqlError& error) const override { return isRowFaultState(error.nativeErrorCode()); }

    bool nextSequenceValue(SqlCall& call, const QString& sequence, qint64& value) const override
    {
        if (!call.exec(QStringLiteral("SELECT nextval(CAST(? AS regclass))"), {sequence}) || !call.next())
            return false;
        value = call.value(0).toLongLong();
        return true;
    }

    // setval never moves it back here: a value another session took meanwhile stays behind it.
    bool raiseSequence(SqlCall& call, const QString& sequence, qint64 atLeast) const override
    {
        return call.exec(QStringLiteral("SELECT setval(CAST(? AS regclass), GREATEST(CAST(? AS BIGINT), "
                                        "(SELECT last_value FROM pg_sequences WHERE schemaname = current_schema() "
                                        "AND sequencename = lower(?))))"),
                         {sequence, atLeast, sequence});
    }

    QHash<QString, int> columnWidths(const QString& connectionName, const QString& table) const override
    {
        QHash<QString, int> widths;
        SqlCall call(connectionName);
        if (!call.exec(QStringLiteral("SELECT column_name, character_maximum_length FROM information_schema.columns "
                                      "WHERE table_schema = current_schema() AND table_name = lower(?) "
                                      "AND character_maximum_length IS NOT NULL"),
                       {table}))
            return widths;
        while (call.next())
            widths.insert(call.text(0).toUpper(), call.value(1).toInt());
        return widths;
    }

    QString modifyColumnSql(const QString& table, const QString& column, const QString& type) const override
    {
        return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ALTER COLUMN ") + column +
               QStringLiteral(" TYPE ") + type;
    }

    bool dropSchemaSql(const QString& connectionName, QStringList& statements, QString& error) const override
    {
        statements = dropObjects(connectionName, QStringLiteral(" CASCADE"));
        SqlCall call(connectionName);
        if (!call.exec(QStringLiteral("SELECT sequence_name FROM information_schema.sequences "
                                      "WHERE sequence_schema = current_schema()"))) {
            error = call.errorText();
            return false;
        }
        while (call.next())
            statements << QStringLiteral("DROP SEQUENCE IF EXISTS ") + call.value(0).toString() +
                              QStringLiteral(" CASCADE");
        return true;
    }
};
} // namespace

SqlDialect::~SqlDialect() = default;

const SqlDialect& SqlDialect::of(const QString& driver)
{
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    if (driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0)
        return postgres;
    return sqlite;
}

void SqlDialect::prepareConnection(QSqlDatabase&, const DbConnSettings&) const {}

bool SqlDialect::beginTransaction(QSqlDatabase& db, QSqlError& error) const
{
    if (db.transaction())
        return true;
    error = db.lastError();
    return false;
}

bool SqlDialect::isConnectionLost(const QSqlError& error) const
{
    return error.type() == QSqlError::ConnectionError;
}

bool SqlDialect::isRowFaultState(const QString& sqlState)
{
    return sqlState.startsWith(QLatin1String("22")) || sqlState.startsWith(QLatin1String("23"));
}

QString SqlDialect::textArray(const QStringList& values)
{
    QStringList quoted;
    for (QString value : values) {
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted << QLatin1Char('"') + value + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString SqlDialect::rowLimitClause(int rows) const
{
    return QStringLiteral(" LIMIT ") + QString::number(rows);
}

QString SqlDialect::addColumnSql(const QString& table, const QString& column, const QString& type) const
{
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column + QLatin1Char(' ') + type;
}
