#pragma once

#include "CollectStatOper.h"
#include "DbSession.h"
#include "LPersonInfo.h"
#include "PersonStoreContext.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <optional>

// The collection screen's database work, on a thread and connection of its own
// (DbSession::Save and a serial): registrations one after the other (row, photos, day count, comparison)
// and the figures the screen shows. A locked or slow database holds up this thread, never the
// window; results come back to the owner's thread by queued signal, in the order asked for.
// One at a time per program: StopAndWait() finishes the current one at shutdown.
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

    explicit TCollectWorker(QObject* parent = nullptr);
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
    // Runs everything queued, then ends the thread (and closes its connection). Later saves
    // fail at once (logged).
    void Finish();
    // Finish() of the program's current worker, if any (the main window's shutdown).
    static void StopAndWait();

signals:
    // ok with info.PersonId set; otherwise why it failed (column: the field too long, if known).
    void Saved(const TLPersonInfo& info, bool ok, SqlCall::Failure failure, const QString& column);
    void FiguresRead(const TCollectWorker::Figures& figures);

private:
    bool openConnection();
    void runSave(const TLPersonInfo& info, const TPersonStoreContext& context);
    void runFigures(const QString& day);

    const QString m_connection;
    QThread m_thread;
    QObject* m_context = nullptr;
    std::atomic<int> m_pending{0};
    std::atomic<int> m_wantedFigures{0};
    QString m_lastId; // worker thread only
    std::atomic<bool> m_finished{false};
};

Q_DECLARE_METATYPE(TCollectWorker::Figures)
