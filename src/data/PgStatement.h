#pragma once

#include "NativeRows.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

struct pg_conn;
struct pg_result;
class QSqlDatabase;

// Statements run through libpq on the handle of a Qt PostgreSQL connection. The Qt driver
// sends every run of a prepared statement as an "EXECUTE" text that the server parses again,
// with each value as a quoted literal (a photo as escaped text of twice its size), and it
// runs statements without values unprepared. Here a statement is prepared once per
// connection (PQprepare) and run with PQexecPrepared, binary values sent as bytes.
namespace PgStatement {

// The libpq handle of an open Qt PostgreSQL connection; null for anything else.
pg_conn* handleOf(const QSqlDatabase& db);

// Whether the statement may go this way: queries and row changes (SELECT, INSERT, UPDATE,
// DELETE, WITH, VALUES). Everything else (DDL, LOCK, transaction control) goes through the
// driver: the server cannot prepare most of it, and the driver keeps track of transactions.
bool suits(const QString& sql);

// The rows of one run, read forward like a forward-only QSqlQuery; values typed as the Qt
// driver types them (integers, doubles, booleans, bytes for bytea, text otherwise).
class Rows : public NativeRows
{
public:
    Rows() = default;
    explicit Rows(pg_result* result);
    ~Rows() override;
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    bool next() override;
    using NativeRows::value;
    QVariant value(int column) const override;
    bool isNull(int column) const override;
    QString text(int column) const override;
    QByteArrayView utf8(int column) const override;
    QSqlRecord record() const override;
    int rowsAffected() const override;
    // Takes over a result of libpq (rows read from the start).
    void take(pg_result* result);
    void clear() override;

protected:
    int columnCount() const override;
    QString columnName(int column) const override;

private:
    bool onRow(int column) const;

    pg_result* m_result = nullptr;
    int m_row = -1;
    int m_rows = 0;
};

using Run = NativeRun;

// Runs sql with "?" values (positional) or ":name" values (named; keys with or without the
// colon) on the connection, preparing it first when the connection has not seen it yet.
// Statements are kept per thread and connection name; a new handle (the connection was
// reopened) starts afresh. A statement the server no longer knows, or whose tables changed
// shape since, is prepared again (outside a transaction also run again).
// planEachRun: the statement is planned for the values of every run (sent unnamed, in one round
// trip) instead of the server settling on one plan for any values after five runs.
Run exec(const QString& connectionName, const QSqlDatabase& db, const QString& sql, const QVariantList* positional,
         const QVariantMap* named, Rows& rows, QSqlError& error, bool planEachRun = false);

// Drops what is kept for the connection (before it closes or is reopened).
void forget(const QString& connectionName);
// Statements prepared on the connection by the calling thread (tests).
int preparedCount(const QString& connectionName);

} // namespace PgStatement
