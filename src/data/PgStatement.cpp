/*
 * Runs statements through libpq directly on the handle of a Qt QPSQL connection, giving rows typed
 * as the Qt driver types them. exec rewrites "?" or ":name" placeholders to "$n" with parse,
 * prepares the text once, and keeps its name in a thread-local cache keyed by connection name and
 * SQL text. Values are bound through Params, and the result is wrapped in Rows. The cache is
 * dropped when the handle changes and deallocated in one batch once it is full; a statement the
 * server no longer knows is prepared afresh. NotSuited sends the caller back to the driver's own
 * path.
 */
#include "PgStatement.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QStringList>

#include <libpq-fe.h>

#include <cmath>
#include <vector>

namespace {

// Type OIDs of the built-in types the schema and its expressions use.
enum Oid : unsigned
{
    // These OIDs are fixed by PostgreSQL's catalog for built-in types; a type not listed here is
    // read as text.
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700
};

// Float4, float8 and numeric all map to double, and every unlisted type, such as varchar or text,
// maps to QString; Rows uses this for typed NULLs, record fields and the choice between the text
// and value paths.
QMetaType metaTypeOf(unsigned oid)
{
    switch (oid) {
    case BoolOid:
        return QMetaType::fromType<bool>();
    case ByteaOid:
        return QMetaType::fromType<QByteArray>();
    case Int8Oid:
        return QMetaType::fromType<qlonglong>();
    case Int2Oid:
    case Int4Oid:
    case OidOid:
        return QMetaType::fromType<int>();
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QMetaType::fromType<double>();
    case DateOid:
        return QMetaType::fromType<QDate>();
    case TimeOid:
        return QMetaType::fromType<QTime>();
    case TimestampOid:
    case TimestampTzOid:
        return QMetaType::fromType<QDateTime>();
    default:
        return QMetaType::fromType<QString>();
    }
}

// The statement with "$n" for its placeholders: "?" in order, or ":name" (the same name the
// same number). Quoted texts, quoted names and comments are left alone; "::type" is a cast.
struct Parsed
{
    QByteArray text;
    int positional = 0;
    QStringList names;
    bool mixed = false;
};

// Walks the text once. For example, "SELECT * FROM t WHERE a = :id OR b = :id AND c = 'x?'"
// becomes "... a = $1 OR b = $1 AND c = 'x?'" with names ["id"] and positional 0.
Parsed parse(const QString& sql)
{
    Parsed parsed;
    QString out;
    out.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            // Stops on a quote that is not followed by a second one; a doubled quote such as
            // 'it''s' is stepped over two characters at a time. Without a closing quote, j runs to
            // n.
            while (j < n && !(sql[j] == c && !(j + 1 < n && sql[j + 1] == c)))
                j += sql[j] == c ? 2 : 1;
            // std::min keeps the copy inside the text when the quote never closes, so the rest of
            // the statement is copied unchanged.
            out += QStringView(sql).mid(i, std::min(j, n - 1) - i + 1);
            i = j;
            continue;
        }
        // A "--" comment is copied through its line break, or to the end of the text, so a "?" or
        // ":name" inside it is never numbered.
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n - 1;
            out += QStringView(sql).mid(i, j - i + 1);
            i = j;
            continue;
        }
        // Each "?" takes the next number; a "?" after any name marks the statement as mixed.
        if (c == QLatin1Char('?')) {
            parsed.mixed = parsed.mixed || !parsed.names.isEmpty();
            out += QLatin1Char('$') + QString::number(++parsed.positional);
            continue;
        }
        // A colon starts a name only before a letter or underscore and only when the previous
        // character is not also a colon. For "x::int", the first colon is followed by a colon and
        // the second is preceded by one, so both are copied as a cast.
        if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_')) &&
            (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            parsed.mixed = parsed.mixed || parsed.positional > 0;
            // A repeated name reuses its number, so ":id" written twice binds one value, to $1, in
            // both places.
            qsizetype index = parsed.names.indexOf(name);
            if (index < 0) {
                parsed.names << name;
                index = parsed.names.size() - 1;
            }
            out += QLatin1Char('$') + QString::number(index + 1);
            // Set to j - 1 because the loop's ++i then lands on the first character after the
            // name.
            i = j - 1;
            continue;
        }
        out += c;
    }
    parsed.text = out.toUtf8();
    return parsed;
}

