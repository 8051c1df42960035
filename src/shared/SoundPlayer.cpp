/*
 * Keeps the one installed player in a function-local owning pointer, so installing another or
 * clearing it deletes the previous one. Also checks that bytes start like a RIFF/WAVE file.
 */
#include "SoundPlayer.h"

#include <memory>

namespace {

std::unique_ptr<SoundPlayer>& installedPlayer()
{
    static std::unique_ptr<SoundPlayer> player;
    return player;
}

} // namespace

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::setInstance(SoundPlayer* player)
{
    installedPlayer().reset(player);
}

SoundPlayer* SoundPlayer::instance()
{
    return installedPlayer().get();
}

QString SoundPlayer::waveError(const QByteArray& bytes)
{
    // RIFF header (12 bytes) followed by at least one chunk header.
    if (bytes.size() < 20)
        return QStringLiteral("声音数据不完整(%1字节)").arg(bytes.size());
    // Bytes 8 to 11 hold the form type after RIFF's four-byte size field.
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return QStringLiteral("声音数据不是WAVE格式");
    return {};
}
