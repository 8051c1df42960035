#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

// The health of the station's parts at a glance, fed by the threads that use them (the card
// reading, the collection screen's worker, the alarm watcher, the remote-check thread) and
// shown as marks on the main window's status line. Reports come from any thread; changed() is
// queued to the receivers' thread. Each change of a part's state is logged once (a part that
// starts healthy is not).
class TStationHealth : public QObject
{
    Q_OBJECT

public:
    enum class Part
    {
        Reader,
        Database,
        RemoteCheck,
        Lists
    };
    enum class State
    {
        Unknown, // nothing reported yet: the mark is not shown
        Good,
        Warning,
        Fault
    };
    struct Mark
    {
        State state = State::Unknown;
        QString text; // the tooltip
    };
    // Who saw the central database answer.
    enum class DbSource
    {
        Save,  // the collection screen's worker
        Alarm, // the alarm watcher
    };
    enum class DbOutcome
    {
        Answering,
        Slow,
        Unreachable
    };
    // Above this a save or a watcher cycle counts as slow (the installation's DbSlowLimit).
    static constexpr qint64 DefaultSlowMs = 2000;
    static constexpr int DefaultListMaxAgeDays = 7;

    // The program's board, on the thread that first asks for it (the user-interface thread).
    static TStationHealth& Instance();

    void ReportReader(bool ready, const QString& detail = {});
    void ReportDatabase(DbSource source, DbOutcome outcome, const QString& detail = {});
    // Registrations waiting in the outbox for the central database; shown with its mark.
    void ReportOutbox(int waiting);
    qint64 SlowMs() const { return m_slowMs.load(); }
    void SetSlowMs(qint64 ms) { m_slowMs = ms; }
    // The remote key-person service answered or failed; queued: persons waiting in T_OnlineCheck.
    void ReportRemoteCheck(bool answering, int queued, const QString& detail = {});
    // The update times of the fugitive (C0001) and surveillance (C0009) lists as the collection
    // screen shows them ("yyyy-MM-dd hh:mm[:ss]", anything else: unknown); a list older than
    // maxAgeDays warns.
    void ReportListTimes(const QString& fugitiveTime, const QString& surveillanceTime, int maxAgeDays);
    // The lists' age again, as time passes.
    void RefreshListAge();

    Mark mark(Part part) const;
    // Forgets every report (tests, and a program that starts again).
    void Reset();

signals:
    void changed(TStationHealth::Part part);

private:
    explicit TStationHealth(QObject* parent = nullptr);
    void set(Part part, State state, const QString& text);
    void updateDatabase();
    void updateLists();

    mutable QMutex m_mutex;
    Mark m_marks[4];
    struct DbSeen
    {
        bool reported = false;
        DbOutcome outcome = DbOutcome::Answering;
        QString detail;
    } m_db[2];
    int m_outbox = 0;
    std::atomic<qint64> m_slowMs{DefaultSlowMs};
    QString m_fugitiveTime;
    QString m_surveillanceTime;
    int m_listMaxAgeDays = DefaultListMaxAgeDays;
    bool m_listsReported = false;
};

Q_DECLARE_METATYPE(TStationHealth::Part)
