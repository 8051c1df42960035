#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The code lists ManualDesk turns names into codes and back with (ethnic groups "002",
// nationalities "003", document types "004"/"005"/"030"/"031", the regions), read once on a
// worker when the window opens, so that typing and saving never wait for the database. The
// object is not changed after Load(), so threads may share it.
class TManualCodes
{
public:
    static inline const QStringList CodeTypes = {QStringLiteral("002"), QStringLiteral("003"), QStringLiteral("004"),
                                                 QStringLiteral("005"), QStringLiteral("030"), QStringLiteral("031")};

    // On the calling thread's current connection; false (logged) when a list cannot be read.
    bool Load();

    // Empty when unknown.
    QString Name(const QString& codeType, const QString& code) const;
    QString Code(const QString& codeType, const QString& name) const;
    QString RegionName(const QString& code) const;
    // With the fallback to the xxxx00 and xx0000 levels, as an identity number is read;
    // RegionCodeEx is the code of the level found.
    QString RegionNameEx(const QString& code) const;
    QString RegionCodeEx(const QString& code) const;
    QString RegionCode(const QString& name) const;

private:
    QHash<QString, QHash<QString, QString>> m_names; // type → code → name
    QHash<QString, QHash<QString, QString>> m_codes; // type → name → code (first by list order)
    QHash<QString, QString> m_regionNames;
    QHash<QString, QString> m_regionCodes;
};
