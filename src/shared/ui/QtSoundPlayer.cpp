/*
 * Implements SoundPlayer on top of QSoundEffect. Public calls set the m_busy flag and invoke the
 * real work on the player's thread, directly when the caller already is on it. There start()
 * replaces any earlier effect, and onStateChanged() releases it and clears m_busy once it stops or
 * fails. WAV data held in memory is cached as files in a temporary folder keyed by its hash, so a
 * repeated sound is written once.
 */
#include "QtSoundPlayer.h"

#include <QAudioDevice>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>

namespace {

bool haveAudioOutput()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

} // namespace

QtSoundPlayer::QtSoundPlayer(QObject* parent) : QObject(parent) {}

QtSoundPlayer::~QtSoundPlayer()
{
    release();
}

bool QtSoundPlayer::playOnce(const QByteArray& wavBytes)
{
    bool idle = false;
    // Only one caller can turn m_busy from false to true, so a one-shot sound is refused with
    // false while another is busy.
    if (!m_busy.compare_exchange_strong(idle, true))
        return false;
    // Callers on worker threads only queue the start; the effect lives on this object's thread.
    QMetaObject::invokeMethod(this, [this, wavBytes] { startOnce(wavBytes); });
    return true;
}

bool QtSoundPlayer::playLoop(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString() + QStringLiteral(":") + fileName;
        return false;
    }
    const QString waveProblem = waveError(file.read(20));
    if (!waveProblem.isEmpty()) {
        if (error)
            *error = waveProblem + QStringLiteral(":") + fileName;
        return false;
    }
    // A loop is taken even while another sound is busy; start() releases the old effect first.
    m_busy = true;
    const QUrl source = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    QMetaObject::invokeMethod(this, [this, source] { start(source, QSoundEffect::Infinite); });
    return true;
}

void QtSoundPlayer::stop()
{
    QMetaObject::invokeMethod(this, [this] {
        release();
        m_busy = false;
    });
}

bool QtSoundPlayer::isPlaying() const
{
    return m_busy;
}

void QtSoundPlayer::startOnce(const QByteArray& wavBytes)
{
    const QString path = fileFor(wavBytes);
    // Without a file to play, the claim on m_busy is given back so later calls are not refused.
    if (path.isEmpty()) {
        m_busy = false;
        return;
    }
    start(QUrl::fromLocalFile(path), 1);
}

void QtSoundPlayer::start(const QUrl& source, int loops)
{
    release();
    // With no default audio output no effect is created and the player reads as idle again.
    if (!haveAudioOutput()) {
        m_busy = false;
        return;
    }
    m_effect = new QSoundEffect(this);
    m_effect->setLoopCount(loops);
    m_effect->setSource(source);
    // play() marks the effect playing at once (even while it loads), so watching
    // starts after it and "not playing" then means finished.
    m_effect->play();
    connect(m_effect, &QSoundEffect::playingChanged, this, &QtSoundPlayer::onStateChanged);
    connect(m_effect, &QSoundEffect::statusChanged, this, &QtSoundPlayer::onStateChanged);
    onStateChanged();
}

void QtSoundPlayer::release()
{
    if (!m_effect)
        return;
    // Disconnecting first keeps stop() from calling onStateChanged for an effect that is being
    // released.
    m_effect->disconnect(this);
    m_effect->stop();
    m_effect->deleteLater();
    m_effect = nullptr;
}

void QtSoundPlayer::onStateChanged()
{
    if (!m_effect)
        return;
    if (m_effect->status() == QSoundEffect::Error || !m_effect->isPlaying()) {
        release();
        m_busy = false;
    }
}

QString QtSoundPlayer::fileFor(const QByteArray& wavBytes)
{
    // The SHA-1 hex of the bytes is both the cache key and the file name, so identical sounds
    // share one file.
    const QByteArray key = QCryptographicHash::hash(wavBytes, QCryptographicHash::Sha1).toHex();
    if (const auto found = m_files.constFind(key); found != m_files.constEnd())
        return *found;
    if (!m_dir.isValid())
        return {};
    const QString path = m_dir.filePath(QString::fromLatin1(key) + QStringLiteral(".wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wavBytes) != wavBytes.size())
        return {};
    m_files.insert(key, path);
    return path;
}
