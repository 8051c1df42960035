#pragma once

#include "CollectStatOper.h"
#include "DbSession.h"
#include "LPersonInfo.h"
#include "PersonStoreContext.h"
#include "SaveOutbox.h"

#include <QObject>
#include <QSet>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

// The collection screen's database work, on a thread and connection of its own
// (DbSession::Save and a serial): registrations one after the other (row, photos, day count, comparison)
// and the figures the screen shows. A locked or slow database holds up this thread, never the
// window; results come back to the owner's thread by queued signal, in the order asked for.
// One at a time per program: StopAndWait() finishes the current one at shutdown.
//
// Store and forward: when the central database (PostgreSQL) cannot be reached or its
// connection is lost, a registration goes to the outbox (TSaveOutbox) with its identifier and
// registration time and counts as registered (Stored). While the outbox holds any, new ones
// join it behind them. Every few seconds, and before each save, the worker writes the outbox
// in order through the same person store, each in its own transaction, removing one only
// after its commit; each is then compared late, its alarms dated at its registration. An
// embedded SQLite database is a local file, not a server that can be away: it has no outbox.
class TCollectWorker : public QObject
{
    Q_OBJECT

public:
    // What the screen may ask to be read.
    enum Figure
    {
        Counts = 1,      // today's and all registrations (T_PersonStat)
        NotUploaded = 2, // rows not yet uploaded
        Lists = 4,       // control-list times and sizes
        HighRisk = 8,    // today's high-risk persons
    };
    // The figures read; a part that was not asked for or could not be read (logged) is empty.
    struct Figures
    {
        std::optional<int> DayCount;
        std::optional<int> TotalCount;
        std::optional<int> NotUploaded;
        std::optional<TCollectStatOper::ListStatus> Lists;
        std::optional<int> HighRisk;
    };

    // How often the outbox is tried while registrations wait in it.
    static constexpr int ReplayIntervalMs = 5000;

    // context: the station's values for registrations written from the outbox (renewed by
    // every Save).
    explicit TCollectWorker(const TPersonStoreContext& context = TPersonStoreContext::GateStation(),
                            QObject* parent = nullptr);
    // Finish().
    ~TCollectWorker() override;

    // Queues a registration. info.PersonId is issued on the worker, after the context's last
    // identifier and the worker's own last one (a failed save issues the same one again). A
    // successful save is followed by the Counts and NotUploaded figures.
    void Save(const TLPersonInfo& info, const TPersonStoreContext& context);
    // Queues a reading of the parts (Figure flags) for the day ("yyyyMMdd"); parts asked for
    // while a reading waits join it (and take its day).
    void ReadFigures(int parts, const QString& day);
    // Registrations queued or under way.
    int Pending() const { return m_pending.load(); }
    // Registrations waiting in the outbox, as last seen by the worker.
    int Waiting() const { return m_waiting.load(); }
    // Asks for the outbox to be written now (otherwise every ReplayIntervalMs).
    void Replay();
    // Runs everything queued, then ends the thread (and closes its connection). Later saves
    // fail at once (logged).
    void Finish();
    // Finish() of the program's current worker, if any (the main window's shutdown).
    static void StopAndWait();

signals:
    // ok with info.PersonId set; otherwise why it failed (column: the field too long, if known).
    void Saved(const TLPersonInfo& info, bool ok, SqlCall::Failure failure, const QString& column);
    void FiguresRead(const TCollectWorker::Figures& figures);
    // The central database could not take the registration; it waits in the outbox
    // (info.PersonId set) and is written there later.
    void Stored(const TLPersonInfo& info);
    // A registration of the outbox is now in the central database (and was compared).
    void Forwarded(const TLPersonInfo& info);

private:
    enum class Replayed
    {
        Empty,  // nothing waits (any more)
        More,   // a batch was written, more wait
        Stopped // the database is away or busy: the rest waits
    };
    enum class Forward
    {
        Written,
        Away,   // not written, try again later
        Refused // this one cannot be written as it is (logged); it stays in the outbox
    };

    bool openConnection();
    void runSave(const TLPersonInfo& info, const TPersonStoreContext& context);
    void runFigures(const QString& day);
    // Whether registrations may wait in the outbox (a PostgreSQL central database).
    static bool hasOutbox();
    TSaveOutbox& outbox();
    // Re-reads the outbox's size, tells the health board; false when the file cannot be read.
    bool countWaiting();
    // Keeps the registration in the outbox; false (logged) when the file cannot take it.
    bool keep(const TLPersonInfo& person);
    // One batch of the outbox, oldest first, on an open connection.
    Replayed replayBatch();
    Forward forward(TLPersonInfo person);
    // The codes of the nation and region names the card gave; false when the connection was
    // lost on the way.
    bool lookUpCodes(TLPersonInfo& person);
    // Writes the outbox while it is not empty and the database answers (the timer's tick).
    void runReplay();

    const QString m_connection;
    QThread m_thread;
    QObject* m_context = nullptr;
    std::atomic<int> m_pending{0};
    std::atomic<int> m_wantedFigures{0};
    QString m_lastId; // worker thread only
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_waiting{0};
    // Worker thread only.
    TPersonStoreContext m_replayContext;
    std::unique_ptr<TSaveOutbox> m_outbox;
    // Ids of the outbox that could not be written as they are, skipped until the next pass.
    QSet<QString> m_refused;
};

Q_DECLARE_METATYPE(TCollectWorker::Figures)
