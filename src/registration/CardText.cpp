/*
 * Turns the first reader family's text items into the values stored on a card record: sex and
 * nation get their standard suffixes, the birth date becomes yyyy-MM-dd, and the validity period
 * is split into dashed start and end dates. The functions keep no state and do not depend on one
 * another. Text that matches no expected form comes back trimmed but otherwise unchanged.
 */
#include "CardText.h"

#include "StrOper.h"

#include <QDate>

#include <algorithm>

namespace {
const QString Year = QStringLiteral("年");
const QString Month = QStringLiteral("月");
const QString Day = QStringLiteral("日");
} // namespace

bool CardText::IsDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString CardText::SexText(const QString& sex)
{
    const QString text = sex.trimmed();
    // Only a single Han character gets 性, so 男性 or M stays as given.
    return text.size() == 1 && text.front().script() == QChar::Script_Han ? text + QStringLiteral("性") : text;
}

QString CardText::NationText(const QString& nation)
{
    const QString text = nation.trimmed();
    return text.isEmpty() || text.endsWith(QStringLiteral("族")) ? text : text + QStringLiteral("族");
}

QString CardText::BirthText(const QString& birth)
{
    const QString text = birth.trimmed();
    // Readers also give "yyyyMMdd", "yyyy.MM.dd" and "yyyy/MM/dd".
    for (const QString& format :
         {QStringLiteral("yyyyMMdd"), QStringLiteral("yyyy.MM.dd"), QStringLiteral("yyyy/MM/dd")}) {
        const QDate date = QDate::fromString(text, format);
        // The length check rejects short forms that QDate still parses, such as 1990.5.1.
        if (date.isValid() && text.size() == format.size())
            return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // For 1990年5月1日, month is 6 and day is 8, so m is 5 and d is 1, giving 1990-05-01; a missing 月
    // or 日, a non-digit, or more than two digits returns the text.
    if (text.size() < 5 || !IsDigits(QStringView(text).left(4)) || text.at(4) != Year.front())
        return text;
    const qsizetype month = text.indexOf(Month, 5);
    const qsizetype day = month < 0 ? -1 : text.indexOf(Day, month + 1);
    const QString m = text.mid(5, month - 5);
    const QString d = text.mid(month + 1, day - month - 1);
    if (day < 0 || !IsDigits(m) || !IsDigits(d) || m.size() > 2 || d.size() > 2)
        return text;
    return text.left(4) + QLatin1Char('-') + m.rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
           d.rightJustified(2, QLatin1Char('0'));
}

void CardText::SplitValidity(const QString& validity, QString& start, QString& end)
{
    // Dots become dashes on both sides, so 2030.01.01 becomes 2030-01-01, while 长期 has no dot and
    // passes through.
    start = TStrOper::GetLeftStr(validity, QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    end = TStrOper::GetRightStr(validity, QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
}
