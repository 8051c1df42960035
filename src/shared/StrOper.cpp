/*
 * Stateless string helpers: Base64 over the GBK bytes of a text, with 76-character CRLF lines;
 * splitting and cutting at a separator; decimal increment of a digit string; zero padding;
 * character checks; a header scrambling that interleaves random letters into Base64; and masking
 * of identity-number runs in free text. The text forms of Base64 go through the byte forms with
 * Gbk doing the conversion. EncodeHeaderStr builds on Base64Encode and GetRandomStr, and
 * MaskIdNumbers masks each match with MaskedIdNumber. Nothing is kept between calls apart from
 * constant tables and the global random generator.
 */
#include "StrOper.h"

#include "Gbk.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace {
// Characters per encoded line; each full line is followed by CRLF.
constexpr qsizetype MimeLineLength = 76;
// Caps what PadZeroLeft adds: an empty text padded to 100 gets 32 zeros, not 100.
constexpr int MaxPadZeros = 32;
const QString RandomLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

// True only for a non-empty text made of '0' to '9'; QChar::isDigit would also accept digits of
// other scripts.
bool isAsciiDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                          [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}
} // namespace

QByteArray TStrOper::Base64DecodeBytes(const QString& text)
{
    // The MIME form breaks lines; any other character outside the alphabet is an error.
    QByteArray compact = text.toLatin1();
    // Line breaks and blanks go before decoding, because with AbortOnBase64DecodingErrors they
    // would make the whole decode fail.
    compact.removeIf([](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; });
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    // A decoding error gives an empty array, the same as an empty input.
    return result ? *result : QByteArray();
}

QString TStrOper::Base64EncodeBytes(const QByteArray& bytes)
{
    const QByteArray plain = bytes.toBase64();
    QString out;
    // Room for two extra characters per full line: 160 characters make 2 full lines, so 164.
    out.reserve(plain.size() + plain.size() / MimeLineLength * 2);
    for (qsizetype i = 0; i < plain.size(); i += MimeLineLength) {
        const qsizetype n = std::min(MimeLineLength, plain.size() - i);
        out += QLatin1String(plain.constData() + i, n);
        // A last chunk of exactly 76 also gets CRLF: 76 characters end in "\r\n", while 80 give
        // 76, CRLF and 4.
        if (n == MimeLineLength)
            out += QLatin1String("\r\n");
    }
    return out;
}

QString TStrOper::Base64Decode(const QString& text)
{
    return Gbk::decode(Base64DecodeBytes(text));
}

QString TStrOper::Base64Encode(const QString& text)
{
    return Base64EncodeBytes(Gbk::encode(text));
}

QString TStrOper::GetRightStr(const QString& text, QChar separator)
{
    const qsizetype pos = text.indexOf(separator);
    // Cuts at the first separator: "a=b=c" with '=' gives "b=c". Without a separator the whole
    // text comes back trimmed.
    return (pos < 0 ? text : text.mid(pos + 1)).trimmed();
}

QString TStrOper::GetLeftStr(const QString& text, QChar separator)
{
    const qsizetype pos = text.indexOf(separator);
    // Unlike GetRightStr, a text without the separator gives an empty string here.
    return pos < 0 ? QString() : text.left(pos).trimmed();
}

void TStrOper::SplitStr(const QString& text, QChar separator, QStringList& list)
{
    list.clear();
    if (text.isEmpty())
        return;
    // Empty fields in the middle stay, and only one trailing empty field is dropped: "a,,b," gives
    // a, "", b, and "," gives one empty field.
    list = text.split(separator);
    if (list.last().isEmpty())
        list.removeLast();
}

QString TStrOper::IncNumStr(const QString& digits)
{
    // Decimal increment on the text itself, so serials of any width keep their leading zeros.
    QString number = digits.trimmed();
    // After trimming, an empty text or any character other than 0 to 9 gives an empty result.
    if (!isAsciiDigits(number))
        return {};
    qsizetype i = number.size() - 1;
    // Trailing nines become zeros and the carry moves left: "0199" gives "0200", and "999" runs
    // off the front and gives "1000".
    for (; i >= 0 && number[i] == QLatin1Char('9'); --i)
        number[i] = QLatin1Char('0');
    if (i >= 0)
        number[i] = QChar(number[i].unicode() + 1);
    else
        number.prepend(QLatin1Char('1'));
    return number;
}

QString TStrOper::ReplaceStr(const QString& text, const QString& oldText, const QString& newText)
{
    if (oldText.isEmpty())
        return text;
    QString result = text;
    result.replace(oldText, newText, Qt::CaseSensitive);
    // An empty result gives back the unchanged text, so replacing "ab" with "" in "ab" returns
    // "ab".
    return result.isEmpty() ? text : result;
}

QString TStrOper::PadZeroLeft(const QString& text, int length)
{
    const QString trimmed = text.trimmed();
    // A length at or below the text's size leaves the trimmed text as it is and never shortens it:
    // "42" to length 5 gives "00042".
    const qsizetype zeros = std::min<qsizetype>(length - trimmed.size(), MaxPadZeros);
    return zeros > 0 ? QString(zeros, QLatin1Char('0')) + trimmed : trimmed;
}

bool TStrOper::CheckIDCardChars(const QString& text)
{
    // Lowercase x passes through toUpper. Length is not checked, and an empty text passes because
    // all_of over nothing is true.
    const QString upper = text.trimmed().toUpper();
    return std::all_of(upper.cbegin(), upper.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('X');
    });
}

QString TStrOper::GetRandomStr()
{
    // bounded(52) gives an index from 0 to 51, so one letter.
    return RandomLetters.at(QRandomGenerator::global()->bounded(int(RandomLetters.size())));
}

QString TStrOper::EncodeHeaderStr(const QString& text)
{
    // Base64 at the odd positions, a random letter after each character but the last.
    const QString encoded = Base64Encode(text).trimmed();
    QString out;
    out.reserve(encoded.size() * 2);
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        out += encoded[i];
        if (i + 1 < encoded.size())
            out += GetRandomStr();
    }
    return out;
}

namespace {
// Other_Control covers the C0 and C1 controls, among them NUL, tab, CR and LF. The two separators
// are U+2028 and U+2029.
bool isControl(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}
} // namespace

bool TStrOper::HasControlChar(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

QString TStrOper::ShowControlChars(QStringView text)
{
    QString shown;
    for (const QChar c : text)
        shown += isControl(c) ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')) : QString(c);
    return shown;
}

QString TStrOper::MaskedIdNumber(const QString& number)
{
    const QString id = number.trimmed();
    // Ten characters or fewer would leave nothing hidden, so all are starred. Eighteen characters
    // give 6 shown, 8 stars and 4 shown.
    if (id.size() <= 10)
        return QString(id.size(), QLatin1Char('*'));
    return id.left(6) + QString(id.size() - 10, QLatin1Char('*')) + id.right(4);
}

QString TStrOper::MaskIdNumbers(const QString& text)
{
    // Whole runs only: a longer run of digits is something else and stays.
    static const QRegularExpression number(
        QStringLiteral("(?<![0-9A-Za-z])([0-9]{17}[0-9Xx]|[0-9]{15})(?![0-9A-Za-z])"));
    QString masked;
    qsizetype from = 0;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between matches unchanged, then the masked match.
        masked += text.mid(from, match.capturedStart() - from) + MaskedIdNumber(match.captured());
        from = match.capturedEnd();
    }
    return masked + text.mid(from);
}
