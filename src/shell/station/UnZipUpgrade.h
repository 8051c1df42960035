#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Restores program files from a password-protected ZIP archive.
class TUnZipUpgrade
{
public:
    // Extracts every entry into destDir, recreating the archive's folders, overwriting what is
    // there and keeping the stored permissions. An entry that would land outside destDir
    // fails the whole extraction. False (logged) when the archive cannot be read.
    bool UnZipFile(const QString& archivePath, const QString& destDir, const QString& password);

    // One file of an archive to make: its name inside and its bytes with their permission bits.
    struct Entry
    {
        QString Name;
        QByteArray Bytes;
        int Mode = 0644;
    };
    // Writes a backup archive as the installation ships them: every entry encrypted with the
    // password (AES-256 where libzip offers it). False with error set on failure.
    static bool ZipFiles(const QString& archivePath, const QString& password, const QList<Entry>& entries,
                         QString* error = nullptr);
};
