#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class SqlDialect;
class NativeRows;

// The connection that DBConn describes, the password already in place.
struct DbConnSettings
{
    QString driver;   // "QSQLITE" or "QPSQL"
    QString database; // SQLite: absolute file path; PostgreSQL: database name
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString options;     // extra driver connect options, "key=value;…"
    bool create = false; // SQLite: create the file when missing (installation only)
    // How long a statement waits for a lock (SQLite: the busy time-out) and how long it may run
    // at all, in milliseconds; after that it fails as busy, so a locked table cannot hold a
    // program for ever. -1: the dialect's default (SQLite waits 10 s, PostgreSQL for ever);
    // 0: no limit.
    int lockTimeoutMs = -1;
    int statementTimeoutMs = -1;
    // PostgreSQL: how long a server may fall silent (no answer to sent data or to keepalive
    // probes) before the client gives the connection up as lost; libpq's keepalives and
    // tcp_user_timeout, unless the connect options name them. -1: the dialect's default
    // (10 s, as the connect time-out); 0: the kernel's own (minutes).
    int silentTimeoutMs = -1;
};

// Named database connections. A Qt connection belongs to the thread that opened it, so
// each thread opens its own ("main" on the user-interface thread, "alarm", "cleardata",
// "upload", "save" in their workers) and everything that thread runs uses its current connection.
class DbSession
{
public:
    static inline const QString Main = QStringLiteral("main");
    static inline const QString Alarm = QStringLiteral("alarm");
    static inline const QString ClearData = QStringLiteral("cleardata");
    static inline const QString Upload = QStringLiteral("upload");
    static inline const QString Save = QStringLiteral("save");

    DbSession() = delete;

    // Parses "Key=Value;…" (keys Driver, Database, Host, Port, User, Password, Options) and
    // puts the password where the single "%s" stands; none is fine, two are an error.
    // A relative SQLite path is taken from AppDir. The error text never holds the password.
    static bool parseDBConn(const QString& dbConn, const QString& password, DbConnSettings& settings, QString& error);

    // Settings for every connection opened afterwards, in any thread.
    static void configure(const DbConnSettings& settings);
    static bool isConfigured();
    static DbConnSettings settings();
    // What differs between the backends, for the configured one. Valid for the program's
    // lifetime, also after configure() runs again.
    static const SqlDialect& dialect();

    // Opens the named connection in the calling thread (reopening it when it was broken or
    // left behind by a finished thread) and makes it the thread's current connection.
    static bool open(const QString& name, QString* error = nullptr);
    // Closes it again; call from the thread that opened it.
    static void close(const QString& name);
    // Closes and reopens; the one reconnect of an operation that found its connection lost.
    static bool reopen(const QString& name, QString* error = nullptr);
    // The calling thread's connection: the last one it opened; "main" on the application
    // thread before that; empty in a worker that opened none.
    static QString currentName();
    // The connection as it is (possibly closed); invalid when the calling thread may not use it.
    static QSqlDatabase connection(const QString& name);
    static bool isOpen(const QString& name);
    // The first of values (keyed by column, with or without ":") whose text is longer than its
    // column of table allows; empty when none is or the widths cannot be read.
    static QString tooLongColumn(const QString& name, const QString& table, const QVariantMap& values);
};

// Opens a named connection for a worker thread's lifetime and closes it at the end.
class DbThreadConnection
{
public:
    explicit DbThreadConnection(const QString& name);
    ~DbThreadConnection();
    DbThreadConnection(const DbThreadConnection&) = delete;
    DbThreadConnection& operator=(const DbThreadConnection&) = delete;

    bool isOpen() const { return m_open; }
    QString errorText() const { return m_error; }

private:
    QString m_name;
    QString m_previous;
    bool m_open = false;
    QString m_error;
};

// One statement with bound values on a thread's connection. A lost connection (server
// restarted, backend ended) is reopened once and the statement tried once more, so the
// program heals without a restart; inside a transaction it is not (the transaction is gone),
// and connectionFailed() tells the caller to give up or start over. Values: positional "?"
// (QVariantList) or ":name" (QVariantMap, keys with or without the colon); a null QString is bound as '' so that
// unset text fields never turn into NULL. Queries and row changes (with or without values) go
// through the engine's own interface on the driver's handle: libpq on PostgreSQL
// (PgStatement), sqlite3 on SQLite (SqliteStatement); prepared once per connection, values
// bound as they are, a row's values read only when asked for. Everything else (DDL, PRAGMA,
// transaction control) goes through the Qt driver: a statement without values unprepared
// (the server cannot prepare DDL), one with values prepared once per connection. Prepared
// statements are kept, keyed by their text, until the connection closes or is reopened; a
// statement still being read by another call on the thread gets a fresh one. A text value
// holding NUL is refused before the driver sees it, on both backends alike (errorText names
// the value).
class SqlCall
{
public:
    // Empty name: the calling thread's current connection.
    explicit SqlCall(const QString& connectionName = QString());
    ~SqlCall();
    SqlCall(const SqlCall&) = delete;
    SqlCall& operator=(const SqlCall&) = delete;

