#include "CollectWorker.h"

#include "FileOper.h"
#include "LPersonOper.h"
#include "StationHealth.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {
// The program's worker; created and finished on the user-interface thread only.
TCollectWorker* current = nullptr;
int created = 0;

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
    } else if (elapsedMs > TStationHealth::SlowMs) {
        outcome = Outcome::Slow;
        detail = QStringLiteral("保存用时") + QString::number(elapsedMs) + QStringLiteral("毫秒");
    }
    TStationHealth::Instance().ReportDatabase(TStationHealth::DbSource::Save, outcome, detail);
}
} // namespace

TCollectWorker::TCollectWorker(QObject* parent)
    : QObject(parent), m_connection(DbSession::Save + QString::number(++created)), m_context(new QObject)
{
    qRegisterMetaType<TLPersonInfo>("TLPersonInfo");
    qRegisterMetaType<SqlCall::Failure>("SqlCall::Failure");
    qRegisterMetaType<TCollectWorker::Figures>("TCollectWorker::Figures");
    m_thread.setObjectName(QStringLiteral("CollectWorker"));
    m_context->moveToThread(&m_thread);
    // The connection belongs to the thread: closed there, when the thread ends.
    // A screen made while the previous one still ends gets a connection of its own.
    connect(&m_thread, &QThread::finished, m_context, [name = m_connection] { DbSession::close(name); });
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
    current = this;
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
    SqlCall::Failure failure = SqlCall::Failure::ConnectionLost;
    QString column;
    QElapsedTimer elapsed;
    elapsed.start();
    const bool opened = openConnection();
    if (opened) {
        TPersonStoreContext own = context;
        own.ConnectionName = m_connection;
        // Saves queued one behind the other all start from the screen's last identifier.
        if (m_lastId > own.LastLPersonId)
            own.LastLPersonId = m_lastId;
        TLPersonOper oper(own);
        if (oper.Func_GetNewGuestNum(person.PersonId)) {
            ok = oper.Func_AddPersionInfo(person);
            failure = oper.LastFailure();
            column = oper.LastFailureColumn();
        } else {
            failure = SqlCall::Failure::Other;
        }
    }
    reportDatabase(opened, ok ? SqlCall::Failure::None : failure, elapsed.elapsed());
    if (ok)
        m_lastId = person.PersonId;
    --m_pending;
    emit Saved(person, ok, failure, column);
    if (ok) {
        m_wantedFigures.fetch_or(Counts | NotUploaded);
        runFigures(person.RegTime.left(8));
    }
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
