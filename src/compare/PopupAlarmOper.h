#pragma once

#include <QString>

// The alarm that a pop-up shows: the columns it needs of a T_AlarmInfo or T_AlarmGWRY row.
struct TPopupAlarmInfo
{
    QString AlarmId;
    QString AlarmType;
    QString CardNum;
    QString Name;
    QString Sex;
    QString Nation;
    QString Region;
    QString CollectType;
    QString ClientId; // T_AlarmInfo only
    // How the hit was found (AlarmFoundBy) and when and where the person registered.
    QString FoundBy;
    QString RegTime;
    QString TerminalNum;
};

// What the alarm pop-ups read and write, on the calling thread's connection (the
// user-interface thread's "main"). Each operation logs its own failure.
class TPopupAlarmOper
{
public:
    enum class Table
    {
        ControlList, // T_AlarmInfo
        HighRisk     // T_AlarmGWRY
    };

    // The oldest not yet shown alarm of the type for the terminal; false without one or on
    // failure ("查询报警信息失败，错误原因:").
    static bool LoadAlarm(Table table, const QString& alarmType, const QString& terminalNum, TPopupAlarmInfo& info);
    // F_IsShow := "1"; false on failure ("更新报警显示标志位时失败,错误原因:").
    static bool MarkShown(Table table, const QString& alarmId);
    // The category of a local-control alarm's list entry (T_AlarmLKRY.F_RYLB).
    static QString LocalCategory(const QString& alarmId);
};
