#include "SheetReader.h"

#include "Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {
// Sheets are text to us; a number typed into a cell reads as the digits a person sees.
QString numberText(double value)
{
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

struct ZipCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// One part of the package; missing parts read as empty (optional ones may be missing).
bool readPart(zip_t* archive, const QString& name, QByteArray& data)
{
    zip_stat_t stat;
    const QByteArray path = name.toUtf8();
    if (zip_stat(archive, path.constData(), 0, &stat) != 0)
        return false;
    zip_file_t* file = zip_fopen(archive, path.constData(), 0);
    if (!file)
        return false;
    data.resize(qsizetype(stat.size));
    const bool complete = zip_fread(file, data.data(), stat.size) == zip_int64_t(stat.size);
    zip_fclose(file);
    return complete;
}

// The worksheet part the workbook shows first: its active tab, else its first sheet.
QString activeSheetPart(zip_t* archive)
{
    QByteArray workbook;
    QByteArray relations;
    if (!readPart(archive, QStringLiteral("xl/workbook.xml"), workbook) ||
        !readPart(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), relations))
        return {};
    int activeTab = 0;
    QStringList sheetIds;
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("workbookView"))
            activeTab = xml.attributes().value(QLatin1String("activeTab")).toInt();
        else if (xml.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                if (attribute.name() == QLatin1String("id"))
                    sheetIds << attribute.value().toString();
            }
        }
    }
    const QString wanted = sheetIds.value(activeTab, sheetIds.value(0));
    QXmlStreamReader rels(relations);
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == QLatin1String("Relationship") &&
            rels.attributes().value(QLatin1String("Id")) == wanted) {
            const QString target = rels.attributes().value(QLatin1String("Target")).toString();
            return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    return {};
}

QStringList sharedStrings(const QByteArray& data)
{
    QStringList strings;
    QXmlStreamReader xml(data);
    bool phonetic = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("si"))
                strings.append(QString());
            else if (xml.name() == QLatin1String("rPh"))
                phonetic = true;
            else if (xml.name() == QLatin1String("t") && !phonetic && !strings.isEmpty())
                strings.last() += xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("rPh")) {
            phonetic = false;
        }
    }
    return strings;
}
} // namespace

bool TSheetReader::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool TSheetReader::Read(const QString& path, const RowSink& sink, const SizeSink& size)
{
    m_error.clear();
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("文件不存在:") + path);
    const SizeSink told = size ? size : [](int) {};
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return readXls(path, sink, told);
    if (suffix == QLatin1String("xlsx"))
        return readXlsx(path, sink, told);
    if (suffix == QLatin1String("csv"))
        return readCsv(path, sink, told);
    return fail(QStringLiteral("不支持的文件类型(应为.xls、.xlsx或.csv):") + path);
}

int TSheetReader::ColumnOfReference(QStringView reference)
{
    int column = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return column;
}

bool TSheetReader::readXls(const QString& path, const RowSink& sink, const SizeSink& size)
{
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK)
        return fail(QStringLiteral("无法读取Excel(.xls)文件:") + path);
    auto close = qScopeGuard([&handle] { freexl_close(handle); });
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        return fail(QStringLiteral("无法读取Excel(.xls)文件的工作表:") + path);
    size(int(rows));
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                return fail(QStringLiteral("读取Excel(.xls)单元格失败:第") + QString::number(r + 1) +
                            QStringLiteral("行"));
            switch (cell.type) {
            case FREEXL_CELL_INT:
                cells << QString::number(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cells << numberText(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cells << QString::fromUtf8(cell.value.text_value);
                break;
            default:
                cells << QString();
            }
        }
        if (!sink(cells))
            break;
    }
    return true;
}

bool TSheetReader::readXlsx(const QString& path, const RowSink& sink, const SizeSink& size)
{
    int code = 0;
    ZipHandle archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!archive)
        return fail(QStringLiteral("无法读取Excel(.xlsx)文件:") + path);
    const QString sheetPart = activeSheetPart(archive.get());
    QByteArray sheet;
    if (sheetPart.isEmpty() || !readPart(archive.get(), sheetPart, sheet))
        return fail(QStringLiteral("Excel(.xlsx)文件中没有可读的工作表:") + path);
    QByteArray stringsPart;
    readPart(archive.get(), QStringLiteral("xl/sharedStrings.xml"), stringsPart);
    const QStringList strings = sharedStrings(stringsPart);

    QXmlStreamReader xml(sheet);
    // The row being read and its number; rows reach the sink once the next one starts.
    QStringList row;
    int rowNumber = 0;
    int handed = 0;
    bool stopped = false;
    const auto handUntil = [&](int number) {
        // Rows the file leaves out come as empty ones.
        while (!stopped && handed < number) {
            QStringList cells = ++handed == rowNumber ? std::exchange(row, {}) : QStringList();
            stopped = !sink(cells);
        }
    };
    int column = 0;
    enum class Kind
    {
        Number,
        Shared,
        Other
    } kind = Kind::Number;
    while (!stopped && !xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("row")) {
            handUntil(rowNumber);
            const int number = xml.attributes().value(QLatin1String("r")).toInt();
            // A number out of order (the format forbids it) takes the next place.
            rowNumber = std::max(number, handed + 1);
            column = 0;
        } else if (name == QLatin1String("dimension")) {
            // "A1:H100001": the last row the sheet uses.
            const QStringView range = xml.attributes().value(QLatin1String("ref"));
            const QStringView last = range.mid(range.lastIndexOf(QLatin1Char(':')) + 1);
            qsizetype digits = 0;
            while (digits < last.size() && !last.at(digits).isDigit())
                ++digits;
            size(last.mid(digits).toInt());
        } else if (name == QLatin1String("c") && rowNumber > 0) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const int referenced = ColumnOfReference(attributes.value(QLatin1String("r")));
            column = referenced > 0 ? referenced : column + 1;
            const QStringView type = attributes.value(QLatin1String("t"));
            kind = type == QLatin1String("s")                     ? Kind::Shared
                   : type.isEmpty() || type == QLatin1String("n") ? Kind::Number
                                                                  : Kind::Other;
        } else if ((name == QLatin1String("v") || name == QLatin1String("is")) && rowNumber > 0 && column > 0) {
            QString text;
            if (name == QLatin1String("is")) {
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("t"))
                        text += xml.readElementText();
                    else
                        xml.skipCurrentElement();
                }
            } else {
                text = xml.readElementText();
                if (kind == Kind::Shared)
                    text = strings.value(text.toInt());
                else if (kind == Kind::Number)
                    text = numberText(text.toDouble());
            }
            if (row.size() < column)
                row.resize(column);
            row[column - 1] = std::move(text);
        }
    }
    if (xml.hasError() && !stopped)
        return fail(QStringLiteral("Excel(.xlsx)工作表内容有误:") + xml.errorString());
    handUntil(rowNumber);
    return true;
}

