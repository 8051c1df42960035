#include "CollectWorker.h"

#include "Clock.h"
#include "ConfigDataModule.h"
#include "FileOper.h"
#include "LPersonOper.h"
#include "StationHealth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {
// The program's worker; created and finished on the user-interface thread only.
TCollectWorker* current = nullptr;
int created = 0;

// Registrations read from the outbox at a time.
constexpr int ReplayBatch = 20;

// What a save or a reading of the figures says about the central database.
void reportDatabase(bool opened, SqlCall::Failure failure, qint64 elapsedMs)
{
    using Outcome = TStationHealth::DbOutcome;
    Outcome outcome = Outcome::Answering;
    QString detail;
    if (!opened || failure == SqlCall::Failure::ConnectionLost) {
        outcome = Outcome::Unreachable;
    } else if (failure == SqlCall::Failure::Busy) {
        outcome = Outcome::Slow;
        detail = QStringLiteral("数据库忙");
    } else if (elapsedMs > TStationHealth::Instance().SlowMs()) {
        outcome = Outcome::Slow;
        detail = QStringLiteral("保存用时") + QString::number(elapsedMs) + QStringLiteral("毫秒");
    }
    TStationHealth::Instance().ReportDatabase(TStationHealth::DbSource::Save, outcome, detail);
}
} // namespace

TCollectWorker::TCollectWorker(const TPersonStoreContext& context, QObject* parent)
    : QObject(parent), m_connection(DbSession::Save + QString::number(++created)), m_context(new QObject),
      m_replayContext(context)
{
    qRegisterMetaType<TLPersonInfo>("TLPersonInfo");
    qRegisterMetaType<SqlCall::Failure>("SqlCall::Failure");
    qRegisterMetaType<TCollectWorker::Figures>("TCollectWorker::Figures");
    m_thread.setObjectName(QStringLiteral("CollectWorker"));
    m_context->moveToThread(&m_thread);
    // The connection belongs to the thread: closed there, when the thread ends.
    // A screen made while the previous one still ends gets a connection of its own.
    connect(&m_thread, &QThread::finished, m_context, [name = m_connection] { DbSession::close(name); });
    connect(&m_thread, &QThread::finished, m_context, [this] { m_outbox.reset(); });
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
    current = this;
    if (hasOutbox()) {
        // What an earlier run left in the outbox is written as soon as the database answers.
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                auto* timer = new QTimer(m_context);
                timer->setInterval(ReplayIntervalMs);
                connect(timer, &QTimer::timeout, m_context, [this] { runReplay(); });
                timer->start();
                runReplay();
            },
            Qt::QueuedConnection);
    }
}

void TCollectWorker::Replay()
{
    if (!m_finished && hasOutbox())
        QMetaObject::invokeMethod(
            m_context, [this] { runReplay(); }, Qt::QueuedConnection);
}

TCollectWorker::~TCollectWorker()
{
    Finish();
    if (current == this)
        current = nullptr;
}

void TCollectWorker::StopAndWait()
{
    if (current)
        current->Finish();
}

