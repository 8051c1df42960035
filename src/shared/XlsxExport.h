#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A one-sheet .xlsx workbook as the exports produce it: the title merged over A1:H1
// (宋体 16, centred), the header row centred, every column in text format "@" so that
// identity numbers keep their digits, data rows trimmed, columns fitted to their content.
class TXlsxExport
{
public:
    struct Options
    {
        // Each row goes to disk as soon as the next one starts, so memory stays flat however
        // many rows follow (libxlsxwriter's constant-memory mode).
        bool Streaming = false;
        // Data rows per sheet; a full sheet continues on the next one, with title and header.
        // Zero: as many as a sheet holds (1 048 576 rows less the two heading rows).
        qint64 SheetDataRows = 0;
    };

    TXlsxExport(const QString& file, const QString& title, const QStringList& headers);
    TXlsxExport(const QString& file, const QString& title, const QStringList& headers, const Options& options);
    ~TXlsxExport();
    TXlsxExport(const TXlsxExport&) = delete;
    TXlsxExport& operator=(const TXlsxExport&) = delete;

    // The next data row, from spreadsheet row 3 on.
    int SheetCount() const;
    void AddRow(const QStringList& cells);
    // Writes the file; false (ErrorString() says why, nothing left at the path) on any failure.
    bool Close();
    QString ErrorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
