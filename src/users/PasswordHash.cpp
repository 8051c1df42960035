/*
 * Turns typed passwords into Argon2id hash strings through libsodium, and checks passwords against
 * those strings. The library is initialised once, on first use. It also holds the ASCII
 * letters-and-digits rule used for passwords and job numbers.
 */
#include "PasswordHash.h"

#include <sodium.h>

namespace {
bool sodiumReady()
{
    // sodium_init is idempotent and thread-safe; 1 means it was done before.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

QString TPasswordHash::Hash(const QString& password, QString* error)
{
    if (!sodiumReady()) {
        if (error)
            *error = QStringLiteral("libsodium初始化失败");
        return {};
    }
    const QByteArray bytes = password.toUtf8();
    // crypto_pwhash_str writes a NUL-terminated ASCII string that fits this buffer, so fromLatin1
    // below reads it up to the terminator.
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(encoded, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        if (error)
            *error = QStringLiteral("计算密码摘要时内存不足");
        return {};
    }
    return QString::fromLatin1(encoded);
}

bool TPasswordHash::Verify(const QString& hash, const QString& password)
{
    const QByteArray encoded = hash.trimmed().toLatin1();
    // A stored hash as long as the buffer, or longer, cannot be a valid encoded string, so it is
    // refused before libsodium reads it.
    if (encoded.isEmpty() || encoded.size() >= crypto_pwhash_STRBYTES || !sodiumReady())
        return false;
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(encoded.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

bool TPasswordHash::IsLettersAndDigits(const QString& text)
{
    if (text.isEmpty() || text.size() > MaxLength)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Only the ASCII ranges pass. "ab12" is accepted, but an accented letter or a full-width
        // digit is not, and neither is an 11-character text.
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')))
            return false;
    }
    return true;
}
