/*
 * Reads generated .xlsx workbooks back for tests. readXlsxPart extracts one named zip entry with
 * libzip. xlsxSharedStrings parses the shared-string table, and xlsxRow combines both to map
 * column letters to cell text for one row of one sheet. A failure to open the archive, find the
 * entry or read it fully gives empty data, which the XML readers treat as a document with no
 * elements, so missing parts give empty results rather than errors.
 */
#include "XlsxReader.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <zip.h>

QByteArray readXlsxPart(const QString& xlsxFile, const char* part)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(xlsxFile).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray data;
    zip_stat_t stat;
    // The entry's size from zip_stat sizes the buffer, and a short read clears it, so partial data
    // is never returned.
    if (zip_stat(archive, part, 0, &stat) == 0) {
        if (zip_file_t* file = zip_fopen(archive, part, 0)) {
            data.resize(qsizetype(stat.size));
            if (zip_fread(file, data.data(), stat.size) != zip_int64_t(stat.size))
                data.clear();
            zip_fclose(file);
        }
    }
    // The archive is closed on every path after a successful open, whether or not the entry was
    // found.
    zip_close(archive);
    return data;
}

QStringList xlsxSharedStrings(const QString& xlsxFile)
{
    QStringList strings;
    QXmlStreamReader xml(readXlsxPart(xlsxFile, "xl/sharedStrings.xml"));
    while (!xml.atEnd()) {
        xml.readNext();
        // Each <si> opens a new entry and every <t> inside it is appended, so a string split into
        // rich-text runs comes back joined. A <t> before any <si> is ignored.
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings.append(QString());
        else if (xml.isStartElement() && xml.name() == QLatin1String("t") && !strings.isEmpty())
            strings.last() += xml.readElementText();
    }
    return strings;
}

QMap<QString, QString> xlsxRow(const QString& xlsxFile, int row, int sheet)
{
    const QStringList strings = xlsxSharedStrings(xlsxFile);
    QMap<QString, QString> cells;
    static const QRegularExpression reference(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    // The sheet index picks the part name, e.g. sheet 2 reads "xl/worksheets/sheet2.xml".
    const QByteArray part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet).toUtf8();
    QXmlStreamReader xml(readXlsxPart(xlsxFile, part.constData()));
    QString column;
    bool shared = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("c")) {
            const auto match = reference.match(xml.attributes().value(QLatin1String("r")).toString());
            // A reference like "B12" splits into "B" and "12". The column is kept only when 12
            // equals row; otherwise it is emptied, so that cell's <t> and <v> are skipped.
            column = match.captured(2).toInt() == row ? match.captured(1) : QString();
            shared = xml.attributes().value(QLatin1String("t")) == QLatin1String("s");
        } else if (xml.name() == QLatin1String("t") && !column.isEmpty()) {
            // An inline string (streamed sheets keep no shared-string table).
            cells[column] += xml.readElementText();
        } else if (xml.name() == QLatin1String("v") && !column.isEmpty()) {
            const QString value = xml.readElementText();
            // With t="s" the value is an index into the shared strings, e.g. "3" gives the fourth
            // entry. An index out of range gives an empty string. Other cells keep the raw value
            // text.
            cells[column] = shared ? strings.value(value.toInt()) : value;
        }
    }
    return cells;
}
