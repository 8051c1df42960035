#pragma once

#include <QString>
#include <QStringList>

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line breaks.
class ListCsvReader
{
public:
    explicit ListCsvReader(QString text);

    bool atEnd() const { return m_pos >= m_text.size(); }
    qint64 line() const { return m_line; }

    // One record; false with error for a broken one (the reader moves past it).
    bool next(QStringList& fields, qint64& startLine, QString& error);

private:
    QString m_text;
    qsizetype m_pos = 0;
    qint64 m_line = 1;
};
