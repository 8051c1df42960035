#include "PersonFilter.h"

#include <algorithm>

namespace {
QString escapeLike(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

const QString LikeEscape = QStringLiteral(" ESCAPE '\\'");
} // namespace

void TSqlConditions::add(const QString& condition, const QVariantList& values)
{
    Text += QStringLiteral(" AND ") + condition;
    Values += values;
}

QString PersonFilterSql::ContainsPattern(const QString& text)
{
    return u'%' + escapeLike(text) + u'%';
}

void PersonFilterSql::AddInitials(TSqlConditions& where, const QString& typed)
{
    const QList<uint> letters = typed.trimmed().toUpper().toUcs4();
    if (letters.isEmpty())
        return;
    // The first one or two initials are indexed with the registration time: a page walks only
    // the rows that start so, newest first, whether they are many or few. A longer prefix is
    // compared within its first two on the index entries (they hold the initials).
    const auto head = [&](qsizetype n) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), std::min(n, letters.size()));
    };
    const qsizetype indexed = std::min<qsizetype>(letters.size(), IndexedInitials);
    where.add(QStringLiteral("substr(F_Name_PY, 1, %1) = ?").arg(indexed), {head(indexed)});
    if (letters.size() > indexed)
        where.add(QStringLiteral("substr(F_Name_PY, 1, %1) = ?").arg(letters.size()), {head(letters.size())});
}

QString PersonFilterSql::MinuteDigits(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyyMMddHHmm"));
}

QString PersonFilterSql::TrigramPhrase(const QString& column, const QString& text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return column + QStringLiteral(" : \"") + quoted + u'"';
}

TSqlConditions PersonFilterSql::Build(PersonKind kind, const TPersonFilter& filter, bool trigramTables)
{
    TSqlConditions where;
    const QStringList tables = kind == PersonKind::Domestic
                                   ? QStringList{QStringLiteral("FTS_LPerson"), QStringLiteral("FTS_Old_LPerson")}
                                   : QStringList{QStringLiteral("FTS_FPerson"), QStringLiteral("FTS_Old_FPerson")};
    auto contains = [&](const char* column, const QString& value) {
        const QString text = value.trimmed();
        if (text.isEmpty())
            return;
        where.add(QLatin1String(column) + QStringLiteral(" LIKE ?") + LikeEscape, {ContainsPattern(text)});
        where.PlanPerValue = true;
        // The trigram tables find what holds the text's trigrams (regardless of case); the LIKE
        // above keeps the exact meaning. Shorter texts have no trigram to look for.
        if (!trigramTables || text.toUcs4().size() < MinTrigramLength)
            return;
        const QString phrase = TrigramPhrase(QLatin1String(column), text);
        QStringList arms;
        for (const QString& table : tables)
            arms << QStringLiteral("SELECT F_PersonId FROM ") + table + QStringLiteral(" WHERE ") + table +
                        QStringLiteral(" MATCH ?");
        where.add(QStringLiteral("F_PersonId IN (") + arms.join(QStringLiteral(" UNION ALL ")) + u')',
                  {phrase, phrase});
    };
    auto equals = [&](const char* column, const QString& value) {
        const QString text = value.trimmed();
        if (!text.isEmpty())
            where.add(QLatin1String(column) + QStringLiteral(" = ?"), {text});
    };

    if (kind == PersonKind::Domestic) {
        contains("F_Name", filter.Name);
        contains("F_CardNum", filter.CardNum);
        AddInitials(where, filter.NamePY);
        contains("F_Address", filter.Address);
        equals("F_Sex", filter.Sex);
        equals("F_Region", filter.Region);
    } else {
        contains("F_SurName", filter.SurName);
        contains("F_EngName", filter.EngName);
        contains("F_CardNum", filter.CardNum);
        equals("F_Nationality", filter.Nationality);
    }
    equals("F_TerminalNum", filter.TerminalNum);

    switch (filter.UploadState) {
    case TPersonFilter::Upload::Uploaded:
        where.add(QStringLiteral("F_IsUpload = '1'"));
        break;
    case TPersonFilter::Upload::NotUploaded:
        where.add(QStringLiteral("F_IsUpload = '0'"));
        break;
    case TPersonFilter::Upload::All:
        break;
    }
    if (filter.UploadState != TPersonFilter::Upload::NotUploaded) {
        // 12- and 14-digit times of the bound minutes both fall inside [from, next minute of to).
        if (filter.UploadFrom.isValid())
            where.add(QStringLiteral("F_UploadTime >= ?"), {MinuteDigits(filter.UploadFrom)});
        if (filter.UploadTo.isValid())
            where.add(QStringLiteral("F_UploadTime < ?"), {MinuteDigits(filter.UploadTo.addSecs(60))});
    }
    return where;
}
