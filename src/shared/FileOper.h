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

    // The home holds personal data and secrets: it is its user's alone. New files of the
    // process get no group or other bits (umask 077).
    static void SetPrivateUmask();
    // Takes every group and other bit off path and, for a folder, everything below it
    // (folders 0700, files 0600 keeping the owner's execute bit); symbolic links are left.
    static bool MakePrivate(const QString& path, QString* error = nullptr);
    // Whether a user other than the owner may read the file (or, for a folder, list it).
    static bool ReadableByOthers(const QString& path);
};