    bool exec(const QString& sql, const QVariantList& values = {});
    bool exec(const QString& sql, const QVariantMap& values);

    bool next();
    QVariant value(int index) const;
    QVariant value(const QString& column) const;
    bool isNull(int index) const;
    // The column as text; empty for NULL (a NULL number would otherwise read as "0").
    QString text(int index) const;
    // The column's text as UTF-8 (empty for NULL), valid until the next row or the next call of
    // this: for a value that is regrouped or compared rather than shown, without a QString.
    QByteArrayView utf8(int index) const;
    // The columns (names and types) and the current row's values.
    QSqlRecord record() const;
    int numRowsAffected() const;
    // Ends a read early (an unfinished read would hold SQLite's snapshot open).
    void finish();
    // Whether the last statement went through libpq or sqlite3 rather than the Qt driver (tests).
    bool ranNative() const { return m_native; }
    // PostgreSQL: the next statements are planned for their values at every run rather than
    // prepared once, where the best plan hangs on the values (a rare or a common text in a
    // contains-search). Nothing changes on SQLite.
    void setPlanEachRun(bool on) { m_planEachRun = on; }

    // Prepared statements kept for the connection on the calling thread (tests, benchmarks).
    static int cachedStatementCount(const QString& connectionName);

    QString connectionName() const { return m_name; }
    // The driver's own text of the last failure, empty after success.
    QString errorText() const { return m_errorText; }
    QSqlError lastError() const { return m_error; }
    // The last failure was the connection's (lost and not healed), not the statement's.
    bool connectionFailed() const { return m_connectionFailed; }
    // What the last failure ran into, so that a screen can say the cause.
    enum class Failure
    {
        None,
        ConnectionLost, // the server or file is gone
        ValueTooLong,   // a value wider than its column (tooLongColumn() may name it)
        DiskFull,
        Busy,    // a lock or a statement time-out: worth trying again
        Refused, // refused before the driver (a NUL in a value)
        Other
    };
    Failure failure() const;
    // The failure an error of the named connection stands for.
    static Failure failureOf(const QSqlError& error, const QString& connectionName);
    // The column of a ValueTooLong failure when the database names it (SQLite's width check);
    // empty otherwise.
    QString tooLongColumn() const;
    static QString tooLongColumnOf(const QSqlError& error);
    // Writes text + errorText() to the daily log: the operation's one log line.
    void logFailure(const QString& text) const;

private:
    bool run(const QString& sql, const std::function<void(QSqlQuery&)>& bind, const QVariantList* positional,
             const QVariantMap* named);
    bool attempt(const QString& sql, const std::function<void(QSqlQuery&)>& bind, const QVariantList* positional,
                 const QVariantMap* named);
    bool attemptNative(const QSqlDatabase& db, const QString& sql, const QVariantList* positional,
                       const QVariantMap* named, bool& handled);
    bool connectionLost() const;
    void release();
    bool refuseNul(const QString& field);

    QString m_name;
    std::shared_ptr<QSqlQuery> m_query;
    std::unique_ptr<NativeRows> m_rows;
    bool m_native = false;
    bool m_planEachRun = false;
    bool m_cached = false;
    QSqlError m_error;
    QString m_errorText;
    bool m_connectionFailed = false;
    bool m_refused = false;
    mutable QByteArray m_utf8;
};

// Groups statements that must stand or fall together: rolls back unless committed.
// A nested guard on the same connection joins the outer one.
class DbTransaction
{
public:
    explicit DbTransaction(const QString& connectionName = QString());
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    bool isActive() const { return m_active; }
    bool commit();
    QString errorText() const { return m_errorText; }
    // Why the transaction could not start (busy, connection lost …); None when it is active.
    SqlCall::Failure failure() const;

    // Whether the calling thread has a transaction open on the connection.
    static bool inTransaction(const QString& connectionName);

private:
    QString m_name;
    bool m_active = false;
    bool m_outer = false;
    QSqlError m_error;
    QString m_errorText;
};

// Bulk writing on SQLite: the connection's page cache is 256 MB (instead of 2 MB) for the
// guard's life, then its own size again. With the small cache a load into indexed tables
// writes changed pages out and reads them back within its own transaction. A load that also
// builds indexes asks for more: a larger cache, and statement journals and index sorts kept in
// memory (a file for each, written and read back, otherwise; SQLite's sorter has no helper
// threads then). Nothing on PostgreSQL.
class BulkCache
{
public:
    struct Size
    {
        int CacheMiB = 256;
        bool SortInMemory = false;
    };
    explicit BulkCache(QSqlDatabase db, Size size = {256, false});
    ~BulkCache();
    BulkCache(const BulkCache&) = delete;
    BulkCache& operator=(const BulkCache&) = delete;

private:
    QSqlDatabase m_db;
    qint64 m_before = 0;
    bool m_set = false;
    // Earlier temp_store, while sorting in memory.
    QStringList m_restore;
};
