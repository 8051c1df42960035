#include "LiveChoice.h"

#include "DbSession.h"
#include "SqlDialect.h"

namespace {
const QString Columns = QStringLiteral("F_PersonId,F_Name,F_Sex,F_BirthDay,F_Nation,F_CardNum,F_Address,F_RegTime,"
                                       "F_CollectType,F_TerminalNum AS F_CLIENTID,F_OrderId");
// V_LPERSON's two tables: its F_CLIENTID is their F_TerminalNum.
const QStringList Tables = {QStringLiteral("T_LPerson"), QStringLiteral("T_Old_LPerson")};

} // namespace

QStringList TLiveChoice::CollectTypes() const
{
    QStringList types;
    if (CardRead)
        types << QStringLiteral("0") << QStringLiteral("2");
    if (Manual)
        types << QStringLiteral("1");
    return types;
}

bool TLiveChoice::IsEmpty() const
{
    return Terminals.isEmpty() || CollectTypes().isEmpty();
}

QList<TLiveTerminal> TLiveChoiceOper::ParseTerminalList(const QString& text)
{
    QList<TLiveTerminal> terminals;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype dash = line.indexOf(QLatin1Char('-'));
        terminals.append({(dash < 0 ? line : line.left(dash)).trimmed(), line});
    }
    return terminals;
}

QStringList TLiveChoiceOper::TickedTerminals(const QList<TLiveTerminal>& terminals, const QString& saved)
{
    QStringList savedIds;
    for (const QString& id : saved.split(QLatin1Char(','), Qt::SkipEmptyParts))
        savedIds << id.trimmed();
    QStringList ticked;
    for (const TLiveTerminal& terminal : terminals)
        if (!terminal.Id.isEmpty() && savedIds.contains(terminal.Id) && !ticked.contains(terminal.Id))
            ticked << terminal.Id;
    return ticked;
}

QString TLiveChoiceOper::JoinTerminals(const QStringList& ids)
{
    return ids.join(QLatin1Char(','));
}

TLiveStatement TLiveChoiceOper::BuildQuery(const TLiveChoice& choice)
{
    if (choice.IsEmpty())
        return {};
    const QStringList types = choice.CollectTypes();
    const QString typeMarks = QStringList(types.size(), QStringLiteral("?")).join(QLatin1Char(','));
    const QString limit = DbSession::dialect().rowLimitClause(RowLimit);
    QStringList terminals = choice.Terminals;
    terminals.removeDuplicates();

    TLiveStatement statement;
    QStringList arms;
    // The ten newest rows of one terminal in one table, and the values that go with them.
    const auto newest = [&](const QString& table, const QString& terminal) {
        return QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM ") + table +
               QStringLiteral(" WHERE F_TerminalNum=") + terminal + QStringLiteral(" AND F_CollectType IN (") +
               typeMarks + QStringLiteral(") ORDER BY F_OrderId DESC") + limit;
    };
    const auto bind = [&](const QString& terminal) {
        statement.Values << terminal;
        for (const QString& type : types)
            statement.Values << type;
    };
    if (DbSession::dialect().driver() == QLatin1String("QPSQL")) {
        // One arm per table, the terminals as an array walked laterally: the same index reads
        // as an arm per terminal, but the server plans it in a millisecond, where the arm per
        // terminal took 50-120 ms to plan at 50 terminals (five times over, with each
        // connection's first runs of a prepared statement).
        const QString array = SqlDialect::textArray(terminals);
        for (const QString& table : Tables) {
            arms << QStringLiteral("SELECT A.* FROM unnest(CAST(? AS text[])) T(TERMINAL) CROSS JOIN LATERAL (") +
                        newest(table, QStringLiteral("T.TERMINAL")) + QStringLiteral(") A");
            bind(array);
        }
    } else {
        for (const QString& terminal : std::as_const(terminals)) {
            for (const QString& table : Tables) {
                arms << QStringLiteral("SELECT * FROM (") + newest(table, QStringLiteral("?")) + QStringLiteral(") A") +
                            QString::number(arms.size());
                bind(terminal);
            }
        }
    }
    statement.Sql = QStringLiteral("SELECT * FROM (") + arms.join(QStringLiteral(" UNION ALL ")) +
                    QStringLiteral(") L ORDER BY F_OrderId DESC, F_PersonId DESC") + limit;
    return statement;
}
