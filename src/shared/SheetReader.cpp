/*
 * Reads one worksheet of an .xls, .xlsx or .csv file as lists of cell texts and passes them row by
 * row to a sink callback, with an optional early row count. For .xlsx it streams zip entries
 * through a libxml2 SAX2 push parser. TXmlPart runs each parse and dispatches the callbacks to
 * subclasses: one finds the active sheet's part, one collects the shared strings, and one builds
 * the rows, padding any rows and columns the file skips. TSheetFeed runs the reader on its own
 * thread and fills a bounded queue of row batches that Next drains; both sides share one mutex and
 * condition variable.
 */
#include "SheetReader.h"

#include "Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <freexl.h>
#include <libxml/parser.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// Sheets are text to us; a number typed into a cell reads as the digits a person sees.
QString numberText(double value)
{
    // Below 1e15 a double holds every whole number exactly, so the qint64 conversion is exact:
    // 42.0 gives "42", while 0.5 or 1e20 go through 'g' with 15 significant digits.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

// numberText of a cell's stored number; plain whole numbers, most of a sheet's, skip the double.
QString numberText(QByteArrayView stored)
{
    // Only up to 15 ASCII digits with no leading zero (or a lone "0") are copied as they stand.
    // "007", "-3", "1.5" and "1E3" go through the double, so "007" becomes "7".
    const bool plain = !stored.isEmpty() && stored.size() <= 15 && (stored.front() != '0' || stored.size() == 1) &&
                       std::all_of(stored.begin(), stored.end(), [](char c) { return c >= '0' && c <= '9'; });
    return plain ? QString::fromLatin1(stored) : numberText(stored.toDouble());
}

struct ZipCloser
{
    // zip_discard closes the archive without writing anything back; archives are only opened
    // read-only here.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ParserFree
{
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

bool named(const xmlChar* name, const char* wanted)
{
    // With the SAX2 Ns callbacks, name is the local name, so a namespace prefix never takes part
    // in the match.
    return std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

// One part of the package streamed through libxml2's SAX2 push parser, so that memory stays
// flat however large the part. The file comes from outside: no document type declaration is
// accepted (so no entity but the five built-in ones and character references) and nothing is
// fetched. Elements are matched by their local name, whatever their namespace.
class TXmlPart
{
public:
    // Missing means the archive has no entry of that name. Failed means the archive or the XML
    // could not be read; the reason is in ErrorText().
    enum class Result
    {
        Read,
        Missing,
        Failed
    };

    virtual ~TXmlPart() = default;

    // Failed with ErrorText() on a damaged archive or XML that is not well-formed.
    Result Parse(zip_t* archive, const QString& name)
    {
        // C++ runs a function-local static's initializer exactly once, even when several threads
        // reach it first, so xmlInitParser is called once per process.
        static const bool initialised = [] {
            xmlInitParser();
            return true;
        }();
        Q_UNUSED(initialised);
        const QByteArray path = name.toUtf8();
        zip_file_t* file = zip_fopen(archive, path.constData(), 0);
        // A failed open is Missing only when the name is absent; otherwise it is an archive error,
        // reported with libzip's message.
        if (!file)
            return zip_name_locate(archive, path.constData(), 0) < 0 ? Result::Missing : failZip(archive);
        auto close = qScopeGuard([file] { zip_fclose(file); });
        xmlSAXHandler handler;
        // Zeroing leaves every unset callback null. XML_SAX2_MAGIC tells libxml2 to use the Ns
        // variants startElementNs and endElementNs.
        std::memset(&handler, 0, sizeof handler);
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = &TXmlPart::onStart;
        handler.endElementNs = &TXmlPart::onEnd;
        handler.characters = &TXmlPart::onText;
        // Whitespace and CDATA go to the same text handler, so a cell's text keeps its spaces and
        // CDATA content.
        handler.ignorableWhitespace = &TXmlPart::onText;
        handler.cdataBlock = &TXmlPart::onText;
        // internalSubset fires when a document type declaration is seen, and onDoctype refuses the
        // part there.
        handler.internalSubset = &TXmlPart::onDoctype;
        handler.serror = &TXmlPart::onError;
        std::unique_ptr<xmlParserCtxt, ParserFree> context(
            xmlCreatePushParserCtxt(&handler, this, nullptr, 0, path.constData()));
        if (!context)
            return fail(QStringLiteral("内存不足"));
        // XML_PARSE_NONET stops libxml2 from fetching anything over the network.
        xmlCtxtUseOptions(context.get(), XML_PARSE_NONET);
        // The context is reachable only while Parse runs, so stop() and onDoctype can halt it. The
        // guard clears it on every return path.
        m_context = context.get();
        auto forget = qScopeGuard([this] { m_context = nullptr; });
        // The part is fed in 256 KiB pieces, so memory does not grow with the part's size.
        std::vector<char> chunk(256 * 1024);
        for (;;) {
            const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
            if (got < 0) {
                m_error = QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)));
                return Result::Failed;
            }
            // A zero-byte read marks the last call (terminate), so libxml2 checks that the
            // document ended properly.
            const int code = xmlParseChunk(m_context, chunk.data(), int(got), got == 0);
            // This is checked before the return code because xmlStopParser makes xmlParseChunk
            // report an error; a stop asked for by a handler still counts as a finished read.
            if (m_stopped)
                return Result::Read;
            // onError or onDoctype may have filled m_error even when the code is 0. Without such a
            // text, the libxml2 code itself goes into a generic message.
            if (code != 0 || !m_error.isEmpty())
                return m_error.isEmpty() ? fail(QStringLiteral("XML解析失败(%1)").arg(code)) : Result::Failed;
            if (got == 0)
                return Result::Read;
        }
    }

    QString ErrorText() const { return m_error; }

protected:
    virtual void start(const xmlChar* name, const xmlChar** attributes, int count) = 0;
    virtual void end(const xmlChar* name) = 0;
    virtual void text(const char* data, int length) = 0;

    // The end of the reading wanted by the handler; Parse then reports the part as read.
    void stop()
    {
        m_stopped = true;
        if (m_context)
            xmlStopParser(m_context);
    }
    bool stopped() const { return m_stopped; }

    // An unprefixed attribute's value as it stands in the file (libxml2 leaves "&" as "&#38;").
    static QByteArrayView attribute(const xmlChar** attributes, int count, const char* name)
    {
        // libxml2 gives five pointers per attribute: local name, prefix, URI, value start and
        // value end. A null prefix means an unprefixed attribute.
        for (int i = 0; i < count; ++i, attributes += 5) {
            if (!attributes[1] && named(attributes[0], name))
                return {attributes[3], attributes[4] - attributes[3]};
        }
        return {};
    }
    static QString attributeText(QByteArrayView value)
    {
        QString text = QString::fromUtf8(value);
        // The replace scan is skipped for the common value with no '&'.
        if (value.contains('&'))
            text.replace(QLatin1String("&#38;"), QLatin1String("&"));
        return text;
    }

private:
    Result fail(const QString& text)
    {
        m_error = text;
        return Result::Failed;
    }
    Result failZip(zip_t* archive) { return fail(QString::fromUtf8(zip_error_strerror(zip_get_error(archive)))); }

    static void onStart(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                        int count, int, const xmlChar** attributes)
    {
        static_cast<TXmlPart*>(self)->start(name, attributes, count);
    }
    static void onEnd(void* self, const xmlChar* name, const xmlChar*, const xmlChar*)
    {
        static_cast<TXmlPart*>(self)->end(name);
    }
    static void onText(void* self, const xmlChar* data, int length)
    {
        static_cast<TXmlPart*>(self)->text(reinterpret_cast<const char*>(data), length);
    }
    static void onDoctype(void* self, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        auto* part = static_cast<TXmlPart*>(self);
        part->m_error = QStringLiteral("不接受文档类型声明(DOCTYPE)");
        xmlStopParser(part->m_context);
    }
    static void onError(void* self, xmlError* error)
    {
        auto* part = static_cast<TXmlPart*>(self);
        // Warnings are ignored and only the first error is kept, so a cascade of follow-on errors
        // does not hide the cause.
        if (error->level < XML_ERR_ERROR || !part->m_error.isEmpty())
            return;
        part->m_error = QString::fromUtf8(error->message ? error->message : "").trimmed() +
                        QStringLiteral("(第%1行)").arg(error->line);
    }

    xmlParserCtxt* m_context = nullptr;
    bool m_stopped = false;
    QString m_error;
};

// xl/workbook.xml: the active tab and the sheets' relationship ids in tab order.
class TWorkbookPart : public TXmlPart
{
public:
    int activeTab = 0;
    QStringList sheetIds;

protected:
    void start(const xmlChar* name, const xmlChar** attributes, int count) override
    {
        if (named(name, "workbookView")) {
            // A missing activeTab reads as empty text, and toInt gives 0, the first tab.
            activeTab = QString::fromUtf8(attribute(attributes, count, "activeTab")).toInt();
        } else if (named(name, "sheet")) {
            // The sheet's id attribute sits in the relationships namespace (r:id), so it is
            // matched by local name with any prefix, unlike attribute(), which wants an unprefixed
            // one.
            for (int i = 0; i < count; ++i) {
                const xmlChar** a = attributes + 5 * i;
                if (named(a[0], "id"))
                    sheetIds << attributeText({a[3], a[4] - a[3]});
            }
        }
    }
    void end(const xmlChar*) override {}
    void text(const char*, int) override {}
};

// xl/_rels/workbook.xml.rels: the target of one relationship.
class TRelationsPart : public TXmlPart
{
public:
    explicit TRelationsPart(const QString& id) : m_id(id) {}
    QString target;

protected:
    void start(const xmlChar* name, const xmlChar** attributes, int count) override
    {
        // Once the wanted relationship is found, the rest of the file is not parsed, and Parse
        // still returns Read.
        if (named(name, "Relationship") && attributeText(attribute(attributes, count, "Id")) == m_id) {
            target = attributeText(attribute(attributes, count, "Target"));
            stop();
        }
    }
    void end(const xmlChar*) override {}
    void text(const char*, int) override {}

private:
    QString m_id;
};

// The worksheet part the workbook shows first: its active tab, else its first sheet. A damaged
// workbook part counts with what was read of it.
QString activeSheetPart(zip_t* archive)
{
    TWorkbookPart workbook;
    // A Failed parse is used with whatever ids were read before the fault; only a missing part
    // gives up.
    if (workbook.Parse(archive, QStringLiteral("xl/workbook.xml")) == TXmlPart::Result::Missing)
        return {};
    // An activeTab past the list falls back to the first id. With no sheets the id is empty, no
    // relationship matches, and the target stays empty.
    TRelationsPart relations(workbook.sheetIds.value(workbook.activeTab, workbook.sheetIds.value(0)));
    if (relations.Parse(archive, QStringLiteral("xl/_rels/workbook.xml.rels")) == TXmlPart::Result::Missing)
        return {};
    const QString& target = relations.target;
    if (target.isEmpty())
        return {};
    // A target is relative to xl/ unless it starts at the package root: "worksheets/sheet1.xml"
    // becomes "xl/worksheets/sheet1.xml", and "/xl/worksheets/sheet2.xml" becomes
    // "xl/worksheets/sheet2.xml".
    return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
}

// xl/sharedStrings.xml: the texts of the <si> items in order, runs joined, phonetic runs left out.
class TSharedStringsPart : public TXmlPart
{
public:
    QStringList strings;

protected:
    void start(const xmlChar* name, const xmlChar** attributes, int count) override
    {
        if (named(name, "si")) {
            // Any text still held is added to the previous item before the new, empty item is
            // appended.
            flush();
            strings.append(QString());
            m_open = true;
        } else if (named(name, "rPh")) {
            m_phonetic = true;
        } else if (named(name, "t") && !m_phonetic && !strings.isEmpty()) {
            m_inText = true;
        } else if (named(name, "sst")) {
            // The count sets aside room only; a count the file cannot hold is not believed.
            strings.reserve(std::clamp(attribute(attributes, count, "uniqueCount").toInt(), 0, 1 << 20));
        }
    }
    void end(const xmlChar* name) override
    {
        if (named(name, "t")) {
            m_inText = false;
            if (!m_open)
                flush();
        } else if (named(name, "si")) {
            // All the runs' <t> texts of one item have gathered in m_text, and here they are added
            // to the item as one piece.
            flush();
            m_open = false;
        } else if (named(name, "rPh")) {
            m_phonetic = false;
        }
    }
    void text(const char* data, int length) override
    {
        // One <t> may arrive in several callbacks, so the pieces are appended as bytes.
        if (m_inText)
            m_text.append(data, size_t(length));
    }

private:
    void flush()
    {
        // Decoding the whole byte run at once keeps a UTF-8 character split across two parser
        // chunks intact.
        if (!m_text.empty() && !strings.isEmpty())
            strings.last() += QString::fromUtf8(m_text.data(), qsizetype(m_text.size()));
        m_text.clear();
    }

    std::string m_text;
    bool m_open = false;
    bool m_phonetic = false;
    bool m_inText = false;
};

// A worksheet part, its rows handed over as they are read.
class TWorksheetPart : public TXmlPart
{
public:
    TWorksheetPart(const QStringList& strings, const TSheetReader::RowSink& sink, const TSheetReader::SizeSink& size)
        : m_strings(strings), m_sink(sink), m_size(size)
    {
    }

    // The last row, held until the part proved whole.
    void Finish() { handUntil(m_rowNumber); }

protected:
    void start(const xmlChar* name, const xmlChar** attributes, int count) override
    {
        // Inside <v> only text matters, so nested elements are ignored.
        if (m_collect == Collect::Value)
            return;
        if (m_collect == Collect::Inline) {
            // Inside <is>: the <t> of the text and of its runs, not those of phonetic runs.
            if (named(name, "rPh"))
                ++m_phonetic;
            else if (named(name, "t"))
                ++m_inText;
            return;
        }
        if (named(name, "c")) {
            // A cell before any <row> has nowhere to go and is skipped.
            if (m_rowNumber == 0)
                return;
            const int referenced = TSheetReader::ColumnOfReference(attribute(attributes, count, "r"));
            // r="C5" gives column 3. A cell without r follows the previous one, and m_column is
            // reset at each row, so the first such cell is column 1.
            m_column = referenced > 0 ? referenced : m_column + 1;
            const QByteArrayView type = attribute(attributes, count, "t");
            // t="s" holds a shared string index, and no t or t="n" holds a number. Every other
            // type (str, inlineStr, b, e and the like) is taken as literal text.
            m_kind = type == "s" ? Kind::Shared : type.isEmpty() || type == "n" ? Kind::Number : Kind::Other;
        } else if (named(name, "v") || named(name, "is")) {
            // A <v> or <is> with no row or cell position is not collected.
            if (m_rowNumber == 0 || m_column == 0)
                return;
            m_collect = named(name, "v") ? Collect::Value : Collect::Inline;
            m_text.clear();
        } else if (named(name, "row")) {
            // A new row first hands the previous one, plus any missing rows before it.
            handUntil(m_rowNumber);
            const int number = attribute(attributes, count, "r").toInt();
            // A number out of order (the format forbids it) takes the next place.
            m_rowNumber = std::max(number, m_handed + 1);
            m_column = 0;
        } else if (named(name, "dimension")) {
            // "A1:H100001": the last row the sheet uses.
            const QString range = QString::fromUtf8(attribute(attributes, count, "ref"));
            // Without a ':' lastIndexOf gives -1, so the whole ref is used: "A1" gives 1. The
            // letters are skipped, so "H100001" gives 100001.
            const QStringView last = QStringView(range).mid(range.lastIndexOf(QLatin1Char(':')) + 1);
            qsizetype digits = 0;
            while (digits < last.size() && !last.at(digits).isDigit())
                ++digits;
            m_size(last.mid(digits).toInt());
        }
    }
    void end(const xmlChar* name) override
    {
        // Closing tags matter only while a value or inline string is being collected.
        if (m_collect == Collect::None)
            return;
        if (m_collect == Collect::Inline) {
            if (named(name, "rPh"))
                --m_phonetic;
            else if (named(name, "t"))
                --m_inText;
            else if (named(name, "is"))
                store(QString::fromUtf8(m_text.data(), qsizetype(m_text.size())));
        } else if (named(name, "v")) {
            const QByteArrayView stored(m_text.data(), qsizetype(m_text.size()));
            // The shared index is looked up with value(), so an index past the list gives empty
            // text. An unreadable index reads as 0, the first string.
            store(m_kind == Kind::Shared   ? m_strings.value(stored.toInt())
                  : m_kind == Kind::Number ? numberText(stored)
                                           : QString::fromUtf8(stored));
        }
    }
    void text(const char* data, int length) override
    {
        // Inline text counts only inside a <t> that is not inside a phonetic run.
        if (m_collect == Collect::Value || (m_collect == Collect::Inline && m_inText > 0 && m_phonetic == 0))
            m_text.append(data, size_t(length));
    }

private:
    enum class Kind
    {
        Number,
        Shared,
        Other
    };
    enum class Collect
    {
        None,
        Value,
        Inline
    };

    void store(QString text)
    {
        m_collect = Collect::None;
        m_inText = m_phonetic = 0;
        // m_column is at least 1 here, because collecting never starts at column 0. The row grows
        // to fit, and the skipped cells stay empty.
        if (m_row.size() < m_column)
            m_row.resize(m_column);
        m_row[m_column - 1] = std::move(text);
    }
    // Hands the rows up to number; rows the file leaves out come as empty ones.
    void handUntil(int number)
    {
        while (!stopped() && m_handed < number) {
            // Only the number being built has cells; the lower numbers are gaps. For example, if
            // row 2 is followed by row 5, then handUntil(2) hands row 2. Later handUntil(5) hands
            // rows 3 and 4 empty and row 5 with its cells.
            QStringList cells = ++m_handed == m_rowNumber ? std::exchange(m_row, {}) : QStringList();
            // A false from the sink halts the parser; Parse then returns Read and the reading ends
            // without an error.
            if (!m_sink(cells)) {
                stop();
                return;
            }
        }
    }

    // These are held by reference, so the strings and both sinks must outlive the part, as they do
    // within readXlsx.
    const QStringList& m_strings;
    const TSheetReader::RowSink& m_sink;
    const TSheetReader::SizeSink& m_size;
    QStringList m_row; // the row being read, handed once the next one starts
    int m_rowNumber = 0;
    int m_handed = 0;
    int m_column = 0;
    Kind m_kind = Kind::Number;
    Collect m_collect = Collect::None;
    int m_inText = 0;
    int m_phonetic = 0;
    std::string m_text; // the cell's text as read, reused from cell to cell
};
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
    // A no-op stands in for a missing size sink, so the readers can call it without checking.
    const SizeSink told = size ? size : [](int) {};
    // The reader is chosen by the extension, case-insensitively; the content is not examined.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return readXls(path, sink, told);
    if (suffix == QLatin1String("xlsx"))
        return readXlsx(path, sink, told);
    if (suffix == QLatin1String("csv"))
        return readCsv(path, sink, told);
    return fail(QStringLiteral("不支持的文件类型(应为.xls、.xlsx或.csv):") + path);
}

