/*
 * System helpers without widgets: the installation directory, the build version as four numbers,
 * the pinyin index of a text, a local IPv4 address, and opening an address with the desktop's
 * handler. Failures are written to the log through TFileOper and fall back to fixed values instead
 * of being passed up. During the address look-up, which may block on host-name resolution, a wait
 * cursor is shown, but only when it runs on the user-interface thread.
 */
#include "SysOper.h"

#include "FileOper.h"
#include "Gbk.h"
#include "PYIndexUnit.h"
#include "ProcessLauncher.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QThread>

namespace {
// The hourglass while a blocking look-up runs on the user-interface thread.
class WaitCursor
{
public:
    // qGuiApp is null without a GUI application, and the override cursor is left alone on any
    // other thread.
    WaitCursor() : m_active(qGuiApp && QThread::currentThread() == qGuiApp->thread())
    {
        if (m_active)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    // Restoring in the destructor covers every return path of the caller.
    ~WaitCursor()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_active;
};

QString withSlash(const QString& dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QList<QHostAddress> ipv4Only(const QList<QHostAddress>& addresses)
{
    QList<QHostAddress> result;
    for (const auto& address : addresses) {
        // Keeps non-loopback IPv4 addresses only.
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            result.append(address);
    }
    return result;
}

// Addresses of the interfaces that are up, in the system's order; the host name's entry
// only when there is none (on Linux it usually names a loopback address).
QList<QHostAddress> localAddresses()
{
    QList<QHostAddress> addresses;
    for (const auto& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // Interfaces that are down, not running or loopback are skipped.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const auto& entry : iface.addressEntries())
            addresses.append(entry.ip());
    }
    addresses = ipv4Only(addresses);
    if (addresses.isEmpty())
        addresses = ipv4Only(QHostInfo::fromName(QHostInfo::localHostName()).addresses());
    return addresses;
}
} // namespace

QString TSysOper::GetAppPath()
{
    // A set variable wins over the executable's directory; a relative value is made absolute
    // against the current directory.
    const QString home = QString::fromLocal8Bit(qgetenv("KESTREL_HOME"));
    if (!home.isEmpty())
        return withSlash(QFileInfo(home).absoluteFilePath());
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    // Without a QCoreApplication, the executable's location is read from the Linux /proc/self/exe
    // link.
    return withSlash(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath());
}

QString TSysOper::GetVersion()
{
    const QStringList parts = QStringLiteral(KESTREL_VERSION).split(QLatin1Char('.'));
    int numbers[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok || numbers[i] < 0) {
            TFileOper::WriteLog(QStringLiteral("获取文件版本号信息失败,TSysOper->GetVersion中错误:") +
                                QStringLiteral("版本号格式不正确:") + QStringLiteral(KESTREL_VERSION));
            return QStringLiteral("0.0.0.0");
        }
    }
    return QStringLiteral("%1.%2.%3.%4").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3]);
}

QString TSysOper::GetStrPy(const QString& text)
{
    // Goes through GBK because PYIndexUnit works on GBK bytes.
    return Gbk::decode(PYIndexUnit::GetPyIndexStr(Gbk::encode(text)));
}

QString TSysOper::GetLocalIP(bool lastAddress)
{
    WaitCursor wait;
    const auto addresses = localAddresses();
    if (addresses.isEmpty())
        return QStringLiteral("0.0.0.0");
    // lastAddress picks the final address in interface order; otherwise the first.
    return (lastAddress ? addresses.last() : addresses.first()).toString();
}

void TSysOper::OpenURL(const QString& address)
{
    const QString target = address.trimmed();
    if (target.isEmpty())
        return;
    auto& launcher = ProcessLauncher::instance();
    // The caller gets no result; a failure only reaches the log, with the launcher's error text.
    if (!launcher.openWithDesktop(target))
        TFileOper::WriteLog(QStringLiteral("调用IE打开地址失败,地址:") + address +
                            QStringLiteral("; TSysOper->OpenURL中错误:") + launcher.errorString());
}
