#pragma once

#include "FileOper.h"
#include "Gbk.h"

#include <QFile>
#include <QString>

// Today's daily log of the current home, decoded; empty when nothing was logged.
inline QString todaysLog()
{
    QFile file(TFileOper::LogFilePath());
    return file.open(QIODevice::ReadOnly) ? Gbk::decode(file.readAll()) : QString();
}
