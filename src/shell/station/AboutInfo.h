#pragma once

#include <QString>

// What the about box shows: the program's version and the customer-service items.
struct TAboutInfo
{
    QString Version;     // DM_Main->Version
    QString ServTel;     // S0007
    QString ServQQ;      // S0009
    QString CompanySite; // S0006
    QString ServSite;    // S0010

    // From DM_Main and DM_Config (empty where they are missing).
    static TAboutInfo Current();
    // Only web addresses open from the box: an item is configuration data, and a "file:" or
    // script address would hand whatever it names to the desktop.
    static bool IsWebAddress(const QString& address);
    // Opens a web address with the desktop (TSysOper::OpenURL); anything else is logged and
    // left alone. False when nothing was opened.
    static bool OpenLink(const QString& address);
};
