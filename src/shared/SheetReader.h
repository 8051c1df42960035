#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The cell texts of one worksheet of an .xls (FreeXL), .xlsx (libzip and libxml2's SAX2 reader) or
// .csv file (UTF-8 when the bytes are valid UTF-8, GBK otherwise), chosen by the file's
// extension. Rows come in sheet order; a missing cell reads as empty text.
class TSheetReader
{
public:
    // Told each row in sheet order (a row missing from the file comes as an empty one); false
    // stops the reading.
    using RowSink = std::function<bool(QStringList& cells)>;
    // Told the rows the sheet says it has, before its first row, where the format tells (a
    // .csv file: its lines, the most rows it can hold).
    using SizeSink = std::function<void(int rows)>;

    // Reads the first worksheet (.xls) or the workbook's active sheet (.xlsx), handing its rows
    // over as they are read. False with ErrorText() when the file cannot be read as its kind
    // (rows handed before a fault further in are of no use then).
    bool Read(const QString& path, const RowSink& sink, const SizeSink& size = {});

    QString ErrorText() const { return m_error; }

    // A cell reference's column ("C12" → 3); 0 when it has no column letters.
    static int ColumnOfReference(QByteArrayView reference);
    // RFC 4180 text: comma separated, double quotes around fields, "" inside them.
    static QList<QStringList> ParseCsv(const QString& text);

private:
    bool readXls(const QString& path, const RowSink& sink, const SizeSink& size);
    bool readXlsx(const QString& path, const RowSink& sink, const SizeSink& size);
    bool readCsv(const QString& path, const RowSink& sink, const SizeSink& size);
    bool fail(const QString& text);

    QString m_error;
};

// A sheet read by TSheetReader on a thread of its own and handed over in batches of rows, a
// bounded number of them ahead of the consumer: the reading overlaps what the consumer does
// with the rows, and memory stays flat however long the sheet is. Destroying the feed stops
// the reading and waits for its thread.
class TSheetFeed
{
public:
    struct Batch
    {
        int firstRow = 0; // the sheet's number (from 1) of rows.first()
        QList<QStringList> rows;
    };

    explicit TSheetFeed(const QString& path, int batchRows = 1000, int batchesAhead = 8);
    ~TSheetFeed();
    TSheetFeed(const TSheetFeed&) = delete;
    TSheetFeed& operator=(const TSheetFeed&) = delete;

    // The next batch in sheet order; false at the end of the sheet, or when it could not be
    // read (ErrorText()).
    bool Next(Batch& batch);
    // The rows the sheet says it has (header included; a .csv file's lines), known before its
    // first batch; 0 when the format does not tell.
    int ExpectedRows() const { return m_expected.load(); }
    QString ErrorText() const;

private:
    void run(const QString& path, int batchRows, int batchesAhead);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    bool m_done = false;
    bool m_stop = false;
    QString m_error;
    std::atomic<int> m_expected{0};
    std::thread m_thread;
};
