/*
 * Runs the change statement for one day and splits its single row into the day's count and a
 * marker.
 */
#include "LiveChangeCheck.h"

#include "DbSession.h"

bool TLiveChangeCheck::Read(const QString& day, QString& dayCount, QString& marker, QString& error)
{
    SqlCall call(m_connection);
    if (!call.exec(Sql, {day})) {
        error = call.errorText();
        return false;
    }
    // A statement of aggregates only should yield one row, so none is a failure.
    if (!call.next()) {
        error = QStringLiteral("统计语句未返回结果");
        return false;
    }
    dayCount = call.text(0);
    marker = call.text(1) + QLatin1Char('|') + call.text(2);
    return true;
}
