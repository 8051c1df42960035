/*
 * Installs a silent SoundPlayer for as long as a RecordingSoundPlayer lives and lets the test read
 * back what it was asked to do. The installed Recorder and the test-facing object share one State
 * through a shared_ptr, so the records live as long as either side. Every read and write takes the
 * State's mutex, so calls from other threads are counted consistently.
 */
#include "RecordingSoundPlayer.h"

#include <QFileInfo>

namespace {

class Recorder : public SoundPlayer
{
public:
    explicit Recorder(std::shared_ptr<RecordingSoundPlayer::State> state) : m_state(std::move(state)) {}

    bool playOnce(const QByteArray& wavBytes) override
    {
        QMutexLocker lock(&m_state->mutex);
        // Any current sound, looped or one-shot, blocks a one-shot: two playOnce calls without
        // finish() in between give one played entry and dropped() == 1.
        if (m_state->playing) {
            ++m_state->dropped;
            return false;
        }
        m_state->playing = true;
        m_state->played.append(wavBytes);
        return true;
    }

    bool playLoop(const QString& fileName, QString* error) override
    {
        // A missing file fails before the lock and leaves playing and looped unchanged.
        if (!QFileInfo::exists(fileName)) {
            if (error)
                *error = QStringLiteral("no such file: ") + fileName;
            return false;
        }
        QMutexLocker lock(&m_state->mutex);
        // A loop starts even while another sound plays; nothing is dropped or counted.
        m_state->playing = true;
        m_state->looped.append(fileName);
        return true;
    }

    void stop() override
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->playing = false;
        // Counted even when nothing was playing.
        ++m_state->stops;
    }

    bool isPlaying() const override
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->playing;
    }

private:
    std::shared_ptr<RecordingSoundPlayer::State> m_state;
};

} // namespace

RecordingSoundPlayer::RecordingSoundPlayer() : m_state(std::make_shared<State>())
{
    SoundPlayer::setInstance(new Recorder(m_state));
}

RecordingSoundPlayer::~RecordingSoundPlayer()
{
    SoundPlayer::setInstance(nullptr);
}

QList<QByteArray> RecordingSoundPlayer::played() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->played;
}

int RecordingSoundPlayer::dropped() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->dropped;
}

QStringList RecordingSoundPlayer::looped() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->looped;
}

int RecordingSoundPlayer::stops() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->stops;
}

bool RecordingSoundPlayer::isPlaying() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->playing;
}

void RecordingSoundPlayer::finish()
{
    QMutexLocker lock(&m_state->mutex);
    // Unlike stop(), this does not add to stops, so a test can tell a sound ending by itself from
    // one stopped.
    m_state->playing = false;
}
