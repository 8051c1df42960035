/*
 * Builds and runs the alarm list queries, detail loads and alarm handling for one of two alarm
 * tables, and formats alarm fields for display. where turns a TAlarmFilter into a WHERE clause
 * with "?" placeholders and appends the matching values in the same order. CountSql and PageSql
 * wrap it, so a count and its pages use one filter. The builders only append to values, so each
 * statement needs its own fresh list, as Count and Page provide. DealAlarmInfo updates only
 * unhandled alarms, then tells an alarm handled elsewhere from a missing one. AlarmDisplay turns
 * stored codes and digit strings into screen text.
 */
#include "AlarmQueryOper.h"

#include "DbSession.h"
#include "StrOper.h"

#include <QSqlRecord>

namespace {
QString tableName(TAlarmQueryOper::Table table)
{
    // Any table value other than ControlList maps to T_AlarmGWRY.
    return table == TAlarmQueryOper::Table::ControlList ? QStringLiteral("T_AlarmInfo") : QStringLiteral("T_AlarmGWRY");
}

// A typed part of a name or number matches as typed: its own "%", "_" and "\" are no wildcards.
QString containing(const QString& text)
{
    // The backslash is doubled first, so the backslashes added for "%" and "_" are not doubled
    // again; for example, "50%_a" becomes "%50\%\_a%", matched with ESCAPE '\'.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

bool readRow(SqlCall& call, QVariantMap& row)
{
    // Only the first row is read, and false means no row. Keys are upper-cased field names, so
    // callers need not know the database's case, and every value is taken as text.
    if (!call.next())
        return false;
    const QSqlRecord record = call.record();
    row.clear();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i).toUpper(), call.text(i));
    return true;
}
} // namespace

TAlarmQueryOper::TAlarmQueryOper(Table table) : m_table(table) {}

QString TAlarmQueryOper::where(const TAlarmFilter& filter, QVariantList& values) const
{
    // "1=1" lets every condition start with AND, whether or not an earlier condition was added.
    QString sql = QStringLiteral(" WHERE 1=1 ");
    if (!filter.Name.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND F_Name LIKE ? ESCAPE '\\'");
        values << containing(filter.Name.trimmed());
    }
    if (!filter.CardNum.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND F_CardNum LIKE ? ESCAPE '\\'");
        values << containing(filter.CardNum.trimmed());
    }
    if (!filter.StartTime.isEmpty()) {
        sql += QStringLiteral(" AND F_AlarmTime >= ?");
        // Minute bounds are widened to whole seconds and compared as text: a StartTime ending in
        // "1230" becomes "...123000", and an EndTime ending in "1230" becomes "...123059", so that
        // minute is included at both ends.
        values << filter.StartTime + QStringLiteral("00");
    }
    if (!filter.EndTime.isEmpty()) {
        sql += QStringLiteral(" AND F_AlarmTime <= ?");
        values << filter.EndTime + QStringLiteral("59");
    }
    if (!filter.AlarmType.isEmpty()) {
        sql += QStringLiteral(" AND F_AlarmType = ?");
        values << filter.AlarmType;
    }
    // The filter on handling is applied only to the control list; pages of the high-risk table
    // carry empty handling columns.
    if (!filter.IsDeal.isEmpty() && m_table == Table::ControlList) {
        sql += QStringLiteral(" AND F_IsDeal = ?");
        values << filter.IsDeal;
    }
    return sql;
}

QString TAlarmQueryOper::CountSql(const TAlarmFilter& filter, QVariantList& values) const
{
    return QStringLiteral("SELECT COUNT(*) FROM ") + tableName(m_table) + where(filter, values);
}

