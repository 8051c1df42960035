#pragma once

#include <QString>

// One foreign registration (a T_FPerson row). Every field is its column without "F_".
struct TFPersonInfo
{
    QString PersonId;
    QString SurName;
    QString EngName;
    QString Sex;
    QString BirthDay; // column F_Birthday, "yyyymmdd"
    QString Nationality;
    QString CardType;
    QString CardNum;
    QString VisaType;
    QString VisaNum;
    QString VisaOrg;
    QString EnterPort;
    QString EnterDate;
    QString StayDate;
    QString RegPerson;
    QString RegTime; // "yyyyMMddHHmm"
    QString RegLinkType;
    QString IsUpload;
    QString UploadTime;
    QString CompanyNum;
    QString TerminalNum;
    QString Version;
    QString OrderId;
};
