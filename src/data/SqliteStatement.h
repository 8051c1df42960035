#pragma once

#include "NativeRows.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
class QSqlDatabase;

// Statements run through the sqlite3 C interface on the handle of a Qt SQLite connection. The
// Qt driver has SQLite convert every text to UTF-16, builds a QVariant of each value of a row
// at every step and a record of the columns at every run; for a page of a few rows that costs
// more than the statement itself. Here a statement is prepared once per connection and kept,
// values are bound as they are (text as UTF-8) and a value is read only when asked for.
namespace SqliteStatement {

// The sqlite3 handle of an open Qt SQLite connection; null for anything else (another driver,
// or a driver built against another SQLite than the one linked here).
sqlite3* handleOf(const QSqlDatabase& db);

struct Prepared;

// The rows of one run, read forward like a forward-only QSqlQuery; values typed as the Qt
// driver types them (integer: qlonglong, real: double, blob: QByteArray, text: QString, NULL:
// a null QString). The run is reset as soon as its rows are read (or clear() ends it), so no
// finished read holds SQLite's snapshot open.
class Rows : public NativeRows
{
public:
    Rows() = default;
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
    void clear() override;

protected:
    int columnCount() const override;
    QString columnName(int column) const override;

private:
    friend NativeRun exec(const QString&, const QSqlDatabase&, const QString&, const QVariantList*, const QVariantMap*,
                          Rows&, QSqlError&);
    enum class At
    {
        Start,    // before the first row
        FirstRow, // the first row was stepped to at the run, not yet handed out
        Row,
        End
    };
    bool onRow(int column) const;
    void end();

    std::shared_ptr<Prepared> m_statement;
    At m_at = At::Start;
    int m_changes = 0;
    int m_columns = 0;
};

// Runs sql with "?" values (positional) or ":name" values (named; keys with or without the
// colon) on the connection, preparing it first when the connection has not seen it yet, and
// steps to its first row (a row change is done then). Statements are kept per thread and
// connection name; one still being read by another run gets a fresh one for this run; a new
// handle (the connection was reopened) starts afresh. A statement whose tables changed shape
// since is prepared again. Failures come as the Qt driver words and numbers them.
NativeRun exec(const QString& connectionName, const QSqlDatabase& db, const QString& sql,
               const QVariantList* positional, const QVariantMap* named, Rows& rows, QSqlError& error);

// Finalizes what is kept for the connection (before it closes or is reopened). When db no longer
// holds the handle they were prepared on (closed under them, which the kept statements made
// fail), that handle is closed now.
void forget(const QString& connectionName, const QSqlDatabase& db);
// Statements kept for the connection by the calling thread (tests).
int preparedCount(const QString& connectionName);

} // namespace SqliteStatement
