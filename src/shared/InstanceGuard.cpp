/*
 * Keeps one running copy per home with a QLockFile at home/program.lock, held as long as the guard
 * lives. The constructor only builds the path and the lock object. TryLock tries once without
 * waiting. StartAlone, at program start, turns a failed try into either a logged error (exit 1) or
 * a request to the running copy plus a box (exit 0).
 */
#include "InstanceGuard.h"

#include "FileOper.h"
#include "MessageChannel.h"
#include "SysOper.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

TInstanceGuard::TInstanceGuard(const QString& program, const QString& home)
{
    QString dir = home.isEmpty() ? TSysOper::GetAppPath() : home;
    // Without the slash the home and the program name would run together into one file name.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    m_path = dir + program + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    // Never stale while its owner runs, however long: only a dead owner's lock is taken over.
    m_lock->setStaleLockTime(0);
}

TInstanceGuard::~TInstanceGuard() = default;

bool TInstanceGuard::TryLock(QString* error)
{
    // A home that does not exist yet is created first, or the lock file could not be made there.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_lock->tryLock(0))
        return true;
    // LockFailedError means another live process holds the lock; any other error means the file
    // could not be written, and only that case fills error.
    if (m_lock->error() != QLockFile::LockFailedError && error)
        *error = m_path + QStringLiteral(": 无法创建锁文件");
    return false;
}

bool TInstanceGuard::StartAlone(const QString& program, PromptSink::Kind kind, const QString& caption,
                                const QString& runningText, int& exitCode)
{
    QString error;
    if (TryLock(&error))
        return true;
    if (!error.isEmpty()) {
        TFileOper::WriteLog(QStringLiteral("启动失败,") + error);
        TTrainPublic::ShowError(error);
        exitCode = 1;
        return false;
    }
    // The running copy gets up to 2000 ms to answer; the result is ignored and the box is shown
    // either way.
    TMessageChannel::Send(TMessageChannel::ServerName(program), WindowMessage::BringToFront, 0, 0, nullptr, nullptr,
                          2000);
    TTrainPublic::ShowBox(kind, caption, runningText);
    exitCode = 0;
    return false;
}
