#include "ListCsvReader.h"

namespace {
constexpr qint64 Piece = 1 << 20;
} // namespace

ListCsvReader::ListCsvReader(QIODevice* device) : m_device(device)
{
    readMore();
    if (m_buffer.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
    // The first piece up to its last whole line tells the encoding; a later broken record is
    // refused on its own.
    const qsizetype lastLine = m_eof ? m_buffer.size() : m_buffer.lastIndexOf('\n') + 1;
    QStringDecoder check(QStringDecoder::Utf8);
    (void)QString(check.decode(QByteArrayView(m_buffer).first(lastLine)));
    m_startsAsUtf8 = !check.hasError();
}

bool ListCsvReader::readMore()
{
    if (m_eof)
        return false;
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + Piece);
    const qint64 got = m_device->read(m_buffer.data() + had, Piece);
    m_buffer.resize(had + std::max<qint64>(got, 0));
    if (got < 0)
        m_readError = m_device->errorString();
    if (got <= 0)
        m_eof = true;
    return got > 0;
}

bool ListCsvReader::atEnd()
{
    return m_pos >= m_buffer.size() && !readMore();
}

void ListCsvReader::skipLineOf(qsizetype recordStart, qint64 startLine)
{
    const qsizetype end = m_buffer.indexOf('\n', recordStart);
    m_pos = end < 0 ? m_buffer.size() : end + 1;
    m_line = startLine + 1;
}

bool ListCsvReader::next(QStringList& fields, qint64& startLine, QString& error)
{
    fields.clear();
    startLine = m_line;
    // What is read before the record is dropped, so the buffer holds about one piece.
    if (m_pos > Piece) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype recordStart = m_pos;
    QList<QByteArray> raw;
    QByteArray field;
    bool quoted = false;
    bool wasQuoted = false;
    bool broken = false;
    bool spansLines = false;
    bool ended = false;
    while (!ended) {
        if (m_pos >= m_buffer.size()) {
            if (!readMore())
                break;
            continue;
        }
        const char c = m_buffer.at(m_pos++);
        if (quoted) {
            if (c == '"') {
                if (m_pos >= m_buffer.size())
                    readMore();
                if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == '"') {
                    field += c;
                    ++m_pos;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') {
                    ++m_line;
                    spansLines = true;
                }
                field += c;
                if (m_pos - recordStart > MaxRecordBytes)
                    break;
            }
            continue;
        }
        switch (c) {
        case '"':
            if (!field.isEmpty() || wasQuoted)
                broken = true;
            quoted = wasQuoted = true;
            break;
        case ',':
            raw << field;
            field.clear();
            wasQuoted = false;
            break;
        case '\n':
            ++m_line;
            ended = true;
            break;
        case '\r':
            break;
        default: {
            if (wasQuoted)
                broken = true;
            // The plain run up to the next delimiter in one piece.
            qsizetype end = m_pos;
            while (end < m_buffer.size()) {
                const char d = m_buffer.at(end);
                if (d == ',' || d == '\n' || d == '\r' || d == '"')
                    break;
                ++end;
            }
            field.append(m_buffer.constData() + m_pos - 1, end - m_pos + 1);
            m_pos = end;
        }
        }
    }
    raw << field;
    // An open quote, or a misplaced one that swallowed following lines, is taken as a quote
    // never closed: only its own line is lost.
    if (quoted || (broken && spansLines)) {
        skipLineOf(recordStart, startLine);
        error = QStringLiteral("引号未闭合");
        return false;
    }
    if (broken) {
        error = QStringLiteral("引号位置不正确");
        return false;
    }
    fields.reserve(raw.size());
    for (const QByteArray& bytes : std::as_const(raw)) {
        fields << QString(m_utf8.decode(bytes));
        if (m_utf8.hasError()) {
            m_utf8.resetState();
            error = QStringLiteral("不是UTF-8文本");
            return false;
        }
    }
    return true;
}
