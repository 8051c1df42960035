#pragma once

#include <QString>

// Counts shown on the collection screen: registrations, not-uploaded rows, the control
// lists and the day's high-risk persons. Every count covers all terminals.
class TCollectStatOper
{
public:
    // Update times and sizes of the control lists.
    struct ListStatus
    {
        QString FugitiveIncrementalTime; // C0001, "yyyy-mm-dd hh:nn[:ss]" or "未知"
        QString FugitiveFullDate;        // C0003, "yyyy-mm-dd" or "未知"
        QString SurveillanceTime;        // C0009 as C0001
        int Fugitives = 0;
        // Surveillance list by category code F_ZDRYLXDM "0" to "9".
        int Terror = 0;      // 0
        int Other = 0;       // 1
        int Psychiatric = 0; // 2
        int Stability = 0;   // 3
        int Drugs = 0;       // 4
        int Petition = 0;    // 5
        int Firearms = 0;    // 6
        int Explosives = 0;  // 7
        int NonPetition = 0; // 8
        int Wanted = 0;      // 9
        int SurveillanceTotal() const;
    };

    // Registrations counted in T_PersonStat on the day ("yyyyMMdd") or ever; false on failure.
    static bool Func_GetCollectCount(const QString& day, int& count);
    static bool Func_GetTotalCollectCount(int& count);
    // Rows of T_LPerson and T_FPerson not flagged as uploaded, as kept in T_NotUploadCount.
    static bool Func_GetNotUploadCount(int& count);
    // The list sizes come from T_ListCount (kept with every change of the lists); the counts
    // are left at 0 when they cannot be read (logged).
    static bool Func_GetListStatus(ListStatus& status);
    // Distinct document numbers among the day's high-risk alarms.
    static bool Func_GetHighRiskCount(const QString& day, int& count);
};
