/*
 * Exercises the real QtSoundPlayer only where no default audio output exists. One-shot playback of
 * the built-in Success wave must report success without the player becoming busy. Looping a
 * missing file or a file that is not a wave must fail with an error text. initTestCase skips the
 * whole run when an output is present.
 */
#include "QtSoundPlayer.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

// The production player on a machine without audio output (as in CI): nothing
// plays, nothing fails and nothing stays busy.
class TestQtSoundPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void oneShotWithoutAudioDoesNothing();
    void loopOfMissingFileFails();
    void loopOfNonWaveFileFails();
};

namespace {

QByteArray builtInSuccess()
{
    QFile file(QStringLiteral(":/wave/Success"));
    // A resource that cannot be opened gives an empty array, which the test rejects before
    // playing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestQtSoundPlayer::initTestCase()
{
    if (!QMediaDevices::defaultAudioOutput().isNull())
        QSKIP("this machine has an audio output; the player would really play");
}

void TestQtSoundPlayer::oneShotWithoutAudioDoesNothing()
{
    QtSoundPlayer player;
    const QByteArray bytes = builtInSuccess();
    QVERIFY(!bytes.isEmpty());
    QVERIFY(player.playOnce(bytes));
    QVERIFY(!player.isPlaying());
    // A second call right after the first must succeed as well, and stop must then leave the
    // player idle.
    QVERIFY(player.playOnce(bytes));
    player.stop();
    QVERIFY(!player.isPlaying());
}

void TestQtSoundPlayer::loopOfMissingFileFails()
{
    QtSoundPlayer player;
    QString error;
    QVERIFY(!player.playLoop(QStringLiteral("/nonexistent/AlarmSound/alarm.wav"), &error));
    // The error text names the file that could not be played.
    QVERIFY(error.contains(QStringLiteral("alarm.wav")));
    QVERIFY(!player.isPlaying());
}

void TestQtSoundPlayer::loopOfNonWaveFileFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alarm.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content does not start like a wave file but carries a .wav name, so the name alone must
    // not decide.
    file.write("ID3 this is no wave file at all");
    file.close();
    QtSoundPlayer player;
    QString error;
    QVERIFY(!player.playLoop(path, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestQtSoundPlayer)
#include "test_qtsoundplayer.moc"
