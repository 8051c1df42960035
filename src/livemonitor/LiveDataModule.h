#pragma once

#include "LiveChoice.h"

#include <QString>
#include <QStringList>

// LiveMonitor's data module: where the program runs, its command-line values, its window
// place and the saved choice of terminals, and the database settings of the home.
class TDM
{
public:
    TDM();

    // Positions 1-5 of the command line (after the program): CompanyType, CompanyNum,
    // CompanyId, InstallId and the database password's place, which GateStation leaves empty.
    // False when there is none at all.
    bool ReadParams(const QStringList& params);
    // DBConn of Config/Config.ini with DbPassword of Config/Install.ini (never the command
    // line, which every user can read); configures the session for every connection.
    bool ConfigureConnection(QString& error);

    // Section "QueryList" of Config/Config.ini.
    TLiveChoice LoadChoice(const QList<TLiveTerminal>& terminals) const;
    bool SaveChoice(const TLiveChoice& choice) const;
    bool SaveFormPlace(int left, int top);
    // AppDir + "Config/ZJList.txt".
    QString TerminalListPath() const;

    QString AppDir;
    QString Version;
    int QueryFormLeft = 0;
    int QueryFormTop = 0;
    QString CompanyType;
    QString CompanyNum;
    QString CompanyId;
    QString InstallId;
    QString DbPassword;
};
