/*
 * Converts between QString and GB18030 bytes with Qt's string converters, and picks the encoding
 * of text files that may be either UTF-8 or GB18030.
 */
#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray Gbk::encode(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString Gbk::decode(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}

QString Gbk::decodeText(const QByteArray& bytes)
{
    // Stateless, so an incomplete sequence at the end counts as an error and sends the bytes to
    // GB18030.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

bool Gbk::canEncode(const QString& text)
{
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    // The encoder works when its result is taken.
    [[maybe_unused]] const QByteArray bytes = encoder.encode(text);
    return !encoder.hasError();
}

int Gbk::charLength(const QByteArray& bytes, qsizetype i)
{
    if (uchar(bytes.at(i)) < 0x81)
        return 1;
    // A GB18030 four-byte character has an ASCII digit as its second byte, which a two-byte one
    // never has; a lead byte at the very end counts as 2.
    const bool fourBytes = i + 1 < bytes.size() && bytes.at(i + 1) >= '0' && bytes.at(i + 1) <= '9';
    return fourBytes ? 4 : 2;
}
