/*
 * Runs the splash-time start-up sequence on its own thread. Execute checks the data modules, reads
 * the installation values, opens the "init" connection, checks the config key, fetches the service
 * configuration when DM_Config asks for it, upgrades the database when item C9999 calls for it and
 * copies the card reader vendor's files. Each stage first sends a WindowMessage to the splash. A
 * required stage that fails sends its failure message and stops, so InitDone arrives only after
 * every required step has passed. ConnectionScope closes the connection on every return; an
 * exception that leaves Execute is caught in run and reported as InitError.
 */
#include "InitThread.h"

#include "ConfigDataModule.h"
#include "ConfigInfoLib.h"
#include "DataBaseUpdate.h"
#include "DbSession.h"
#include "FileOper.h"
#include "MainDataModule.h"
#include "WindowMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {
// Closes the thread's connection however the steps end.
class ConnectionScope
{
public:
    // Execute creates the scope just before it opens the connection, so every later return, and
    // any exception that leaves Execute, closes the named connection.
    ~ConnectionScope() { DbSession::close(TInitThread::ConnectionName); }
};
} // namespace

TInitThread::TInitThread(QObject* splashWindow, QObject* parent) : QThread(parent), m_splash(splashWindow) {}

TInitThread::~TInitThread()
{
    // Blocks until run has finished, so the object is not destroyed while Execute still uses
    // m_splash or the connection.
    wait();
}

void TInitThread::send(int message, qint64 wParam)
{
    // m_splash is a QPointer, so data() becomes null once the splash window has been destroyed.
    SendMessage(m_splash.data(), WindowMessage(message), wParam);
}

void TInitThread::run()
{
    try {
        Execute();
    } catch (const std::exception& e) {
        TFileOper::WriteLog(QStringLiteral("初始化线程InitThread中执行函数错误:") + QString::fromLocal8Bit(e.what()));
        send(int(WindowMessage::InitError));
    }
}

void TInitThread::Execute()
{
    if (!DM_Main || !DM_Config) {
        TFileOper::WriteLog(QStringLiteral("初始化线程InitThread中执行函数错误:") + QStringLiteral("数据模块未创建"));
        send(int(WindowMessage::InitError));
        return;
    }
    if (!ReadInstallInfo()) {
        send(int(WindowMessage::InstallInfoFailed));
        return;
    }
    send(int(WindowMessage::ConnectingDb));
    ConnectionScope scope;
    if (!DM_Main->GetConnectionDB(ConnectionName)) {
        // wParam 1: the password was refused (it lives in Install.ini, not in DBConn).
        SendMessage(m_splash.data(), WindowMessage::DbConnectFailed, DM_Main->DbPasswordRefused ? 1 : 0);
        return;
    }
    if (!CheckConfigKey()) {
        send(int(WindowMessage::InstallInfoFailed), ConfigKeyDiffers);
        return;
    }
    // Fetching the service configuration is optional: a failure is logged inside GetServiceConfig,
    // and the sequence goes on with the version check.
    if (DM_Config->Func_GetSysConfigLastTime()) {
        send(int(WindowMessage::FetchingServiceConfig));
        if (GetServiceConfig())
            send(int(WindowMessage::ServiceConfigFetched));
    }
    send(int(WindowMessage::CheckingDbVersion));
    // UpdateDataBase runs only when IsDataBaseUpdate asks for it; a failed upgrade stops start-up
    // before CopyRdzTermb and InitDone.
    if (IsDataBaseUpdate() && !UpdateDataBase()) {
        send(int(WindowMessage::DbUpgradeFailed));
        return;
    }
    CopyRdzTermb();
    send(int(WindowMessage::InitDone));
}

bool TInitThread::CheckConfigKey()
{
    QString error;
    // Only Differs stops start-up. Missing and Failed are logged and let the sequence go on.
    switch (TDM_Config::CheckConfigKey(error)) {
    case TDM_Config::KeyCheck::Matches:
        return true;
    case TDM_Config::KeyCheck::Missing:
        TFileOper::WriteLog(QStringLiteral("数据库中没有配置密钥校验值(") + TDM_Config::KeyCheckItem +
                            QStringLiteral("),无法验证Config/Install.ini中的ConfigKey"));
        return true;
    case TDM_Config::KeyCheck::Failed:
        // The configuration load that follows reports an unreadable table in its own way.
        TFileOper::WriteLog(QStringLiteral("验证配置密钥失败,InitThread->CheckConfigKey中错误:") + error);
        return true;
    case TDM_Config::KeyCheck::Differs:
        break;
    }
    TFileOper::WriteLog(QStringLiteral("验证配置密钥失败,InitThread->CheckConfigKey中错误:") + error);
    return false;
}

bool TInitThread::ReadInstallInfo()
{
    return DM_Main->ReadInstallInfo();
}

