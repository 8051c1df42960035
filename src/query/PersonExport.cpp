/*
 * Exports every row of a filter into an .xlsx file. The query store feeds chunks of ChunkRows to a
 * streaming sheet, and the caller is told the running row count after each chunk. A cancel or a
 * read failure closes and deletes the file, and the Result reports what happened.
 */
#include "PersonExport.h"

#include "CodeNames.h"
#include "FileOper.h"
#include "PersonQueryStore.h"
#include "XlsxExport.h"

#include <QFile>

TPersonExport::Result TPersonExport::ExportAll(PersonKind kind, const TPersonFilter& filter, const QString& file,
                                               const Progress& progress, qint64 sheetDataRows)
{
    Result result;
    // A fresh cache per export on the calling thread's default connection, so no names are shared
    // with other threads.
    TCodeNameCache names;
    TPersonQueryStore store(kind, names);
    store.SetFilter(filter);
    TXlsxExport::Options options;
    options.Streaming = true;
    options.SheetDataRows = sheetDataRows;
    TXlsxExport sheet(file, TPersonQueryStore::Title(kind), TPersonQueryStore::ExportHeaders(kind), options);
    const bool read = store.ForEachChunk(ChunkRows, [&](const QList<TPersonRow>& rows) {
        for (const auto& row : rows)
            sheet.AddRow(row.ExportCells);
        result.Rows += rows.size();
        // The chunk's rows are already added when a cancel arrives; the file removal below
        // discards them.
        if (progress && !progress(result.Rows)) {
            result.Cancelled = true;
            return false;
        }
        return true;
    });
    // Taken before Close, so failed and cancelled runs also report how many sheets were started.
    result.Sheets = sheet.SheetCount();
    if (!read || result.Cancelled) {
        // A cancel leaves ErrorText empty; only a read failure takes the store's text.
        result.ErrorText = read ? QString() : store.ErrorText();
        sheet.Close();
        QFile::remove(file);
        return result;
    }
    // A failed close is logged and Written stays false.
    if (!sheet.Close()) {
        result.ErrorText = sheet.ErrorString();
        TFileOper::WriteLog(QStringLiteral("导出全部信息失败,TPersonExport->ExportAll中错误:") + result.ErrorText);
        return result;
    }
    result.Written = true;
    return result;
}