QString TAlarmQueryOper::PageSql(const TAlarmFilter& filter, int offset, int limit, QVariantList& values) const
{
    const bool controlList = m_table == Table::ControlList;
    // For the control list, the category is the highest F_ZDRYLX among the alarm's T_AlarmBKRY
    // copies, or NULL when there is none. The high-risk table gets empty strings in the same three
    // columns, so both tables give eleven columns in one order.
    const QString sql =
        QStringLiteral("SELECT F_AlarmId,F_Name,F_CardNum,F_Sex,F_Nation,F_Region,F_AlarmType,F_AlarmTime,") +
        (controlList ? QStringLiteral("F_IsDeal,F_DealTime,(SELECT MAX(B.F_ZDRYLX) FROM T_AlarmBKRY B WHERE "
                                      "B.F_ALARMID=A.F_AlarmId) AS F_ZDRYLX")
                     : QStringLiteral("'' AS F_IsDeal,'' AS F_DealTime,'' AS F_ZDRYLX")) +
        QStringLiteral(" FROM ") + tableName(m_table) + QStringLiteral(" A") + where(filter, values) +
        QStringLiteral(" ORDER BY F_AlarmTime DESC,F_AlarmId DESC LIMIT ? OFFSET ?");
    // LIMIT and OFFSET come after the filter values because their placeholders are the last in the
    // statement.
    values << limit << offset;
    return sql;
}

// COALESCE treats a NULL F_IsDeal as unhandled, so such an alarm can still be handled.
QString TAlarmQueryOper::DealSql()
{
    // Only an alarm not handled yet: a handling recorded meanwhile elsewhere is never overwritten.
    return QStringLiteral("UPDATE T_AlarmInfo SET F_IsDeal='1',F_DealResult=?,F_DealTime=?,F_DealNote=?,"
                          "F_DealPerson=? WHERE F_AlarmId=? AND COALESCE(F_IsDeal,'0')<>'1'");
}

bool TAlarmQueryOper::Count(const TAlarmFilter& filter, int& count)
{
    QVariantList values;
    const QString sql = CountSql(filter, values);
    SqlCall call;
    // A count query that returns no row is logged as a failure too.
    if (!call.exec(sql, values) || !call.next()) {
        call.logFailure(QStringLiteral("查询预警信息列表时失败,错误原因:"));
        return false;
    }
    count = call.value(0).toInt();
    return true;
}

bool TAlarmQueryOper::Page(const TAlarmFilter& filter, int offset, int limit, QList<TAlarmRow>& rows)
{
    rows.clear();
    QVariantList values;
    const QString sql = PageSql(filter, offset, limit, values);
    SqlCall call;
    if (!call.exec(sql, values)) {
        call.logFailure(QStringLiteral("查询预警信息列表时失败,错误原因:"));
        return false;
    }
    // Columns are read by position in PageSql's order, and only the eleventh, the category name,
    // is Base64-decoded.
    while (call.next())
        rows.append({call.text(0), call.text(1), call.text(2), call.text(3), call.text(4), call.text(5), call.text(6),
                     call.text(7), call.text(8), call.text(9), TStrOper::Base64Decode(call.text(10))});
    return true;
}

bool TAlarmQueryOper::LoadAlarm(const QString& alarmId, QVariantMap& row)
{
    SqlCall call;
    // A missing alarm returns false without a log entry, because the query itself succeeded.
    if (!call.exec(QStringLiteral("SELECT * FROM ") + tableName(m_table) + QStringLiteral(" WHERE F_AlarmId=?"),
                   {alarmId})) {
        call.logFailure(QStringLiteral("获取报警人员详情失败,错误原因:"));
        return false;
    }
    return readRow(call, row);
}

bool TAlarmQueryOper::LoadCopy(const QString& copyTable, const QString& alarmId, QVariantMap& row)
{
    // The copy table's name is spliced into the SQL, so only the three names in this map are
    // accepted; any other returns false without a query.
    static const QHash<QString, QString> failures{
        {QStringLiteral("T_AlarmZTRY"), QStringLiteral("获取在逃人员详情失败,错误原因:")},
        {QStringLiteral("T_AlarmBKRY"), QStringLiteral("获取布控人员详情失败,错误原因:")},
        {QStringLiteral("T_AlarmLKRY"), QStringLiteral("获取本地临控人员详情失败,错误原因:")}};
    if (!failures.contains(copyTable))
        return false;
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT * FROM ") + copyTable + QStringLiteral(" WHERE F_AlarmId=?"), {alarmId})) {
        call.logFailure(failures.value(copyTable));
        return false;
    }
    return readRow(call, row);
}

