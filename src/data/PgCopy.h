#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// COPY … FROM STDIN in text format over the libpq handle of a Qt PostgreSQL connection: the
// engine's own bulk path, for loads of many rows. Runs inside whatever transaction the
// connection has open.
struct pg_conn;

namespace PgCopy {

// Appends one field of a COPY text row, escaped (backslash, tab, line breaks).
void appendText(QByteArray& row, const QString& value);
void appendText(QByteArray& row, const QByteArray& utf8);
// Appends a bytea field.
void appendBytes(QByteArray& row, const QByteArray& bytes);

struct Outcome
{
    bool ok = false;
    bool connectionLost = false; // the server is gone, not just this COPY refused
    QString error;               // the server's own text
    QString sqlState;            // of a refused COPY: "23505" a key taken twice, …
};

// COPY table (columns) FROM STDIN fed a piece at a time, so the server stores rows while the
// caller prepares the next ones. Ended (end()) before the connection runs anything else.
class Stream
{
public:
    Stream(const QSqlDatabase& db, const QString& table, const QStringList& columns);
    // A stream never ended is abandoned: the server drops its rows (and fails the transaction).
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    // Whole rows, each ending in '\n'; false once the COPY has failed.
    bool put(const QByteArray& data);
    Outcome end();

private:
    pg_conn* m_connection;
    bool m_failed = false;
    bool m_ended = false;
    Outcome m_failure;
};

// COPY table (columns) FROM STDIN with data: whole rows, each ending in '\n'.
Outcome copyIn(const QSqlDatabase& db, const QString& table, const QStringList& columns, const QByteArray& data);

} // namespace PgCopy
