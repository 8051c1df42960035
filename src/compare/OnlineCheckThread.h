#pragma once

#include "LogRepeat.h"
#include "OnlineCheckQueue.h"
#include "QueryZdryInterface.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

// The remote key-person check, off the registering thread. A registration to be checked
// online is queued (T_OnlineCheck) and the gate goes on at once; this thread asks the
// service about each queued person, writes the alarms of a hit (with the registration's own
// time) and takes the person off the queue in one transaction, so nobody is checked twice.
// While the service fails (no answer, error, "-1", unreadable answer) each queued person is
// checked once against the local surveillance list instead, the collection screen is told
// (RemoteCheckIncomplete), and the oldest queued person is tried again every RetryIntervalMs;
// once the service answers, the queue is worked off. Runs on its own "online" connection; a
// database that cannot be reached is tried again every RetryIntervalMs (logged as a repeat).
class TOnlineCheckThread : public QThread
{
    Q_OBJECT

public:
    static inline const QString Connection = QStringLiteral("online");
    static constexpr int BatchSize = 50;

    explicit TOnlineCheckThread(const QString& terminalNum, QObject* parent = nullptr);
    ~TOnlineCheckThread() override;

    // Makes every online comparison of the process queue the person and wake the thread,
    // and starts it. The program keeps the thread and calls StopAndWait() at exit.
    static TOnlineCheckThread* Install(const QString& terminalNum);
    // Makes every online comparison of the process queue the person and wake this thread
    // (without starting it).
    void Attach();
    // Removes the online comparison again, ends the thread and waits for it.
    void StopAndWait();

    // A new person was queued, or the caller wants a round now.
    void Wake();
    // One round over the queue on the calling thread's current connection (the thread's
    // loop; tests drive it directly). Returns the number of persons the service answered for.
    int ProcessQueue();
    bool ServiceDown() const { return m_down; }

    const QString TerminalNum;
    int RetryIntervalMs = 60000;
    // Adjusts the service client before each query (tests shorten its time-outs).
    std::function<void(TQueryCKInterface&)> ConfigureClient;

signals:
    // A check did not complete; the person was checked locally (once) and stays queued.
    void checkIncomplete(const QString& personId, const QString& reason, int waiting);
    void roundDone();

protected:
    void run() override;

private:
    enum class Result
    {
        Answered,
        Failed,
        Gone
    };
    Result check(const TOnlineCheckItem& item, QString& error);
    void fallback(const TOnlineCheckItem& item, const QString& reason);
    bool loadPerson(const QString& personId, TLPersonInfo& person);
    bool stopping() const;

    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_woken = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_down{false};
    bool m_asked = false; // this thread only
    QString m_downReason;
    QElapsedTimer m_sinceFailure;
    TLogRepeat m_connectLog{QStringLiteral("远程比对线程连接数据库恢复正常")};
};