int TSheetReader::ColumnOfReference(QByteArrayView reference)
{
    int column = 0;
    // Only upper-case letters count, and the scan stops at the first other character: "AB7" gives
    // 1 × 26 + 2 = 28, and "a1" gives 0.
    for (const char c : reference) {
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + (c - 'A' + 1);
    }
    return column;
}

bool TSheetReader::readXls(const QString& path, const RowSink& sink, const SizeSink& size)
{
    const void* handle = nullptr;
    // encodeName turns the path into the local 8-bit file name that the C library expects.
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK)
        return fail(QStringLiteral("无法读取Excel(.xls)文件:") + path);
    auto close = qScopeGuard([&handle] { freexl_close(handle); });
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Index 0 selects the first worksheet.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        return fail(QStringLiteral("无法读取Excel(.xls)文件的工作表:") + path);
    // FreeXL knows the dimensions before any cell is read, so the count comes before the first
    // row.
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
            // FreeXL hands dates and times over as text, so they pass through unchanged.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cells << QString::fromUtf8(cell.value.text_value);
                break;
            default:
                cells << QString();
            }
        }
        // A false from the sink ends the reading, and the read still counts as successful.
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
    // The sheet's part name must exist in the archive; otherwise the later parse would report
    // Missing with no error text.
    if (sheetPart.isEmpty() || zip_name_locate(archive.get(), sheetPart.toUtf8().constData(), 0) < 0)
        return fail(QStringLiteral("Excel(.xlsx)文件中没有可读的工作表:") + path);
    // Optional: a sheet without texts has none.
    TSharedStringsPart strings;
    // Only a damaged strings part is fatal; a Missing one leaves the list empty.
    if (strings.Parse(archive.get(), QStringLiteral("xl/sharedStrings.xml")) == TXmlPart::Result::Failed)
        return fail(QStringLiteral("Excel(.xlsx)共享字符串内容有误:") + strings.ErrorText());
    TWorksheetPart sheet(strings.strings, sink, size);
    // Anything but Read fails, and that includes a missing worksheet part.
    if (sheet.Parse(archive.get(), sheetPart) != TXmlPart::Result::Read)
        return fail(QStringLiteral("Excel(.xlsx)工作表内容有误:") + sheet.ErrorText());
    // Finish runs only after a whole parse, so a damaged part never hands its last row. If the
    // sink already stopped, handUntil hands nothing.
    sheet.Finish();
    return true;
}

