#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// One entry of the service log T_USER_LOG (written by the server side).
struct TLogRow
{
    QString Id;
    QString LogType;
    QString LogTime;
    QString LogContent;

    QString TempLogType() const; // "国内人员上传" …, other codes as they are
    QString TempLogTime() const; // "yyyy-MM-dd hh:mm:ss"
};

struct TLogFilter
{
    QString StartTime; // "yyyy-MM-dd hh:mm"
    QString EndTime;
    QString TypeEntry; // one of TLogQueryOper::TypeEntries()
};

// Reads the service log by time and kind, newest first.
class TLogQueryOper
{
public:
    // Rows one query shows at the most; the newest come first.
    static constexpr int RowLimit = 10000;

    // "99-全部", "01-国内上传", "02-国外上传", "11-在逃更新", "12-布控更新".
    static QStringList TypeEntries();
    // The period shown at opening and after "清 空": today 00:00 to 23:59.
    static TLogFilter DefaultFilter(const QDate& today);
    // An empty or invalid time takes the default period's (the query never reads the whole
    // table). Values are bound. False (logged) when the query fails.
    static bool Query(const TLogFilter& filter, const QDate& today, QList<TLogRow>& rows, QString& error);
    // Test and demo rows: the table's writer is outside this system.
    static bool AddLog(const QString& logType, const QString& logTime, const QString& content, QString& error);
};
