#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

// RFC 4180 records of UTF-8 text, read from a device a piece at a time so that memory stays
// the same whatever the file's size: quoted fields may hold commas, doubled quotes and line
// breaks. A quote that is never closed takes only its own line: it is reported with that
// line and reading goes on with the next one.
class ListCsvReader
{
public:
    // Bytes a record may take; a quoted field still open beyond it counts as unclosed.
    static constexpr qsizetype MaxRecordBytes = 1 << 20;

    explicit ListCsvReader(QIODevice* device);

    bool atEnd();
    // False when the start of the file is not UTF-8: then it is in another encoding.
    bool startsAsUtf8() const { return m_startsAsUtf8; }
    // The device's text of a failed read; empty while reading went well.
    QString readError() const { return m_readError; }

    // One record; false with error for a broken one (the reader moves past it).
    bool next(QStringList& fields, qint64& startLine, QString& error);

private:
    bool readMore();
    // Past the end of the line on which the record at recordStart began.
    void skipLineOf(qsizetype recordStart, qint64 startLine);

    QIODevice* m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_line = 1;
    bool m_eof = false;
    bool m_startsAsUtf8 = true;
    QString m_readError;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};
