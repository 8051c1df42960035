#pragma once

#include "TrainPublic.h"

#include <QString>

#include <memory>

class QLockFile;

// One running copy of a program per home: a lock file in the home held for the process's
// lifetime. A lock left behind by a crashed run is taken over.
class TInstanceGuard
{
public:
    // The lock file is home + program + ".lock"; the home defaults to AppDir.
    explicit TInstanceGuard(const QString& program, const QString& home = QString());
    ~TInstanceGuard();
    TInstanceGuard(const TInstanceGuard&) = delete;
    TInstanceGuard& operator=(const TInstanceGuard&) = delete;

    // True when this process now holds the lock. False when another running copy holds it,
    // or (with error set) when the lock file cannot be written.
    bool TryLock(QString* error = nullptr);
    QString lockFilePath() const { return m_path; }

    // A program's start: true when this process now runs alone. Otherwise false and the code to
    // exit with: 0 when another copy runs (asked to come to the front by message 7026 on its
    // server, then the box runningText is shown), 1 when the lock cannot be written (logged
    // and shown).
    bool StartAlone(const QString& program, PromptSink::Kind kind, const QString& caption, const QString& runningText,
                    int& exitCode);

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
