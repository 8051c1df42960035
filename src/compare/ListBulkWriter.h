#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSqlQuery;

// Writes a list's rows in batches of BatchSize, each batch in one transaction, by the engine's
// bulk path: COPY on PostgreSQL, one prepared INSERT reused on SQLite. A batch that the
// database refuses for its rows (a key or constraint) is rolled back and split in halves until
// each refused row stands alone; that row is handed to the reject callback with its line and
// left out whole, every other row is written. Any other failure (a lost connection, a full
// disk) stops the writer with its cause in error().
class ListBulkWriter
{
public:
    static constexpr int BatchSize = 10000;
    using Reject = std::function<void(qint64 line, const QString& text)>;

    ListBulkWriter(const QString& connectionName, const QString& table, const QStringList& columns, Reject reject);
    ~ListBulkWriter();
    ListBulkWriter(ListBulkWriter&&) noexcept;

    // Buffers a row (values in the order of columns); writes a full batch. False once the
    // writer has stopped.
    bool add(qint64 line, QStringList values);
    // Writes what is buffered.
    bool flush();

    qint64 written() const { return m_written; }
    // Rows given to add() that are neither written nor rejected (the writer stopped).
    qint64 unwritten() const { return m_unwritten; }
    QString error() const { return m_error; }

private:
    struct Row
    {
        qint64 line;
        QStringList values;
    };
    enum class Outcome
    {
        Written,
        Refused, // the rows' fault: worth splitting
        Stopped  // the database's: stop here
    };

    bool writeRange(qsizetype from, qsizetype to);
    Outcome tryRange(qsizetype from, qsizetype to, QString& text);
    Outcome copyRange(qsizetype from, qsizetype to, QString& text);
    Outcome insertRange(qsizetype from, qsizetype to, QString& text);

    QString m_connection;
    QString m_table;
    QStringList m_columns;
    QString m_insertSql;
    bool m_copy = false;
    std::unique_ptr<QSqlQuery> m_insert;
    Reject m_reject;
    QList<Row> m_rows;
    qint64 m_written = 0;
    qint64 m_unwritten = 0;
    QString m_error;
};
