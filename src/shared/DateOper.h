#pragma once

#include <QString>

// Dates travel as digit strings ("yyyyMMddHHmm", "yyyyMMdd", "yyyyMMddHHmmss")
// and are shown as "yyyy-MM-dd hh:mm:ss". "Now" comes from Clock.
class TDateOper
{
public:
    TDateOper() = delete;

    static bool IsDateStr(const QString& text, bool withTime);
    static QString DateToNumStr(const QString& text, bool withTime);
    static QString NumStrToDate(QStringView digits, bool withTime);
    static QString NumStrToDate(QLatin1StringView digits, bool withTime);
    static QString GetNowDate();
    static QString GetNowTime();
};
