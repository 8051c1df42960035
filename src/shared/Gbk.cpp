#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray Gbk::encode(const QString& text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString Gbk::decode(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}
