/*
 * Writes minimal XLSX packages for tests with libzip. sheet() and strings() wrap given XML rows
 * and items in a worksheet and a shared-string table. write() zips them together with a workbook
 * and its relationship file. The part and target arguments let the sheet be stored under one name
 * while the relationship names another.
 */
#include "TestXlsx.h"

#include <QFile>
#include <QList>
#include <QPair>

#include <zip.h>

namespace {
const QByteArray Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
}

QByteArray TestXlsx::sheet(const QByteArray& rows)
{
    // The dimension is always A1:E3, whatever rows are passed.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + Main +
           "\"><dimension ref=\"A1:E3\"/><sheetData>" + rows + "</sheetData></worksheet>";
}

QByteArray TestXlsx::strings(const QByteArray& items)
{
    // uniqueCount is always 3, whatever items are passed.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"" + Main + "\" uniqueCount=\"3\">" + items +
           "</sst>";
}

bool TestXlsx::write(const QString& path, const QByteArray& sheet, const QByteArray& strings, const QByteArray& part,
                     const QByteArray& target)
{
    // With target empty the relationship names part itself: part "worksheets/s.xml" is stored as
    // xl/worksheets/s.xml with Target "worksheets/s.xml".
    const QList<QPair<QByteArray, QByteArray>> parts{
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + Main +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
             "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"worksheet\" Target=\"" +
             (target.isEmpty() ? part : target) + "\"/></Relationships>"},
        {"xl/" + part, sheet},
        {"xl/sharedStrings.xml", strings},
    };
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (const auto& [name, data] : parts) {
        // A null array leaves its part out (QByteArray() for strings gives a package without
        // sharedStrings.xml); an empty but non-null one is still added.
        if (data.isNull())
            continue;
        // With freep 0 libzip neither copies nor frees the bytes; they are read at zip_close, so
        // parts must outlive that call, as it does here.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source || zip_file_add(archive, name.constData(), source, 0) < 0) {
            zip_source_free(source);
            // Discarding closes the archive without writing it, so a failed add leaves no new
            // package.
            zip_discard(archive);
            return false;
        }
    }
    // The entries are only written now, so this result decides success.
    return zip_close(archive) == 0;
}
