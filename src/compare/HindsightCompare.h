#pragma once

#include "DbSession.h"
#include "ListFeed.h"

#include <QString>
#include <QStringList>

#include <optional>

// The comparison in hindsight: registrations already on file (the domestic person tables,
// current and history: what the clean-up keeps) whose identity number matches list entries
// that have just been committed raise the list's alarm for the terminal that registered
// them, marked AlarmFoundBy::Hindsight; the alarm watcher there shows it. The entries are
// named by their keys and read back, so only committed ones count, and the cost follows the
// entries: one indexed look-up of the number per entry. A registration that already has an
// alarm of the list (at the card, or an earlier hindsight) gets none. The comparison switches
// of the card hold here too (S0041, S0043 and S0049: with the online comparison the local
// surveillance list is not compared).
class THindsightCompare
{
public:
    // Keys, numbers and persons asked for per statement.
    static constexpr int Chunk = 500;

    // The connection must be open and belong to the calling thread.
    explicit THindsightCompare(const QString& connectionName = DbSession::Main);

    // Compares the entries (keys of the kind's list); the number of alarms written, -1 when the
    // comparison failed (logged).
    int Run(TListFeed::Kind kind, const QStringList& keys);
    // As Run, for local-list entries that the caller has just committed, given with their
    // numbers (numbers[i] is ids[i]'s): nothing is read back. A large import's entries read
    // back by key cost a scan of the list each on PostgreSQL until its statistics catch up.
    int RunLocal(const QStringList& ids, const QStringList& numbers);

    // Run on a thread of its own with its own connection, for the screens that add entries.
    static void RunInBackground(TListFeed::Kind kind, const QStringList& keys);
    // Waits until every background comparison has ended (tests and program end).
    static void WaitForBackground();

private:
    struct Settings
    {
        QString switches; // S0041
        QString admitted; // S0043
        bool online = false;
    };
    bool readSettings(Settings& settings, QString& error) const;
    // 1 when the kind's comparison is switched on, 0 when not, -1 when the settings cannot be
    // read (logged).
    int switchedOn(TListFeed::Kind kind, Settings& settings) const;

    QString m_connection;
    // Taken on the thread that owns DM_Config when the comparison runs on another one.
    std::optional<Settings> m_settings;
};
