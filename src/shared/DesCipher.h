#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// Single DES in ECB mode with zero padding, as the configuration table stores
// its values. Errors are thrown as DesError and turned into log lines by callers.
class DesError : public std::runtime_error
{
public:
    explicit DesError(const QString& text);
    QString text() const;
};

namespace ZorvdesLib {
// The installation's configuration key (Install.ini, "ConfigKey"); the
// built-in default is what existing stored values were written with.
QByteArray DefaultConfigKey();
void SetConfigKey(const QByteArray& key);
QByteArray ConfigKey();

QByteArray EncryptText(const QByteArray& plain, const QByteArray& key);
QByteArray DecryptText(const QByteArray& cipher, const QByteArray& key);
// Text is GBK-encoded before enciphering and decoded after deciphering.
QString EncryptTextHex(const QString& plain);
QString DecryptTextHex(const QString& hex);
} // namespace ZorvdesLib
