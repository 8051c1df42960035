#include "ListBulkWriter.h"

#include "DbSession.h"
#include "ListColumns.h"
#include "PgCopy.h"
#include "SqlDialect.h"

#include <algorithm>
#include <utility>

namespace {
// Values bound per INSERT on SQLite, well below its limit of 32 766. A list's insert fires its
// count trigger and its width checks may refuse it, so SQLite keeps a statement journal: the
// first change of each page in a statement copies the page there. A statement per row copied
// the same index pages again for every row (about 100 µs a row); one statement for hundreds of
// rows copies each page once.
constexpr int ValuesPerInsert = 4000;
} // namespace

ListBulkWriter::ListBulkWriter(const QString& connectionName, const QString& table, const QStringList& columns,
                               Reject reject)
    : m_connection(connectionName), m_table(table), m_columns(columns), m_reject(std::move(reject))
{
    m_copy = DbSession::dialect().driver() == QLatin1String("QPSQL");
    if (!m_copy)
        m_cache = std::make_unique<BulkCache>(DbSession::connection(m_connection));
    m_rowsPerInsert = std::max(1, ValuesPerInsert / int(std::max<qsizetype>(1, columns.size())));
    m_rows.reserve(BatchSize);
}

ListBulkWriter::~ListBulkWriter() = default;
ListBulkWriter::ListBulkWriter(ListBulkWriter&&) noexcept = default;

bool ListBulkWriter::add(qint64 line, QStringList values)
{
    if (!m_error.isEmpty()) {
        ++m_unwritten;
        return false;
    }
    QString key = m_committed ? values.value(m_keyColumn) : QString();
    if (m_copy) {
        // Kept as COPY text only: a refused batch is retried from slices of it.
        streamRow(values);
        values.clear();
    }
    m_rows.append({line, std::move(values), std::move(key)});
    return m_rows.size() < BatchSize || flush();
}

bool ListBulkWriter::flush()
{
    if (m_copy && m_batch)
        finishStream();
    else if (m_error.isEmpty() && !m_rows.isEmpty())
        writeRange(0, m_rows.size());
    m_rows.clear();
    m_text.clear();
    m_ends.clear();
    m_sent = 0;
    if (!m_committedKeys.isEmpty())
        m_committed(std::exchange(m_committedKeys, {}));
    return m_error.isEmpty();
}

void ListBulkWriter::committed(qsizetype from, qsizetype to)
{
    if (!m_committed)
        return;
    for (qsizetype r = from; r < to; ++r)
        m_committedKeys << m_rows.at(r).key;
}

void ListBulkWriter::streamRow(const QStringList& values)
{
    if (!m_batch) {
        m_batch = std::make_unique<DbTransaction>(m_connection);
        if (m_batch->isActive())
            m_stream = std::make_unique<PgCopy::Stream>(DbSession::connection(m_connection), m_table, m_columns);
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            m_text += '\t';
        PgCopy::appendText(m_text, values.at(i));
    }
    m_text += '\n';
    m_ends << m_text.size();
    // The server stores what it has while the next rows are read.
    if (m_stream && m_text.size() - m_sent >= (1 << 18)) {
        m_stream->put(QByteArray::fromRawData(m_text.constData() + m_sent, m_text.size() - m_sent));
        m_sent = m_text.size();
    }
}

ListBulkWriter::Outcome ListBulkWriter::classify(const PgCopy::Outcome& copied, QString& text)
{
    if (copied.ok)
        return Outcome::Written;
    if (copied.connectionLost) {
        text = QStringLiteral("数据库连接中断:") + copied.error;
        return Outcome::Stopped;
    }
    text = copied.error;
    if (SqlDialect::isRowFaultState(copied.sqlState))
        return Outcome::Refused;
    text = QStringLiteral("数据库写入失败:") + text;
    return Outcome::Stopped;
}

bool ListBulkWriter::finishStream()
{
    const std::unique_ptr<PgCopy::Stream> stream = std::move(m_stream);
    std::unique_ptr<DbTransaction> batch = std::move(m_batch);
    if (!batch->isActive())
        return stop(0, QStringLiteral("数据库连接中断:") + batch->errorText());
    stream->put(QByteArray::fromRawData(m_text.constData() + m_sent, m_text.size() - m_sent));
    QString text;
    switch (classify(stream->end(), text)) {
    case Outcome::Written:
        if (!batch->commit())
            return stop(0, QStringLiteral("提交失败:") + batch->errorText());
        m_written += m_rows.size();
        committed(0, m_rows.size());
        return true;
    case Outcome::Stopped:
        return stop(0, text);
    case Outcome::Refused:
        break;
    }
    batch.reset(); // rolled back before the halves are tried
    return splitRange(0, m_rows.size(), text);
}