// Values in libpq's form: text as UTF-8, bytes in binary, NULL as a null pointer.
class Params
{
public:
    // Each call pushes exactly one entry onto data, formats, lengths and null on every path, so
    // the vectors stay index-aligned. Format 0 is text; format 1, used for byte arrays, sends raw
    // bytes with no escaping.
    void add(const QVariant& value)
    {
        m_data.push_back(QByteArray());
        m_formats.push_back(0);
        const int type = value.metaType().id();
        if (isNullValue(value)) {
            m_lengths.push_back(0);
            m_null.push_back(true);
            return;
        }
        m_null.push_back(false);
        QByteArray& data = m_data.back();
        switch (type) {
        case QMetaType::QByteArray:
            data = value.toByteArray();
            m_formats.back() = 1;
            break;
        case QMetaType::Bool:
            // "1"/"0" read as boolean, integer and text columns alike.
            data = value.toBool() ? "1" : "0";
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // Non-finite values use PostgreSQL's spellings; 17 significant digits let a double
            // read back unchanged, so 0.1 is sent as 0.10000000000000001.
            data = std::isnan(d)   ? QByteArray("NaN")
                   : std::isinf(d) ? QByteArray(d > 0 ? "Infinity" : "-Infinity")
                                   : QByteArray::number(d, 'g', 17);
            break;
        }
        // Dates and times go as ISO text, and times and timestamps carry milliseconds, a form the
        // server parses for its date, time and timestamp columns.
        case QMetaType::QDate:
            data = value.toDate().toString(Qt::ISODate).toLatin1();
            break;
        case QMetaType::QTime:
            data = value.toTime().toString(Qt::ISODateWithMs).toLatin1();
            break;
        case QMetaType::QDateTime:
            data = value.toDateTime().toString(Qt::ISODateWithMs).toLatin1();
            break;
        default:
            data = value.toString().toUtf8();
        }
        m_lengths.push_back(int(data.size()));
    }

    int count() const { return int(m_data.size()); }
    // The pointers are rebuilt into m_data on each call and stay valid while this Params lives
    // unchanged; NULL entries are null pointers, which libpq sends as SQL NULL.
    const char* const* values()
    {
        m_pointers.clear();
        for (size_t i = 0; i < m_data.size(); ++i)
            m_pointers.push_back(m_null[i] ? nullptr : m_data[i].constData());
        return m_pointers.data();
    }
    const int* lengths() const { return m_lengths.data(); }
    const int* formats() const { return m_formats.data(); }

private:
    std::vector<QByteArray> m_data;
    std::vector<bool> m_null;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    std::vector<const char*> m_pointers;
};

// The name is empty for the unnamed statement. The positional count and the names, kept in $n
// order, are checked against the values given on every run.
struct Prepared
{
    QByteArray name;
    int positional = 0;
    QStringList names;
};

// What one thread keeps for one connection: the handle it was prepared on and the statements.
struct Kept
{
    // The handle the statements were prepared on; a different handle under the same name means
    // they are gone.
    PGconn* connection = nullptr;
    // Grows with each kept statement and is not reset when the cache is cleared, so every name
    // prepared on this entry is new.
    quint64 serial = 0;
    QHash<QString, Prepared> statements;
};

// Thread-local because each thread runs statements on its own connection; keyed by the Qt
// connection name.
thread_local QHash<QString, Kept> t_kept;
// Statements built from varying parts must not grow the server's memory without end.
constexpr qsizetype MaxKept = 256;

// Prefers the result's message and falls back on the connection's. A connection that is no longer
// OK yields a ConnectionError, so callers can tell a lost server from a refused statement.
// SQLSTATE becomes the native error code that run() checks.
QSqlError errorOf(PGconn* connection, const PGresult* result, const QString& driverText)
{
    QString text = result ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed() : QString();
    if (text.isEmpty())
        text = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QSqlError::ErrorType type =
        PQstatus(connection) != CONNECTION_OK ? QSqlError::ConnectionError : QSqlError::StatementError;
    return QSqlError(driverText, text, type, state ? QString::fromLatin1(state) : QString());
}

