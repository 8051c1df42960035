/*
 * Checks how success and failure feedback sounds are loaded and played. TFeedbackSounds keeps
 * built-in wave data in SuccessResource and FailureResource, and keeps bytes loaded from a file
 * under AlarmSound in SuccessSound or FailureSound. A play call uses the file bytes when they are
 * present and the built-in bytes otherwise. Each test creates a TestHome first, so sound files and
 * the log live under it, and creates a RecordingSoundPlayer when it needs to see what was played.
 * The log is read back to check which failures are reported and that the normal paths write
 * nothing.
 */
#include "FeedbackSounds.h"
#include "FileOper.h"
#include "Gbk.h"
#include "RecordingSoundPlayer.h"
#include "TestHome.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

class TestFeedbackSounds : public QObject
{
    Q_OBJECT
private slots:
    void builtInSoundsLoad();
    void withoutFileBuiltInPlays_data();
    void withoutFileBuiltInPlays();
    void withFileTheFilePlays_data();
    void withFileTheFilePlays();
    void fileNameInOtherCaseIsFound();
    void secondRequestWhilePlayingIsDropped();
    void missingFileIsSilent();
    void emptyFileIsLogged();
    void invalidDataPlaysNothing();
    void withoutPlayerNothingHappens();
};

namespace {

// A minimal PCM wave file; the tag makes two of them differ.
QByteArray wave(char tag)
{
    // All eight sample bytes equal tag, so waves built with different tags differ only in their
    // data.
    const QByteArray samples(8, tag);
    QByteArray bytes("RIFF");
    // This is a placeholder for the RIFF size, filled in at the end once the total length is
    // known.
    bytes += QByteArray(4, '\0');
    bytes += "WAVEfmt ";
    const auto le32 = [&bytes](quint32 v) {
        v = qToLittleEndian(v);
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    };
    const auto le16 = [&bytes](quint16 v) {
        v = qToLittleEndian(v);
        bytes.append(reinterpret_cast<const char*>(&v), 2);
    };
    // The fmt chunk holds 16 bytes: PCM format 1, one channel, 8000 Hz, a byte rate of 16000 (8000
    // samples times 2 bytes), a block align of 2 and 16 bits per sample.
    le32(16);
    le16(1);
    le16(1);
    le32(8000);
    le32(16000);
    le16(2);
    le16(16);
    bytes += "data";
    le32(quint32(samples.size()));
    bytes += samples;
    // The RIFF size counts everything after the first 8 bytes: a 44-byte header plus 8 samples
    // makes 52 bytes, so 44 is stored.
    const quint32 riffSize = qToLittleEndian(quint32(bytes.size() - 8));
    bytes.replace(4, 4, reinterpret_cast<const char*>(&riffSize), 4);
    return bytes;
}

QString todaysLog()
{
    QFile file(TFileOper::LogFilePath());
    // A missing log file yields an empty string, so an empty result means nothing was logged.
    return file.open(QIODevice::ReadOnly) ? Gbk::decode(file.readAll()) : QString();
}

void play(const TFeedbackSounds& sounds, bool success)
{
    if (success)
        sounds.PlaySuccessSound();
    else
        sounds.PlayFailureSound();
}

} // namespace

void TestFeedbackSounds::builtInSoundsLoad()
{
    TestHome home;
    TFeedbackSounds sounds;
    QVERIFY(sounds.LoadSuccessSound());
    QVERIFY(sounds.LoadFailureSound());
    QVERIFY(sounds.SuccessResource.startsWith("RIFF"));
    QCOMPARE(sounds.SuccessResource.mid(8, 4), QByteArray("WAVE"));
    QVERIFY(sounds.FailureResource.startsWith("RIFF"));
    QVERIFY(sounds.SuccessResource != sounds.FailureResource);
    // Loading the built-in sounds must not write any log line.
    QCOMPARE(todaysLog(), QString());
}

void TestFeedbackSounds::withoutFileBuiltInPlays_data()
{
    QTest::addColumn<bool>("success");
    QTest::newRow("success") << true;
    QTest::newRow("failure") << false;
}

void TestFeedbackSounds::withoutFileBuiltInPlays()
{
    QFETCH(bool, success);
    TestHome home;
    RecordingSoundPlayer player;
    TFeedbackSounds sounds;
    sounds.LoadAll();
    // No files exist, so both file buffers stay empty and playback falls back to the built-in
    // resource.
    QVERIFY(sounds.SuccessSound.isEmpty());
    QVERIFY(sounds.FailureSound.isEmpty());
    play(sounds, success);
    QCOMPARE(player.played(), QList<QByteArray>{success ? sounds.SuccessResource : sounds.FailureResource});
}

