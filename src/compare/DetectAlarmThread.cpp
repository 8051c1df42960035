#include "DetectAlarmThread.h"

#include "ConfigDataModule.h"
#include "DbSession.h"
#include "MainDataModule.h"
#include "SqlDialect.h"
#include "WindowMessage.h"

#include <QDeadlineTimer>

TDetectAlarmThread::TDetectAlarmThread(const QString& terminalNum, QObject* parent)
    : QThread(parent), TerminalNum(terminalNum)
{
    setObjectName(QStringLiteral("DetectAlarmThread"));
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
        const int interval = DM_Config ? DM_Config->S0030 : 500;
        QMutexLocker lock(&m_mutex);
        if (!m_woken && !(DM_Main && DM_Main->StopFlag))
            m_wake.wait(&m_mutex, QDeadlineTimer(interval));
        m_woken = false;
    }
}

bool TDetectAlarmThread::detect(const QString& table, QString& alarmType, bool& found)
{
    found = false;
    // Oldest first; only the first row matters, the others follow in later cycles.
    const QString sql = QStringLiteral("SELECT F_ALARMID,F_ALARMTYPE FROM ") + table +
                        QStringLiteral(" WHERE F_ISSHOW = '0' AND F_TERMINALNUM=? ORDER BY F_ALARMTIME,F_ALARMID") +
                        DbSession::dialect().rowLimitClause(1);
    SqlCall call;
    if (!call.exec(sql, {TerminalNum})) {
        call.logFailure(QStringLiteral("DetectAlarmThread中查询报警信息时失败,SQL:") + sql +
                        QStringLiteral("; 错误原因:"));
        return false;
    }
    if (call.next()) {
        found = true;
        alarmType = call.text(1).trimmed();
    }
    return true;
}

bool TDetectAlarmThread::DetectAlarmInfo()
{
    QString type;
    bool found = false;
    if (!detect(QStringLiteral("T_ALARMINFO"), type, found))
        return false;
    // Types "01", "02", "03" only; anything else sends nothing.
    const qsizetype wParam =
        QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}.indexOf(type) + 1;
    if (found && wParam > 0 && DM_Main)
        SendMessage(DM_Main->MainWindowHandle, WindowMessage::ControlListAlarm, wParam);
    return true;
}

bool TDetectAlarmThread::DetectNationAlarm()
{
    QString type;
    bool found = false;
    if (!detect(QStringLiteral("T_AlarmGWRY"), type, found))
        return false;
    if (found && DM_Main)
        SendMessage(DM_Main->MainWindowHandle, WindowMessage::HighRiskAlarm, type.toInt());
    return true;
}
