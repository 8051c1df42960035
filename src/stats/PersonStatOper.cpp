/*
 * Sums T_PersonStat collection counts per client for one kind or for all kinds, and looks up each
 * client's latest update time. Run calls runKind once per kind, and each call appends its rows and
 * adds to the totals of the same TStatResult, so "9-全部" yields the three kinds' rows in
 * KindEntries order. runKind makes two bound queries: grouped sums inside the date range, then
 * MAX(F_UpdateTime) per client with no date bounds.
 */
#include "PersonStatOper.h"

#include "DateOper.h"
#include "DbSession.h"
#include "FileOper.h"
#include "StrOper.h"

#include <QHash>

QStringList TPersonStatOper::KindEntries()
{
    return {QStringLiteral("9-全部"), QStringLiteral("0-二代证读卡采集"), QStringLiteral("1-手工采集"),
            QStringLiteral("2-闸机采集")};
}

TStatResult TPersonStatOper::Run(const QString& entry, const QString& startDate, const QString& endDate,
                                 const QString& terminalNum)
{
    TStatResult result;
    const QStringList entries = KindEntries();
    // "9-全部" is index 0, so the loop starts at 1 and never hands the all-kinds entry to runKind.
    if (entry == entries.first()) {
        for (qsizetype i = 1; i < entries.size(); ++i)
            runKind(entries[i], startDate, endDate, terminalNum, result);
    } else {
        runKind(entry, startDate, endDate, terminalNum, result);
    }
    return result;
}

void TPersonStatOper::runKind(const QString& entry, const QString& startDate, const QString& endDate,
                              const QString& terminalNum, TStatResult& result)
{
    // For "2-闸机采集" the code bound to F_CollectType is "2" and the name used in labels is "闸机采集".
    const QString code = TStrOper::GetLeftStr(entry, QLatin1Char('-'));
    const QString name = TStrOper::GetRightStr(entry, QLatin1Char('-'));
    // Gate counts are not tied to this workstation: the client condition is dropped and every gate
    // gets its own row.
    const bool gates = code == QLatin1String("2");
    QString sql = QStringLiteral("SELECT F_ClientId,SUM(F_CollectLNum),SUM(F_CollectFNum),SUM(F_CollectNum) "
                                 "FROM T_PersonStat WHERE F_CollectType=?");
    QVariantList values{code};
    if (!gates) {
        sql += QStringLiteral(" AND F_ClientId=?");
        values << terminalNum;
    }
    // A side whose text fails IsDateStr adds no condition, leaving that end of the range open.
    if (TDateOper::IsDateStr(startDate, false)) {
        sql += QStringLiteral(" AND F_CollectDate>=?");
        values << TDateOper::DateToNumStr(startDate, false);
    }
    if (TDateOper::IsDateStr(endDate, false)) {
        sql += QStringLiteral(" AND F_CollectDate<=?");
        values << TDateOper::DateToNumStr(endDate, false);
    }
    sql += QStringLiteral(" GROUP BY F_ClientId ORDER BY F_ClientId");

    SqlCall call;
    QList<TStatRow> rows;
    QStringList clients;
    bool ok = call.exec(sql, values);
    while (ok && call.next()) {
        const QString client = call.text(0);
        clients << client;
        // A gate client "3" is labeled "3号闸机采集"; the other kinds use the bare kind name, as their
        // only client is this terminal. Sums go through toLongLong, so a NULL sum shows as "0".
        rows.append({gates ? client + QStringLiteral("号") + name : name, QString::number(call.value(1).toLongLong()),
                     QString::number(call.value(2).toLongLong()), QString::number(call.value(3).toLongLong()),
                     QString(), false});
    }
    // The latest collection time of each client over all days, whatever the range.
    QHash<QString, QString> latest;
    SqlCall times;
    // The time lookup runs only after a successful count that returned rows; if it fails it is
    // logged, but the kind is not marked failed.
    if (ok && !rows.isEmpty()) {
        QString timeSql = QStringLiteral("SELECT F_ClientId,MAX(F_UpdateTime) FROM T_PersonStat WHERE F_CollectType=?");
        QVariantList timeValues{code};
        if (!gates) {
            timeSql += QStringLiteral(" AND F_ClientId=?");
            timeValues << terminalNum;
        }
        if (!times.exec(timeSql + QStringLiteral(" GROUP BY F_ClientId"), timeValues)) {
            times.logFailure(QStringLiteral("获取终端:") + (gates ? code : terminalNum) +
                             QStringLiteral("最后采集时间失败,错误原因:"));
        }
        while (times.next())
            latest.insert(times.text(0), times.text(1));
    }
    // A failed count gives one red row of "统计失败" and sets AnyFailed; nothing from this kind enters
    // the totals.
    if (!ok) {
        call.logFailure(QStringLiteral("统计人员信息失败,Frm_PersonStat->StatPersonInfo中错误:"));
        result.Rows.append({name, Failed, Failed, Failed, QString(), true});
        result.AnyFailed = true;
        return;
    }
    // With no matching rows the kind still appears, with zeros.
    if (rows.isEmpty()) {
        result.Rows.append({name, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(), false});
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        TStatRow& row = rows[i];
        // clients[i] belongs to rows[i] because both were appended in the same loop.
        const QString time = latest.value(clients[i]).trimmed();
        // Only 12- or 14-character values are converted; any other length leaves the time blank.
        row.LastTime = (time.size() == 12 || time.size() == 14) ? TDateOper::NumStrToDate(time, true) : QString();
        result.LTotal += row.LNum.toLongLong();
        result.FTotal += row.FNum.toLongLong();
        result.Total += row.Num.toLongLong();
        result.Rows.append(row);
    }
}
