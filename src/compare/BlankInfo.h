#pragma once

#include <QDate>
#include <QString>

// One entry of the local control list T_LKRY_JBXX; every field is its column without "F_".
struct TBlankInfo
{
    QString ID; // terminal number + creation date "yyyyMMdd" + 7-digit counter
    QString Name;
    QString CardNum; // upper case, 15 or 18 characters
    QString Nation;
    QString Sex; // "1" male, "2" female, "9" unknown
    QString Region;
    QString RegionAddress;
    QString NowRegion;
    QString NowAddress;
    QString RYLB; // the category's text itself
    QString AQJJ; // situation ("情况")
    QString Note;
};

// A search of the local control list; empty fields take no part.
struct TBlankFilter
{
    QString RYLB;    // contained in the category
    QString Name;    // contained in the name
    QString CardNum; // contained in the number
    QString Sex;     // "1", "2" or empty for both
    QDate AddedFrom; // null: no lower bound
    QDate AddedTo;   // null: no upper bound; the whole day counts
};

// One listed entry with its creation time "yyyyMMddHHmmss".
struct TBlankRow
{
    TBlankInfo Info;
    QString AddTime;
};
