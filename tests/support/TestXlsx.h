#pragma once

#include <QByteArray>
#include <QString>

// .xlsx workbooks of one sheet written part by part, so that tests can hand the reader XML
// no spreadsheet program would write (cut short, with a document type, …).
namespace TestXlsx {
// A worksheet part around the rows' XML (<row> elements).
QByteArray sheet(const QByteArray& rows);
// A shared-strings part around the items' XML (<si> elements).
QByteArray strings(const QByteArray& items);
// The workbook at path, its sheet stored at xl/<part> and named by the relationship's target
// (XML-escaped; the part's name when empty); no shared-strings part when strings is null.
bool write(const QString& path, const QByteArray& sheet, const QByteArray& strings,
           const QByteArray& part = "worksheets/sheet1.xml", const QByteArray& target = {});
} // namespace TestXlsx
