#pragma once

#include "ManualParams.h"
#include "PersonStoreContext.h"

#include <QObject>
#include <QString>

#include <memory>

class TOnlineCheckThread;

// Where and how the population service is asked (items S0046, S0047 and the installation).
struct TPopulationSettings
{
    QString Url;      // S0046; empty: the query is not offered
    QString Password; // S0047, else the installation value PopulationServicePassword
    QString RegionId; // first four characters of CompanyId
    QString QueryIp;  // this workstation's address
    int TimeoutMs = 30000;
};

// ManualDesk's data module. The database session, the statements, the installation values
// and the configuration look-ups are GateStation's TDM_Main and TDM_Config (created before
// this one); this module adds what only the terminal has: its command line, its own
// configuration items, the daily counter of population queries (C0013), the window position
// and the last person identifiers it issued. One instance, reached as DM_Manual.
class TDM_Manual : public QObject
{
    Q_OBJECT

public:
    // Reads FormLeft and FormTop of Config.ini (empty reads as 0). Sets DM_Manual.
    explicit TDM_Manual(QObject* parent = nullptr);
    ~TDM_Manual() override;

    // Keeps the command line; its company values stand in DM_Main's installation values
    // (positions left empty keep those of Config/Install.ini).
    void SetParams(const TManualParams& params);
    // Installation values (with the database password) from Config/Install.ini, the command
    // line over them, then the main connection from DBConn. False (logged) on failure.
    bool GetConnectionDB();
    // Loads the terminal's items in their order into DM_Config's fields and its own; an
    // empty S0001, a number item that is no number or an S0050 of one to four parts fails.
    // A missing C0013 row is inserted, so that the day's counter is stored from the start.
    bool Func_GetLocalConfigInfo();

    // Whether one more population query is allowed today; the counter is read from the
    // database first, so a restart or a shift change (a new ManualDesk) keeps it. False
    // with refusal set to the warning to show.
    bool CanQueryCK(QString& refusal);
    // Counts one query made: the counter + 1 as C0013 = today "-" count.
    void CountCKQuery();

    // Every domestic registration is compared with the control lists, as in GateStation, on
    // the connection of the worker that saves it; where the installation compares online
    // (S0049 not "0") the person is queued for the remote check, worked off by a thread of
    // ManualDesk's own. RemoveComparison ends that thread (also done by the destructor).
    void InstallComparison();
    void RemoveComparison();

    TPersonStoreContext StoreContext() const;
    TPopulationSettings PopulationSettings() const;
    QString TerminalNum() const;
    // Writes SysInfo/FormLeft and FormTop; errors are ignored as before.
    void SavePosition(int left, int top);

    // Registrations typed at this terminal today (T_PersonStat); false (logged) on failure.
    // Runs on the calling thread's connection.
    static bool StatPersonInfo(const QString& terminalNum, int& count);

    TManualParams Params;
    QString AppDir;
    QString Version;
    int FormLeft = 0;
    int FormTop = 0;
    QString LastLPersonId; // last "M" identifier issued
    QString LastFPersonId; // last "F" identifier issued
    QString S0046;
    QString S0047;
    int S0048 = 10000; // 0: no limit
    QString CKQueryDate;
    int CKQueryCount = 0;

private:
    std::unique_ptr<TOnlineCheckThread> m_onlineCheck;

    bool loadItems(QString& error);
    bool readCKCounter(QString& error);
    bool storeCKCounter(const QString& day, int count);
};

extern TDM_Manual* DM_Manual;
