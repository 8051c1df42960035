#pragma once

#include "ProcessLauncher.h"

#include <QStringList>

#include <memory>

// Records what would have been started or opened; `fails` makes every call fail.
class RecordingLauncher : public ProcessLauncher
{
public:
    struct Log
    {
        QStringList started;
        QStringList opened;
        bool fails = false;
    };

    explicit RecordingLauncher(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        m_log->started.append((QStringList{program} + arguments).join(QLatin1Char(' ')));
        return !m_log->fails;
    }
    bool openWithDesktop(const QString& target) override
    {
        m_log->opened.append(target);
        return !m_log->fails;
    }
    QString errorString() const override { return m_log->fails ? QStringLiteral("no handler") : QString(); }

    // Installs a recorder for the scope's lifetime and hands out its log.
    struct Scope
    {
        std::shared_ptr<Log> log = std::make_shared<Log>();
        Scope() { ProcessLauncher::setInstance(new RecordingLauncher(log)); }
        ~Scope() { ProcessLauncher::setInstance(nullptr); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    std::shared_ptr<Log> m_log;
};
