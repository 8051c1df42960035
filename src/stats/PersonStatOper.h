#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One row of the collection statistics.
struct TStatRow
{
    QString Name;
    QString LNum;
    QString FNum;
    QString Num;
    QString LastTime; // "yyyy-MM-dd hh:mm:ss", empty when unknown
    bool Failed = false;
};

struct TStatResult
{
    QList<TStatRow> Rows;
    qint64 LTotal = 0;
    qint64 FTotal = 0;
    qint64 Total = 0;
    // A kind could not be counted: its row says so and the totals are incomplete.
    bool AnyFailed = false;
};

// Counts of T_PersonStat by kind of collection over a range of days. Card-reader and manual
// collections count this workstation only; gate collections one row per gate.
class TPersonStatOper
{
public:
    static inline const QString Failed = QStringLiteral("统计失败");

    // "9-全部", "0-二代证读卡采集", "1-手工采集", "2-闸机采集".
    static QStringList KindEntries();
    // entry: one of KindEntries(); startDate/endDate "yyyy-MM-dd", an empty or invalid one
    // leaves that side open. Values are bound; a failing kind is logged and shown failed.
    static TStatResult Run(const QString& entry, const QString& startDate, const QString& endDate,
                           const QString& terminalNum);

private:
    static void runKind(const QString& entry, const QString& startDate, const QString& endDate,
                        const QString& terminalNum, TStatResult& result);
};
