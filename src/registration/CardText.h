#pragma once

#include <QString>

// How the first reader family's text items become the card record's values.
namespace CardText {
// Non-empty and only the digits 0-9.
bool IsDigits(QStringView text);
// A single Chinese character gets "性": 男 becomes 男性.
QString SexText(const QString& sex);
// "族" is appended unless present: 汉 becomes 汉族.
QString NationText(const QString& nation);
// yyyy年m月d日, yyyyMMdd, yyyy.MM.dd and yyyy/MM/dd become yyyy-mm-dd; any other text stays as it is.
QString BirthText(const QString& birth);
// "2010.01.01-2030.01.01" gives 2010-01-01 and 2030-01-01; the end may be "长期".
void SplitValidity(const QString& validity, QString& start, QString& end);
} // namespace CardText
