#pragma once

#include <QString>

// How an alarm's hit was found (F_FoundBy of T_AlarmInfo and T_AlarmGWRY). Empty (or NULL in
// rows written before the column) is the comparison at the card, as always.
namespace AlarmFoundBy {
inline const QString AtCard;
// Compared late: the registration waited in the local outbox while the central database was
// away, and was compared when it was written; the alarm carries the registration's own time.
inline const QString Late = QStringLiteral("L");
// Found in hindsight: a list entry that arrived after the registration matched it.
inline const QString Hindsight = QStringLiteral("H");
} // namespace AlarmFoundBy
