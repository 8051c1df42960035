/*
 * Runs posted jobs one at a time on a dedicated thread that holds its own named database
 * connection, and hands each result back through a queued call to the thread that owns the worker.
 * The Context object lives on the worker thread. It opens the connection when the thread starts
 * and closes it there before the thread quits, while other threads read its error text under a
 * mutex. post counts a job as waiting from the moment it is posted until its answer has run.
 */
#include "DbWorker.h"

#include "DbSession.h"
#include "FileOper.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

class TDbWorker::Context : public QObject
{
public:
    explicit Context(const QString& connectionName) : m_name(connectionName) {}

    // Runs on the worker thread through QThread::started, so the connection belongs to that
    // thread; a failure is kept and logged, and later jobs still run on the unopened connection.
    void open()
    {
        m_connection = std::make_unique<DbThreadConnection>(m_name);
        if (!m_connection->isOpen()) {
            QMutexLocker lock(&m_mutex);
            m_error = m_connection->errorText();
            TFileOper::WriteLog(QStringLiteral("查询线程无法连接数据库(") + m_name + QStringLiteral("),错误原因:") +
                                m_error);
        }
    }
    void close() { m_connection.reset(); }
    QString error() const
    {
        QMutexLocker lock(&m_mutex);
        return m_error;
    }

private:
    QString m_name;
    std::unique_ptr<DbThreadConnection> m_connection;
    mutable QMutex m_mutex;
    QString m_error;
};

TDbWorker::TDbWorker(const QString& connectionName, QObject* parent)
    : QObject(parent), m_thread(new QThread), m_context(new Context(connectionName))
{
    m_thread->setObjectName(connectionName);
    m_context->moveToThread(m_thread);
    Context* context = m_context;
    connect(m_thread, &QThread::started, context, [context] { context->open(); });
    m_thread->start();
}

// The blocking call returns only after close() has run on the worker thread, so quitting, waiting
// and deleting happen after the connection is gone.
TDbWorker::~TDbWorker()
{
    // The connection is closed on the thread that opened it, after the job that runs.
    Context* context = m_context;
    QMetaObject::invokeMethod(
        context, [context] { context->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

QString TDbWorker::ConnectionError() const
{
    return m_context->error();
}

// The answer is queued back to this object's thread, which may have deleted the worker by then;
// the QPointer turns such an answer into a no-op, and the job's own captures keep job and answer
// alive until then.
void TDbWorker::post(std::function<void()> job, std::function<void()> answer)
{
    ++m_waiting;
    QPointer<TDbWorker> self(this);
    QMetaObject::invokeMethod(
        m_context,
        [self, job, answer] {
            job();
            QMetaObject::invokeMethod(
                self.data(),
                [self, answer] {
                    if (!self)
                        return;
                    --self->m_waiting;
                    answer();
                    // answer() may itself delete the worker, so self is checked again before the
                    // signal is emitted.
                    if (self)
                        emit self->waitingChanged();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
