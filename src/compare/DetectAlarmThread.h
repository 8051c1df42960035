#pragma once

#include "LogRepeat.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// Looks every S0030 milliseconds for alarms of this workstation that have not popped up yet
// and tells the main window (DM_Main->MainWindowHandle) with a synchronous message: 4025 for
// T_AlarmInfo, 4028 for T_AlarmGWRY, one per waiting alarm, oldest first, so every alarm of a
// card is up within one cycle. Runs on its own "alarm" connection until DM_Main->StopFlag is
// set, then frees itself. While the database is away a failed poll is logged when the
// failures start, then at most once a minute with a count, and once when they end.
class TDetectAlarmThread : public QThread
{
    Q_OBJECT

public:
    // Stores the terminal number and starts running; the object deletes itself when it ends.
    explicit TDetectAlarmThread(const QString& terminalNum, QObject* parent = nullptr);
    ~TDetectAlarmThread() override;

    // Ends the current pause at once: the next cycle starts, or the loop ends when StopFlag
    // is set (so the program need not wait out the interval at exit).
    void Wake();
    // Polling cycles completed so far.
    int Cycles() const { return m_cycles.load(); }

    // One poll of each table, on the calling thread's current connection. False when the
    // query failed (logged as a repeat of its table's failure). At most MaxAlarmsPerCycle per table; the rest follow
    // next cycle.
    bool DetectAlarmInfo();
    bool DetectNationAlarm();

    const QString TerminalNum;
    static constexpr int MaxAlarmsPerCycle = 32;

protected:
    void run() override;

private:
    bool detect(const QString& table, const QStringList& types, QStringList& alarmTypes, TLogRepeat& log);

    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_woken = false;
    std::atomic<int> m_cycles{0};
    TLogRepeat m_alarmInfoLog{QStringLiteral("DetectAlarmThread中查询报警信息(T_ALARMINFO)恢复正常")};
    TLogRepeat m_nationAlarmLog{QStringLiteral("DetectAlarmThread中查询报警信息(T_AlarmGWRY)恢复正常")};
};
