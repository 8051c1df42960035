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
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* text = nullptr;
    lxw_row_t nextRow = 2;
    QList<int> widths;
    lxw_error error = LXW_NO_ERROR;
    QString errorText;

    void check(lxw_error result)
    {
        if (error == LXW_NO_ERROR && result != LXW_NO_ERROR)
            error = result;
    }

    void writeRow(lxw_row_t row, const QStringList& cells, lxw_format* format)
    {
        for (qsizetype c = 0; c < cells.size() && c < LXW_COL_MAX; ++c) {
            if (widths.size() <= c)
                widths.resize(c + 1);
            widths[c] = std::max(widths[c], displayWidth(cells[c]));
            check(worksheet_write_string(sheet, row, lxw_col_t(c), cells[c].toUtf8().constData(), format));
        }
    }
};

TXlsxExport::TXlsxExport(const QString& file, const QString& title, const QStringList& headers)
    : d(std::make_unique<Private>())
{
    d->file = file;
    d->workbook = workbook_new(QFile::encodeName(file).constData());
    if (!d->workbook) {
        d->errorText = QStringLiteral("无法创建工作簿");
        return;
    }
    d->sheet = workbook_add_worksheet(d->workbook, nullptr);

    d->text = workbook_add_format(d->workbook);
    format_set_num_format_index(d->text, TextFormat);

    lxw_format* titleFormat = workbook_add_format(d->workbook);
    format_set_font_name(titleFormat, "宋体");
    format_set_font_size(titleFormat, 16);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
    format_set_num_format_index(titleFormat, TextFormat);

    lxw_format* headerFormat = workbook_add_format(d->workbook);
    format_set_align(headerFormat, LXW_ALIGN_CENTER);
    format_set_num_format_index(headerFormat, TextFormat);

    QByteArray titleUtf8 = title.toUtf8();
    lxw_doc_properties properties{};
    properties.title = titleUtf8.data();
    d->check(workbook_set_properties(d->workbook, &properties));

    d->check(worksheet_set_row(d->sheet, 0, TitleRowHeight, titleFormat));
    d->check(worksheet_merge_range(d->sheet, 0, 0, 0, TitleLastColumn, titleUtf8.constData(), titleFormat));
    d->check(worksheet_set_row(d->sheet, 1, LXW_DEF_ROW_HEIGHT, headerFormat));
    d->writeRow(1, headers, headerFormat);
}

TXlsxExport::~TXlsxExport()
{
    if (d->workbook)
        lxw_workbook_free(d->workbook);
}

void TXlsxExport::AddRow(const QStringList& cells)
{
    if (!d->workbook)
        return;
    QStringList trimmed;
    trimmed.reserve(cells.size());
    for (const auto& cell : cells)
        trimmed.append(cell.trimmed());
    d->writeRow(d->nextRow++, trimmed, d->text);
}

bool TXlsxExport::Close()
{
    if (!d->workbook)
        return false;
    const auto columns = lxw_col_t(d->widths.size());
    for (lxw_col_t c = 0; c < columns; ++c) {
        const int width = d->widths[c];
        const double fitted = width > 0 ? std::min<double>(width + 1, MaxColumnWidth) : LXW_DEF_COL_WIDTH;
        d->check(worksheet_set_column(d->sheet, c, c, fitted, d->text));
    }
    if (columns < LXW_COL_MAX)
        d->check(worksheet_set_column(d->sheet, columns, LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH, d->text));
    lxw_workbook* workbook = std::exchange(d->workbook, nullptr);
    if (d->error != LXW_NO_ERROR) {
        lxw_workbook_free(workbook);
        d->errorText = QString::fromUtf8(lxw_strerror(d->error));
        return false;
    }
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        d->errorText = QString::fromUtf8(lxw_strerror(closed));
        QFile::remove(d->file);
        return false;
    }
    return true;
}

QString TXlsxExport::ErrorString() const
{
    return d->errorText;
}