TAlarmQueryOper::DealOutcome TAlarmQueryOper::DealAlarmInfo(const QString& alarmId, const QString& result,
                                                            const QString& time, const QString& note,
                                                            const QString& user)
{
    const QString failed = QStringLiteral("处理预警信息失败,DealAlarmInfo错误原因:");
    SqlCall call;
    if (!call.exec(DealSql(), {result, time, note, user, alarmId})) {
        call.logFailure(failed);
        return DealOutcome::Failed;
    }
    // One changed row means this call recorded the handling. Zero rows means either someone
    // handled the alarm first or the id does not exist, and the read below tells these apart.
    if (call.numRowsAffected() == 1)
        return DealOutcome::Done;
    SqlCall check;
    if (check.exec(QStringLiteral("SELECT F_IsDeal FROM T_AlarmInfo WHERE F_AlarmId=?"), {alarmId}) && check.next() &&
        check.text(0) == QLatin1String("1"))
        return DealOutcome::AlreadyDealt;
    // Also reached when the check query fails, and the log text reports the id as missing in that
    // case too.
    check.logFailure(failed + QStringLiteral("没有编号为") + alarmId + QStringLiteral("的预警信息;"));
    return DealOutcome::Failed;
}

namespace AlarmDisplay {
QString SexName(const QString& sex)
{
    if (sex == QLatin1String("1"))
        return QStringLiteral("男性");
    if (sex == QLatin1String("2"))
        return QStringLiteral("女性");
    return QStringLiteral("未知");
}

QString Date(const QString& d)
{
    // Only an 8-character string is split: "12345678" becomes "1234-56-78".
    return d.size() == 8 ? d.left(4) + QLatin1Char('-') + d.mid(4, 2) + QLatin1Char('-') + d.mid(6, 2) : QString();
}

QString Time(const QString& t)
{
    // A 12-character value ending "0930" gives "... 09:30", and 14 characters add ":ss"; any other
    // length gives empty text.
    if (t.size() != 12 && t.size() != 14)
        return {};
    QString text = Date(t.left(8)) + QLatin1Char(' ') + t.mid(8, 2) + QLatin1Char(':') + t.mid(10, 2);
    if (t.size() == 14)
        text += QLatin1Char(':') + t.mid(12, 2);
    return text;
}

QString AlarmTypeName(const QString& type, const QString& zdryType)
{
    if (type == QLatin1String("01"))
        return QStringLiteral("在逃");
    // Type 02 shows the given category name and falls back to the generic label only when that
    // name is blank.
    if (type == QLatin1String("02"))
        return zdryType.trimmed().isEmpty() ? QStringLiteral("布控") : zdryType.trimmed();
    if (type == QLatin1String("03"))
        return QStringLiteral("本地临控");
    return QStringLiteral("其他");
}

QString NationAlarmTypeName(const QString& type)
{
    if (type == QLatin1String("01"))
        return QStringLiteral("民族预警");
    if (type == QLatin1String("11"))
        return QStringLiteral("民族+地区预警");
    return QStringLiteral("其他");
}

QString DealResultName(const QString& result)
{
    // Only a recorded "1" reads as caught: an empty result says nothing.
    if (result == QLatin1String("1"))
        return QStringLiteral("已抓获");
    // Any value other than "1" or "0", including empty, shows nothing.
    return result == QLatin1String("0") ? QStringLiteral("未抓获") : QString();
}
QString CompareCondition(const QString& entry, const std::function<QString(const QString&)>& regionName,
                         const std::function<QString(const QString&)>& nationName)
{
    QString text = QStringLiteral("预警条件:");
    // The entry is split at the first "|". For example, "65|2" gives region "65", padded to
    // "650000" for regionName, and nation "2". A region of exactly "0" leaves the region clause
    // out. Without a "|", nationName receives an empty string.
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    const QString region = bar < 0 ? entry.trimmed() : entry.left(bar).trimmed();
    const QString nation = bar < 0 ? QString() : entry.mid(bar + 1).trimmed();
    if (region != QLatin1String("0"))
        text += QStringLiteral("人员户籍地区为【") + regionName((region + QStringLiteral("000000")).left(6)) +
                QStringLiteral("】;");
    return text + QStringLiteral("人员民族为【") + nationName(nation) + QStringLiteral("】的人员进行预警");
}
} // namespace AlarmDisplay
