#pragma once

#include "ConfigService.h"
#include "MainDataModule.h"

#include <QString>

// Client of the configuration service: fetches the items changed since the last fetch and
// writes them into T_SysConfig on the calling thread's connection; the customer-service
// telephone and the repair page also go into the INI files. Created for one fetch by the
// initialisation thread; nothing here is shown to the user.
class TConfigInfo
{
public:
    static constexpr int ConnectTimeout = 5000;

    // From DM_Main's installation values and DM_Config's time of the last fetch.
    TConfigInfo();
    TConfigInfo(const TInstallInfo& install, const QString& lastConfigTime);

    // "http://" + host + (":" + port when there is one) + "/" + path, each trimmed.
    static QString ServiceAddress(const TInstallInfo& install);
    static ConfigServiceHeader MakeHeader(const TInstallInfo& install);

    void setConnectTimeout(int ms) { m_service.setConnectTimeout(ms); }
    void setReadTimeout(int ms) { m_service.setReadTimeout(ms); }

    // Asks for the items changed since the last fetch and stores them, all or none. True when
    // the service delivered items and every one of them was stored.
    bool Func_GetSysConfigInfo();

    bool ExistsConfigInfo(const QString& itemId);
    bool AddSysConfigInfo(const SysConfigInfo& item);
    bool UpdateSysConfigInfo(const SysConfigInfo& item);
    // Item "S0007": the decoded telephone into Config.ini and, when it exists, RepairConfig.ini.
    void ModifyCustomerPhone(const QString& value);
    // Item "S0025": the repair page address, still base64, into RepairConfig.ini.
    void ModifyRepairURL(const QString& value);

private:
    bool writeItem(const SysConfigInfo& item, bool add, QString& error);
    bool storeItems(const ArrayOfSysConfigInfo& items);

    ZORV_ConfigServiceSoap m_service;
    QString m_lastConfigTime;
};