// A result the driver left unread (a forward-only query abandoned midway) would make libpq
// refuse the next command: read away, as the driver itself does before its next statement.
void settle(PGconn* connection)
{
    // Only PQTRANS_ACTIVE means a command's results are still pending; when the connection is idle
    // or inside a transaction there is nothing to read.
    if (PQtransactionStatus(connection) != PQTRANS_ACTIVE)
        return;
    while (PGresult* pending = PQgetResult(connection)) {
        const ExecStatusType status = PQresultStatus(pending);
        PQclear(pending);
        // A copy left open would answer for ever: it ends in failure, as libpq's own PQexec
        // ends it. A copy out cannot be read away here; the next command reports it.
        if (status == PGRES_COPY_IN) {
            // A negative return means libpq could not send the end message, and reading further
            // would not free the connection.
            if (PQputCopyEnd(connection, "COPY ended by another statement on its connection") < 0)
                return;
        } else if (status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            return;
        }
    }
}

// A null result counts as a failure, since libpq reports PQresultStatus of a null pointer as a
// fatal error.
bool ok(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return result && (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK);
}

} // namespace

namespace PgStatement {

// Gives null unless db is an open QPSQL connection. The driver's handle is a QVariant holding a
// PGconn pointer, read straight out of its storage.
pg_conn* handleOf(const QSqlDatabase& db)
{
    if (!db.isValid() || db.driverName() != QLatin1String("QPSQL") || !db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid())
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// A statement suits when its first word, in any case, is one of these. The check on the following
// character keeps "SELECTED" or "WITHOUT" from matching, while "SELECT*" and "WITH(" do match.
bool suits(const QString& sql)
{
    static const QStringList starts{QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                    QStringLiteral("DELETE"), QStringLiteral("WITH"),   QStringLiteral("VALUES")};
    const QStringView text = QStringView(sql).trimmed();
    for (const QString& start : starts) {
        if (text.startsWith(start, Qt::CaseInsensitive) &&
            (text.size() == start.size() || !text[start.size()].isLetterOrNumber()))
            return true;
    }
    return false;
}

Rows::Rows(pg_result* result)
{
    take(result);
}

// Frees any previous result first; from here on this Rows owns the result until clear() or
// destruction.
void Rows::take(pg_result* result)
{
    clear();
    m_result = result;
    m_rows = result ? PQntuples(result) : 0;
}

Rows::~Rows()
{
    clear();
}

void Rows::clear()
{
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
    m_rows = 0;
}

// Starts before the first row, with m_row at -1; with two rows, next() returns true twice and then
// false.
bool Rows::next()
{
    if (m_row + 1 >= m_rows)
        return false;
    ++m_row;
    return true;
}

// Guards every read, so that outside the current row or column range the reads give NULL instead
// of passing libpq a bad index.
bool Rows::onRow(int column) const
{
    return m_result && m_row >= 0 && m_row < m_rows && column >= 0 && column < PQnfields(m_result);
}

bool Rows::isNull(int column) const
{
    return !onRow(column) || PQgetisnull(m_result, m_row, column);
}

// Texts straight from libpq's bytes, without a QVariant; other types as value() gives them.
QString Rows::text(int column) const
{
    // Only QString-typed columns are taken from libpq's bytes; the others go through value(), so a
    // bool column reads "true" rather than libpq's "t".
    if (isNull(column))
        return {};
    if (metaTypeOf(PQftype(m_result, column)) != QMetaType::fromType<QString>())
        return NativeRows::text(column);
    return fromUtf8(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

QByteArrayView Rows::utf8(int column) const
{
    // The view points into libpq's result and lasts until the next take() or clear(); NULL and
    // non-text columns use the base class's copy.
    if (isNull(column) || metaTypeOf(PQftype(m_result, column)) != QMetaType::fromType<QString>())
        return NativeRows::utf8(column);
    return {PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column)};
}

QVariant Rows::value(int column) const
{
    if (!onRow(column))
        return {};
    const unsigned oid = PQftype(m_result, column);
    // A NULL still carries the column's type, as a null QVariant of that type.
    if (PQgetisnull(m_result, m_row, column))
        return QVariant(metaTypeOf(oid));
    const char* text = PQgetvalue(m_result, m_row, column);
    const int length = PQgetlength(m_result, m_row, column);
    switch (oid) {
    case BoolOid:
        // libpq's text form of a boolean is "t" or "f".
        return QVariant(text[0] == 't');
    case Int8Oid:
        return QVariant(QByteArray::fromRawData(text, length).toLongLong());
    case Int2Oid:
    case Int4Oid:
    case OidOid:
        return QVariant(QByteArray::fromRawData(text, length).toInt());
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QVariant(QByteArray::fromRawData(text, length).toDouble());
    case ByteaOid: {
        size_t size = 0;
        // The server sends bytea in its escaped text form; PQunescapeBytea decodes it into libpq
        // memory, which is copied and then freed.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return data;
    }
    case DateOid:
        return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case TimeOid:
        return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODateWithMs);
    case TimestampOid:
    case TimestampTzOid:
        // The server writes a space between the date and the time; it is replaced by 'T' for Qt's
        // ISO parser.
        return QDateTime::fromString(QString::fromLatin1(text, length).replace(QLatin1Char(' '), QLatin1Char('T')),
                                     Qt::ISODateWithMs);
    default:
        return QString::fromUtf8(text, length);
    }
}

int Rows::columnCount() const
{
    return m_result ? PQnfields(m_result) : 0;
}

QString Rows::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result, column));
}

