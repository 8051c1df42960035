#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// One line of Config/ZJList.txt: the identifier before the first "-" is the terminal as it
// stands in F_CLIENTID of V_LPERSON; the whole line is what the list shows.
struct TLiveTerminal
{
    QString Id;
    QString Text;
};

// What the operator chose to watch: ticked terminals and the two kinds of collection.
struct TLiveChoice
{
    QStringList Terminals;
    bool CardRead = true; // "是否显示二代证机读人员": card reader ("0") and gate ("2") collections
    bool Manual = true;   // "是否显示手工录入人员": typed registrations ("1")

    bool operator==(const TLiveChoice&) const = default;
    // Collection types the two boxes let through.
    QStringList CollectTypes() const;
    // Nothing can qualify: no terminal or no kind ticked.
    bool IsEmpty() const;
};

// The ten-row statement of the chosen registrations, newest first; empty for an empty choice.
struct TLiveStatement
{
    QString Sql;
    QVariantList Values;
    bool IsEmpty() const { return Sql.isEmpty(); }
};

class TLiveChoiceOper
{
public:
    static constexpr int RowLimit = 10;

    // Lines of the terminal list file; blank lines are skipped.
    static QList<TLiveTerminal> ParseTerminalList(const QString& text);
    // The ticked identifiers of a saved "ZJList" value ("," between them), matched exactly.
    static QStringList TickedTerminals(const QList<TLiveTerminal>& terminals, const QString& saved);
    static QString JoinTerminals(const QStringList& ids);

    // Registrations of a ticked terminal AND of a ticked kind. One arm per terminal and table,
    // each the terminal's newest rows by its (F_TerminalNum, F_OrderId) index, so a quiet
    // terminal costs as little as a busy one and nothing depends on the tables' size.
    static TLiveStatement BuildQuery(const TLiveChoice& choice);
};
