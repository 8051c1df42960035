#pragma once

#include <QString>
#include <QStringList>

// Starting outside programs and opening files or addresses with the desktop's
// handler. Tests install a recorder instead.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher();
    static ProcessLauncher& instance();
    // Takes ownership; nullptr restores the real launcher.
    static void setInstance(ProcessLauncher* launcher);

    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // A file path or a URL, opened with the desktop's default application.
    virtual bool openWithDesktop(const QString& target) = 0;
    // Why the last call failed, for the caller's log line.
    virtual QString errorString() const;
};
