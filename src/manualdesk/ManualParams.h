#pragma once

#include <QString>
#include <QStringList>

// ManualDesk's command line as GateStation passes it (positions 1 to 10): GateStation's
// message server, CompanyType, CompanyNum, CompanyId, InstallId, the logged-in operator's
// UserId, JobNum, UserName, UserPhone, and the place where the database password once stood.
struct TManualParams
{
    QString GateWindowHandle; // GateStation's local server name; empty: nobody to register with
    QString CompanyType;
    QString CompanyNum;
    QString CompanyId;
    QString InstallId;
    QString UserId;
    QString JobNum;
    QString UserName;
    QString UserPhone;

    // Without any argument ManualDesk does not run (false, error set). Missing positions read
    // empty and positions past the tenth are ignored. A handle that is no message server name
    // of this system (an old numeric window handle, a path) is dropped with a warning in
    // `warnings`: messages would otherwise go to whatever socket it names. A password in
    // position 10 is never used and never logged; the database password comes from
    // Config/Install.ini.
    static bool Parse(const QStringList& arguments, TManualParams& params, QString& error, QStringList& warnings);
    // "kestrel-" + program + "-" + 16 hexadecimal digits.
    static bool IsServerName(const QString& name);
};
