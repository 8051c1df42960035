#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

enum class PersonKind
{
    Domestic, // V_LPerson
    Foreign   // V_FPerson
};

// What the filter dialogs collect. Every text is searched for literally: it reaches the
// statement as a bound value, with the LIKE wildcards escaped.
struct TPersonFilter
{
    enum class Upload
    {
        All,
        Uploaded,
        NotUploaded
    };

    // Contains-matches (both kinds: CardNum; domestic: Name, Address; foreign: SurName, EngName).
    QString Name;
    QString CardNum;
    QString Address;
    QString SurName;
    QString EngName;
    // Prefix of the pinyin initials (stored upper-cased).
    QString NamePY;
    // Exact codes: "1"/"2" sex, region (domestic), nationality (foreign), terminal number.
    QString Sex;
    QString Region;
    QString Nationality;
    QString TerminalNum;
    Upload UploadState = Upload::All;
    // Whole minutes; an invalid value sets no bound. Not applied with NotUploaded: rows not
    // uploaded have no upload time, so the range would always leave nothing.
    QDateTime UploadFrom;
    QDateTime UploadTo;
};

// " AND …" conditions with "?" placeholders and their values, in order.
struct TSqlConditions
{
    QString Text;
    QVariantList Values;
    // A contains-search: how many rows match depends on the text, so the statement is planned
    // for its values at every run (an index walk in time order for a common text, the trigram
    // index for a rare one) rather than once for any value.
    bool PlanPerValue = false;
    // Text names the trigram table of the registration table it is applied to (TrigramTableMark,
    // SQLite): such conditions go on the registration tables one by one, not on the view.
    bool PerTable = false;
    // SQLite, where the full-text match alone finds exactly the rows of the filter (its only
    // condition): the table mark (TrigramTableMark, GramTableMark) and the MATCH value. The count
    // then reads the full-text tables' rowids and no registration row. Empty otherwise.
    QString CountTable;
    QString CountMatch;

    void add(const QString& condition, const QVariantList& values = {});
    // Text for the registration table (T_LPerson …): its own trigram table (FTS_LPerson …).
    QString textFor(const QString& table) const;
};

namespace PersonFilterSql {
// Texts shorter than this (in characters) hold no trigram.
constexpr int MinTrigramLength = 3;
// Stands in a condition's text for the trigram table of the registration table it is applied to.
inline constexpr char TrigramTableMark[] = "{trigrams}";
// The same for its table of name grams: every single character and character pair of the names
// (FTS_LPersonGrams …), where a name of one or two characters is looked for.
inline constexpr char GramTableMark[] = "{grams}";

// How a contains-search of three characters and more finds its rows.
enum class ContainsIndex
{
    // Walks the rows in time order, testing LIKE on each (a text that many rows hold).
    None,
    // SQLite: narrows through the registration table's FTS5 trigram table by rowid (a name of
    // one or two characters: its FTS5 table of name grams).
    TrigramTables,
    // PostgreSQL: the columns' pg_trgm indexes (a name of one or two characters: the GIN over
    // FN_NameGrams(column)).
    TrigramColumns
};
// Text with the table marks replaced by the full-text tables of the registration table.
QString ForTable(QString text, const QString& table);
// The index the session's database offers (SqlDialect::hasTrigramTables()).
ContainsIndex SessionIndex();

// The conditions of a filter for the given kind (fields of the other kind are ignored).
TSqlConditions Build(PersonKind kind, const TPersonFilter& filter, ContainsIndex index);
// Trigrams of the text that cover each of its characters (from the start in steps of three,
// and the last three), without repeats: every row that holds the text holds them all, and
// fewer lists are read than for all of its trigrams. Empty for a text shorter than three.
QStringList TrigramCover(const QString& text);
// An FTS5 query for rows whose column holds every trigram of the cover
// ("F_Name : (\"abc\" AND \"def\")", quotes doubled).
QString TrigramQuery(const QString& column, const QString& text);
// "%text%" with %, _ and the escape character itself escaped for LIKE … ESCAPE '\'.
QString ContainsPattern(const QString& text);
// Pinyin initials starting with the typed letters (upper-cased; compared as they are, no
// wildcards). Prefixes of this many letters have an index with the registration time.
constexpr int IndexedInitials = 2;
void AddInitials(TSqlConditions& where, const QString& typed);
// Upload-time bound in the stored width (12 digits, "yyyyMMddHHmm").
QString MinuteDigits(const QDateTime& time);
} // namespace PersonFilterSql
