#pragma once

#include "GateWayInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

// The gates' door-open settings in T_GATEWAY_CONFIG, on the calling thread's connection.
// Every operation logs its own failure.
class TDoorConfigOper
{
public:
    static constexpr int MaxSlotsPerGate = 3;

    // Every setting ordered by gate; false on a database failure.
    bool Func_GetConfigList(QList<TGateWayInfo>& rows);
    // Stores a setting after checking it against the gate's stored slots (same slot, overlap,
    // at most three), in one transaction. Empty on success, else the text to show.
    QString Func_AddConfigInfo(const TGateWayInfo& info);
    bool Func_DeleteConfigInfo(const QString& configId);

    // The checks of a typed setting that need no database, in the screen's order: times as
    // "HH:mm", open time in seconds. Empty when fine, else the text to show; info is filled.
    static QString CheckTyped(const QString& gateLine, const QString& start, const QString& end,
                              const QString& openSeconds, TGateWayInfo& info);
    // "0800-0801" → {480, 481}; false when it is no slot.
    static bool SlotMinutes(const QString& partTime, int& from, int& to);
    // "08:00-08:01" as listed, and the open time in seconds with one decimal.
    static QString ListedSlot(const QString& partTime);
    static QString ListedOpenTime(const QString& openTime);

    // Config/ZJList.txt of the home: one gate per line ("number-name", GBK); empty lines left out.
    static QStringList GateList();
};
