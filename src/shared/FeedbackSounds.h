#pragma once

#include <QByteArray>
#include <QString>

// The success and failure sounds of card reading: built into the program and
// replaceable by files in AppDir + "AlarmSound/". Owned by the main data module;
// played through the installed SoundPlayer.
class TFeedbackSounds
{
public:
    // Built-in resources "Success" and "Failure" into SuccessResource / FailureResource.
    bool LoadSuccessSound();
    bool LoadFailureSound();
    // Reads AppDir + "AlarmSound/" + fileName whole into SuccessSound (isSuccess) or
    // FailureSound; a missing file returns false without a log line.
    bool LoadFailureSoundByFile(const QString& fileName, bool isSuccess);
    // Start-up order: both resources, then "Succeed.WAV" and "Faild.WAV".
    void LoadAll();

    // The file's bytes when one was read, else the built-in sound; a sound
    // already playing is not interrupted (the new one is dropped).
    void PlaySuccessSound() const;
    void PlayFailureSound() const;

    QByteArray SuccessSound;
    QByteArray FailureSound;
    QByteArray SuccessResource;
    QByteArray FailureResource;
};
