#include "OnlineCheckThread.h"

#include "DbSession.h"
#include "FileOper.h"
#include "LPersonOper.h"
#include "MainDataModule.h"
#include "OnlineCompare.h"
#include "PersonCompare.h"
#include "StationHealth.h"
#include "WindowMessage.h"

#include <QMutexLocker>

namespace {
// The alarm time of a registration: its own time ("yyyyMMddHHmm") to the second.
QString alarmTimeOf(const QString& regTime)
{
    return regTime.size() == 12 ? regTime + QStringLiteral("00") : regTime;
}

// The local surveillance comparison of one person, as without the online comparison.
void compareLocally(const TLPersonInfo& person, const QString& alarmTime)
{
    TPersonCompare compare{QString()};
    compare.PersonInfo = &person;
    compare.HeadPhoto = person.CardPhoto;
    compare.ScenePhoto = person.ScenePhoto;
    compare.AlarmTime = alarmTime;
    QString ids;
    QString categories;
    if (compare.CompareBKPerson(ids, categories))
        compare.InsertBKAlarmInfo(ids, categories);
}
} // namespace

TOnlineCheckThread::TOnlineCheckThread(const QString& terminalNum, QObject* parent)
    : QThread(parent), TerminalNum(terminalNum)
{
}

TOnlineCheckThread::~TOnlineCheckThread()
{
    m_stop = true;
    Wake();
    wait();
}

TOnlineCheckThread* TOnlineCheckThread::Install(const QString& terminalNum)
{
    auto* thread = new TOnlineCheckThread(terminalNum);
    thread->Attach();
    thread->start();
    return thread;
}

void TOnlineCheckThread::Attach()
{
    TPersonCompare::SetOnlineCompare([this](const TLPersonInfo& person, const QString&, const QString&) {
        if (TOnlineCheckQueue::Enqueue(person)) {
            Wake();
            return false;
        }
        // Not queued: at least the local list, so the person is not let through unchecked.
        TFileOper::WriteLog(QStringLiteral("远程比对未完成,已用本地布控库比对,人员编号:") + person.PersonId);
        compareLocally(person, QString());
        return false;
    });
}

void TOnlineCheckThread::StopAndWait()
{
    TPersonCompare::SetOnlineCompare({});
    m_stop = true;
    Wake();
    // Also ends the event loop of a query in progress, so the exit does not wait for the service.
    quit();
    wait();
}

void TOnlineCheckThread::Wake()
{
    QMutexLocker lock(&m_mutex);
    m_woken = true;
    m_wake.wakeAll();
}

bool TOnlineCheckThread::stopping() const
{
    return m_stop || (DM_Main && DM_Main->StopFlag);
}

void TOnlineCheckThread::run()
{
    // A database away at start (or later) is tried again every interval: the remote checks
    // must not end for good until a restart.
    DbThreadConnection connection(Connection);
    bool open = connection.isOpen();
    QString error = connection.errorText();
    while (!stopping()) {
        if (!open)
            open = DbSession::open(Connection, &error);
        int answered = 0;
        if (open) {
            m_connectLog.Succeeded();
            answered = ProcessQueue();
            // Before the service was first asked nothing is known about it: no mark yet.
            if (m_asked)
                TStationHealth::Instance().ReportRemoteCheck(!m_down, TOnlineCheckQueue::Count(TerminalNum),
                                                             m_downReason);
        } else {
            m_connectLog.Failed(QStringLiteral("远程比对线程无法连接数据库,错误原因:") + error);
        }
        const bool more = open && !m_down && answered >= BatchSize;
        QMutexLocker lock(&m_mutex);
        if (!more && !m_woken && !stopping())
            m_wake.wait(&m_mutex, RetryIntervalMs);
        m_woken = false;
    }
}

