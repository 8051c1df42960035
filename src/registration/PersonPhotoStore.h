#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Photo reads shared by the domestic and foreign person stores.
class TPersonPhotoStore
{
public:
    TPersonPhotoStore() = delete;

    // The JPEG bytes of one T_PersonPhoto row; empty without a row or with a null photo.
    // owner names the calling class in the log line.
    static QByteArray Read(const QString& connectionName, const QString& personId, const QString& flag,
                           const QString& personType, const QString& owner);
    // Decodes photo into image; false (image unchanged) when empty or not decodable.
    static bool Load(const QByteArray& photo, const QString& personId, const QString& owner, QImage& image);
};
