#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

// One kind of failure that repeats while its cause lasts (a worker polling a database that is
// away). The first failure is logged as it comes; repeats are counted and logged at most once
// a minute with their count; the first success after failures logs that they ended.
class TLogRepeat
{
public:
    // endedText: the line written when the failures end, e.g. "报警查询恢复正常".
    explicit TLogRepeat(QString endedText, qint64 intervalSecs = 60);

    void Failed(const QString& line);
    void Succeeded();
    bool IsFailing() const;

private:
    QString m_endedText;
    qint64 m_intervalSecs;
    mutable QMutex m_mutex;
    qint64 m_failures = 0;   // since the failures started
    qint64 m_unreported = 0; // since the last line
    QDateTime m_lastWritten;
};
