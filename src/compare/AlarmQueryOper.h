#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// The filters of an alarm query; empty fields filter nothing.
struct TAlarmFilter
{
    QString Name;      // part of the name
    QString CardNum;   // part of the identity number
    QString StartTime; // "yyyyMMddHHmm": from second 00 of that minute
    QString EndTime;   // "yyyyMMddHHmm": to second 59 of that minute
    QString AlarmType; // "01", "02", "03" (T_AlarmInfo) or "01", "11" (T_AlarmGWRY)
    QString IsDeal;    // "1" handled, "0" not handled (T_AlarmInfo)
};

// One alarm of a query page.
struct TAlarmRow
{
    QString AlarmId;
    QString Name;
    QString CardNum;
    QString Sex;
    QString Nation;
    QString Region;
    QString AlarmType;
    QString AlarmTime;
    QString IsDeal;
    QString DealTime;
    QString ZdryType; // T_AlarmInfo: the surveillance category name of the list copy, decoded
};

// Alarm queries and handling on one alarm table (T_AlarmInfo or T_AlarmGWRY), on the calling
// thread's current connection. Every filter goes in as a bound value; the list is counted and
// read a page at a time by the database, newest first. Failures are logged and return false.
class TAlarmQueryOper
{
public:
    enum class Table
    {
        ControlList,
        HighRisk
    };
    enum class DealOutcome
    {
        Done,
        AlreadyDealt,
        Failed
    };

    explicit TAlarmQueryOper(Table table = Table::ControlList);

    bool Count(const TAlarmFilter& filter, int& count);
    bool Page(const TAlarmFilter& filter, int offset, int limit, QList<TAlarmRow>& rows);
    // The alarm's row, columns by name (upper-case keys); false when there is none.
    bool LoadAlarm(const QString& alarmId, QVariantMap& row);
    // The alarm's list copy from T_AlarmZTRY, T_AlarmBKRY or T_AlarmLKRY (upper-case keys).
    bool LoadCopy(const QString& copyTable, const QString& alarmId, QVariantMap& row);

    // Records the handling of a control-list alarm that is not handled yet: result "1" caught
    // or "0", time "yyyyMMddHHmmss", note and user as given. AlreadyDealt when another
    // workstation handled it meanwhile (its handling stays).
    DealOutcome DealAlarmInfo(const QString& alarmId, const QString& result, const QString& time, const QString& note,
                              const QString& user);

    // The statements behind Count, Page and DealAlarmInfo ("?" placeholders; values appended).
    QString CountSql(const TAlarmFilter& filter, QVariantList& values) const;
    QString PageSql(const TAlarmFilter& filter, int offset, int limit, QVariantList& values) const;
    static QString DealSql(); // values: result, time, note, user, alarm id

private:
    QString where(const TAlarmFilter& filter, QVariantList& values) const;

    Table m_table;
};

// The display conventions of the alarm screens.
namespace AlarmDisplay {
QString SexName(const QString& sex);                                 // "男性", "女性", "未知"
QString Date(const QString& yyyymmdd);                               // "yyyy-MM-dd"; other lengths empty
QString Time(const QString& digits);                                 // 12 or 14 digits as "yyyy-MM-dd HH:mm[:ss]"
QString AlarmTypeName(const QString& type, const QString& zdryType); // T_AlarmInfo's types
QString NationAlarmTypeName(const QString& type);                    // T_AlarmGWRY's types
QString DealResultName(const QString& result);
// The condition text of a high-risk alarm's scheme entry ("region|nation"); the names come
// from the region and nation look-ups given.
QString
CompareCondition(const QString& entry, const std::function<QString(const QString&)>& regionName,
                 const std::function<QString(const QString&)>& nationName); // "1" "已抓获", "0" "未抓获", else empty
} // namespace AlarmDisplay
