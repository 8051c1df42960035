#pragma once

#include <QString>

// Passwords are kept only as Argon2id hashes (libsodium crypto_pwhash_str): the encoded
// form carries its own salt and cost, so a stored hash verifies with no other setting.
class TPasswordHash
{
public:
    TPasswordHash() = delete;

    // The encoded hash; empty when hashing failed (out of memory), with the reason in error.
    static QString Hash(const QString& password, QString* error = nullptr);
    // True when password matches hash exactly (letter case counts). An empty or malformed
    // hash matches nothing.
    static bool Verify(const QString& hash, const QString& password);

    // The entry rule of every password and job number: 1 to 10 letters or digits (ASCII).
    static constexpr int MaxLength = 10;
    static bool IsLettersAndDigits(const QString& text);
};
