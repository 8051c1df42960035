#pragma once

#include "PersonFilter.h"

#include <QString>

#include <functional>

// "导出全部信息": every registration of a filter into one .xlsx, streamed chunk by chunk in
// constant memory, continuing on a next sheet when one is full. Runs on the calling thread's
// connection, so a worker thread that opened its own can run it.
class TPersonExport
{
public:
    // Told the rows written so far after each chunk; returning false cancels.
    using Progress = std::function<bool(qint64 rowsWritten)>;

    struct Result
    {
        bool Written = false;
        bool Cancelled = false;
        qint64 Rows = 0;
        int Sheets = 0;
        QString ErrorText;
    };

    static constexpr int ChunkRows = 2000;

    // A cancelled or failed export leaves no file behind. sheetDataRows 0: a full sheet.
    static Result ExportAll(PersonKind kind, const TPersonFilter& filter, const QString& file, const Progress& progress,
                            qint64 sheetDataRows = 0);
};
