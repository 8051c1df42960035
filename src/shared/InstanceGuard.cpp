#include "InstanceGuard.h"

#include "SysOper.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

TInstanceGuard::TInstanceGuard(const QString& program, const QString& home)
{
    QString dir = home.isEmpty() ? TSysOper::GetAppPath() : home;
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
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() != QLockFile::LockFailedError && error)
        *error = m_path + QStringLiteral(": 无法创建锁文件");
    return false;
}
