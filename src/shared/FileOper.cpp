/*
 * Writes the daily GBK log, reads and writes GBK INI values through SimpleIni, and restricts file
 * permissions. Log lines go to LogFiles/ under the application path, one file per day taken from
 * Clock, each prefixed with a mutex-guarded tag. Relative INI paths resolve against the
 * application path. A write loads the whole file, sets one value and saves the file back through
 * QSaveFile.
 */
#include "FileOper.h"

#include "Clock.h"
#include "Gbk.h"
#include "SysOper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <QDirIterator>

#include <sys/stat.h>

namespace {
QMutex tagMutex;
// The tag lives in a function-local static, and every read and write of it goes through tagMutex.
QString& logTag()
{
    static QString tag = QStringLiteral("-----MAIN: ");
    return tag;
}

QString logDir()
{
    return TSysOper::GetAppPath() + QStringLiteral("LogFiles/");
}

QString logFile(const QDateTime& now)
{
    return logDir() + now.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
}

QString resolve(const QString& path)
{
    return QFileInfo(path).isRelative() ? TSysOper::GetAppPath() + path : path;
}

// Reads an INI file into `ini`; a missing file is an empty one.
bool loadIni(const QString& path, CSimpleIniA& ini, QString& error)
{
    // With Unicode off, keys and values stay raw bytes, so the callers' GBK encoding survives;
    // SetSpaces(false) writes "key=value" without spaces.
    ini.SetUnicode(false);
    ini.SetSpaces(false);
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QLatin1Char(' ') + file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    if (ini.LoadData(data.constData(), size_t(data.size())) < 0) {
        error = path + QStringLiteral(" 格式不正确");
        return false;
    }
    return true;
}
} // namespace

void TFileOper::SetLogTag(const QString& tag)
{
    QMutexLocker lock(&tagMutex);
    logTag() = tag;
}

QString TFileOper::LogTag()
{
    QMutexLocker lock(&tagMutex);
    return logTag();
}

QString TFileOper::LogFilePath()
{
    return logFile(Clock::now());
}

void TFileOper::WriteLog(const QString& message)
{
    const QDateTime now = Clock::now();
    // When the folder cannot be made, the message is dropped without any report.
    if (!QDir().mkpath(logDir()))
        return;
    const QByteArray line =
        Gbk::encode(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + LogTag() + message + QStringLiteral("\r\n"));
    // Append mode and one unbuffered write keep lines of concurrent writers (threads, the
    // other programs sharing the directory) whole instead of failing.
    QFile file(logFile(now));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        file.write(line);
}

QString TFileOper::ReadIniFile(const QString& path, const QString& section, const QString& key)
{
    CSimpleIniA ini;
    QString error;
    if (!loadIni(resolve(path), ini, error)) {
        WriteLog(QStringLiteral("读取ini文件失败,TFileOper->ReadIniFile中错误:") + error);
        return {};
    }
    // Section and key are GBK-encoded to match the raw file bytes; a missing key yields an empty
    // string, as a load failure does.
    const char* value = ini.GetValue(Gbk::encode(section).constData(), Gbk::encode(key).constData(), nullptr);
    return value ? Gbk::decode(QByteArray(value)) : QString();
}

bool TFileOper::WriteIniFile(const QString& path, const QString& section, const QString& key, const QString& value)
{
    const QString target = resolve(path);
    CSimpleIniA ini;
    QString error;
    if (!loadIni(target, ini, error)) {
        WriteLog(QStringLiteral("写入ini文件时失败,TFileOper->WriteIniFile中错误:") + error);
        return false;
    }
    const QByteArray gbkValue = Gbk::encode(value);
    if (ini.SetValue(Gbk::encode(section).constData(), Gbk::encode(key).constData(), gbkValue.constData()) < 0) {
        WriteLog(QStringLiteral("写入ini文件时失败,TFileOper->WriteIniFile中错误:") + target +
                 QStringLiteral(" 无法设置键值"));
        return false;
    }
    // Save serializes the whole loaded file, so the other sections and keys are written back
    // unchanged.
    std::string data;
    ini.Save(data);
    // Written beside the old file and renamed over it, so a failed write never loses the settings.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(data.data(), qint64(data.size())) != qint64(data.size()) ||
        !file.commit()) {
        WriteLog(QStringLiteral("写入ini文件时失败,TFileOper->WriteIniFile中错误:") + target + QLatin1Char(' ') +
                 file.errorString());
        return false;
    }
    return true;
}

void TFileOper::SetPrivateUmask()
{
    ::umask(S_IRWXG | S_IRWXO);
}

namespace {
bool makeOnePrivate(const QString& path, QString* error)
{
    struct stat st
    {
    };
    const QByteArray name = QFile::encodeName(path);
    // A missing path or a symbolic link is skipped and counts as success.
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return true;
    // Example: a file at 0755 becomes 0700 and one at 0644 becomes 0600, while folders become
    // 0700; because the comparison covers 07777, setuid, setgid and sticky bits are cleared as
    // well.
    const mode_t wanted = S_ISDIR(st.st_mode) ? S_IRWXU : mode_t((st.st_mode & S_IXUSR) | S_IRUSR | S_IWUSR);
    if ((st.st_mode & 07777) == wanted || ::chmod(name.constData(), wanted) == 0)
        return true;
    if (error)
        *error = path + QLatin1Char(' ') + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
} // namespace

bool TFileOper::MakePrivate(const QString& path, QString* error)
{
    bool ok = makeOnePrivate(path, error);
    // A link to a folder is not walked.
    if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink())
        return ok;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = makeOnePrivate(it.next(), error) && ok;
    return ok;
}

bool TFileOper::ReadableByOthers(const QString& path)
{
    struct stat st
    {
    };
    // stat follows links, and a path that cannot be stat'ed counts as not readable.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}
