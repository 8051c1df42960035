#include "ListBulkWriter.h"

#include "DbSession.h"
#include "ListColumns.h"

ListBulkWriter::ListBulkWriter(const QString& connectionName, const QString& table, const QStringList& columns,
                               Reject reject)
    : m_connection(connectionName), m_reject(std::move(reject))
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    m_sql = QStringLiteral("INSERT INTO ") + table + QLatin1Char('(') + ListColumns::Joined(columns) +
            QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

bool ListBulkWriter::add(qint64 line, QStringList values)
{
    if (!m_error.isEmpty())
        return false;
    m_rows.append({line, std::move(values)});
    return m_rows.size() < BatchSize || flush();
}

bool ListBulkWriter::flush()
{
    if (!m_error.isEmpty())
        return false;
    if (!m_rows.isEmpty() && !writeBatch())
        writeOneByOne();
    m_rows.clear();
    return m_error.isEmpty();
}

bool ListBulkWriter::writeBatch()
{
    // The statement outlives the rollback: the server frees it only outside a failed
    // transaction.
    SqlCall call(m_connection);
    DbTransaction transaction(m_connection);
    if (!transaction.isActive())
        return false;
    for (const Row& row : std::as_const(m_rows)) {
        if (!call.exec(m_sql, QVariantList(row.values.cbegin(), row.values.cend())))
            return false;
    }
    if (!transaction.commit())
        return false;
    m_written += m_rows.size();
    return true;
}

void ListBulkWriter::writeOneByOne()
{
    SqlCall call(m_connection);
    for (const Row& row : std::as_const(m_rows)) {
        if (call.exec(m_sql, QVariantList(row.values.cbegin(), row.values.cend()))) {
            ++m_written;
            continue;
        }
        if (call.connectionFailed()) {
            m_error = QStringLiteral("数据库连接中断:") + call.errorText();
            return;
        }
        m_reject(row.line, QStringLiteral("写入失败:") + call.errorText());
    }
}