int TOnlineCheckThread::ProcessQueue()
{
    QList<TOnlineCheckItem> items;
    if (!TOnlineCheckQueue::Pending(TerminalNum, BatchSize, items))
        return 0;
    int answered = 0;
    for (const TOnlineCheckItem& item : items) {
        if (stopping())
            break;
        // While the service is down only the oldest person is tried, once per interval; the
        // others are checked locally meanwhile.
        const bool tryService = !m_down || m_sinceFailure.elapsed() >= RetryIntervalMs;
        if (!tryService) {
            if (!item.Fallback)
                fallback(item, m_downReason);
            continue;
        }
        QString error;
        const Result result = check(item, error);
        if (result != Result::Gone)
            m_asked = true;
        switch (result) {
        case Result::Answered:
            if (m_down)
                TFileOper::WriteLog(QStringLiteral("重点人员查询服务已恢复,继续比对队列中的人员"));
            m_down = false;
            ++answered;
            break;
        case Result::Failed:
            if (stopping())
                return answered;
            m_down = true;
            m_downReason = error;
            m_sinceFailure.start();
            TOnlineCheckQueue::RecordFailure(item.PersonId, error);
            if (!item.Fallback)
                fallback(item, error);
            break;
        case Result::Gone:
            break;
        }
    }
    emit roundDone();
    return answered;
}

bool TOnlineCheckThread::loadPerson(const QString& personId, TLPersonInfo& person)
{
    TPersonStoreContext context = TPersonStoreContext::GateStation();
    context.ConnectionName.clear();
    TLPersonOper oper(context);
    if (!oper.Func_GetPersonDetail(personId, person))
        return false;
    person.CardPhoto = oper.Func_GetPersonPhotoData(personId, QStringLiteral("0"));
    person.ScenePhoto = oper.Func_GetPersonPhotoData(personId, QStringLiteral("1"));
    return true;
}

TOnlineCheckThread::Result TOnlineCheckThread::check(const TOnlineCheckItem& item, QString& error)
{
    TLPersonInfo person;
    if (!loadPerson(item.PersonId, person)) {
        TFileOper::WriteLog(QStringLiteral("远程比对的登记记录不存在,移出队列,人员编号:") + item.PersonId);
        TOnlineCheckQueue::Remove(item.PersonId);
        return Result::Gone;
    }
    TOnlineCompare online;
    if (ConfigureClient)
        ConfigureClient(online.Client);
    online.AlarmTime = alarmTimeOf(item.RegTime);
    online.Query(person);
    if (online.lastOutcome() == TQueryCKInterface::Outcome::Failed) {
        error = online.lastError();
        return Result::Failed;
    }
    // The alarms and the end of the wait stand or fall together: a person is never checked
    // twice. The row is taken first, so that of two programs sharing the queue one writes.
    DbTransaction transaction;
    if (!TOnlineCheckQueue::Remove(item.PersonId))
        return Result::Gone; // rolled back: the other program has it
    // One surveillance alarm per registration: a person the local list already alarmed while
    // the service was down does not pop up a second time for the service's hit. A failed
    // look-up alarms rather than risk none.
    bool alarmed = false;
    if (online.lastOutcome() == TQueryCKInterface::Outcome::Hit && item.Fallback &&
        TOnlineCheckQueue::SurveillanceAlarmed(item.PersonId, alarmed) && alarmed)
        TFileOper::WriteLog(QStringLiteral("重点人员远程比对命中,本地布控库已报警,不再重复报警,人员编号:") +
                            item.PersonId + QStringLiteral(";人员类别:") + online.QueryInfo.XL);
    else
        online.WriteAlarms();
    if (!transaction.commit()) {
        TFileOper::WriteLog(QStringLiteral("保存远程比对结果失败,人员编号:") + item.PersonId +
                            QStringLiteral(";错误原因:") + transaction.errorText());
        return Result::Gone;
    }
    return Result::Answered;
}

void TOnlineCheckThread::fallback(const TOnlineCheckItem& item, const QString& reason)
{
    TLPersonInfo person;
    if (!loadPerson(item.PersonId, person))
        return;
    {
        DbTransaction transaction;
        if (!TOnlineCheckQueue::MarkFallback(item.PersonId))
            return;
        compareLocally(person, alarmTimeOf(item.RegTime));
        if (!transaction.commit())
            return;
    }
    TFileOper::WriteLog(QStringLiteral("远程比对未完成,已用本地布控库比对,人员编号:") + item.PersonId +
                        QStringLiteral(";原因:") + reason);
    const int waiting = TOnlineCheckQueue::Count(TerminalNum);
    emit checkIncomplete(item.PersonId, reason, waiting);
    if (DM_Main)
        PostMessage(DM_Main->CollectWindowHandle.data(), WindowMessage::RemoteCheckIncomplete, waiting);
}
