/*
 * Starts ManualDesk and LiveMonitor as separate processes through ProcessLauncher, and finds or
 * ends running instances through /proc. A missing program is first restored from its zip archive
 * in AppDir, using the installation's zip password. Each program's file name and its log and
 * warning texts are kept in one Satellite record, which start and unZip both read. When DM_Main or
 * DM_Config is missing, paths start with an empty AppDir and the installation and user values are
 * default-constructed instead of the call failing.
 */
#include "SatelliteClients.h"

#include "ConfigDataModule.h"
#include "FileOper.h"
#include "ProcessLauncher.h"
#include "TrainPublic.h"
#include "UnZipUpgrade.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct Satellite
{
    QString program;
    QString missingProgram; // log text when the program file is missing
    QString damaged;        // warning when it cannot be restored
    QString missingArchive; // log text when the archive is missing too
    QString unzipFailed;    // log text of an unexpected restore failure
    QString title;          // the program's name for the operator
};

const Satellite& manualDesk()
{
    // A function-local static, built once on first use, so the reference returned here stays valid
    // for every caller.
    static const Satellite s{TSatelliteClients::ManualDesk,
                             QStringLiteral("未找到手工采集终端程序:"),
                             QStringLiteral("【Kestrel-手工采集终端】未能正确运行,可能文件已损坏!"),
                             QStringLiteral("手工采集终端备份文件:"),
                             QStringLiteral("解压缩手工采集终端失败,错误原因:"),
                             QStringLiteral("Kestrel-手工采集终端")};
    return s;
}

const Satellite& liveMonitor()
{
    static const Satellite s{TSatelliteClients::LiveMonitor,
                             QStringLiteral("未找到实时查询终端程序:"),
                             QStringLiteral("【Kestrel-实时查询终端】未能正常运行,可能文件已损坏!"),
                             QStringLiteral("实时查询终端备份文件:"),
                             QStringLiteral("解压缩实时查询终端失败,错误原因:"),
                             QStringLiteral("Kestrel-实时查询终端")};
    return s;
}

bool unZip(const Satellite& satellite)
{
    // Without DM_Main the archive path has no AppDir prefix. A missing archive is logged before
    // the DM_Main check.
    const QString appDir = DM_Main ? DM_Main->AppDir : QString();
    const QString archive = appDir + satellite.program + QStringLiteral(".zip");
    if (!QFileInfo::exists(archive)) {
        TFileOper::WriteLog(satellite.missingArchive + archive + QStringLiteral("不存在,无法解压文件"));
        return false;
    }
    if (!DM_Main) {
        TFileOper::WriteLog(satellite.unzipFailed + QStringLiteral("主数据模块未创建"));
        return false;
    }
    TUnZipUpgrade unzip;
    // The whole archive is extracted into AppDir; on failure UnZipFile has already logged the
    // reason.
    return unzip.UnZipFile(archive, appDir, DM_Main->InstallInfo.ZipPassword);
}

void start(const Satellite& satellite, const QStringList& arguments)
{
    const QString path = (DM_Main ? DM_Main->AppDir : QString()) + satellite.program;
    if (!QFileInfo::exists(path)) {
        TFileOper::WriteLog(satellite.missingProgram + path + QStringLiteral(",准备解压备份文件"));
        // A missing program is restored once; if that fails the operator is warned and nothing is
        // started.
        if (!unZip(satellite)) {
            TTrainPublic::ShowWarning(satellite.damaged);
            TFileOper::WriteLog(QStringLiteral("升级程序备份文件解压失败,无法运行升级程序"));
            return;
        }
    }
    // A program that cannot be started (not executable, damaged) would otherwise fail unseen.
    ProcessLauncher& launcher = ProcessLauncher::instance();
    if (!launcher.startDetached(path, arguments)) {
        TFileOper::WriteLog(QStringLiteral("启动") + satellite.title + QStringLiteral("失败,程序:") + path +
                            QStringLiteral(",错误原因:") + launcher.errorString());
        TTrainPublic::ShowWarning(QStringLiteral("【") + satellite.title +
                                  QStringLiteral("】启动失败,请检查程序文件!"));
    }
}
} // namespace