bool TInitThread::GetServiceConfig()
{
    const QString failed = QStringLiteral("获取服务端配置信息失败,InitThread->GetServiceConfig中错误:");
    // Without a service address there is nobody to ask; the stored configuration stays.
    if (DM_Main->InstallInfo.ConfigServiceHost.trimmed().isEmpty()) {
        TFileOper::WriteLog(failed + QStringLiteral("未配置配置服务地址(Config/Install.ini 的 ConfigServiceHost)"));
        return false;
    }
    TConfigInfo configInfo;
    return configInfo.Func_GetSysConfigInfo();
}

bool TInitThread::IsDataBaseUpdate()
{
    const QString failed = QStringLiteral("判断数据库是否需要升级时失败,TInitThread->IsDataBaseUpdate中错误:");
    bool read = false;
    // The read flag tells a failed read apart from an empty item; the value is trimmed before it
    // is checked.
    QString version = DM_Config->GetLocalConfig(QStringLiteral("C9999"), &read).trimmed();
    if (!read) {
        // Never upgrade a database whose version could not be read.
        TFileOper::WriteLog(failed + QStringLiteral("无法读取配置项C9999"));
        return false;
    }
    // An empty item counts as version 0, which is below 1, so a database whose item is empty is
    // upgraded.
    if (version.isEmpty())
        version = QStringLiteral("0");
    bool number = false;
    const int value = version.toInt(&number);
    if (!number) {
        TFileOper::WriteLog(failed + QStringLiteral("'") + version + QStringLiteral("' 不是有效的整数"));
        return false;
    }
    // For example, "0" or "-3" gives true and "1" or "7" gives false, while "abc" is logged and
    // gives false.
    return value < 1;
}

bool TInitThread::UpdateDataBase()
{
    TDataBaseUpdate update;
    if (update.Func_UpdateDataBase())
        return true;
    TFileOper::WriteLog(QStringLiteral("升级数据库失败,TInitThread->IsDataBaseUpdate中错误:") +
                        QStringLiteral("数据库未能升级到版本") + TDataBaseUpdate::CurrentVersion);
    return false;
}

QString TInitThread::ReaderFileDir(const QString& readerModel)
{
    const QString model = readerModel.trimmed();
    if (model == QLatin1String("1"))
        return QStringLiteral("Lib/HSDLL/");
    if (model == QLatin1String("2"))
        return QStringLiteral("Lib/HXDLL/");
    if (model == QLatin1String("3"))
        return QStringLiteral("Lib/XZXDLL/");
    if (model == QLatin1String("4"))
        return QStringLiteral("Lib/YADLL/");
    return {};
}

bool TInitThread::IsReaderDataFile(const QString& fileName)
{
    // Only the text after the last dot counts, so "a.lic.bak" is not a data file. The case must be
    // all lower or all upper, so ".Lic" is not matched.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString suffix = fileName.mid(dot);
    return suffix == QLatin1String(".lic") || suffix == QLatin1String(".LIC") || suffix == QLatin1String(".dat") ||
           suffix == QLatin1String(".DAT");
}

void TInitThread::CopyRdzTermb()
{
    const QString failed = QStringLiteral("拷贝二代证相关文件时失败,InitThread->CopyRdzTermb中错误:");
    const QString dir = ReaderFileDir(DM_Main->InstallInfo.ReaderModel);
    if (dir.isEmpty())
        return;
    // Files go to ReaderDataDir, or to AppDir when that is empty. A trailing slash is added so
    // file names can be appended directly.
    QString target = DM_Main->InstallInfo.ReaderDataDir;
    if (target.isEmpty())
        target = DM_Main->AppDir;
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    const QDir source(DM_Main->AppDir + dir);
    if (!source.exists())
        return;
    if (!QDir().mkpath(target)) {
        TFileOper::WriteLog(failed + QStringLiteral("无法创建目录") + target);
        return;
    }
    const QStringList names = source.entryList(QDir::Files);
    for (const QString& name : names) {
        if (!IsReaderDataFile(name))
            continue;
        const QString to = target + name;
        // A file whose target resolves to itself is skipped; this happens when the target
        // directory is the vendor directory, and removing the target would then delete the source.
        if (QFileInfo(to).canonicalFilePath() == QFileInfo(source.filePath(name)).canonicalFilePath())
            continue;
        // QFile::copy does not overwrite, so an existing target is removed first. A target that
        // cannot be removed is logged, and that file is left as it was.
        if (QFileInfo::exists(to) && !QFile::remove(to)) {
            TFileOper::WriteLog(failed + QStringLiteral("无法删除") + to);
            continue;
        }
        QFile file(source.filePath(name));
        // A failed copy is logged and the loop goes on with the next file; CopyRdzTermb reports
        // nothing back to Execute.
        if (!file.copy(to))
            TFileOper::WriteLog(failed + file.fileName() + QStringLiteral(" -> ") + to + QStringLiteral(":") +
                                file.errorString());
    }
}