namespace {
// The records of RFC 4180 text to the sink in order; false from the sink stops. Runs of plain
// characters are taken whole rather than a character at a time.
void forEachCsvRecord(QStringView text, const TSheetReader::RowSink& sink)
{
    // quoted means the scan is inside double quotes. any means the current record has begun, so a
    // final line without a line break, or a line of commas, still yields a record.
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (quoted) {
            // Inside quotes the scan jumps to the next quote. An unclosed quote takes the rest of
            // the text into the field.
            const qsizetype quote = text.indexOf(QLatin1Char('"'), i);
            if (quote < 0) {
                field += text.mid(i);
                break;
            }
            field += text.mid(i, quote - i);
            // A doubled quote inside quotes stands for one literal quote.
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
        // A quote anywhere in a field opens quoting: ab"c,d"e reads as the single field abc,de.
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            row << std::exchange(field, QString());
            any = true;
        } else {
            // CRLF counts as one break, and a lone CR also ends a record.
            if (c == QLatin1Char('\r') && i < size && text.at(i) == QLatin1Char('\n'))
                ++i;
            // An empty line yields a record of one empty field.
            row << std::exchange(field, QString());
            if (!sink(row))
                return;
            row.clear();
            any = false;
        }
    }
    // This handles a last record that has no line break after it. Text ending in a line break adds
    // no empty record.
    if (any || !field.isEmpty()) {
        row << field;
        sink(row);
    }
}
} // namespace

