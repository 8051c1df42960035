/*
 * Reads the counts and list status shown on the collection screen, each call running its own query
 * on the default SqlCall and logging, then returning false, when it fails. Most counts go through
 * scalarCount, which takes the first column of the first row. Func_GetListStatus combines three
 * update times held in the local configuration, formatted by updateTime, with list sizes from
 * T_ListCount. It spreads the surveillance list's rows over ten category fields by their one-digit
 * code.
 */
#include "CollectStatOper.h"

#include "ConfigDataModule.h"
#include "DateOper.h"
#include "DbSession.h"
#include "FileOper.h"

namespace {
// A scalar count: the first column of the first row, 0 for NULL (a SUM over no rows).
bool scalarCount(const QString& sql, const QVariantList& values, int& count, const QString& failure)
{
    SqlCall call;
    if (!call.exec(sql, values)) {
        call.logFailure(failure);
        return false;
    }
    // On a failed query count is left untouched; on success a missing row or a NULL both give 0.
    count = call.next() ? call.text(0).toInt() : 0;
    return true;
}

QString updateTime(const QString& itemId, bool withTime)
{
    // Without a configuration module, or with a blank value, the time shows as the fixed unknown
    // text.
    const QString value = DM_Config ? DM_Config->GetLocalConfig(itemId).trimmed() : QString();
    if (value.isEmpty())
        return QStringLiteral("未知");
    // When NumStrToDate gives nothing back, the raw stored value is shown instead of being
    // dropped.
    const QString shown = TDateOper::NumStrToDate(value, withTime);
    return shown.isEmpty() ? value : shown;
}
} // namespace

int TCollectStatOper::ListStatus::SurveillanceTotal() const
{
    // Only the ten category counts are summed; Fugitives is a separate list and is not part of
    // this total.
    return Terror + Other + Psychiatric + Stability + Drugs + Petition + Firearms + Explosives + NonPetition + Wanted;
}

bool TCollectStatOper::Func_GetCollectCount(const QString& day, int& count)
{
    return scalarCount(
        QStringLiteral("SELECT SUM(F_CollectNum) AS F_CollectNum FROM T_PersonStat WHERE F_CollectDate=?"), {day},
        count, QStringLiteral("统计人员信息时失败,StatPersonInfo中错误:"));
}

bool TCollectStatOper::Func_GetTotalCollectCount(int& count)
{
    return scalarCount(QStringLiteral("SELECT SUM(F_CollectNum) AS F_CollectNum FROM T_PersonStat"), {}, count,
                       QStringLiteral("统计人员信息时失败,StatPersonInfo中错误:"));
}

bool TCollectStatOper::Func_GetNotUploadCount(int& count)
{
    // Kept in T_NotUploadCount by the person tables' triggers: two rows, whatever is on file.
    return scalarCount(QStringLiteral("SELECT SUM(F_Count) FROM T_NotUploadCount"), {}, count,
                       QStringLiteral("统计未上传人员信息失败,StatNotUploadPerson中错误:"));
}

bool TCollectStatOper::Func_GetListStatus(ListStatus& status)
{
    const QString failure = QStringLiteral("获取比对人员最后更新时间和条数失败,错误原因:");
    // The reset is needed because the counts below are added with +=; it also leaves every count
    // at 0 when the query fails.
    status = ListStatus();
    status.FugitiveIncrementalTime = updateTime(QStringLiteral("C0001"), true);
    status.SurveillanceTime = updateTime(QStringLiteral("C0009"), true);
    status.FugitiveFullDate = updateTime(QStringLiteral("C0003"), false);
    // The sizes kept in T_ListCount by the lists' triggers: a few rows, whatever the lists hold.
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT F_ListName, F_Category, F_Count FROM T_ListCount WHERE F_ListName IN "
                                  "('T_ZTRY_JBXX', 'T_BKRY_JBXX')"),
                   QVariantList{})) {
        call.logFailure(failure);
        return false;
    }
    // Array index equals the category digit, so code "3" adds to Stability and "9" to Wanted; the
    // order must match the header's codes.
    int* categories[] = {&status.Terror,   &status.Other,    &status.Psychiatric, &status.Stability,   &status.Drugs,
                         &status.Petition, &status.Firearms, &status.Explosives,  &status.NonPetition, &status.Wanted};
    while (call.next()) {
        const int count = call.text(2).toInt();
        // Every row of the fugitive list counts toward Fugitives whatever its category.
        if (call.text(0) == QLatin1String("T_ZTRY_JBXX")) {
            status.Fugitives += count;
            continue;
        }
        const QString category = call.text(1);
        // Categories that are empty, longer than one character or not a digit are skipped, so the
        // index stays within 0 to 9.
        if (category.size() == 1 && category.at(0) >= QLatin1Char('0') && category.at(0) <= QLatin1Char('9'))
            *categories[category.at(0).unicode() - '0'] += count;
    }
    return true;
}

bool TCollectStatOper::Func_GetHighRiskCount(const QString& day, int& count)
{
    // The day ("yyyyMMdd") plus '%' matches every alarm time that begins with that day; each card
    // number counts once.
    return scalarCount(QStringLiteral("SELECT COUNT(DISTINCT F_CARDNUM) FROM T_ALARMGWRY WHERE F_AlarmTime LIKE ?"),
                       {day + QLatin1Char('%')}, count, QStringLiteral("统计高危报警信息失败,错误原因:"));
}
