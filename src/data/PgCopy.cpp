/*
 * Builds COPY text-format rows and streams them into PostgreSQL over the libpq handle of an open
 * Qt QPSQL connection. A Stream sends the COPY command in its constructor, put() pushes bytes in
 * pieces, and end() closes the COPY and gathers the server's verdict into an Outcome. The
 * destructor ends a stream that was never ended as abandoned. The first failure is latched in
 * m_failed and m_failure, so later put() calls send nothing and end() reports that first error.
 * copyIn runs the three steps for data held whole.
 */
#include "PgCopy.h"

#include "PgStatement.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace {
// Builds an Outcome from the connection's last error text; connectionLost is set when libpq no
// longer reports the connection as OK, and a fixed text is used when libpq gave none.
PgCopy::Outcome failed(PGconn* connection)
{
    PgCopy::Outcome outcome;
    outcome.error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    outcome.connectionLost = PQstatus(connection) != CONNECTION_OK;
    if (outcome.error.isEmpty())
        outcome.error = QStringLiteral("COPY失败");
    return outcome;
}

// These are the only bytes COPY text format needs escaped here; any other byte, including each
// byte of a multi-byte UTF-8 character, is copied as it is.
bool special(char c)
{
    return c == '\\' || c == '\t' || c == '\n' || c == '\r';
}
} // namespace

namespace PgCopy {

void appendText(QByteArray& row, const QByteArray& utf8)
{
    // Fast path: most fields hold none of the four bytes and are appended whole, without a
    // per-byte loop.
    if (std::none_of(utf8.cbegin(), utf8.cend(), special)) {
        row += utf8;
        return;
    }
    // For example, the bytes a, tab, b become a, backslash, t, b, so a field can never split the
    // row into extra columns or extra lines.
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
    // COPY text format removes one level of backslashes before bytea reads its hex form, so the
    // backslash is doubled; for example, bytes 0x01 0xFF become \\x01ff in the row.
    row += "\\\\x" + bytes.toHex();
}

Stream::Stream(const QSqlDatabase& db, const QString& table, const QStringList& columns)
    : m_connection(PgStatement::handleOf(db))
{
    // Without a QPSQL handle nothing was started, so the failure is recorded up front and end()
    // has no COPY to close.
    if (!m_connection) {
        m_failure.connectionLost = true;
        m_failure.error = QStringLiteral("不是可用的PostgreSQL连接");
        m_failed = true;
        return;
    }
    // Table and column names are inserted as given, converted to Latin-1, without quoting.
    const QByteArray sql =
        "COPY " + table.toLatin1() + " (" + columns.join(QLatin1Char(',')).toLatin1() + ") FROM STDIN";
    PGresult* started = PQexec(m_connection, sql.constData());
    // Only PGRES_COPY_IN means the server now waits for data; any other status, such as an unknown
    // table, is recorded as the failure.
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying) {
        m_failure = failed(m_connection);
        m_failed = true;
    }
}

bool Stream::put(const QByteArray& data)
{
    // One call per megabyte keeps libpq's send buffer small.
    constexpr qsizetype Piece = 1 << 20;
    // The loop stops at the first piece that fails; for example, 2.5 MB of data is sent as pieces
    // of 1 MB, 1 MB and 0.5 MB.
    for (qsizetype from = 0; !m_failed && from < data.size(); from += Piece) {
        if (PQputCopyData(m_connection, data.constData() + from, int(std::min(Piece, data.size() - from))) != 1) {
            m_failure = failed(m_connection);
            m_failed = true;
        }
    }
    return !m_failed;
}

Stream::~Stream()
{
    // Marking the stream failed first makes end() send PQputCopyEnd with an error message, so the
    // server discards the rows instead of storing them.
    if (!m_ended) {
        m_failed = true;
        end();
    }
}

Outcome Stream::end()
{
    m_ended = true;
    // The abandon message makes the server fail the COPY, and reading the results away leaves the
    // connection idle. On a connection that is already lost, nothing is sent.
    if (m_failed) {
        // A COPY that was started must be ended before the connection takes anything else.
        if (m_connection && PQstatus(m_connection) == CONNECTION_OK && PQputCopyEnd(m_connection, "abandoned") == 1)
            while (PGresult* result = PQgetResult(m_connection))
                PQclear(result);
        return m_failure;
    }
    // Set before ending, so a second end() returns m_failure instead of ending the COPY again.
    m_failed = true;
    if (PQputCopyEnd(m_connection, nullptr) != 1)
        return failed(m_connection);
    Outcome outcome;
    outcome.ok = true;
    // Only the first result that is not OK fills the outcome; later results are still cleared, so
    // the connection becomes free.
    while (PGresult* result = PQgetResult(m_connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && outcome.ok) {
            outcome = failed(m_connection);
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

// put's return value needs no check: a failed put leaves the stream failed, and end() returns the
// recorded failure.
Outcome copyIn(const QSqlDatabase& db, const QString& table, const QStringList& columns, const QByteArray& data)
{
    Stream stream(db, table, columns);
    stream.put(data);
    return stream.end();
}

} // namespace PgCopy