QList<QStringList> TSheetReader::ParseCsv(const QString& text)
{
    QList<QStringList> rows;
    // The cells arrive by non-const reference, so they are moved rather than copied.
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
    // The thread starts in the constructor and uses this. m_thread is the last member declared, so
    // every other member is constructed before run begins.
    m_thread = std::thread([this, path, batchRows, batchesAhead] { run(path, batchRows, batchesAhead); });
}

TSheetFeed::~TSheetFeed()
{
    {
        const std::lock_guard lock(m_mutex);
        // m_stop is set under the mutex, so a thread waiting in hand sees it when woken.
        m_stop = true;
    }
    m_changed.notify_all();
    // run returns at its next hand-off once m_stop is seen, or at the end of the file, so the join
    // waits at most for one batch to fill.
    m_thread.join();
}

void TSheetFeed::run(const QString& path, int batchRows, int batchesAhead)
{
    Batch batch;
    batch.firstRow = 1;
    // Waits while the consumer is batchesAhead behind; false once it has gone.
    const auto hand = [&]() {
        std::unique_lock lock(m_mutex);
        // The reader waits while the queue already holds batchesAhead batches.
        m_changed.wait(lock, [&] { return m_stop || int(m_batches.size()) < batchesAhead; });
        if (m_stop)
            return false;
        const int next = batch.firstRow + int(batch.rows.size());
        // Numbering continues from the batch handed over: with 1000 rows per batch, the first rows
        // are 1, 1001, 2001 and so on.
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
            // hand runs only when the batch is full. Its false, after the feed is destroyed, stops
            // the reader.
            return batch.rows.size() < batchRows || hand();
        },
        [this](int rows) { m_expected = rows; });
    // A partly filled last batch is handed only after a successful read; after a failure it is
    // dropped.
    if (read && !batch.rows.isEmpty())
        hand();
    {
        const std::lock_guard lock(m_mutex);
        m_error = read ? QString() : reader.ErrorText();
        // m_done is set last, under the mutex, so Next stops waiting only once the error text is
        // in place.
        m_done = true;
    }
    m_changed.notify_all();
}

bool TSheetFeed::Next(Batch& batch)
{
    std::unique_lock lock(m_mutex);
    // Next wakes when a batch is ready or the reader has finished.
    m_changed.wait(lock, [this] { return m_done || !m_batches.empty(); });
    // After a failure the rows handed before it are of no use.
    if (m_batches.empty() || !m_error.isEmpty())
        return false;
    batch = std::move(m_batches.front());
    m_batches.pop_front();
    lock.unlock();
    // The reader may be waiting for room in the queue.
    m_changed.notify_all();
    return true;
}

QString TSheetFeed::ErrorText() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}
