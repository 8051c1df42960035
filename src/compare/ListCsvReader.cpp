/*
 * ListCsvReader grows one byte buffer from the device a piece at a time, with m_pos marking the
 * next unread byte and m_line the line it lies on. The constructor reads the first piece, skips a
 * UTF-8 byte order mark and checks the encoding of the whole lines it holds. next() first finds
 * where a record ends by tracking quote parity line by line, reading more pieces as needed, then
 * splits the record's bytes at commas and decodes each field. Callers check atEnd() before each
 * next(), since atEnd() is what refills an exhausted buffer.
 */
#include "ListCsvReader.h"

#include <algorithm>
#include <cstring>

namespace {
// 1 << 20 is 1 048 576 bytes per read and also the threshold for dropping consumed bytes.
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
    // Only this first check decides startsAsUtf8; later invalid bytes are reported record by
    // record.
    m_startsAsUtf8 = !check.hasError();
}

bool ListCsvReader::readMore()
{
    if (m_eof)
        return false;
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + Piece);
    const qint64 got = m_device->read(m_buffer.data() + had, Piece);
    // A short read shrinks the buffer back to the bytes that arrived; a failed one (negative)
    // leaves it as it was.
    m_buffer.resize(had + std::max<qint64>(got, 0));
    // A failed read keeps the device's text and then ends reading just like end of data.
    if (got < 0)
        m_readError = m_device->errorString();
    if (got <= 0)
        m_eof = true;
    return got > 0;
}

bool ListCsvReader::atEnd()
{
    // Only when the buffer is used up is one more read tried; true only when that read brought
    // nothing.
    return m_pos >= m_buffer.size() && !readMore();
}

void ListCsvReader::skipLineOf(qsizetype recordStart, qint64 startLine)
{
    const qsizetype end = m_buffer.indexOf('\n', recordStart);
    // Without a later line break the rest of the buffer is skipped; the line count resumes just
    // after the record's first line.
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
    // The record ends at the first line break outside quotes: the quotes before it are even.
    qsizetype scan = m_pos;
    bool open = false;
    qsizetype end = -1;
    while (end < 0) {
        const qsizetype found = m_buffer.indexOf('\n', scan);
        const qsizetype stop = found < 0 ? m_buffer.size() : found;
        // Parity of quotes per line segment: a doubled quote adds two and leaves it unchanged. For
        // 1,"a""b",2 four quotes close the record at its line break; for 1,"a one quote leaves it
        // open into the next line.
        open ^= std::count(m_buffer.cbegin() + scan, m_buffer.cbegin() + stop, '"') % 2 != 0;
        if (found >= 0 && !open) {
            end = found;
            break;
        }
        scan = found < 0 ? stop : found + 1;
        // An open quote over MaxRecordBytes stops the search, so one stray quote cannot pull the
        // rest of the file into memory.
        if (open && scan - recordStart > MaxRecordBytes)
            break;
        // With no more data and the quotes balanced, a last record without a trailing line break
        // ends at the buffer's end.
        if (found < 0 && !readMore()) {
            if (!open)
                end = m_buffer.size();
            break;
        }
    }
    if (end < 0) {
        skipLineOf(recordStart, startLine);
        error = QStringLiteral("引号未闭合");
        return false;
    }
    const char* data = m_buffer.constData();
    const qint64 breaks = std::count(data + recordStart, data + end, '\n');
    // The terminating line break is consumed and counted; a record ending at end of data has none.
    m_pos = end < m_buffer.size() ? end + 1 : end;
    m_line += breaks + (end < m_buffer.size() ? 1 : 0);

    bool broken = false;
    bool bad = false;
    // The decoder is stateless and reset after an error, so a bad field does not spoil the next;
    // every field is still decoded so the record keeps its count.
    const auto decode = [&](QByteArrayView bytes) {
        fields << QString(m_utf8.decode(bytes));
        if (m_utf8.hasError()) {
            m_utf8.resetState();
            bad = true;
        }
    };
    QByteArray quoted;
    for (qsizetype p = recordStart;;) {
        if (p < end && data[p] == '"') {
            quoted.clear();
            bool closed = false;
            for (++p; p < end;) {
                // Text up to the next quote is copied whole, and the quote itself decides whether
                // the field ends or an escaped quote follows.
                const char* quote = static_cast<const char*>(std::memchr(data + p, '"', size_t(end - p)));
                const qsizetype q = quote ? quote - data : end;
                quoted.append(data + p, q - p);
                p = q + 1;
                if (!quote)
                    break;
                // A doubled quote inside a quoted field stands for one literal quote.
                if (p < end && data[p] == '"') {
                    quoted += '"';
                    ++p;
                    continue;
                }
                closed = true;
                break;
            }
            // A carriage return after the closing quote is what a CRLF line ending leaves, and is
            // passed over.
            while (p < end && data[p] == '\r')
                ++p;
            // An unclosed quote, or anything but a comma after the closing quote, marks the record
            // broken; the bytes up to the next comma are dropped.
            if (!closed || (p < end && data[p] != ','))
                broken = true;
            while (p < end && data[p] != ',')
                ++p;
            decode(quoted);
        } else {
            const char* comma = static_cast<const char*>(std::memchr(data + p, ',', size_t(end - p)));
            const qsizetype q = comma ? comma - data : end;
            QByteArrayView plain(data + p, q - p);
            // A quote inside an unquoted field is also a misplaced quote.
            if (plain.contains('"'))
                broken = true;
            // Carriage returns are removed from unquoted fields, such as the one a CRLF line
            // ending leaves on the last field.
            if (plain.contains('\r'))
                decode(plain.toByteArray().replace("\r", ""));
            else
                decode(plain);
            p = q;
        }
        if (p >= end)
            break;
        ++p; // the comma
    }
    // A misplaced quote that swallowed following lines is taken as a quote never closed:
    // only its own line is lost.
    if (broken && breaks > 0) {
        skipLineOf(recordStart, startLine);
        error = QStringLiteral("引号未闭合");
        return false;
    }
    // A broken record on one line has been consumed entirely, so reading goes on with the next
    // record.
    if (broken) {
        error = QStringLiteral("引号位置不正确");
        return false;
    }
    // Quote errors are reported before encoding errors, so a record with both is told as a quote
    // problem.
    if (bad) {
        error = QStringLiteral("不是UTF-8文本");
        return false;
    }
    return true;
}
