#pragma once

#include <QByteArray>
#include <QString>

// Where the system's sounds go. The programs install a Qt Multimedia player,
// tests a recording one; without any, nothing is played. One sound at a time.
class SoundPlayer
{
public:
    virtual ~SoundPlayer();

    // Starts WAV bytes once, asynchronously. While another sound plays the new
    // one is dropped and false is returned. Callable from any thread.
    virtual bool playOnce(const QByteArray& wavBytes) = 0;
    // Plays a WAV file in an endless loop, replacing any sound that plays;
    // false with *error set when the file cannot be played.
    virtual bool playLoop(const QString& fileName, QString* error) = 0;
    // Stops whatever plays.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // Takes ownership; nullptr removes the installed player.
    static void setInstance(SoundPlayer* player);
    static SoundPlayer* instance();

    // Empty when the bytes look like a RIFF/WAVE file, else what is wrong with them.
    static QString waveError(const QByteArray& bytes);
};
