/*
 * Reads alarms for display: LoadAlarm() takes the oldest unshown alarm of one type and terminal
 * from either the list table or the high-risk table. MarkShown() sets that alarm's shown flag, so
 * the next LoadAlarm() returns the following one; LoadAlarm() must therefore be followed by
 * MarkShown() with the loaded AlarmId. LocalCategory() reads a local-control alarm's category from
 * its copied entry.
 */
#include "PopupAlarmOper.h"

#include "DbSession.h"
#include "SqlDialect.h"

namespace {
QString tableName(TPopupAlarmOper::Table table)
{
    // Every value other than ControlList selects the high-risk table.
    return table == TPopupAlarmOper::Table::ControlList ? QStringLiteral("T_AlarmInfo") : QStringLiteral("T_AlarmGWRY");
}
} // namespace

bool TPopupAlarmOper::LoadAlarm(Table table, const QString& alarmType, const QString& terminalNum,
                                TPopupAlarmInfo& info)
{
    // Only the list table has F_ClientId, so column 11 is selected and read only in that case.
    const bool controlList = table == Table::ControlList;
    const QString sql = QStringLiteral("SELECT F_AlarmId,F_AlarmType,F_CardNum,F_Name,F_Sex,F_Nation,F_Region,"
                                       "F_CollectType,F_FoundBy,F_RegTime,F_TerminalNum") +
                        (controlList ? QStringLiteral(",F_ClientId") : QString()) + QStringLiteral(" FROM ") +
                        tableName(table) +
                        QStringLiteral(" WHERE F_ISShow = '0' AND F_AlarmType=? AND F_TERMINALNUM=? "
                                       "ORDER BY F_AlarmTime,F_AlarmId") +
                        DbSession::dialect().rowLimitClause(1);
    SqlCall call;
    // Returns false both on a query failure, which is logged, and when no unshown alarm is
    // waiting.
    if (!call.exec(sql, {alarmType, terminalNum})) {
        call.logFailure(QStringLiteral("查询报警信息失败，错误原因:"));
        return false;
    }
    if (!call.next())
        return false;
    info.AlarmId = call.text(0).trimmed();
    info.AlarmType = call.text(1).trimmed();
    info.CardNum = call.text(2);
    info.Name = call.text(3);
    info.Sex = call.text(4).trimmed();
    info.Nation = call.text(5).trimmed();
    info.Region = call.text(6).trimmed();
    info.CollectType = call.text(7).trimmed();
    info.FoundBy = call.text(8).trimmed();
    info.RegTime = call.text(9).trimmed();
    info.TerminalNum = call.text(10).trimmed();
    info.ClientId = controlList ? call.text(11).trimmed() : QString();
    return true;
}

bool TPopupAlarmOper::MarkShown(Table table, const QString& alarmId)
{
    SqlCall call;
    // Setting the flag to '1' excludes the alarm from LoadAlarm()'s F_ISShow = '0' filter.
    if (call.exec(QStringLiteral("UPDATE ") + tableName(table) + QStringLiteral(" SET F_ISSHOW='1' WHERE F_ALARMID=?"),
                  {alarmId}))
        return true;
    call.logFailure(QStringLiteral("更新报警显示标志位时失败,错误原因:"));
    return false;
}

QString TPopupAlarmOper::LocalCategory(const QString& alarmId)
{
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT F_RYLB FROM T_AlarmLKRY WHERE F_AlarmId=?"), {alarmId})) {
        call.logFailure(QStringLiteral("查询报警信息失败，错误原因:"));
        return {};
    }
    // An empty result means either that the query failed or that no copied entry exists.
    return call.next() ? call.text(0) : QString();
}
