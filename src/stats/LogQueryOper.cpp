/*
 * Builds and runs bound reads and inserts on T_USER_LOG and turns raw rows into display text.
 * Query limits every read to a time window, using today's whole day for a side whose text does not
 * convert. It can narrow the read to one log kind and caps it at RowLimit newest rows. TLogRow's
 * helpers then map type codes and stored times for the grid.
 */
#include "LogQueryOper.h"

#include "DateOper.h"
#include "DbSession.h"
#include "FileOper.h"
#include "SqlDialect.h"
#include "StrOper.h"

#include <QUuid>

QString TLogRow::TempLogType() const
{
    // Only the four codes offered by TypeEntries get a name; any other code, an empty one
    // included, is shown unchanged.
    if (LogType == QLatin1String("01"))
        return QStringLiteral("国内人员上传");
    if (LogType == QLatin1String("02"))
        return QStringLiteral("国外人员上传");
    if (LogType == QLatin1String("11"))
        return QStringLiteral("在逃库更新");
    if (LogType == QLatin1String("12"))
        return QStringLiteral("布控库更新");
    return LogType;
}

QString TLogRow::TempLogTime() const
{
    return TDateOper::NumStrToDate(LogTime, true);
}

QStringList TLogQueryOper::TypeEntries()
{
    return {QStringLiteral("99-全部"), QStringLiteral("01-国内上传"), QStringLiteral("02-国外上传"),
            QStringLiteral("11-在逃更新"), QStringLiteral("12-布控更新")};
}

TLogFilter TLogQueryOper::DefaultFilter(const QDate& today)
{
    const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
    // The third field is "99-全部", which Query reads as no type condition.
    return {day + QStringLiteral(" 00:00"), day + QStringLiteral(" 23:59"), TypeEntries().first()};
}

bool TLogQueryOper::Query(const TLogFilter& filter, const QDate& today, QList<TLogRow>& rows, QString& error)
{
    rows.clear();
    const TLogFilter fallback = DefaultFilter(today);
    // Takes the converted user text, or the fallback's converted text when the user's converts to
    // an empty string, so a blank start still means today 00:00.
    const auto digits = [](const QString& text, const QString& other) {
        const QString given = TDateOper::DateToNumStr(text, true);
        return given.isEmpty() ? TDateOper::DateToNumStr(other, true) : given;
    };
    QString sql = QStringLiteral("SELECT F_ID,F_LogType,F_LogTime,F_LogContent FROM T_USER_LOG "
                                 "WHERE F_LogTime>=? AND F_LogTime<=?");
    // The minute-precision inputs get seconds appended, "00" at the start and "59" at the end, so
    // an end of 23:59 takes in entries up to 23:59:59.
    QVariantList values{digits(filter.StartTime, fallback.StartTime) + QStringLiteral("00"),
                        digits(filter.EndTime, fallback.EndTime) + QStringLiteral("59")};
    // Both "99-全部" and an empty entry skip the type condition; otherwise the part left of '-',
    // such as "01", is compared with F_LogType.
    if (filter.TypeEntry != TypeEntries().first() && !filter.TypeEntry.isEmpty()) {
        sql += QStringLiteral(" AND F_LogType=?");
        values << TStrOper::GetLeftStr(filter.TypeEntry, QLatin1Char('-'));
    }
    // The limit comes after ORDER BY, so the rows kept are the newest ones.
    sql += QStringLiteral(" ORDER BY F_LogTime DESC") + DbSession::dialect().rowLimitClause(RowLimit);
    SqlCall call;
    if (!call.exec(sql, values)) {
        error = call.errorText();
        call.logFailure(QStringLiteral("查询日志信息列表时失败,错误原因:"));
        return false;
    }
    while (call.next())
        rows.append({call.text(0), call.text(1), call.text(2), call.text(3)});
    return true;
}

bool TLogQueryOper::AddLog(const QString& logType, const QString& logTime, const QString& content, QString& error)
{
    SqlCall call;
    // A fresh UUID without braces becomes F_ID; unlike Query, a failure here is not written to the
    // log file.
    if (call.exec(QStringLiteral("INSERT INTO T_USER_LOG(F_ID,F_LogType,F_LogTime,F_LogContent) VALUES(?,?,?,?)"),
                  {QUuid::createUuid().toString(QUuid::WithoutBraces), logType, logTime, content}))
        return true;
    error = call.errorText();
    return false;
}
