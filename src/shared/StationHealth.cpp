/*
 * Keeps one status mark (state and text) per station part under a mutex, built from the reports
 * that workers send about the card reader, the central database with its local outbox, the remote
 * check service and the list update times. Every report composes its text and passes it through
 * set. set ignores unchanged marks, logs real state changes and queues the changed signal to the
 * object's thread. The database mark combines each source's last outcome with the outbox count.
 * The list mark is computed from the stored times again whenever RefreshListAge is called.
 */
#include "StationHealth.h"

#include "Clock.h"
#include "FileOper.h"

#include <QMutexLocker>

namespace {
// The log names, indexed by a Part's value.
const char* const PartNames[] = {"读卡器", "中心数据库", "重点人员远程比对服务", "比对库"};

QDateTime listTime(const QString& text)
{
    // The format with seconds is tried first, and then the one without.
    for (const char* format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm"}) {
        const QDateTime time = QDateTime::fromString(text.trimmed(), QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return {};
}
} // namespace

TStationHealth::TStationHealth(QObject* parent) : QObject(parent)
{
    // The registration lets Part travel through queued signal connections.
    qRegisterMetaType<TStationHealth::Part>("TStationHealth::Part");
}

TStationHealth& TStationHealth::Instance()
{
    // The board is never deleted, so it stays usable while other static objects are destroyed.
    static TStationHealth* board = new TStationHealth;
    return *board;
}

void TStationHealth::Reset()
{
    QMutexLocker lock(&m_mutex);
    for (Mark& mark : m_marks)
        mark = Mark();
    for (DbSeen& seen : m_db)
        seen = DbSeen();
    m_outbox = 0;
    // Until list times are reported again, RefreshListAge leaves the list mark alone.
    m_listsReported = false;
}

TStationHealth::Mark TStationHealth::mark(Part part) const
{
    QMutexLocker lock(&m_mutex);
    return m_marks[int(part)];
}

void TStationHealth::set(Part part, State state, const QString& text)
{
    // Called with m_mutex held.
    Mark& mark = m_marks[int(part)];
    // An identical report changes nothing and emits nothing.
    if (mark.state == state && mark.text == text)
        return;
    // A count or a detail that changes within one state is shown, not logged; so is a part
    // that starts healthy.
    if (mark.state != state && !(mark.state == State::Unknown && state == State::Good))
        TFileOper::WriteLog(QStringLiteral("运行状态变化,") + QString::fromUtf8(PartNames[int(part)]) +
                            QStringLiteral(":") + text);
    mark = Mark{state, text};
    // The signal is queued, so receivers run later from the object's event loop, not inside this
    // locked call.
    QMetaObject::invokeMethod(
        this, [this, part] { emit changed(part); }, Qt::QueuedConnection);
}

void TStationHealth::ReportReader(bool ready, const QString& detail)
{
    QMutexLocker lock(&m_mutex);
    set(Part::Reader, ready ? State::Good : State::Fault,
        ready ? QStringLiteral("读卡器就绪")
              : QStringLiteral("读卡器连接中断") + (detail.isEmpty() ? QString() : QStringLiteral(":") + detail));
}

void TStationHealth::ReportDatabase(DbSource source, DbOutcome outcome, const QString& detail)
{
    QMutexLocker lock(&m_mutex);
    // Each source keeps only its latest outcome.
    m_db[int(source)] = DbSeen{true, outcome, detail};
    updateDatabase();
}

void TStationHealth::ReportOutbox(int waiting)
{
    QMutexLocker lock(&m_mutex);
    m_outbox = waiting;
    updateDatabase();
}

void TStationHealth::updateDatabase()
{
    // The worst of what the workers saw last: one of them answered does not mean the other's
    // statements got through.
    const DbSeen* worst = nullptr;
    for (const DbSeen& seen : m_db) {
        // A higher enumerator value counts as worse, so the largest reported outcome wins.
        if (seen.reported && (!worst || int(seen.outcome) > int(worst->outcome)))
            worst = &seen;
    }
    // With nothing reported and nothing waiting, the database mark keeps its current value.
    if (!worst && m_outbox == 0)
        return;
    const DbOutcome outcome = worst ? worst->outcome : DbOutcome::Answering;
    const QString detail = !worst || worst->detail.isEmpty() ? QString() : QStringLiteral(":") + worst->detail;
    const QString waiting =
        m_outbox > 0 ? QStringLiteral(",本地暂存") + QString::number(m_outbox) + QStringLiteral("人待写入中心库")
                     : QString();
    switch (outcome) {
    case DbOutcome::Answering:
        // Answering again while registrations still wait: not yet healthy.
        set(Part::Database, m_outbox > 0 ? State::Warning : State::Good,
            (worst ? QStringLiteral("中心数据库应答正常") : QStringLiteral("中心数据库尚未应答")) + waiting);
        break;
    case DbOutcome::Slow:
        set(Part::Database, State::Warning, QStringLiteral("中心数据库响应缓慢") + detail + waiting);
        break;
    case DbOutcome::Unreachable:
        set(Part::Database, State::Fault, QStringLiteral("中心数据库无法连接") + detail + waiting);
        break;
    }
}

void TStationHealth::ReportRemoteCheck(bool answering, int queued, const QString& detail)
{
    QMutexLocker lock(&m_mutex);
    const QString waiting = QStringLiteral(",待比对") + QString::number(queued) + QStringLiteral("人");
    set(Part::RemoteCheck, answering ? State::Good : State::Fault,
        (answering ? QStringLiteral("重点人员远程比对服务应答正常")
                   : QStringLiteral("重点人员远程比对服务失败") +
                         (detail.isEmpty() ? QString() : QStringLiteral("(") + detail + QStringLiteral(")"))) +
            waiting);
}

void TStationHealth::ReportListTimes(const QString& fugitiveTime, const QString& surveillanceTime, int maxAgeDays)
{
    QMutexLocker lock(&m_mutex);
    m_fugitiveTime = fugitiveTime;
    m_surveillanceTime = surveillanceTime;
    m_listMaxAgeDays = maxAgeDays;
    m_listsReported = true;
    updateLists();
}

void TStationHealth::RefreshListAge()
{
    QMutexLocker lock(&m_mutex);
    if (m_listsReported)
        updateLists();
}

void TStationHealth::updateLists()
{
    const QDateTime now = Clock::now();
    QStringList stale;
    const auto check = [&](const QString& name, const QString& text) {
        const QDateTime time = listTime(text);
        if (!time.isValid())
            stale << name + QStringLiteral("更新时间未知");
        else if (time.daysTo(now) > m_listMaxAgeDays)
            stale << name + QStringLiteral("已") + QString::number(time.daysTo(now)) + QStringLiteral("天未更新");
    };
    check(QStringLiteral("在逃人员库"), m_fugitiveTime);
    check(QStringLiteral("布控人员库"), m_surveillanceTime);
    const QString times = QStringLiteral("(在逃人员库") + m_fugitiveTime + QStringLiteral(",布控人员库") +
                          m_surveillanceTime + QStringLiteral(";超过") + QString::number(m_listMaxAgeDays) +
                          QStringLiteral("天未更新即提醒)");
    if (stale.isEmpty())
        set(Part::Lists, State::Good, QStringLiteral("比对库更新及时") + times);
    else
        set(Part::Lists, State::Warning, stale.join(QStringLiteral(",")) + times);
}
