/*
 * Fills the about box from DM_Main and DM_Config, and opens a configured link only after it passes
 * the web-address check.
 */
#include "AboutInfo.h"

#include "ConfigDataModule.h"
#include "FileOper.h"
#include "MainDataModule.h"
#include "SysOper.h"

#include <QUrl>

TAboutInfo TAboutInfo::Current()
{
    TAboutInfo info;
    if (DM_Main)
        info.Version = DM_Main->Version;
    if (DM_Config) {
        info.ServTel = DM_Config->S0007;
        info.ServQQ = DM_Config->S0009;
        info.CompanySite = DM_Config->S0006;
        info.ServSite = DM_Config->S0010;
    }
    return info;
}

bool TAboutInfo::IsWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool TAboutInfo::OpenLink(const QString& address)
{
    const QString target = address.trimmed();
    if (target.isEmpty())
        return false;
    if (!IsWebAddress(target)) {
        TFileOper::WriteLog(QStringLiteral("关于系统中的地址不是网址,不打开:") + target);
        return false;
    }
    TSysOper::OpenURL(target);
    return true;
}
