#pragma once

#include "MainDataModule.h"
#include "UserInfo.h"

#include <QString>
#include <QStringList>

// Starting, finding and stopping the satellite programs ManualDesk and LiveMonitor, which run
// as separate processes beside GateStation in the program directory. A missing program file
// is restored from its backup archive first. Starting goes through ProcessLauncher.
class TSatelliteClients
{
public:
    static inline const QString ManualDesk = QStringLiteral("ManualDesk");
    static inline const QString LiveMonitor = QStringLiteral("LiveMonitor");

    // ManualDesk's command line: GateStation's message server name, CompanyType, CompanyNum,
    // CompanyId, InstallId, the user's UserId, JobNum, UserName, UserPhone, and an empty
    // last position where the database password stood (ManualDesk reads it from
    // Config/Install.ini: a command line is readable by every user).
    static QStringList ManualDeskArguments(const QString& mainServerName, const TInstallInfo& install,
                                           const TUserInfo& user);
    // LiveMonitor's: CompanyType, CompanyNum, CompanyId, InstallId and the empty password place.
    static QStringList LiveMonitorArguments(const TInstallInfo& install);

    // The program or its backup archive is in the program directory.
    static bool IsInstalled(const QString& program);

    // Both from DM_Main's installation values and DM_Config's CurrentUser.
    static void StartManualClient(const QString& mainServerName);
    static void StartQueryClient();
    static bool UnZipManualClient();
    static bool UnZipQueryClient();

    // Process id of the first process of this user whose executable has that file name
    // (letter case ignored), in process-id order; 0 when none runs.
    static qint64 FindClientProcess(const QString& name);
    // Ends the first such process.
    static void CloseAlarmClient(const QString& name);
};
