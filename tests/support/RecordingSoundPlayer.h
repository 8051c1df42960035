#pragma once

#include "SoundPlayer.h"

#include <QList>
#include <QMutex>
#include <QStringList>

#include <memory>

// A silent player installed while it lives: records what would have been played.
// A sound "plays" until finish() or stop(), so dropping can be tested without time.
class RecordingSoundPlayer
{
public:
    RecordingSoundPlayer();
    ~RecordingSoundPlayer();
    RecordingSoundPlayer(const RecordingSoundPlayer&) = delete;
    RecordingSoundPlayer& operator=(const RecordingSoundPlayer&) = delete;

    // One-shot sounds that started, in order.
    QList<QByteArray> played() const;
    // One-shot requests dropped because a sound was playing.
    int dropped() const;
    // Files started in a loop, in order.
    QStringList looped() const;
    int stops() const;
    bool isPlaying() const;
    // The current sound ends by itself.
    void finish();

    struct State
    {
        mutable QMutex mutex;
        QList<QByteArray> played;
        QStringList looped;
        int dropped = 0;
        int stops = 0;
        bool playing = false;
    };

private:
    std::shared_ptr<State> m_state;
};
