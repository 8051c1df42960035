#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// One run of kestrel-admin as an installer types it: stdin closed (no terminal to prompt
// on), the KESTREL_* secrets and home taken out of the environment, then the given
// variables added.
struct AdminRun
{
    int code = -1; // -1: did not finish
    QString out;
    QString err;

    static AdminRun run(const QString& program, const QStringList& args, const QMap<QString, QString>& variables = {});
};
