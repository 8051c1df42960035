#pragma once

#include "ListFeed.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Synthetic entries of one control list for demonstrations and benchmarks: valid identity
// numbers, distinct across the lists and the unlisted numbers, with names, cases, units and
// officers drawn from small pools. Chosen numbers (hits) head the list.
class ListGenerator
{
public:
    // firstLocalId: the local list's first key (TBlankOper::NewBlankId); personTypes: its
    // categories, the built-in ones when empty. Both only matter for the local list.
    // firstNumber: where in the list's range of numbers the entries after the hits start.
    ListGenerator(TListFeed::Kind kind, const QStringList& hits, const QString& firstLocalId = QString(),
                  QStringList personTypes = {}, qint64 firstNumber = 0);

    // Plain values by column of the next entry (index 0, 1, …).
    QHash<QString, QString> next();

    // The n-th number of the whole synthetic range.
    static QString SyntheticNumber(qint64 n);
    // Start of each list's and of the unlisted numbers' index range.
    static qint64 RangeStart(TListFeed::Kind kind);
    static qint64 UnlistedStart();

private:
    TListFeed::Kind m_kind;
    QStringList m_hits;
    QString m_localId;
    QStringList m_personTypes;
    QString m_keyPrefix;
    QString m_today;
    QString m_now;
    qint64 m_index = 0;
    qint64 m_firstNumber = 0;
};
