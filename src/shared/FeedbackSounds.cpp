/*
 * Loads the card-reading success and failure sounds and plays them. The built-in resources go into
 * SuccessResource and FailureResource, and files from the AlarmSound folder go into SuccessSound
 * and FailureSound. Playing prefers the file bytes and falls back to the resource. LoadAll runs
 * the four loads in that order; each one fails on its own and writes a log line, except for a
 * missing file, which fails silently.
 */
#include "FeedbackSounds.h"

#include "FileOper.h"
#include "SoundPlayer.h"
#include "SysOper.h"

#include <QDir>
#include <QFile>

namespace {

// The resource path together with the log texts for its three failure cases.
struct ResourceTexts
{
    const char* path;
    const char* notFound;
    const char* notLoadable;
    const char* otherError;
};

const ResourceTexts successTexts{":/wave/Success", "未查找到Success声音资源文件", "未能加载Success声音资源文件",
                                 "加载资源文件中成功的声音到内存失败,LoadSuccessSound中错误:"};
const ResourceTexts failureTexts{":/wave/Failure", "未找到Failure声音资源文件", "未能加载Failure声音资源文件",
                                 "加载资源文件中错误的声音到内存失败,LoadFailureSound中错误:"};

bool loadResource(const ResourceTexts& texts, QByteArray& target)
{
    const QString path = QString::fromLatin1(texts.path);
    if (!QFile::exists(path)) {
        TFileOper::WriteLog(QString::fromUtf8(texts.notFound));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TFileOper::WriteLog(QString::fromUtf8(texts.notLoadable));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // An empty read also counts as a failure and leaves the target unchanged.
    if (file.error() != QFileDevice::NoError || bytes.isEmpty()) {
        TFileOper::WriteLog(QString::fromUtf8(texts.otherError) + file.errorString());
        return false;
    }
    target = bytes;
    return true;
}

// Sound files often come from Windows installations with their names in any case.
QString soundFilePath(const QString& fileName)
{
    const QDir dir(TSysOper::GetAppPath() + QStringLiteral("AlarmSound/"));
    // The exact name is tried first. Without QDir::CaseSensitive the name filter matches
    // regardless of case, so "succeed.wav" is found for "Succeed.WAV", and the first match wins.
    if (dir.exists(fileName))
        return dir.filePath(fileName);
    const QStringList matches = dir.entryList({fileName}, QDir::Files);
    return matches.isEmpty() ? QString() : dir.filePath(matches.first());
}

void play(const QByteArray& fileBytes, const QByteArray& resourceBytes, const char* errorText)
{
    // A file read at start-up wins over the built-in sound; with neither, nothing plays.
    const QByteArray& bytes = fileBytes.isEmpty() ? resourceBytes : fileBytes;
    if (bytes.isEmpty())
        return;
    // When no player is installed there is no sound and no log line.
    SoundPlayer* player = SoundPlayer::instance();
    if (!player)
        return;
    // Invalid data plays nothing rather than some default sound.
    const QString error = SoundPlayer::waveError(bytes);
    if (!error.isEmpty()) {
        TFileOper::WriteLog(QString::fromUtf8(errorText) + error);
        return;
    }
    player->playOnce(bytes);
}

} // namespace

bool TFeedbackSounds::LoadSuccessSound()
{
    return loadResource(successTexts, SuccessResource);
}

bool TFeedbackSounds::LoadFailureSound()
{
    return loadResource(failureTexts, FailureResource);
}

bool TFeedbackSounds::LoadFailureSoundByFile(const QString& fileName, bool isSuccess)
{
    const QString path = soundFilePath(fileName);
    if (path.isEmpty())
        return false;
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // A failed open also lands here: bytes stay empty and file.error() is set, so its errorString
    // becomes the reason.
    if (file.error() != QFileDevice::NoError || bytes.isEmpty()) {
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("文件为空:") + path;
        TFileOper::WriteLog(QStringLiteral("加载读卡成功声音文件到内存失败,LoadFailureSoundByFile中错误:") + reason);
        return false;
    }
    (isSuccess ? SuccessSound : FailureSound) = bytes;
    return true;
}

void TFeedbackSounds::LoadAll()
{
    LoadSuccessSound();
    LoadFailureSound();
    LoadFailureSoundByFile(QStringLiteral("Succeed.WAV"), true);
    LoadFailureSoundByFile(QStringLiteral("Faild.WAV"), false);
}

void TFeedbackSounds::PlaySuccessSound() const
{
    play(SuccessSound, SuccessResource, "播放成功的声音文件时错误,PlaySuccessSound中错误:");
}

void TFeedbackSounds::PlayFailureSound() const
{
    play(FailureSound, FailureResource, "播放失败的声音文件时错误,PlayFailureSound中错误:");
}
