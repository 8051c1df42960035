#pragma once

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

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
