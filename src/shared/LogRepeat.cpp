/*
 * Rate-limits the log lines of one repeating failure, with every method under one mutex so several
 * threads may report.
 */
#include "LogRepeat.h"

#include "Clock.h"
#include "FileOper.h"

TLogRepeat::TLogRepeat(QString endedText, qint64 intervalSecs)
    : m_endedText(std::move(endedText)), m_intervalSecs(intervalSecs)
{
}

void TLogRepeat::Failed(const QString& line)
{
    QMutexLocker lock(&m_mutex);
    const QDateTime now = Clock::now();
    ++m_failures;
    if (m_failures == 1) {
        TFileOper::WriteLog(line);
        m_lastWritten = now;
        return;
    }
    ++m_unreported;
    // With the 60 s default, failures at 0, 10, …, 50 s log only the first; the one at 60 s logs
    // "again 6 times" and starts a new interval.
    if (m_lastWritten.secsTo(now) < m_intervalSecs)
        return;
    TFileOper::WriteLog(line + QStringLiteral("(上次记录后又失败%1次)").arg(m_unreported));
    m_unreported = 0;
    m_lastWritten = now;
}

void TLogRepeat::Succeeded()
{
    QMutexLocker lock(&m_mutex);
    if (m_failures == 0)
        return;
    TFileOper::WriteLog(m_endedText + QStringLiteral("(此前连续失败%1次)").arg(m_failures));
    m_failures = 0;
    m_unreported = 0;
}

bool TLogRepeat::IsFailing() const
{
    QMutexLocker lock(&m_mutex);
    return m_failures > 0;
}
