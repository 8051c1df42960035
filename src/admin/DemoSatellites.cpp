/*
 * Installs the demo-only satellite programs into a new home during init, as the step registered at
 * the end under the name demo-satellites. For each of two programs it reads the built binary from
 * the programs folder beside the admin program's folder, copies it into the home as an owner-only
 * executable, and writes a zip archive of the same bytes. The archive password comes from
 * Config/Install.ini in the home, or the default when that entry is blank. A program that was
 * never built is reported and skipped, while a failed copy or archive ends the step with
 * context.error set.
 */
#include "FileOper.h"
#include "HomeInstaller.h"
#include "MainDataModule.h"
#include "UnZipUpgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Where the build puts a satellite program: beside kestrel-admin's folder, under programs/.
QString builtProgram(const QString& program)
{
    // The program's folder is its name in lower case, so ManualDesk resolves to <app
    // dir>/../programs/manualdesk/ManualDesk.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../programs/") + program.toLower();
    return QFileInfo(dir + QLatin1Char('/') + program).absoluteFilePath();
}

// A demo home gets ManualDesk and LiveMonitor with their backup archives, so GateStation can
// start them and restoring a deleted program can be tried.
bool installSatellites(InitContext& context)
{
    const QString home = context.options.home;
    // Trimmed so that a value of only spaces counts as empty and selects
    // TInstallInfo::DefaultZipPassword below.
    const QString password = TFileOper::ReadIniFile(home + QStringLiteral("Config/Install.ini"),
                                                    QStringLiteral("Install"), QStringLiteral("ZipPassword"))
                                 .trimmed();
    for (const QString& program : {QStringLiteral("ManualDesk"), QStringLiteral("LiveMonitor")}) {
        const QString source = builtProgram(program);
        QFile file(source);
        // A missing build is not an error: the loop goes on with the next program and the step can
        // still succeed.
        if (!file.open(QIODevice::ReadOnly)) {
            if (context.out)
                *context.out << "demo-satellites: " << source << " 未构建,跳过\n";
            continue;
        }
        const QByteArray bytes = file.readAll();
        const QString target = home + program;
        // The old file is removed first, so the copy is written as a new file instead of
        // overwriting the old one in place.
        QFile::remove(target);
        QFile copy(target);
        // Any failure here, including a short write or a failed permission change, aborts the
        // whole step; a program already installed earlier in the loop stays in place.
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() ||
            !copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            context.error = QStringLiteral("无法安装") + program + QStringLiteral("到") + target;
            return false;
        }
        QString error;
        // The archive holds one entry, named after the program, with the bytes just installed and
        // mode 0700, matching the owner-only permissions set above.
        if (!TUnZipUpgrade::ZipFiles(home + program + QStringLiteral(".zip"),
                                     password.isEmpty() ? TInstallInfo::DefaultZipPassword : password,
                                     {{program, bytes, 0700}}, &error)) {
            context.error = QStringLiteral("无法生成备份文件") + program + QStringLiteral(".zip:") + error;
            return false;
        }
    }
    return true;
}

const InitStepRegistration demoSatellitesStep({QStringLiteral("demo-satellites"),
                                               72,
                                               true,
                                               {},
                                               {},
                                               QStringLiteral("--demo installs ManualDesk and LiveMonitor with their "
                                                              "backup archives"),
                                               installSatellites});
} // namespace
