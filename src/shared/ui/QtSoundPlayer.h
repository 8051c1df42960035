#pragma once

#include "SoundPlayer.h"

#include <QHash>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>

class QSoundEffect;

// Plays WAV sounds with QSoundEffect on the thread the player lives in (the
// user-interface thread). Bytes held in memory are written once to a private
// temporary file, since QSoundEffect plays only from a URL. Without an audio
// output nothing is played and nothing fails.
class QtSoundPlayer : public QObject, public SoundPlayer
{
    Q_OBJECT
public:
    explicit QtSoundPlayer(QObject* parent = nullptr);
    ~QtSoundPlayer() override;

    bool playOnce(const QByteArray& wavBytes) override;
    bool playLoop(const QString& fileName, QString* error) override;
    void stop() override;
    bool isPlaying() const override;

private:
    void startOnce(const QByteArray& wavBytes);
    void start(const QUrl& source, int loops);
    void release();
    void onStateChanged();
    QString fileFor(const QByteArray& wavBytes);

    std::atomic<bool> m_busy{false};
    QSoundEffect* m_effect = nullptr;
    QTemporaryDir m_dir;
    QHash<QByteArray, QString> m_files;
};
