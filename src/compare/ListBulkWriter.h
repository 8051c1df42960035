#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Writes a list's rows in transactions of BatchSize through one prepared statement. A batch
// that the database refuses is rolled back and written again row by row, so each bad row is
// found, handed to the reject callback with its line and left out whole; nothing is ever
// half-written. A connection lost and not healed stops the writer (error()).
class ListBulkWriter
{
public:
    static constexpr int BatchSize = 2000;
    using Reject = std::function<void(qint64 line, const QString& text)>;

    ListBulkWriter(const QString& connectionName, const QString& table, const QStringList& columns, Reject reject);

    // Buffers a row (values in the order of columns); writes a full batch. False once the
    // writer has stopped.
    bool add(qint64 line, QStringList values);
    // Writes what is buffered.
    bool flush();

    qint64 written() const { return m_written; }
    QString error() const { return m_error; }

private:
    struct Row
    {
        qint64 line;
        QStringList values;
    };

    bool writeBatch();
    void writeOneByOne();

    QString m_connection;
    QString m_sql;
    Reject m_reject;
    QList<Row> m_rows;
    qint64 m_written = 0;
    QString m_error;
};
