#pragma once

#include "LPersonInfo.h"

#include <QList>
#include <QString>

// A registration waiting for the remote key-person check.
struct TOnlineCheckItem
{
    QString PersonId;
    QString CardNum;
    QString RegTime;       // "yyyyMMddHHmm" as registered
    bool Fallback = false; // already checked against the local surveillance list
    int Tries = 0;
};

// The persistent queue of remote checks (T_OnlineCheck), one row per registration until the
// service has answered about it; it survives a restart. Runs on the calling thread's current
// connection; every failure is logged and returns false.
class TOnlineCheckQueue
{
public:
    // Queues the registration for its workstation (the record's TerminalNum).
    static bool Enqueue(const TLPersonInfo& person);
    // The oldest waiting registrations of the workstation, at most limit of them.
    static bool Pending(const QString& terminalNum, int limit, QList<TOnlineCheckItem>& items);
    static int Count(const QString& terminalNum);
    // Both take the row for the caller: false when another program of the workstation
    // (GateStation and ManualDesk share its queue) already did, so nobody is alarmed twice.
    static bool MarkFallback(const QString& personId);
    static bool RecordFailure(const QString& personId, const QString& error);
    static bool Remove(const QString& personId);
    // Whether the registration already has a surveillance alarm ("02"), e.g. from the local
    // check while the service was down. False when the look-up failed (logged).
    static bool SurveillanceAlarmed(const QString& personId, bool& alarmed);
};
