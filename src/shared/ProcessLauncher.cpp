/*
 * Process-wide launcher of outside programs. instance() returns the launcher installed by
 * setInstance if there is one, else a function-static SystemLauncher that starts programs detached
 * through QProcess and opens files or addresses through xdg-open. setInstance takes ownership
 * through a static unique_ptr, so installing another launcher deletes the previous one.
 * SystemLauncher keeps the error of its last call under a mutex for errorString.
 */
#include "ProcessLauncher.h"

#include <QMutex>
#include <QProcess>

#include <memory>

namespace {
// xdg-open rather than QDesktopServices keeps this usable without a GUI application
// (kestrel-admin) and hands files and addresses to the desktop's default program.
class SystemLauncher : public ProcessLauncher
{
public:
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        // Reading from the null device keeps the detached child away from this process's standard
        // input.
        process.setStandardInputFile(QProcess::nullDevice());
        const bool started = process.startDetached();
        QMutexLocker lock(&m_mutex);
        // A success clears the text, so errorString always describes the latest call, from
        // whichever thread made it.
        m_error = started ? QString() : program + QStringLiteral(": ") + process.errorString();
        return started;
    }

    // True only means xdg-open started, not that the target opened.
    bool openWithDesktop(const QString& target) override { return startDetached(QStringLiteral("xdg-open"), {target}); }

    QString errorString() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_error;
    }

private:
    mutable QMutex m_mutex;
    QString m_error;
};

std::unique_ptr<ProcessLauncher>& installed()
{
    static std::unique_ptr<ProcessLauncher> launcher;
    return launcher;
}
} // namespace

ProcessLauncher::~ProcessLauncher() = default;

QString ProcessLauncher::errorString() const
{
    return {};
}

ProcessLauncher& ProcessLauncher::instance()
{
    static SystemLauncher system;
    auto& launcher = installed();
    // The installed launcher is looked up on each call, so a later setInstance changes what the
    // next call gets.
    return launcher ? *launcher : system;
}

void ProcessLauncher::setInstance(ProcessLauncher* launcher)
{
    // reset deletes the previously installed launcher; nullptr brings back the system one.
    installed().reset(launcher);
}
