#pragma once

#include <QString>
#include <QStringList>

// Stateless string operations shared by every program.
// Base64 works on the GBK bytes of the text, as the stored columns do.
class TStrOper
{
public:
    TStrOper() = delete;

    static QString Base64Decode(const QString& text);
    static QString Base64Encode(const QString& text);
    static QByteArray Base64DecodeBytes(const QString& text);
    static QString Base64EncodeBytes(const QByteArray& bytes);
    static QString GetRightStr(const QString& text, QChar separator);
    static QString GetLeftStr(const QString& text, QChar separator);
    static void SplitStr(const QString& text, QChar separator, QStringList& list);
    static QString IncNumStr(const QString& digits);
    static QString ReplaceStr(const QString& text, const QString& oldText, const QString& newText);
    static QString PadZeroLeft(const QString& text, int length);
    static bool CheckIDCardChars(const QString& text);
    static QString GetRandomStr();
    static QString EncodeHeaderStr(const QString& text);
    // Whether the text holds a control character (line break, tab, NUL …) or a line or
    // paragraph separator: none belongs in a one-line value such as a card field.
    static bool HasControlChar(QStringView text);
    // The text with every such character written as \uXXXX, for a message or log line.
    static QString ShowControlChars(QStringView text);
    // An identity number as it may stand in the log: first six and last four characters.
    static QString MaskedIdNumber(const QString& number);
    // The text with every run that looks like an identity number (17 digits and a digit or X,
    // or 15 digits) masked so, e.g. in a database server's own error text.
    static QString MaskIdNumbers(const QString& text);
};
