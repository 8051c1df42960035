/*
 * Writes a table to an .xlsx workbook through libxlsxwriter. Every sheet has the title merged over
 * A to H in row 0, the headers in row 1 and data from row 2. Once a sheet holds sheetDataRows data
 * rows, AddRow opens another sheet with the same title and headers. Column widths are measured as
 * rows are written and only applied in Close. Library errors are latched (the first one is kept),
 * and Close then discards the workbook instead of writing it. Expected order: construct, AddRow as
 * often as needed, Close once, then ErrorString if it failed.
 */
#include "XlsxExport.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <utility>

namespace {
constexpr double TitleRowHeight = 200.0 / 7;
constexpr lxw_col_t TitleLastColumn = 7; // H
constexpr double MaxColumnWidth = 255;
constexpr uint8_t TextFormat = 49; // the built-in "@"

// Display width in character cells: East Asian characters take two.
int displayWidth(const QString& text)
{
    int widest = 0;
    for (const auto line : QStringView(text).split(u'\n')) {
        int width = 0;
        for (const char32_t ucs : line.toUcs4())
            width += (ucs >= 0x1100 && (ucs <= 0x115F || ucs >= 0x2E80) && !(ucs >= 0xFF61 && ucs <= 0xFFDC)) ? 2 : 1;
        widest = std::max(widest, width);
    }
    return widest;
}
} // namespace

struct TXlsxExport::Private
{
    QString file;
    QByteArray title;
    QStringList headers;
    qint64 sheetDataRows = 0;
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* text = nullptr;
    lxw_format* titleFormat = nullptr;
    lxw_format* headerFormat = nullptr;
    lxw_row_t nextRow = 2;
    struct Sheet
    {
        lxw_worksheet* sheet;
        QList<int> widths;
    };
    QList<Sheet> sheets;
    lxw_error error = LXW_NO_ERROR;
    QString errorText;

    // Only the first failure is kept, so the error reported is the earliest one.
    void check(lxw_error result)
    {
        if (error == LXW_NO_ERROR && result != LXW_NO_ERROR)
            error = result;
    }

    void writeRow(lxw_row_t row, const QStringList& cells, lxw_format* format)
    {
        QList<int>& widths = sheets.last().widths;
        // Cells beyond the library's last column are neither measured nor written.
        for (qsizetype c = 0; c < cells.size() && c < LXW_COL_MAX; ++c) {
            if (widths.size() <= c)
                widths.resize(c + 1);
            // A column's width is the widest cell seen on this sheet, headers included.
            widths[c] = std::max(widths[c], displayWidth(cells[c]));
            check(worksheet_write_string(sheet, row, lxw_col_t(c), cells[c].toUtf8().constData(), format));
        }
    }

    // A sheet with the title merged over its first row and the header row below it.
    void addSheet()
    {
        sheet = workbook_add_worksheet(workbook, nullptr);
        if (!sheet) {
            check(LXW_ERROR_MEMORY_MALLOC_FAILED);
            return;
        }
        sheets.append(Sheet{sheet, {}});
        // Each new sheet starts its data at row 2, below its title and headers.
        nextRow = 2;
        check(worksheet_set_row(sheet, 0, TitleRowHeight, titleFormat));
        check(worksheet_merge_range(sheet, 0, 0, 0, TitleLastColumn, title.constData(), titleFormat));
        check(worksheet_set_row(sheet, 1, LXW_DEF_ROW_HEIGHT, headerFormat));
        writeRow(1, headers, headerFormat);
    }
};

TXlsxExport::TXlsxExport(const QString& file, const QString& title, const QStringList& headers)
    : TXlsxExport(file, title, headers, Options())
{
}

