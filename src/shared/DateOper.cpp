#include "DateOper.h"

#include "Clock.h"

#include <QDateTime>
#include <QRegularExpression>

#include <optional>

namespace {
struct ParsedText
{
    std::optional<QDate> date;
    QTime time{0, 0};
};

// A date or a time made of the three numbers the pattern captures; empty when it does not match or is no valid value.
template <typename T> std::optional<T> parseValue(const QRegularExpression& pattern, const QString& text)
{
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const T value(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return value.isValid() ? std::optional(value) : std::nullopt;
}

std::optional<QDate> parseDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    return parseValue<QDate>(pattern, text);
}

std::optional<QTime> parseTime(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?$"));
    return parseValue<QTime>(pattern, text);
}

// The process-wide formats: dates "yyyy-MM-dd", times "hh:mm" or "hh:mm:ss". A date-and-time
// field also takes a date alone or a time alone, so gate time slots ("08:30") validate too.
std::optional<ParsedText> parse(const QString& text, bool withTime)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    ParsedText parsed;
    if (parts.size() == 1) {
        parsed.date = parseDate(parts[0]);
        if (parsed.date)
            return parsed;
        const auto time = withTime ? parseTime(parts[0]) : std::nullopt;
        if (!time)
            return std::nullopt;
        parsed.time = *time;
        return parsed;
    }
    if (parts.size() != 2 || !withTime)
        return std::nullopt;
    parsed.date = parseDate(parts[0]);
    const auto time = parseTime(parts[1]);
    if (!parsed.date || !time)
        return std::nullopt;
    parsed.time = *time;
    return parsed;
}
} // namespace

bool TDateOper::IsDateStr(const QString& text, bool withTime)
{
    return parse(text, withTime).has_value();
}

QString TDateOper::DateToNumStr(const QString& text, bool withTime)
{
    const auto parsed = parse(text, true);
    if (!parsed || !parsed->date)
        return {};
    const QDateTime value(*parsed->date, parsed->time);
    return value.toString(withTime ? QStringLiteral("yyyyMMddHHmm") : QStringLiteral("yyyyMMdd"));
}

namespace {
// Regrouping only: the stored digit strings are shown as they are, valid or not. One string
// built in place (lists show two of these per row).
template <typename View> QString regrouped(View digits, bool withTime)
{
    const qsizetype size = digits.size();
    if (withTime ? size != 12 && size != 14 : size != 8)
        return {};
    // "yyyy-MM-dd", "yyyy-MM-dd HH:mm" or "yyyy-MM-dd HH:mm:ss": a separator before every pair
    // of digits after the year.
    static constexpr char16_t Separators[] = {u'-', u'-', u' ', u':', u':'};
    QString out(size + size / 2 - 2, Qt::Uninitialized);
    QChar* to = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        if (i >= 4 && i % 2 == 0)
            *to++ = QChar(Separators[i / 2 - 2]);
        *to++ = QChar(digits[i]);
    }
    return out;
}
} // namespace

QString TDateOper::NumStrToDate(QStringView digits, bool withTime)
{
    return regrouped(digits, withTime);
}

QString TDateOper::NumStrToDate(QLatin1StringView digits, bool withTime)
{
    return regrouped(digits, withTime);
}

QString TDateOper::GetNowDate()
{
    return Clock::now().toString(QStringLiteral("yyyyMMdd"));
}

QString TDateOper::GetNowTime()
{
    return Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
}
