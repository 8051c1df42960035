#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BulkCache;
class DbTransaction;
namespace PgCopy {
class Stream;
struct Outcome;
} // namespace PgCopy

// Writes a list's rows in batches of BatchSize, each batch in one transaction, by the engine's
// bulk path: COPY on PostgreSQL (fed while the rows come, so the server stores them as the
// caller reads the next), prepared INSERTs of many rows each reused on SQLite. A batch that the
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

    // Inside a transaction of the caller's, which one refused row spoils on PostgreSQL: a
    // refusal stops the writer (error() names it) instead of splitting the batch.
    void StopAtRefusal() { m_split = false; }

    // Told the keys (the values of column keyColumn) of the rows of each committed batch, once
    // the batch's transaction has ended; not with StopAtRefusal(), where the caller commits.
    using Committed = std::function<void(const QStringList& keys)>;
    void OnCommitted(qsizetype keyColumn, Committed committed)
    {
        m_keyColumn = keyColumn;
        m_committed = std::move(committed);
    }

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
        QStringList values; // SQLite only; COPY keeps the row's text in m_text
        QString key;        // with OnCommitted only
    };
    enum class Outcome
    {
        Written,
        Refused, // the rows' fault: worth splitting
        Stopped  // the database's: stop here
    };

    bool writeRange(qsizetype from, qsizetype to);
    // After the range was refused as a whole: its halves, down to single rows rejected.
    bool splitRange(qsizetype from, qsizetype to, const QString& text);
    bool stop(qsizetype from, const QString& text);
    void committed(qsizetype from, qsizetype to);
    // The batch's COPY, fed by add(); its outcome once the batch is full.
    void streamRow(const QStringList& values);
    bool finishStream();
    Outcome tryRange(qsizetype from, qsizetype to, QString& text);
    Outcome copyRange(qsizetype from, qsizetype to, QString& text);
    static Outcome classify(const PgCopy::Outcome& copied, QString& text);
    Outcome insertRange(qsizetype from, qsizetype to, QString& text);
    // The INSERT of rows rows (its text, built once).
    const QString& insertOf(int rows);

    QString m_connection;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerInsert = 1;
    bool m_copy = false;
    bool m_split = true;
    std::unique_ptr<BulkCache> m_cache; // SQLite, for the writer's life
    QString m_insert;                   // one row
    QString m_insertMany;               // m_rowsPerInsert rows
    std::unique_ptr<DbTransaction> m_batch;
    std::unique_ptr<PgCopy::Stream> m_stream;
    QByteArray m_text;       // the batch as COPY text
    QList<qsizetype> m_ends; // where each row's text ends
    qsizetype m_sent = 0;    // of m_text, handed to the stream
    Reject m_reject;
    qsizetype m_keyColumn = -1;
    Committed m_committed;
    QStringList m_committedKeys;
    QList<Row> m_rows;
    qint64 m_written = 0;
    qint64 m_unwritten = 0;
    QString m_error;
};
