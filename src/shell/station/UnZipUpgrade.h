#pragma once

#include <QString>

// Restores program files from a password-protected ZIP archive.
class TUnZipUpgrade
{
public:
    // Extracts every entry into destDir, recreating the archive's folders, overwriting what is
    // there and keeping the stored permissions. An entry that would land outside destDir
    // fails the whole extraction. False (logged) when the archive cannot be read.
    bool UnZipFile(const QString& archivePath, const QString& destDir, const QString& password);
};
