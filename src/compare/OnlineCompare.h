#pragma once

#include "DbSession.h"
#include "LPersonInfo.h"
#include "QueryZdryInterface.h"

#include <QString>

// The online comparison: asks the remote key-person service about the person's number and
// writes one surveillance alarm ("02") per category of a hit, with a list copy in
// T_AlarmBKRY built from the answer and the person's photos. Synchronous; GateStation runs
// it on the remote check's own thread (TOnlineCheckThread), never on the screen's.
class TOnlineCompare
{
public:
    // Opens the named connection if it is closed; empty: the calling thread's current one.
    explicit TOnlineCompare(const QString& connectionName = QString());

    // True when at least one category of a hit was written as an alarm. The query's outcome
    // (hit, no hit, failed) is lastOutcome() afterwards.
    bool Func_OnlineCompare(const TLPersonInfo& person, const QString& headPhotoFile, const QString& scenePhotoFile);
    // The two halves of Func_OnlineCompare, so a caller can write the alarms in a transaction
    // of its own without holding it open while the service thinks. Query: true on a hit.
    bool Query(const TLPersonInfo& person);
    // One alarm per category of QueryInfo.XL except "03"; true when at least one was written.
    bool WriteAlarms();
    // The alarm of the category in QueryInfo.ZDRYLXDM/ZDRYLX; false when a row failed.
    bool InsertBKAlarmInfo(const TLPersonInfo& queryInfo);

    TQueryCKInterface::Outcome lastOutcome() const { return m_outcome; }
    QString lastError() const { return m_error; }

    QString HeadPhotoFile;
    QString ScenePhotoFile;
    TLPersonInfo QueryInfo;
    const TLPersonInfo* PersonInfo = nullptr; // not owned
    // F_AlarmTime of the alarms ("yyyyMMddHHmmss"); empty: now.
    QString AlarmTime;
    // F_FoundBy of the alarms: one of AlarmFoundBy.
    QString FoundBy;
    // The service's address and credentials; a test or the checking thread may adjust them.
    TQueryCKInterface Client;

private:
    QString m_connection;
    TQueryCKInterface::Outcome m_outcome = TQueryCKInterface::Outcome::NoHit;
    QString m_error;
};
