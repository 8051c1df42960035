#include "PersonFilter.h"

#include "DbSession.h"
#include "SqlDialect.h"

#include <algorithm>
#include <optional>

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

// A name text shorter than a trigram that the gram tables hold as a word of its own: SQLite's
// ascii tokenizer keeps letters, digits and every non-ASCII character in words.
bool gramSearchable(const QString& text)
{
    if (text.isEmpty() || text.toUcs4().size() >= PersonFilterSql::MinTrigramLength)
        return false;
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7f || c.isLetterOrNumber(); });
}

// Where the full-text match alone finds exactly what the bound LIKE finds:
// - the gram tables' ascii tokenizer folds ASCII letters and splits at the other ASCII characters
//   but keeps every non-ASCII character as it is, and a gram is at most two characters: a word of
//   one or two non-ASCII characters is in a row's gram text exactly where the name holds it (the
//   view writes every character and pair up to the column's checked width);
// - the trigram tokenizer folds case (Unicode, not only ASCII); Han characters have none, so a
//   text of three of them is one trigram, held exactly by the rows whose column holds the text.
// Such texts hold no LIKE wildcard, and the LIKE compares non-ASCII characters as they are.
bool gramMatchExact(const QString& text)
{
    return gramSearchable(text) && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7f; });
}

bool trigramMatchExact(const QString& text)
{
    const QList<uint> chars = text.toUcs4();
    return chars.size() == PersonFilterSql::MinTrigramLength && std::all_of(chars.begin(), chars.end(), [](uint c) {
               return QChar::script(char32_t(c)) == QChar::Script_Han;
           });
}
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

QString PersonFilterSql::ForTable(QString text, const QString& table)
{
    const QString fts = QStringLiteral("FTS_") + table.mid(2);
    return text.replace(QLatin1String(TrigramTableMark), fts)
        .replace(QLatin1String(GramTableMark), fts + QStringLiteral("Grams"));
}

QString TSqlConditions::textFor(const QString& table) const
{
    return PersonFilterSql::ForTable(Text, table);
}

PersonFilterSql::ContainsIndex PersonFilterSql::SessionIndex()
{
    return DbSession::dialect().hasTrigramTables() ? ContainsIndex::TrigramTables : ContainsIndex::TrigramColumns;
}

QStringList PersonFilterSql::TrigramCover(const QString& text)
{
    const QList<uint> chars = text.toUcs4();
    const qsizetype size = chars.size();
    QStringList cover;
    auto take = [&](qsizetype from) {
        const QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + from), 3);
        if (!cover.contains(trigram))
            cover << trigram;
    };
    for (qsizetype from = 0; from + MinTrigramLength <= size; from += MinTrigramLength)
        take(from);
    if (size >= MinTrigramLength && size % MinTrigramLength != 0)
        take(size - MinTrigramLength);
    return cover;
}

QString PersonFilterSql::TrigramQuery(const QString& column, const QString& text)
{
    QStringList quoted;
    for (QString trigram : TrigramCover(text))
        quoted << u'"' + trigram.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return column + QStringLiteral(" : (") + quoted.join(QStringLiteral(" AND ")) + u')';
}

TSqlConditions PersonFilterSql::Build(PersonKind kind, const TPersonFilter& filter, ContainsIndex index)
{
    TSqlConditions where;
    // A full-text match that finds exactly the rows of its text, and the conditions it came with.
    struct Exact
    {
        QString table;
        QString match;
        QString text;
    };
    std::optional<Exact> exact;
    auto ftsCondition = [&](const char* mark, const QString& match) {
        const QString table = QLatin1String(mark);
        where.add(QStringLiteral("rowid IN (SELECT rowid FROM ") + table + QStringLiteral(" WHERE ") + table +
                      QStringLiteral(" MATCH ?)"),
                  {match});
        where.PerTable = true;
    };
    auto contains = [&](const char* column, const QString& value) {
        const QString text = value.trimmed();
        if (text.isEmpty())
            return;
        const QString name = QLatin1String(column);
        where.PlanPerValue = true;
        const QStringList cover = TrigramCover(text);
        const bool word = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        if (index == ContainsIndex::TrigramColumns && word && cover.size() < text.toUcs4().size() - 2) {
            // pg_trgm intersects one list per trigram of a LIKE: the cover's LIKEs give it fewer
            // (a long number's digit trigrams are each held by a large share of the rows), and
            // the whole text is tested on the rows found, as an expression the index leaves alone.
            for (const QString& trigram : cover)
                where.add(name + QStringLiteral(" LIKE ?") + LikeEscape, {ContainsPattern(trigram)});
            where.add(u'(' + name + QStringLiteral(" || '') LIKE ?") + LikeEscape, {ContainsPattern(text)});
            return;
        }
        const bool first = where.Text.isEmpty();
        where.add(name + QStringLiteral(" LIKE ?") + LikeEscape, {ContainsPattern(text)});
        // The trigram table finds the rows holding the cover (regardless of case); the LIKE above
        // keeps the exact meaning. Shorter texts have no trigram to look for.
        if (index == ContainsIndex::TrigramTables && !cover.isEmpty()) {
            const QString match = TrigramQuery(name, text);
            ftsCondition(TrigramTableMark, match);
            if (first && trigramMatchExact(text))
                exact = Exact{QLatin1String(TrigramTableMark), match, where.Text};
        }
    };
    // A name of one or two characters holds no trigram: after its LIKE, the rows whose name
    // holds it as one of its single characters or character pairs (the name grams). On SQLite
    // where more rows than the count limit hold the text, the pages walk the time index
    // instead (TPersonQueryStore::Open); PostgreSQL plans for the text.
    auto name = [&](const char* column, const QString& value) {
        const bool first = where.Text.isEmpty();
        contains(column, value);
        const QString text = value.trimmed();
        if (!gramSearchable(text))
            return;
        const QString field = QLatin1String(column);
        if (index == ContainsIndex::TrigramColumns) {
            where.add(QStringLiteral("FN_NameGrams(") + field + QStringLiteral(") @> ARRAY[CAST(? AS text)]"), {text});
        } else if (index == ContainsIndex::TrigramTables) {
            QString quoted = text;
            const QString match = field + QStringLiteral(" : \"") + quoted.replace(u'"', QStringLiteral("\"\"")) + u'"';
            ftsCondition(GramTableMark, match);
            if (first && gramMatchExact(text))
                exact = Exact{QLatin1String(GramTableMark), match, where.Text};
        }
    };
    auto equals = [&](const char* column, const QString& value) {
        const QString text = value.trimmed();
        if (!text.isEmpty())
            where.add(QLatin1String(column) + QStringLiteral(" = ?"), {text});
    };

    if (kind == PersonKind::Domestic) {
        name("F_Name", filter.Name);
        contains("F_CardNum", filter.CardNum);
        AddInitials(where, filter.NamePY);
        contains("F_Address", filter.Address);
        equals("F_Sex", filter.Sex);
        equals("F_Region", filter.Region);
    } else {
        name("F_SurName", filter.SurName);
        name("F_EngName", filter.EngName);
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
    if (exact && exact->text == where.Text) {
        where.CountTable = exact->table;
        where.CountMatch = exact->match;
    }
    return where;
}