void TestFeedbackSounds::withFileTheFilePlays_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("Succeed.WAV") << true << QStringLiteral("Succeed.WAV");
    QTest::newRow("Faild.WAV") << false << QStringLiteral("Faild.WAV");
}

void TestFeedbackSounds::withFileTheFilePlays()
{
    QFETCH(bool, success);
    QFETCH(QString, fileName);
    TestHome home;
    home.write(QStringLiteral("AlarmSound/") + fileName, wave('f'));
    RecordingSoundPlayer player;
    TFeedbackSounds sounds;
    sounds.LoadAll();
    QCOMPARE(success ? sounds.SuccessSound : sounds.FailureSound, wave('f'));
    // Only the slot for the written file is filled, because the other sound's file does not exist.
    QVERIFY((success ? sounds.FailureSound : sounds.SuccessSound).isEmpty());
    play(sounds, success);
    QCOMPARE(player.played(), QList<QByteArray>{wave('f')});
}

void TestFeedbackSounds::fileNameInOtherCaseIsFound()
{
    TestHome home;
    home.write(QStringLiteral("AlarmSound/succeed.wav"), wave('c'));
    TFeedbackSounds sounds;
    // The flag true sends the bytes to SuccessSound, and the lowercase file on disk is found for
    // the mixed-case name.
    QVERIFY(sounds.LoadFailureSoundByFile(QStringLiteral("Succeed.WAV"), true));
    QCOMPARE(sounds.SuccessSound, wave('c'));
}

void TestFeedbackSounds::secondRequestWhilePlayingIsDropped()
{
    TestHome home;
    RecordingSoundPlayer player;
    TFeedbackSounds sounds;
    sounds.LoadAll();
    // The player still counts as busy after the first sound, so the second request is dropped
    // rather than queued.
    sounds.PlaySuccessSound();
    sounds.PlayFailureSound();
    QCOMPARE(player.played(), QList<QByteArray>{sounds.SuccessResource});
    QCOMPARE(player.dropped(), 1);

    // finish() ends the recorded playback, after which a new request is played again.
    player.finish();
    sounds.PlayFailureSound();
    QCOMPARE(player.played(), (QList<QByteArray>{sounds.SuccessResource, sounds.FailureResource}));
}

void TestFeedbackSounds::missingFileIsSilent()
{
    TestHome home;
    TFeedbackSounds sounds;
    // With false the failure slot is used, and a missing file returns false without writing a log
    // line.
    QVERIFY(!sounds.LoadFailureSoundByFile(QStringLiteral("Faild.WAV"), false));
    QVERIFY(sounds.FailureSound.isEmpty());
    QCOMPARE(todaysLog(), QString());
}

void TestFeedbackSounds::emptyFileIsLogged()
{
    TestHome home;
    home.write(QStringLiteral("AlarmSound/Faild.WAV"), QByteArray());
    TFeedbackSounds sounds;
    QVERIFY(!sounds.LoadFailureSoundByFile(QStringLiteral("Faild.WAV"), false));
    // Unlike a missing file, an empty file counts as a load error and is logged.
    QVERIFY(todaysLog().contains(QStringLiteral("加载读卡成功声音文件到内存失败,LoadFailureSoundByFile中错误:")));
}

void TestFeedbackSounds::invalidDataPlaysNothing()
{
    TestHome home;
    home.write(QStringLiteral("AlarmSound/Succeed.WAV"), QByteArray("not a wave file at all, just text"));
    RecordingSoundPlayer player;
    TFeedbackSounds sounds;
    sounds.LoadAll();
    // Data that is not a wave never reaches the player: the play call logs an error and records no
    // playback.
    sounds.PlaySuccessSound();
    QCOMPARE(player.played(), QList<QByteArray>{});
    QVERIFY(todaysLog().contains(QStringLiteral("播放成功的声音文件时错误,PlaySuccessSound中错误:")));
}

void TestFeedbackSounds::withoutPlayerNothingHappens()
{
    // Without a RecordingSoundPlayer the play calls must return quietly and log nothing.
    TestHome home;
    TFeedbackSounds sounds;
    sounds.LoadAll();
    sounds.PlaySuccessSound();
    sounds.PlayFailureSound();
    QCOMPARE(todaysLog(), QString());
}

QTEST_GUILESS_MAIN(TestFeedbackSounds)
#include "test_feedbacksounds.moc"
