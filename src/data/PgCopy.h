#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// COPY … FROM STDIN in text format over the libpq handle of a Qt PostgreSQL connection: the
// engine's own bulk path, for loads of many rows. Runs inside whatever transaction the
// connection has open.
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

// COPY table (columns) FROM STDIN with data: whole rows, each ending in '\n'.
Outcome copyIn(const QSqlDatabase& db, const QString& table, const QStringList& columns, const QByteArray& data);

} // namespace PgCopy