QStringList TSatelliteClients::ManualDeskArguments(const QString& mainServerName, const TInstallInfo& install,
                                                   const TUserInfo& user)
{
    // Positions are fixed: the empty tenth item keeps the count and order that the header
    // describes.
    return {mainServerName, install.CompanyType, install.CompanyNum, install.CompanyId, install.InstallId,
            user.UserId,    user.JobNum,         user.UserName,      user.UserPhone,    QString()};
}

QStringList TSatelliteClients::LiveMonitorArguments(const TInstallInfo& install)
{
    return {install.CompanyType, install.CompanyNum, install.CompanyId, install.InstallId, QString()};
}

void TSatelliteClients::StartManualClient(const QString& mainServerName)
{
    // Copies are taken, so the arguments fall back to default values when a data module is
    // missing.
    const TInstallInfo install = DM_Main ? DM_Main->InstallInfo : TInstallInfo();
    const TUserInfo user = DM_Config ? DM_Config->CurrentUser : TUserInfo();
    start(manualDesk(), ManualDeskArguments(mainServerName, install, user));
}

void TSatelliteClients::StartQueryClient()
{
    start(liveMonitor(), LiveMonitorArguments(DM_Main ? DM_Main->InstallInfo : TInstallInfo()));
}

bool TSatelliteClients::IsInstalled(const QString& program)
{
    const QString path = (DM_Main ? DM_Main->AppDir : QString()) + program;
    // A program counts as installed when either its file or its archive exists, because start can
    // restore the file from the archive.
    return QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".zip"));
}

bool TSatelliteClients::UnZipManualClient()
{
    return unZip(manualDesk());
}

bool TSatelliteClients::UnZipQueryClient()
{
    return unZip(liveMonitor());
}

qint64 TSatelliteClients::FindClientProcess(const QString& name)
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists()) {
        TFileOper::WriteLog(QStringLiteral("检测客户端是否运行时失败,错误原因:") + QStringLiteral("/proc 不可用"));
        return 0;
    }
    QList<qint64> pids;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && pid > 0)
            pids.append(pid);
    }
    // The ids are sorted as numbers, so the lowest matching process id is found first.
    std::sort(pids.begin(), pids.end());
    const QString wanted = name.toUpper();
    const uid_t self = geteuid();
    for (qint64 pid : std::as_const(pids)) {
        // GateStation's own process is skipped, so a search for its own name never returns itself.
        if (pid == qint64(getpid()))
            continue;
        const QByteArray dir = "/proc/" + QByteArray::number(pid);
        struct stat info
        {
        };
        // Only processes owned by the effective user count. A failed stat, such as for a process
        // that ended in the meantime, skips that entry.
        if (stat(dir.constData(), &info) != 0 || info.st_uid != self)
            continue;
        // The executable's file name; a program that replaced its file still counts by it.
        QString exe = QFileInfo(QFile::decodeName(dir + "/exe")).symLinkTarget();
        // Linux appends " (deleted)" to the link target of a file that has been replaced; removing
        // it keeps the comparison on the file name alone.
        exe.remove(QStringLiteral(" (deleted)"));
        // Both names are compared in upper case, so an executable named "manualdesk" matches
        // "ManualDesk".
        if (QFileInfo(exe).fileName().toUpper() == wanted)
            return pid;
    }
    return 0;
}

void TSatelliteClients::CloseAlarmClient(const QString& name)
{
    const qint64 pid = FindClientProcess(name);
    if (pid == 0)
        return;
    // SIGTERM asks the process to end. A failed kill is logged with the text for errno, and
    // nothing else is done.
    if (::kill(pid_t(pid), SIGTERM) != 0)
        TFileOper::WriteLog(QStringLiteral("关闭客户端时失败,CloseAlarmClient中错误:") +
                            QString::fromLocal8Bit(std::strerror(errno)));
}
