#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Reads one part of an .xlsx (a zip) back, e.g. "xl/worksheets/sheet1.xml"; empty when missing.
QByteArray readXlsxPart(const QString& xlsxFile, const char* part);
// The shared strings of the workbook in index order.
QStringList xlsxSharedStrings(const QString& xlsxFile);
// Cell texts of one row (1-based, as in the sheet) of a sheet (1-based) by column letter,
// e.g. {"A": "姓名", "B": …}.
QMap<QString, QString> xlsxRow(const QString& xlsxFile, int row, int sheet = 1);
