#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The columns of the three control lists in the order in which an alarm copies them, and
// which of them hold base64 text. The outside feed's lists keep their descriptive columns
// base64-coded (the GBK bytes of the text); the local list is plain text.
namespace ListColumns {

// T_ZTRY_JBXX, 66 columns, RYID the key.
const QStringList& Fugitive();
// T_BKRY_JBXX as copied into T_AlarmBKRY (without F_ZDRYLXDM), F_ID the key.
const QStringList& Surveillance();
// T_BKRY_JBXX with F_ZDRYLXDM: every column a feed may fill.
const QStringList& SurveillanceStored();
// T_LKRY_JBXX, F_ID the key.
const QStringList& Local();

const QSet<QString>& FugitiveBase64();
const QSet<QString>& SurveillanceBase64();

// "A,B,C": the list joined for a statement.
QString Joined(const QStringList& columns);

} // namespace ListColumns
