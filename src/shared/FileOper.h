#pragma once

#include <QString>

// Daily log and INI files (GBK on disk).
class TFileOper
{
public:
    TFileOper() = delete;

    // The program's tag, e.g. "-----MAIN: "; set once at start-up.
    static void SetLogTag(const QString& tag);
    static QString LogTag();
    // AppDir + "LogFiles/" + yyyymmdd + ".txt" for the current day.
    static QString LogFilePath();
    static void WriteLog(const QString& message);

    static QString ReadIniFile(const QString& path, const QString& section, const QString& key);
    static bool WriteIniFile(const QString& path, const QString& section, const QString& key, const QString& value);
};
