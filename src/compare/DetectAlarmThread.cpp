/*
 * Polls this terminal's two alarm tables for alarms not yet shown and sends the main window one
 * synchronous message per waiting row. The work runs on a dedicated thread. The constructor starts
 * it at once. run() opens a per-thread alarm connection and loops: DetectAlarmInfo, then
 * DetectNationAlarm, then counting the cycle, then pausing. The pause lasts S0030 ms, or 500
 * without config, unless Wake() ends it. Both detectors share detect(), which builds the query,
 * reports the outcome to TStationHealth and feeds that table's repeat logger. m_mutex guards
 * m_woken, so a Wake that comes between pauses is not lost.
 */
#include "DetectAlarmThread.h"

#include "ConfigDataModule.h"
#include "DbSession.h"
#include "MainDataModule.h"
#include "SqlDialect.h"
#include "StationHealth.h"
#include "WindowMessage.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

TDetectAlarmThread::TDetectAlarmThread(const QString& terminalNum, QObject* parent)
    : QThread(parent), TerminalNum(terminalNum)
{
    setObjectName(QStringLiteral("DetectAlarmThread"));
    // Once run() returns, the object deletes itself on its own event loop.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

TDetectAlarmThread::~TDetectAlarmThread()
{
    // Only a finished thread is deleted (deleteLater after finished); a parent that goes
    // first stops it here.
    if (isRunning()) {
        Wake();
        wait();
    }
}

void TDetectAlarmThread::Wake()
{
    QMutexLocker lock(&m_mutex);
    // The flag is set under the lock so that a Wake arriving while the thread is polling, not
    // waiting, still skips the next pause.
    m_woken = true;
    m_wake.wakeAll();
}

void TDetectAlarmThread::run()
{
    DbThreadConnection connection(DbSession::Alarm);
    while (!(DM_Main && DM_Main->StopFlag)) {
        DetectAlarmInfo();
        DetectNationAlarm();
        ++m_cycles;
        // The interval is read anew each cycle, so a changed S0030 applies from the next pause.
        const int interval = DM_Config ? DM_Config->S0030 : 500;
        QMutexLocker lock(&m_mutex);
        // StopFlag is checked again under the lock so that a stop set during polling does not wait
        // out a whole interval.
        if (!m_woken && !(DM_Main && DM_Main->StopFlag))
            m_wake.wait(&m_mutex, QDeadlineTimer(interval));
        // The flag is cleared after either a wake or a timeout, so one Wake shortens only one
        // pause.
        m_woken = false;
    }
}

bool TDetectAlarmThread::detect(const QString& table, const QStringList& types, QStringList& alarmTypes,
                                TLogRepeat& log)
{
    alarmTypes.clear();
    QString sql = QStringLiteral("SELECT F_ALARMID,F_ALARMTYPE FROM ") + table +
                  QStringLiteral(" WHERE F_ISSHOW = '0' AND F_TERMINALNUM=?");
    // The terminal is bound first, then the types in the order of their marks.
    QVariantList values{TerminalNum};
    // Rows of a type no pop-up shows would stay waiting and fill every cycle's window.
    if (!types.isEmpty()) {
        // Three types give " AND F_ALARMTYPE IN (?,?,?)".
        sql += QStringLiteral(" AND F_ALARMTYPE IN (") + QStringList(types.size(), QStringLiteral("?")).join(',') +
               QLatin1Char(')');
        for (const QString& type : types)
            values << type;
    }
    // Rows come oldest first, with the id breaking ties in time, and the dialect's limit clause
    // caps a poll at MaxAlarmsPerCycle (32).
    sql += QStringLiteral(" ORDER BY F_ALARMTIME,F_ALARMID") + DbSession::dialect().rowLimitClause(MaxAlarmsPerCycle);
    SqlCall call;
    QElapsedTimer elapsed;
    elapsed.start();
    const bool ok = call.exec(sql, values);
    using Outcome = TStationHealth::DbOutcome;
    // A success slower than SlowMs counts as Slow, a Busy failure also counts as Slow, and any
    // other failure is Unreachable.
    const Outcome outcome =
        ok ? (elapsed.elapsed() > TStationHealth::Instance().SlowMs() ? Outcome::Slow : Outcome::Answering)
        : call.failure() == SqlCall::Failure::Busy ? Outcome::Slow
                                                   : Outcome::Unreachable;
    TStationHealth::Instance().ReportDatabase(TStationHealth::DbSource::Alarm, outcome,
                                              ok ? QString() : call.errorText());
    if (!ok) {
        log.Failed(QStringLiteral("DetectAlarmThread中查询报警信息时失败,SQL:") + sql + QStringLiteral("; 错误原因:") +
                   call.errorText());
        return false;
    }
    log.Succeeded();
    while (call.next())
        alarmTypes << call.text(1).trimmed();
    return true;
}

bool TDetectAlarmThread::DetectAlarmInfo()
{
    // Types "01", "02", "03" only; anything else sends nothing. Each message pops up the
    // oldest waiting alarm of its type, so one message per row shows every one of them.
    static const QStringList known{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")};
    QStringList types;
    if (!detect(QStringLiteral("T_ALARMINFO"), known, types, m_alarmInfoLog))
        return false;
    for (const QString& type : std::as_const(types)) {
        // indexOf yields 0..2, so "02" becomes 2; a type not in the list gives 0 and is skipped.
        const qsizetype wParam = known.indexOf(type) + 1;
        if (wParam > 0 && DM_Main)
            SendMessage(DM_Main->MainWindowHandle, WindowMessage::ControlListAlarm, wParam);
    }
    return true;
}

bool TDetectAlarmThread::DetectNationAlarm()
{
    QStringList types;
    if (!detect(QStringLiteral("T_AlarmGWRY"), {}, types, m_nationAlarmLog))
        return false;
    for (const QString& type : std::as_const(types)) {
        if (DM_Main)
            SendMessage(DM_Main->MainWindowHandle, WindowMessage::HighRiskAlarm, type.toInt());
    }
    return true;
}