void TCollectWorker::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // Queued behind every save asked for: a card read before the shutdown is still stored
    // (each statement is bounded by the lock and statement time-outs).
    if (m_pending.load() > 0)
        TFileOper::WriteLog(QStringLiteral("程序退出前等待") + QString::number(m_pending.load()) +
                            QStringLiteral("条人员信息保存完成"));
    QThread* thread = &m_thread;
    QMetaObject::invokeMethod(
        m_context, [thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void TCollectWorker::Save(const TLPersonInfo& info, const TPersonStoreContext& context)
{
    if (m_finished) {
        TFileOper::WriteLog(QStringLiteral("保存国内人员信息失败,程序正在退出:") + info.Name);
        emit Saved(info, false, SqlCall::Failure::Other, QString());
        return;
    }
    ++m_pending;
    QMetaObject::invokeMethod(
        m_context, [this, info, context] { runSave(info, context); }, Qt::QueuedConnection);
}

void TCollectWorker::ReadFigures(int parts, const QString& day)
{
    // A reading already waiting takes these parts along.
    if (m_finished || m_wantedFigures.fetch_or(parts) != 0)
        return;
    QMetaObject::invokeMethod(
        m_context, [this, day] { runFigures(day); }, Qt::QueuedConnection);
}

bool TCollectWorker::openConnection()
{
    // Opened again whenever it was lost or the settings changed.
    QString error;
    if (DbSession::open(m_connection, &error))
        return true;
    TFileOper::WriteLog(QStringLiteral("打开保存信息的数据库连接失败,错误:") + error);
    return false;
}

void TCollectWorker::runSave(const TLPersonInfo& info, const TPersonStoreContext& context)
{
    TLPersonInfo person = info;
    bool ok = false;
    QString column;
    QElapsedTimer elapsed;
    elapsed.start();
    TPersonStoreContext own = context;
    own.ConnectionName = m_connection;
    m_replayContext = own;
    // Saves queued one behind the other all start from the screen's last identifier.
    if (m_lastId > own.LastLPersonId)
        own.LastLPersonId = m_lastId;
    // Issued before the database is asked: a registration kept in the outbox keeps it.
    if (!TLPersonOper::NewGuestNum(own, person.PersonId)) {
        --m_pending;
        emit Saved(person, false, SqlCall::Failure::Other, QString());
        return;
    }
    const bool opened = openConnection();
    SqlCall::Failure failure = opened ? SqlCall::Failure::None : SqlCall::Failure::ConnectionLost;
    // A registration behind others in the outbox joins them, so that all are written in order.
    const Replayed before = opened && m_waiting.load() > 0 ? replayBatch() : Replayed::Empty;
    bool away = !opened || before == Replayed::Stopped;
    if (!away && before == Replayed::Empty)
        away = !lookUpCodes(person);
    if (!away && before == Replayed::Empty) {
        TLPersonOper oper(own);
        ok = oper.Func_AddPersionInfo(person);
        failure = oper.LastFailure();
        column = oper.LastFailureColumn();
        away = !ok && failure == SqlCall::Failure::ConnectionLost;
    }
    reportDatabase(opened && !away, ok ? SqlCall::Failure::None : failure, elapsed.elapsed());
    if ((away || before == Replayed::More) && hasOutbox() && keep(person)) {
        if (before == Replayed::More)
            Replay();
        m_lastId = person.PersonId;
        --m_pending;
        emit Stored(person);
        return;
    }
    if (ok)
        m_lastId = person.PersonId;
    --m_pending;
    emit Saved(person, ok, failure, column);
    if (ok) {
        m_wantedFigures.fetch_or(Counts | NotUploaded);
        runFigures(person.RegTime.left(8));
    }
}

bool TCollectWorker::hasOutbox()
{
    return DbSession::isConfigured() && DbSession::settings().driver == QLatin1String("QPSQL");
}

TSaveOutbox& TCollectWorker::outbox()
{
    if (!m_outbox)
        m_outbox = std::make_unique<TSaveOutbox>();
    return *m_outbox;
}

bool TCollectWorker::countWaiting()
{
    QString error;
    const int waiting = outbox().Count(error);
    if (waiting < 0) {
        TFileOper::WriteLog(QStringLiteral("读取本地暂存库失败,错误:") + error);
        return false;
    }
    m_waiting = waiting;
    TStationHealth::Instance().ReportOutbox(waiting);
    return true;
}

bool TCollectWorker::keep(const TLPersonInfo& person)
{
    QString error;
    if (!outbox().Put(person, error)) {
        TFileOper::WriteLog(QStringLiteral("中心数据库无法连接,人员编号:") + person.PersonId +
                            QStringLiteral("暂存本地也失败,错误:") + error);
        return false;
    }
    TFileOper::WriteLog(QStringLiteral("中心数据库无法连接,人员编号:") + person.PersonId +
                        QStringLiteral("已暂存本地,待写入中心库"));
    countWaiting();
    return true;
}

bool TCollectWorker::lookUpCodes(TLPersonInfo& person)
{
    if (!DM_Config)
        return true;
    if (person.Nation.isEmpty() && !person.NationName.trimmed().isEmpty())
        person.Nation = DM_Config->Func_GetCodeByName(QStringLiteral("002"), person.NationName);
    // The reading thread names the card's region unless the database was away then.
    if (person.Region.isEmpty() && person.RegionName.trimmed().isEmpty() && person.CardType == QLatin1String("11"))
        person.RegionName = DM_Config->GetRegionNameEx(person.CardNum.left(6));
    if (person.Region.isEmpty() && !person.RegionName.trimmed().isEmpty())
        person.Region = DM_Config->Func_GetRegionIdByName(person.RegionName);
    // An empty code because the database went away would miss a nation or region alarm.
    return DbSession::isOpen(m_connection);
}

void TCollectWorker::runReplay()
{
    if (!countWaiting() || m_waiting.load() == 0)
        return;
    m_refused.clear();
    if (!openConnection()) {
        reportDatabase(false, SqlCall::Failure::ConnectionLost, 0);
        return;
    }
    while (!m_finished && replayBatch() == Replayed::More) {
    }
}

TCollectWorker::Replayed TCollectWorker::replayBatch()
{
    QString error;
    QList<TLPersonInfo> items;
    if (!outbox().Oldest(ReplayBatch + int(m_refused.size()), items, error)) {
        TFileOper::WriteLog(QStringLiteral("读取本地暂存库失败,错误:") + error);
        return Replayed::Stopped;
    }
    bool wrote = false;
    for (const TLPersonInfo& item : items) {
        if (m_refused.contains(item.PersonId))
            continue;
        const Forward result = forward(item);
        if (result == Forward::Away) {
            countWaiting();
            return Replayed::Stopped;
        }
        if (result == Forward::Refused) {
            m_refused.insert(item.PersonId);
            continue;
        }
        wrote = true;
        // Removed only after its commit; if this fails it is found stored next time.
        if (!outbox().Remove(item.PersonId, error))
            TFileOper::WriteLog(QStringLiteral("从本地暂存库删除人员编号:") + item.PersonId +
                                QStringLiteral("失败,错误:") + error);
        emit Forwarded(item);
    }
    countWaiting();
    if (wrote) {
        m_wantedFigures.fetch_or(Counts | NotUploaded);
        runFigures(Clock::now().toString(QStringLiteral("yyyyMMdd")));
    }
    return wrote && m_waiting.load() > int(m_refused.size()) ? Replayed::More : Replayed::Empty;
}

TCollectWorker::Forward TCollectWorker::forward(TLPersonInfo person)
{
    if (!lookUpCodes(person))
        return Forward::Away;
    TPersonStoreContext own = m_replayContext;
    own.ConnectionName = m_connection;
    own.TerminalNum = person.TerminalNum;
    TLPersonOper oper(own);
    bool stored = false;
    if (!oper.Func_PersonStored(person.PersonId, stored))
        return Forward::Away;
    // The registration's own time: the identifier's second when it is of the same minute.
    const QString idTime = person.PersonId.mid(person.TerminalNum.size(), 14);
    TCompareOccasion occasion;
    occasion.Late = true;
    occasion.AlarmTime = idTime.startsWith(person.RegTime) ? idTime : person.RegTime + QStringLiteral("00");
    occasion.MayBeCompared = stored;
    oper.setCompareOccasion(occasion);
    if (stored) {
        // A replay cut short after its commit: the row and its count are there already.
        TFileOper::WriteLog(QStringLiteral("本地暂存的人员编号:") + person.PersonId +
                            QStringLiteral("已在中心库中,不再重复写入"));
        oper.Func_ComparePerson(person);
        return Forward::Written;
    }
    if (oper.Func_AddPersionInfo(person)) {
        TFileOper::WriteLog(QStringLiteral("本地暂存的人员编号:") + person.PersonId + QStringLiteral("已写入中心库"));
        return Forward::Written;
    }
    const SqlCall::Failure failure = oper.LastFailure();
    if (failure == SqlCall::Failure::ConnectionLost || failure == SqlCall::Failure::Busy)
        return Forward::Away;
    TFileOper::WriteLog(QStringLiteral("本地暂存的人员编号:") + person.PersonId +
                        QStringLiteral("无法写入中心库,仍保留在本地暂存库中:") +
                        TLPersonOper::SaveFailureText(failure, oper.LastFailureColumn()));
    return Forward::Refused;
}

void TCollectWorker::runFigures(const QString& day)
{
    const int parts = m_wantedFigures.exchange(0);
    if (parts == 0)
        return;
    Figures figures;
    QElapsedTimer elapsed;
    elapsed.start();
    const bool opened = openConnection();
    if (opened) {
        int count = 0;
        if ((parts & Counts) && TCollectStatOper::Func_GetCollectCount(day, count))
            figures.DayCount = count;
        if ((parts & Counts) && TCollectStatOper::Func_GetTotalCollectCount(count))
            figures.TotalCount = count;
        if ((parts & NotUploaded) && TCollectStatOper::Func_GetNotUploadCount(count))
            figures.NotUploaded = count;
        TCollectStatOper::ListStatus lists;
        if ((parts & Lists) && TCollectStatOper::Func_GetListStatus(lists))
            figures.Lists = lists;
        if ((parts & HighRisk) && TCollectStatOper::Func_GetHighRiskCount(day, count))
            figures.HighRisk = count;
    }
    // A part that could not be read was logged; the connection's state is what counts here.
    const bool lost = opened && !DbSession::isOpen(m_connection);
    reportDatabase(opened, lost ? SqlCall::Failure::ConnectionLost : SqlCall::Failure::None, elapsed.elapsed());
    emit FiguresRead(figures);
}
