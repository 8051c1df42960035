#include "PgCopy.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace {
PGconn* handleOf(const QSqlDatabase& db)
{
    if (db.driverName() != QLatin1String("QPSQL") || !db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid())
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

PgCopy::Outcome failed(PGconn* connection)
{
    PgCopy::Outcome outcome;
    outcome.error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    outcome.connectionLost = PQstatus(connection) != CONNECTION_OK;
    if (outcome.error.isEmpty())
        outcome.error = QStringLiteral("COPY失败");
    return outcome;
}
} // namespace

namespace PgCopy {

void appendText(QByteArray& row, const QByteArray& utf8)
{
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            row += "\\\\";
            break;
        case '\t':
            row += "\\t";
            break;
        case '\n':
            row += "\\n";
            break;
        case '\r':
            row += "\\r";
            break;
        default:
            row += c;
        }
    }
}

void appendText(QByteArray& row, const QString& value)
{
    appendText(row, value.toUtf8());
}

void appendBytes(QByteArray& row, const QByteArray& bytes)
{
    row += "\\\\x" + bytes.toHex();
}

Outcome copyIn(const QSqlDatabase& db, const QString& table, const QStringList& columns, const QByteArray& data)
{
    PGconn* connection = handleOf(db);
    if (!connection) {
        Outcome outcome;
        outcome.connectionLost = true;
        outcome.error = QStringLiteral("不是可用的PostgreSQL连接");
        return outcome;
    }
    const QByteArray sql =
        "COPY " + table.toLatin1() + " (" + columns.join(QLatin1Char(',')).toLatin1() + ") FROM STDIN";
    PGresult* started = PQexec(connection, sql.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying)
        return failed(connection);
    // One call per megabyte keeps libpq's send buffer small.
    constexpr qsizetype Piece = 1 << 20;
    for (qsizetype from = 0; from < data.size(); from += Piece) {
        if (PQputCopyData(connection, data.constData() + from, int(std::min(Piece, data.size() - from))) != 1)
            return failed(connection);
    }
    if (PQputCopyEnd(connection, nullptr) != 1)
        return failed(connection);
    Outcome outcome;
    outcome.ok = true;
    while (PGresult* result = PQgetResult(connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && outcome.ok) {
            outcome = failed(connection);
            outcome.error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            outcome.sqlState = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
            // A FATAL error ends the session even while libpq still holds the socket.
            const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
            outcome.connectionLost = outcome.connectionLost || qstrcmp(severity, "FATAL") == 0 ||
                                     qstrcmp(severity, "PANIC") == 0 ||
                                     outcome.sqlState.startsWith(QLatin1String("08"));
        }
        PQclear(result);
    }
    return outcome;
}

} // namespace PgCopy
