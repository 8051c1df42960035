/*
 * Enciphers and deciphers configuration values with single DES in ECB mode through nettle. A
 * process-wide key, guarded by a mutex, falls back to the built-in default while none is set. The
 * hex helpers GBK-encode the text, encipher it with that key and hex-encode the result, then
 * reverse those steps. Plaintext is zero-padded to whole 8-byte blocks, and trailing zero bytes
 * are stripped after deciphering.
 */
#include "DesCipher.h"

#include "Gbk.h"

#include <QMutex>

#include <nettle/des.h>

#include <array>

namespace {
QMutex keyMutex;
QByteArray configuredKey;

// The first 8 bytes of the key string, zero-padded. Parity bits carry no key material,
// so they are set before nettle sees the key; a weak key still gets its schedule.
des_ctx schedule(const QByteArray& key)
{
    // A key shorter than 8 bytes leaves its tail zero, and bytes past the eighth are ignored, so
    // "ABCDEFGHIJ" and "ABCDEFGH" give the same schedule.
    std::array<uint8_t, DES_KEY_SIZE> bytes{};
    std::copy_n(key.constData(), std::min<qsizetype>(key.size(), DES_KEY_SIZE), bytes.begin());
    des_fix_parity(bytes.size(), bytes.data(), bytes.data());
    des_ctx ctx;
    // 0 only flags the handful of weak keys; the schedule is computed all the same.
    des_set_key(&ctx, bytes.data());
    return ctx;
}

QByteArray fromHex(const QString& hex)
{
    QByteArray out;
    out.reserve(hex.size() / 2);
    const auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    };
    // Characters are read in pairs, so an odd trailing character is dropped; a character that is
    // not a hex digit throws DesError.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            throw DesError(QStringLiteral("错误：不是一个 Hex 字符串！"));
        out.append(char(high * 16 + low));
    }
    return out;
}
} // namespace

DesError::DesError(const QString& text) : std::runtime_error(text.toStdString()) {}

QString DesError::text() const
{
    return QString::fromStdString(what());
}

QByteArray ZorvdesLib::DefaultConfigKey()
{
    return QByteArrayLiteral("QMPL-BRICK-FOWN");
}

void ZorvdesLib::SetConfigKey(const QByteArray& key)
{
    QMutexLocker lock(&keyMutex);
    configuredKey = key;
}

QByteArray ZorvdesLib::ConfigKey()
{
    QMutexLocker lock(&keyMutex);
    return configuredKey.isEmpty() ? DefaultConfigKey() : configuredKey;
}

QByteArray ZorvdesLib::EncryptText(const QByteArray& plain, const QByteArray& key)
{
    // A trailing zero byte would be stripped by DecryptText along with the padding, so such
    // plaintext is refused.
    if (!plain.isEmpty() && plain.back() == '\0')
        throw DesError(QStringLiteral("Error: the last char is NULL char."));
    QByteArray data = plain;
    // Example: 13 bytes leave a rest of 5, so 3 zero bytes are added to make 16.
    if (const qsizetype rest = data.size() % DES_BLOCK_SIZE)
        data.append(DES_BLOCK_SIZE - rest, '\0');
    const des_ctx ctx = schedule(key);
    QByteArray out(data.size(), Qt::Uninitialized);
    des_encrypt(&ctx, size_t(data.size()), reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(data.constData()));
    return out;
}

QByteArray ZorvdesLib::DecryptText(const QByteArray& cipher, const QByteArray& key)
{
    // A partial trailing block is ignored, so 20 cipher bytes decipher as 16.
    const qsizetype whole = cipher.size() / DES_BLOCK_SIZE * DES_BLOCK_SIZE;
    const des_ctx ctx = schedule(key);
    QByteArray out(whole, Qt::Uninitialized);
    des_decrypt(&ctx, size_t(whole), reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(cipher.constData()));
    // Because EncryptText refuses plaintext that ends in zero, only padding is removed here.
    while (!out.isEmpty() && out.back() == '\0')
        out.chop(1);
    return out;
}

QString ZorvdesLib::EncryptTextHex(const QString& plain)
{
    return QString::fromLatin1(EncryptText(Gbk::encode(plain), ConfigKey()).toHex());
}

QString ZorvdesLib::DecryptTextHex(const QString& hex)
{
    return Gbk::decode(DecryptText(fromHex(hex), ConfigKey()));
}
