#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;

// A thread of its own with its own database connection that runs jobs one at a time, in the
// order posted, so that a screen's counts and pages never hold up its user-interface thread.
// The answer of a job comes back on the thread that owns this object; once the object is gone
// an answer is dropped. The connection is opened on the thread at its start and closed there.
class TDbWorker : public QObject
{
    Q_OBJECT

public:
    explicit TDbWorker(const QString& connectionName, QObject* parent = nullptr);
    // Waits for the job that runs; jobs still waiting are dropped unanswered.
    ~TDbWorker() override;

    // Runs job on the worker thread (the connection current there), then answer here.
    template <typename Result> void Run(std::function<Result()> job, std::function<void(const Result&)> answer)
    {
        auto result = std::make_shared<Result>();
        post([job, result] { *result = job(); }, [answer, result] { answer(*result); });
    }
    // Jobs posted and not answered yet.
    int Waiting() const { return m_waiting; }
    // Whether the connection opened (known once the first job ran); why it did not.
    QString ConnectionError() const;

signals:
    // A job was answered: Waiting() changed.
    void waitingChanged();

private:
    class Context;
    void post(std::function<void()> job, std::function<void()> answer);

    QThread* m_thread;
    Context* m_context;
    int m_waiting = 0;
};