TXlsxExport::TXlsxExport(const QString& file, const QString& title, const QStringList& headers, const Options& options)
    : d(std::make_unique<Private>())
{
    d->file = file;
    d->title = title.toUtf8();
    d->headers = headers;
    // Two rows of each sheet go to the title and the headers.
    constexpr qint64 SheetCapacity = LXW_ROW_MAX - 2;
    // A positive option caps the rows per sheet, e.g. 1000; zero or less uses the whole sheet.
    d->sheetDataRows = options.SheetDataRows > 0 ? std::min(options.SheetDataRows, SheetCapacity) : SheetCapacity;
    lxw_workbook_options workbookOptions{};
    workbookOptions.constant_memory = options.Streaming ? LXW_TRUE : LXW_FALSE;
    workbookOptions.use_zip64 = options.Streaming ? LXW_TRUE : LXW_FALSE;
    // encodeName gives the path in the local file-system encoding.
    d->workbook = workbook_new_opt(QFile::encodeName(file).constData(), &workbookOptions);
    if (!d->workbook) {
        d->errorText = QStringLiteral("无法创建工作簿");
        return;
    }
    d->text = workbook_add_format(d->workbook);
    format_set_num_format_index(d->text, TextFormat);

    d->titleFormat = workbook_add_format(d->workbook);
    format_set_font_name(d->titleFormat, "宋体");
    format_set_font_size(d->titleFormat, 16);
    format_set_align(d->titleFormat, LXW_ALIGN_CENTER);
    format_set_align(d->titleFormat, LXW_ALIGN_VERTICAL_CENTER);
    format_set_num_format_index(d->titleFormat, TextFormat);

    d->headerFormat = workbook_add_format(d->workbook);
    format_set_align(d->headerFormat, LXW_ALIGN_CENTER);
    format_set_num_format_index(d->headerFormat, TextFormat);

    lxw_doc_properties properties{};
    // The pointer stays valid because title lives in Private as long as the workbook.
    properties.title = d->title.data();
    d->check(workbook_set_properties(d->workbook, &properties));
    d->addSheet();
}

TXlsxExport::~TXlsxExport()
{
    // Freeing without workbook_close writes no file; that is what happens when Close was never
    // called.
    if (d->workbook)
        lxw_workbook_free(d->workbook);
}

void TXlsxExport::AddRow(const QStringList& cells)
{
    // After Close or a failed creation the workbook is null, and rows are ignored.
    if (!d->workbook || !d->sheet)
        return;
    // With 3 rows per sheet, rows 2, 3 and 4 fill the sheet; at nextRow 5, 5−2 = 3 reaches the
    // limit and a new sheet begins.
    if (qint64(d->nextRow) - 2 >= d->sheetDataRows)
        d->addSheet();
    QStringList trimmed;
    trimmed.reserve(cells.size());
    // Data cells are trimmed before they are measured and written; headers are not.
    for (const auto& cell : cells)
        trimmed.append(cell.trimmed());
    d->writeRow(d->nextRow++, trimmed, d->text);
}

bool TXlsxExport::Close()
{
    if (!d->workbook)
        return false;
    for (const auto& sheet : d->sheets) {
        const auto columns = lxw_col_t(sheet.widths.size());
        for (lxw_col_t c = 0; c < columns; ++c) {
            const int width = sheet.widths[c];
            // One cell of padding, capped at 255; a column with nothing measured gets the default
            // width.
            const double fitted = width > 0 ? std::min<double>(width + 1, MaxColumnWidth) : LXW_DEF_COL_WIDTH;
            d->check(worksheet_set_column(sheet.sheet, c, c, fitted, d->text));
        }
        if (columns < LXW_COL_MAX)
            d->check(worksheet_set_column(sheet.sheet, columns, LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH, d->text));
    }
    // Taking the pointer out keeps the destructor from freeing the workbook a second time.
    lxw_workbook* workbook = std::exchange(d->workbook, nullptr);
    if (d->error != LXW_NO_ERROR) {
        // Any latched error discards the workbook without writing it.
        lxw_workbook_free(workbook);
        d->errorText = QString::fromUtf8(lxw_strerror(d->error));
        return false;
    }
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        d->errorText = QString::fromUtf8(lxw_strerror(closed));
        // A failed close may leave a partial file, so it is deleted.
        QFile::remove(d->file);
        return false;
    }
    return true;
}

// Counts every sheet opened, the first one included.
int TXlsxExport::SheetCount() const
{
    return int(d->sheets.size());
}

QString TXlsxExport::ErrorString() const
{
    return d->errorText;
}