// Holds the names and types of every column; values are filled in only while positioned on a row.
QSqlRecord Rows::record() const
{
    QSqlRecord record;
    if (!m_result)
        return record;
    for (int i = 0; i < PQnfields(m_result); ++i) {
        QSqlField field(QString::fromUtf8(PQfname(m_result, i)), metaTypeOf(PQftype(m_result, i)));
        if (m_row >= 0 && m_row < m_rows)
            field.setValue(value(i));
        record.append(field);
    }
    return record;
}

int Rows::rowsAffected() const
{
    // PQcmdTuples gives an empty text for commands without a count, which reads as 0; without a
    // result the answer is -1.
    return m_result ? QByteArray(PQcmdTuples(m_result)).toInt() : -1;
}

static Run run(const QString& connectionName, const QSqlDatabase& db, const QString& sql,
               const QVariantList* positional, const QVariantMap* named, Rows& rows, QSqlError& error, bool again,
               bool planEachRun);

Run exec(const QString& connectionName, const QSqlDatabase& db, const QString& sql, const QVariantList* positional,
         const QVariantMap* named, Rows& rows, QSqlError& error, bool planEachRun)
{
    // Allows one retry after a stale prepared statement; the retry itself passes again = false.
    return run(connectionName, db, sql, positional, named, rows, error, true, planEachRun);
}

