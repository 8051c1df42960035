#pragma once

#include <QByteArray>
#include <QString>

// One identity card as a reader delivered it. Owned by the collection screen,
// filled in place by the reading thread for every card.
class TCardInfo
{
public:
    QString IDCardNo; // 18 characters
    QString Name;
    QString Sex;                // Chinese text, contains "男" for male
    QString BirthDay;           // "yyyy-mm-dd"
    QString Nation;             // ends in "族"
    QString RegionCode;         // first 6 characters of IDCardNo
    QString RegionName;         // with fallback to the prefecture and province
    bool RegionUnknown = false; // the region could not be looked up (database away)
    QString Address;
    QString ValidStart;   // "yyyy-mm-dd"; first reader family only
    QString ValidEnd;     // "yyyy-mm-dd" or "长期"; first reader family only
    QString Department;   // issuing authority
    QString PhotoFile;    // the card photo as a JPEG file
    QByteArray PhotoData; // the JPEG bytes of PhotoFile as read; empty when the card gave no photo

    void Clear();
};