bool ListBulkWriter::stop(qsizetype from, const QString& text)
{
    m_error = text;
    // This range and whatever follows it in the batch stay unwritten.
    m_unwritten += m_rows.size() - from;
    return false;
}

bool ListBulkWriter::writeRange(qsizetype from, qsizetype to)
{
    QString text;
    switch (tryRange(from, to, text)) {
    case Outcome::Written:
        m_written += to - from;
        committed(from, to);
        return true;
    case Outcome::Stopped:
        return stop(from, text);
    case Outcome::Refused:
        break;
    }
    return splitRange(from, to, text);
}

bool ListBulkWriter::splitRange(qsizetype from, qsizetype to, const QString& text)
{
    if (!m_split)
        return stop(from, QStringLiteral("写入失败:") + text);
    if (to - from == 1) {
        m_reject(m_rows.at(from).line, QStringLiteral("写入失败:") + text);
        return true;
    }
    const qsizetype middle = from + (to - from) / 2;
    return writeRange(from, middle) && writeRange(middle, to);
}

ListBulkWriter::Outcome ListBulkWriter::tryRange(qsizetype from, qsizetype to, QString& text)
{
    DbTransaction transaction(m_connection);
    if (!transaction.isActive()) {
        text = QStringLiteral("数据库连接中断:") + transaction.errorText();
        return Outcome::Stopped;
    }
    const Outcome outcome = m_copy ? copyRange(from, to, text) : insertRange(from, to, text);
    if (outcome != Outcome::Written)
        return outcome; // the guard rolls back
    if (!transaction.commit()) {
        text = QStringLiteral("提交失败:") + transaction.errorText();
        return Outcome::Stopped;
    }
    return Outcome::Written;
}

ListBulkWriter::Outcome ListBulkWriter::copyRange(qsizetype from, qsizetype to, QString& text)
{
    const qsizetype start = from == 0 ? 0 : m_ends.at(from - 1);
    const QByteArray slice = QByteArray::fromRawData(m_text.constData() + start, m_ends.at(to - 1) - start);
    return classify(PgCopy::copyIn(DbSession::connection(m_connection), m_table, m_columns, slice), text);
}

const QString& ListBulkWriter::insertOf(int rows)
{
    QString& insert = rows == 1 ? m_insert : m_insertMany;
    if (insert.isEmpty()) {
        const QString row = QLatin1Char('(') +
                            QStringList(m_columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                            QLatin1Char(')');
        insert = QStringLiteral("INSERT INTO ") + m_table + QLatin1Char('(') + ListColumns::Joined(m_columns) +
                 QStringLiteral(") VALUES ") + QStringList(rows, row).join(QLatin1Char(','));
    }
    return insert;
}

ListBulkWriter::Outcome ListBulkWriter::insertRange(qsizetype from, qsizetype to, QString& text)
{
    // Prepared once per connection by SqlCall and bound through the sqlite3 C interface; an empty
    // value is stored as '' (as COPY stores it), never as NULL.
    SqlCall insert(m_connection);
    QVariantList values;
    for (qsizetype r = from; r < to;) {
        // Whole statements of m_rowsPerInsert rows, then the rest row by row. A refused row
        // fails its whole statement, which SQLite undoes alone; the caller then splits the range.
        const int rows = to - r >= m_rowsPerInsert ? m_rowsPerInsert : 1;
        values.clear();
        values.reserve(rows * m_columns.size());
        for (const qsizetype end = r + rows; r < end; ++r) {
            for (const QString& value : m_rows.at(r).values)
                values.append(value);
        }
        if (insert.exec(insertOf(rows), values))
            continue;
        const QSqlError error = insert.lastError();
        text = error.databaseText().isEmpty() ? insert.errorText() : error.databaseText();
        if (DbSession::dialect().isRowFault(error) || insert.failure() == SqlCall::Failure::Refused)
            return Outcome::Refused;
        text = QStringLiteral("数据库写入失败:") + text;
        return Outcome::Stopped;
    }
    return Outcome::Written;
}