static Run run(const QString& connectionName, const QSqlDatabase& db, const QString& sql,
               const QVariantList* positional, const QVariantMap* named, Rows& rows, QSqlError& error, bool again,
               bool planEachRun)
{
    rows.clear();
    PGconn* connection = handleOf(db);
    if (!connection)
        return Run::NotSuited;
    // Creates the entry on first use by this thread.
    Kept& kept = t_kept[connectionName];
    if (kept.connection != connection) {
        // First use, or the connection was reopened: nothing is prepared on this handle.
        kept.statements.clear();
        kept.connection = connection;
    }
    // Results of an earlier query must be read away first, or libpq refuses the new command.
    settle(connection);
    // planEachRun bypasses the cache: the text is parsed each time and sent with its values
    // through PQexecParams, unnamed and never kept.
    auto found = planEachRun ? kept.statements.cend() : kept.statements.constFind(sql);
    Prepared statement;
    QByteArray planned; // the text sent with the values when planned for them
    bool keep = !planEachRun;
    if (found != kept.statements.cend()) {
        statement = found.value();
    } else {
        const Parsed parsed = parse(sql);
        // "?" and ":name" in one statement cannot share one $n numbering, so the driver's path
        // takes it.
        if (parsed.mixed)
            return Run::NotSuited;
        statement.positional = parsed.positional;
        statement.names = parsed.names;
        if (planEachRun) {
            planned = parsed.text;
        } else {
            // Deallocation runs only when no transaction is open; otherwise this statement goes
            // unnamed and the cache stays full until a later call finds the connection idle.
            if (kept.statements.size() >= MaxKept) {
                if (PQtransactionStatus(connection) == PQTRANS_IDLE) {
                    // Only ours, in one round trip: the Qt driver's own prepared statements stay.
                    QByteArray deallocate;
                    for (const Prepared& old : std::as_const(kept.statements))
                        deallocate += "DEALLOCATE " + old.name + ';';
                    PGresult* done = PQexec(connection, deallocate.constData());
                    // Clears every result, so the connection is free for the prepare that follows.
                    while (done) {
                        PQclear(done);
                        done = PQgetResult(connection);
                    }
                    kept.statements.clear();
                } else {
                    keep = false; // the unnamed statement, replaced by the next one
                }
            }
            // A kept statement is named with the prefix and the serial, so the third kept one gets
            // suffix 3; the empty name is the unnamed statement, replaced by the next prepare.
            statement.name = keep ? QByteArrayLiteral("kestrel_") + QByteArray::number(++kept.serial) : QByteArray();
            // No parameter types are passed, so the server infers each $n's type from where it is
            // used.
            PGresult* prepared = PQprepare(connection, statement.name.constData(), parsed.text.constData(), 0, nullptr);
            if (!ok(prepared)) {
                error = errorOf(connection, prepared, QStringLiteral("Unable to prepare statement"));
                PQclear(prepared);
                return Run::Failed;
            }
            PQclear(prepared);
            // Keyed by the original SQL text, so the same text run with other values reuses this
            // prepared statement.
            if (keep)
                kept.statements.insert(sql, statement);
        }
    }

    Params params;
    // Values are looked up as ":name" or as "name", in statement.names order, so each lands on its
    // $n; extra map entries are ignored. For example, {":id": 7} binds 7 to $1.
    if (named) {
        for (const QString& name : std::as_const(statement.names)) {
            auto value = named->constFind(QLatin1Char(':') + name);
            if (value == named->cend())
                value = named->constFind(name);
            if (value == named->cend()) {
                error = QSqlError(QStringLiteral("Parameter count mismatch"), QStringLiteral("缺少参数值:") + name,
                                  QSqlError::StatementError);
                return Run::Failed;
            }
            params.add(value.value());
        }
    } else {
        // The number of values must equal the number of "?" exactly, and a statement with names
        // cannot take a list. Two "?" given three values fail here, before any round trip.
        const qsizetype given = positional ? positional->size() : 0;
        if (given != statement.positional || !statement.names.isEmpty()) {
            error = QSqlError(QStringLiteral("Parameter count mismatch"),
                              QStringLiteral("参数个数不符:需要%1个,给出%2个")
                                  .arg(statement.positional + statement.names.size())
                                  .arg(given),
                              QSqlError::StatementError);
            return Run::Failed;
        }
        for (qsizetype i = 0; i < given; ++i)
            params.add(positional->at(i));
    }
    // A result format of 0 asks for text results, which Rows::value parses.
    PGresult* result = planEachRun ? PQexecParams(connection, planned.constData(), params.count(), nullptr,
                                                  params.values(), params.lengths(), params.formats(), 0)
                                   : PQexecPrepared(connection, statement.name.constData(), params.count(),
                                                    params.values(), params.lengths(), params.formats(), 0);
    if (ok(result)) {
        // Rows takes ownership of the result from here.
        rows.take(result);
        return Run::Done;
    }
    error = errorOf(connection, result, QStringLiteral("Unable to execute statement"));
    PQclear(result);
    // 26000: the server no longer knows the statement (DEALLOCATE or DISCARD ran); 0A000: its
    // tables changed shape since it was prepared. Prepared afresh; run again where no
    // transaction was spoiled by the failure.
    const QString state = error.nativeErrorCode();
    // Only kept statements are retried; the retry passes again = false, so a second failure is
    // returned rather than retried.
    if (keep && (state == QLatin1String("26000") || state == QLatin1String("0A000"))) {
        t_kept[connectionName].statements.remove(sql);
        if (again && PQtransactionStatus(connection) == PQTRANS_IDLE)
            return run(connectionName, db, sql, positional, named, rows, error, false, false);
    }
    return Run::Failed;
}

void forget(const QString& connectionName)
{
    // Drops only this thread's record of that connection; nothing is sent to the server.
    t_kept.remove(connectionName);
}

int preparedCount(const QString& connectionName)
{
    // Counts only the statements this thread keeps for that connection; 0 when it has none.
    const auto kept = t_kept.constFind(connectionName);
    return kept == t_kept.cend() ? 0 : int(kept.value().statements.size());
}

} // namespace PgStatement