namespace {
// The records of RFC 4180 text to the sink in order; false from the sink stops. Runs of plain
// characters are taken whole rather than a character at a time.
void forEachCsvRecord(QStringView text, const TSheetReader::RowSink& sink)
{
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (quoted) {
            const qsizetype quote = text.indexOf(QLatin1Char('"'), i);
            if (quote < 0) {
                field += text.mid(i);
                break;
            }
            field += text.mid(i, quote - i);
            if (quote + 1 < size && text.at(quote + 1) == QLatin1Char('"')) {
                field += QLatin1Char('"');
                i = quote + 2;
            } else {
                quoted = false;
                i = quote + 1;
            }
            continue;
        }
        qsizetype end = i;
        while (end < size) {
            const char16_t c = text.at(end).unicode();
            if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
                break;
            ++end;
        }
        if (end > i) {
            field += text.mid(i, end - i);
            any = true;
        }
        if (end == size)
            break;
        const QChar c = text.at(end);
        i = end + 1;
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            row << std::exchange(field, QString());
            any = true;
        } else {
            if (c == QLatin1Char('\r') && i < size && text.at(i) == QLatin1Char('\n'))
                ++i;
            row << std::exchange(field, QString());
            if (!sink(row))
                return;
            row.clear();
            any = false;
        }
    }
    if (any || !field.isEmpty()) {
        row << field;
        sink(row);
    }
}
} // namespace

QList<QStringList> TSheetReader::ParseCsv(const QString& text)
{
    QList<QStringList> rows;
    forEachCsvRecord(text, [&rows](QStringList& cells) {
        rows.append(std::move(cells));
        return true;
    });
    return rows;
}

bool TSheetReader::readCsv(const QString& path, const RowSink& sink, const SizeSink& size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取CSV文件:") + path + QLatin1Char(':') + file.errorString());
    const QString text = Gbk::decodeText(file.readAll());
    // As many rows as lines: a quoted field may hold a line break, so this is the most there are.
    size(int(text.count(QLatin1Char('\n')) + (text.endsWith(QLatin1Char('\n')) || text.isEmpty() ? 0 : 1)));
    forEachCsvRecord(text, sink);
    return true;
}

TSheetFeed::TSheetFeed(const QString& path, int batchRows, int batchesAhead)
{
    m_thread = std::thread([this, path, batchRows, batchesAhead] { run(path, batchRows, batchesAhead); });
}

TSheetFeed::~TSheetFeed()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void TSheetFeed::run(const QString& path, int batchRows, int batchesAhead)
{
    Batch batch;
    batch.firstRow = 1;
    // Waits while the consumer is batchesAhead behind; false once it has gone.
    const auto hand = [&]() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || int(m_batches.size()) < batchesAhead; });
        if (m_stop)
            return false;
        const int next = batch.firstRow + int(batch.rows.size());
        m_batches.push_back(std::exchange(batch, Batch{next, {}}));
        lock.unlock();
        m_changed.notify_all();
        return true;
    };
    TSheetReader reader;
    const bool read = reader.Read(
        path,
        [&](QStringList& cells) {
            batch.rows.append(std::move(cells));
            return batch.rows.size() < batchRows || hand();
        },
        [this](int rows) { m_expected = rows; });
    if (read && !batch.rows.isEmpty())
        hand();
    {
        const std::lock_guard lock(m_mutex);
        m_error = read ? QString() : reader.ErrorText();
        m_done = true;
    }
    m_changed.notify_all();
}

bool TSheetFeed::Next(Batch& batch)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_done || !m_batches.empty(); });
    // After a failure the rows handed before it are of no use.
    if (m_batches.empty() || !m_error.isEmpty())
        return false;
    batch = std::move(m_batches.front());
    m_batches.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return true;
}

QString TSheetFeed::ErrorText() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}
