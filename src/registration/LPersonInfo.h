#pragma once

#include <QByteArray>
#include <QString>

// One domestic registration (a T_LPerson row) on its way between the screens, the
// comparison and the database. Every text field is its column without "F_".
struct TLPersonInfo
{
    QString PersonId; // terminal number + "yyyyMMddHHmmss" + kind letter + two-digit serial
    QString Name;
    QString Name_PY;  // stored upper-cased
    QString Sex;      // "1" male, "2" female, "9" not stated
    QString BirthDay; // "yyyymmdd"
    QString Nation;   // code type "002"
    QString CardType; // "11" second-generation identity card
    QString CardNum;
    QString Region; // 6-digit household region code
    QString Address;
    QString RegPerson;
    QString RegTime; // "yyyyMMddHHmm"
    QString RegLinkType;
    QString IsUpload; // "0" at insert
    QString UploadTime;
    QString CompanyNum;
    QString TerminalNum;
    QString Version;
    QString CollectType; // "0" read from a card, "1" typed by hand

    // Slots filled by the remote key-person query and read by the online comparison;
    // ManualDesk's population query fills them with its own data. No column.
    QString ZDRYBH;
    QString XL;
    QString SG;
    QString ZDRYLXDM;
    QString ZDRYLX;
    QString SSGAJGDM;
    // ManualDesk: failure message of the population query. No column.
    QString QueryMsg;
    // GateStation: the nation and region as the card names them, turned into Nation and Region
    // by the saving thread when those are empty (the user-interface thread never waits for the
    // database; a registration kept in the outbox is looked up when it is written). No column.
    QString NationName;
    QString RegionName;

    // JPEG bytes stored in T_PersonPhoto: F_FLAG "0" (card photo) and "1" (scene photo).
    // Empty means no photo row is written.
    QByteArray CardPhoto;
    QByteArray ScenePhoto;
};
