#include "ListCsvReader.h"

ListCsvReader::ListCsvReader(QString text) : m_text(std::move(text))
{
    if (m_text.startsWith(QChar(0xFEFF)))
        m_pos = 1;
}

bool ListCsvReader::next(QStringList& fields, qint64& startLine, QString& error)
{
    fields.clear();
    startLine = m_line;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    bool broken = false;
    while (m_pos < m_text.size()) {
        const QChar c = m_text.at(m_pos++);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('"')) {
                    field += c;
                    ++m_pos;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++m_line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (!field.isEmpty() || wasQuoted)
                broken = true;
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\n')) {
            ++m_line;
            break;
        } else if (c != QLatin1Char('\r')) {
            if (wasQuoted)
                broken = true;
            field += c;
        }
    }
    fields << field;
    if (quoted) {
        error = QStringLiteral("引号未闭合");
        return false;
    }
    if (broken) {
        error = QStringLiteral("引号位置不正确");
        return false;
    }
    return true;
}
