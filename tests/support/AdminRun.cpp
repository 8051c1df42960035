/*
 * Starts a program with a scrubbed environment and closes its stdin. It waits up to two minutes,
 * then collects the exit code and both outputs decoded as UTF-8.
 */
#include "AdminRun.h"

#include <QProcess>

AdminRun AdminRun::run(const QString& program, const QStringList& args, const QMap<QString, QString>& variables)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The given variables are inserted after this removal, so a test can put back any of these
    // names it needs.
    for (const char* name : {"KESTREL_DB_PASSWORD", "KESTREL_ADMIN_PASSWORD", "KESTREL_USER_PASSWORD", "KESTREL_HOME"})
        env.remove(QLatin1String(name));
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.start(program, args);
    process.closeWriteChannel();
    AdminRun result;
    // A timeout or a failed start returns the result untouched: code -1 and empty out and err.
    if (!process.waitForFinished(120000))
        return result;
    result.code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
