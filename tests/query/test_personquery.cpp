/*
 * Tests TPersonQueryStore on both backends: paging forward and back, paging from the end once the
 * count stops at its limit, totals kept without a filter, literal text search, initials, short
 * names through the grams, counts read from the full-text tables, card-number search, upload-time
 * bounds, row texts and code names, a failed query, chunked reads, upload labels, sheet filling
 * and code pickers. The helpers in the anonymous namespace write rows through QueryFixture, with
 * registration times a minute apart, and build the expected identifier lists newest first. init
 * clears the person tables before each test, so every test starts empty.
 */
#include "CodeNames.h"
#include "HomeInstaller.h"
#include "PersonQueryStore.h"
#include "PersonSheet.h"
#include "QueryFixture.h"
#include "SqlDialect.h"
#include "TestLog.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

namespace {
// All registration times count from here, in local time, so newest first follows the identifier
// number.
const QDateTime Base(QDate(2024, 5, 20), QTime(9, 0));

// Registration i: three per minute, alternately current and history rows.
bool addRegistrations(int count, int first = 0)
{
    for (int i = first; i < first + count; ++i) {
        const QVariantMap row{{QStringLiteral("F_PersonId"), QueryFixture::personId(i)},
                              {QStringLiteral("F_Name"), QStringLiteral("人员%1").arg(i)},
                              {QStringLiteral("F_RegTime"), Base.addSecs(60 * (i / 3)).toString(u"yyyyMMddHHmm")}};
        if (!QueryFixture::addDomestic(row, i % 2 ? QStringLiteral("T_LPerson") : QStringLiteral("T_Old_LPerson")))
            return false;
    }
    return true;
}

// The identifiers on the store's current page, in the order shown.
QStringList ids(const TPersonQueryStore& store)
{
    QStringList result;
    for (const auto& row : store.Rows())
        result << row.PersonId;
    return result;
}

// The names on page 1 of a domestic list (and its count); false (with the store's error shown)
// when it does not open.
bool namesOnPageOne(const TPersonFilter& filter, QStringList& names, qint64* count = nullptr)
{
    TCodeNameCache codes;
    TPersonQueryStore store(PersonKind::Domestic, codes);
    if (!store.Open(filter)) {
        qWarning("%s", qPrintable(store.ErrorText()));
        return false;
    }
    for (const auto& row : store.Rows())
        names << row.Cells[0];
    if (count)
        *count = store.RecordCount();
    return true;
}

// Domestic registrations named names[i] (identifier i, all in one minute); with split alternately
// history and current rows.
bool addNamed(const QStringList& names, bool split = false)
{
    for (int i = 0; i < names.size(); ++i)
        if (!QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(i)},
                                        {QStringLiteral("F_Name"), names[i]},
                                        {QStringLiteral("F_RegTime"), QStringLiteral("202405200900")}},
                                       split && i % 2 == 0 ? QStringLiteral("T_Old_LPerson")
                                                           : QStringLiteral("T_LPerson")))
            return false;
    return true;
}

// Identifiers of registrations from..to (inclusive), newest first.
QStringList expected(int from, int to)
{
    QStringList result;
    for (int i = from; i >= to; --i)
        result << QueryFixture::personId(i);
    return result;
}
} // namespace

class PersonQueryTest : public QObject
{
    Q_OBJECT

public:
    explicit PersonQueryTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<QueryFixture>(m_backend);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorText()));
    }
    // Runs before each test, so every test starts with empty person tables.
    void init() { QVERIFY(QueryFixture::clearPersons()); }
    void cleanupTestCase() { m_fixture.reset(); }

    void paging_data();
    void paging();
    void rowInsertedBetweenPagesNeitherRepeatsNorSkips();
    void countStopsAtItsLimit_data();
    void countStopsAtItsLimit();
    void boundedListPagesFromBothEnds();
    void keptTotalAgreesWithTheRows();
    void filterTextIsSearchedLiterally_data();
    void filterTextIsSearchedLiterally();
    void initialsMatchTheirStart_data();
    void initialsMatchTheirStart();
    void shortNamesFindWhatLikeFinds_data();
    void shortNamesFindWhatLikeFinds();
    void shortNamesFollowUpdatesMovesAndDeletes();
    void countsWithoutTheRowsAgreeWithLike_data();
    void countsWithoutTheRowsAgreeWithLike();
    void numberSearchFindsWhatTheTextMatches_data();
    void numberSearchFindsWhatTheTextMatches();
    void uploadTimeBoundsKeepTheirMinutes_data();
    void uploadTimeBoundsKeepTheirMinutes();
    void notUploadedWithTimeRangeFindsTheRowsNotUploaded();
    void rowTextsAndCodeNames();
    void foreignFilterAndNationalityName();
    void failedQueryClearsTheRowsAndLogs();
    void chunksVisitEveryRowOnce();
    void uploadLabelsAgreeForEveryFlag_data();
    void uploadLabelsAgreeForEveryFlag();
    void sheetValuesAreEscaped();
    void pickerRowsComeInDisplayOrderAndNarrow_data();
    void pickerRowsComeInDisplayOrderAndNarrow();

private:
    TestDatabase::Backend m_backend;
    std::unique_ptr<QueryFixture> m_fixture;
};

void PersonQueryTest::paging_data()
{
    // Pages hold 25 rows: 51 rows make 25 + 25 + 1.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lastPageRows");
    QTest::newRow("none") << 0 << 0 << 0;
    QTest::newRow("one") << 1 << 1 << 1;
    QTest::newRow("one page") << 25 << 1 << 25;
    QTest::newRow("one more") << 26 << 2 << 1;
    QTest::newRow("three pages") << 51 << 3 << 1;
}

void PersonQueryTest::paging()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, lastPageRows);
    QVERIFY(addRegistrations(rows));
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Domestic, names);
    // An empty filter lists every domestic registration; page 1 holds the 25 newest, for 26 rows
    // ids 25 down to 1.
    QVERIFY(store.Open({}));
    QCOMPARE(store.RecordCount(), qint64(rows));
    QCOMPARE(store.PageCount(), qint64(pages));
    QCOMPARE(store.CurrentPage(), qint64(1));
    QCOMPARE(ids(store), expected(rows - 1, std::max(0, rows - 25)));

    // Forward to the end, page by page.
    for (int page = 2; page <= pages; ++page) {
        QVERIFY(store.Next());
        QCOMPARE(store.CurrentPage(), qint64(page));
        // Page p starts 25 × (p − 1) below the newest: for 51 rows, page 3 is id 0 alone.
        QCOMPARE(ids(store), expected(rows - 1 - (page - 1) * 25, std::max(0, rows - page * 25)));
    }
    // Next past the last page is refused.
    QVERIFY(!store.Next());

    // The last page from the top is the reversed query and the same rows.
    QVERIFY(store.First() || pages <= 1);
    if (pages > 1) {
        // From page 1, Last goes straight to the last page, which holds the oldest rows (for 26
        // rows, id 0 alone); a second Last has nowhere to go.
        QVERIFY(store.Last());
        QCOMPARE(store.CurrentPage(), qint64(pages));
        QCOMPARE(store.Rows().size(), lastPageRows);
        QCOMPARE(ids(store), expected(lastPageRows - 1, 0));
        QVERIFY(!store.Last());
        // And back up again.
        for (int page = pages - 1; page >= 1; --page) {
            QVERIFY(store.Previous());
            QCOMPARE(store.CurrentPage(), qint64(page));
            // No max() here: every page above the last is full.
            QCOMPARE(ids(store), expected(rows - 1 - (page - 1) * 25, rows - page * 25));
        }
    }
    // Previous is refused on page 1, and on an empty list.
    QVERIFY(!store.Previous());
}

void PersonQueryTest::rowInsertedBetweenPagesNeitherRepeatsNorSkips()
{
    QVERIFY(addRegistrations(30));
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Domestic, names);
    QVERIFY(store.Open({}));
    // Registration 30 is the newest, added after page 1 (29..5) was shown.
    QVERIFY(addRegistrations(1, 30));
    QVERIFY(store.Next());
    // Page 2 continues after the last row shown: an offset of 25 would now start at id 5,
    // repeating it and leaving out 0.
    QCOMPARE(ids(store), expected(4, 0));
}

void PersonQueryTest::countStopsAtItsLimit_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("bounded");
    QTest::addColumn<qint64>("pages");
    // A limit of 30 rows: counted exactly up to it, "more than 30" past it.
    QTest::newRow("filter, at the limit") << true << 30 << qint64(30) << false << qint64(2);
    QTest::newRow("filter, one past the limit") << true << 31 << qint64(30) << true << qint64(2);
    QTest::newRow("filter, far past the limit") << true << 80 << qint64(30) << true << qint64(2);
    // Without a filter the kept table sizes are exact, whatever their number.
    QTest::newRow("no filter, past the limit") << false << 31 << qint64(31) << false << qint64(2);
}

void PersonQueryTest::countStopsAtItsLimit()
{
    QFETCH(bool, filtered);
    QFETCH(int, rows);
    QFETCH(qint64, count);
    QFETCH(bool, bounded);
    QFETCH(qint64, pages);
    QVERIFY(addRegistrations(rows));
    TCodeNameCache names;
    // Page size 25, count limit 30.
    TPersonQueryStore store(PersonKind::Domestic, names, 25, QString(), 30);
    TPersonFilter filter;
    // The name filter matches every row addRegistrations writes, so filtered and unfiltered lists
    // hold the same rows and differ only in how they are counted.
    if (filtered)
        filter.Name = QStringLiteral("人员");
    QVERIFY(store.Open(filter));
    QCOMPARE(store.RecordCount(), count);
    QCOMPARE(store.CountBounded(), bounded);
    QCOMPARE(store.PageCount(), pages);
    // Page 1 is the 25 newest, whatever the count.
    QCOMPARE(ids(store), expected(rows - 1, rows - 25));
}

void PersonQueryTest::boundedListPagesFromBothEnds()
{
    QVERIFY(addRegistrations(60));
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Domestic, names, 25, QString(), 30);
    TPersonFilter filter;
    filter.Name = QStringLiteral("人员");
    QVERIFY(store.Open(filter));
    QVERIFY(store.CountBounded());
    // Forward from the top until a page comes short, past the pages the count promised.
    QVERIFY(store.Next());
    QVERIFY(store.Next());
    QCOMPARE(store.CurrentPage(), qint64(3));
    QCOMPARE(ids(store), expected(9, 0));
    QVERIFY(!store.Next());
    QCOMPARE(store.CurrentPage(), qint64(3));

    // "最后页": the reversed query, a full page, counted from the end.
    QVERIFY(store.First());
    // Last gives ids 24..0, a full page, not the 10 rows of page 3 from the top, and pages are now
    // counted from the end.
    QVERIFY(store.Last());
    QVERIFY(store.PagedFromEnd());
    QCOMPARE(store.CurrentPage(), qint64(1));
    QCOMPARE(ids(store), expected(24, 0));
    // At the oldest end, Last and Next are both refused.
    QVERIFY(!store.Last());
    QVERIFY(!store.Next());
    // Previous moves toward newer rows: page 2 from the end is ids 49..25.
    QVERIFY(store.Previous());
    QCOMPARE(store.CurrentPage(), qint64(2));
    QCOMPARE(ids(store), expected(49, 25));
    QVERIFY(store.Next());
    QCOMPARE(store.CurrentPage(), qint64(1));
    QCOMPARE(ids(store), expected(24, 0));
    // Up past the top: the list starts again at page 1 with the newest rows.
    QVERIFY(store.Previous());
    // The first Previous shows 49..25 again; above them only ids 59..50 remain, less than a page,
    // so the second gives the top page 59..35 and paging from the end stops.
    QVERIFY(store.Previous());
    QVERIFY(!store.PagedFromEnd());
    QCOMPARE(store.CurrentPage(), qint64(1));
    QCOMPARE(ids(store), expected(59, 35));
    QVERIFY(!store.Previous());
}

void PersonQueryTest::keptTotalAgreesWithTheRows()
{
    TCodeNameCache names;
    TPersonQueryStore domestic(PersonKind::Domestic, names);
    TPersonQueryStore foreign(PersonKind::Foreign, names);
    // Opens both stores without a filter and checks their counts against COUNT(*) on the views; an
    // unfiltered count must not be bounded.
    auto agree = [&] {
        const QString counted = QStringLiteral("SELECT COUNT(*) FROM %1");
        SqlCall lCount;
        SqlCall fCount;
        return domestic.Open({}) && foreign.Open({}) && lCount.exec(counted.arg(QStringLiteral("V_LPerson"))) &&
               lCount.next() && fCount.exec(counted.arg(QStringLiteral("V_FPerson"))) && fCount.next() &&
               domestic.RecordCount() == lCount.value(0).toLongLong() &&
               foreign.RecordCount() == fCount.value(0).toLongLong() && !domestic.CountBounded();
    };
    QVERIFY(agree());
    // Registered one at a time and several in one statement.
    QVERIFY(addRegistrations(5));
    // A foreign row with only an identifier; its other columns are addForeign's defaults.
    QVERIFY(QueryFixture::addForeign({{QStringLiteral("F_PersonId"), QStringLiteral("F1")}}));
    QVERIFY(QueryFixture::exec(QStringLiteral("INSERT INTO T_LPerson (F_PersonId, F_IsUpload) VALUES ('M1', '0'), "
                                              "('M2', '0'), ('M3', '0')")));
    QVERIFY(agree());
    // The 5 registrations plus M1..M3.
    QCOMPARE(domestic.RecordCount(), qint64(8));
    // Uploaded: still on file.
    QVERIFY(QueryFixture::exec(QStringLiteral("UPDATE T_LPerson SET F_IsUpload = '1'")));
    QVERIFY(agree());
    // Cleaned up: current rows moved to the history, old history removed.
    QVERIFY(QueryFixture::exec(QStringLiteral("INSERT INTO T_Old_LPerson (F_PersonId, F_IsUpload) "
                                              "SELECT F_PersonId, F_IsUpload FROM T_LPerson")));
    QVERIFY(QueryFixture::exec(QStringLiteral("DELETE FROM T_LPerson")));
    QVERIFY(agree());
    QVERIFY(QueryFixture::exec(QStringLiteral("DELETE FROM T_Old_LPerson WHERE F_PersonId LIKE 'M%'")));
    QVERIFY(QueryFixture::exec(QStringLiteral("DELETE FROM T_FPerson")));
    QVERIFY(agree());
    // What remains: registrations 0..4 in the history, with the M rows deleted and no foreign row.
    QCOMPARE(domestic.RecordCount(), qint64(5));
    QCOMPARE(foreign.RecordCount(), qint64(0));
}

void PersonQueryTest::filterTextIsSearchedLiterally_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("found");
    // The quote reaches the query as text: O'B finds O'Brien and nothing fails.
    QTest::newRow("quote") << QStringLiteral("O'B") << QStringList{QStringLiteral("O'Brien")};
    // % and _ match only themselves: 100% does not find 1000, and a_b does not find axb.
    QTest::newRow("percent") << QStringLiteral("100%") << QStringList{QStringLiteral("100%张")};
    QTest::newRow("underscore") << QStringLiteral("a_b") << QStringList{QStringLiteral("a_b")};
    QTest::newRow("backslash") << QStringLiteral("c\\d") << QStringList{QStringLiteral("c\\d")};
    QTest::newRow("contains") << QStringLiteral("张") << QStringList{QStringLiteral("100%张"), QStringLiteral("张三")};
    // Three characters and more also go through the trigram tables on SQLite.
    QTest::newRow("three characters") << QStringLiteral("阳春花") << QStringList{QStringLiteral("欧阳春花")};
    QTest::newRow("double quotes") << QStringLiteral("\"hi\"") << QStringList{QStringLiteral("say \"hi\"")};
    // Case counts: abc does not find ABCdef, while Cde does.
    QTest::newRow("case kept") << QStringLiteral("abc") << QStringList{};
    QTest::newRow("case kept, found") << QStringLiteral("Cde") << QStringList{QStringLiteral("ABCdef")};
}

void PersonQueryTest::filterTextIsSearchedLiterally()
{
    QFETCH(QString, name);
    QFETCH(QStringList, found);
    // Ten names, within one page; both lists are sorted before comparing, so only which rows are
    // found is checked.
    const QStringList names{QStringLiteral("O'Brien"), QStringLiteral("100%张"),   QStringLiteral("1000"),
                            QStringLiteral("a_b"),     QStringLiteral("axb"),      QStringLiteral("c\\d"),
                            QStringLiteral("张三"),    QStringLiteral("欧阳春花"), QStringLiteral("say \"hi\""),
                            QStringLiteral("ABCdef")};
    QVERIFY(addNamed(names));
    TPersonFilter filter;
    filter.Name = name;
    QStringList shown;
    QVERIFY(namesOnPageOne(filter, shown));
    shown.sort();
    found.sort();
    QCOMPARE(shown, found);
}

void PersonQueryTest::initialsMatchTheirStart_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found"); // newest first
    // Stored i is registered i minutes after Base, so the newest match comes first: Z_W (7) before
    // Z%W (6) down to Z (0); WZ is left out, its Z not at the start.
    QTest::newRow("one letter") << QStringLiteral("Z")
                                << QStringList{QStringLiteral("Z_W"), QStringLiteral("Z%W"), QStringLiteral("ZX"),
                                               QStringLiteral("ZWY"), QStringLiteral("ZWX"), QStringLiteral("ZW"),
                                               QStringLiteral("Z")};
    // Spaces around the typed initials are dropped and letters upper-cased.
    QTest::newRow("two letters, typed in lower case")
        << QStringLiteral(" zw ") << QStringList{QStringLiteral("ZWY"), QStringLiteral("ZWX"), QStringLiteral("ZW")};
    QTest::newRow("three letters") << QStringLiteral("ZWX") << QStringList{QStringLiteral("ZWX")};
    QTest::newRow("longer than any") << QStringLiteral("ZWXY") << QStringList{};
    QTest::newRow("percent is a letter") << QStringLiteral("Z%") << QStringList{QStringLiteral("Z%W")};
    QTest::newRow("underscore is a letter") << QStringLiteral("Z_W") << QStringList{QStringLiteral("Z_W")};
    QTest::newRow("not at the start") << QStringLiteral("W") << QStringList{QStringLiteral("WZ")};
}

// The initials typed are the start of the stored ones (upper-cased), letter for letter.
void PersonQueryTest::initialsMatchTheirStart()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    const QStringList stored{QStringLiteral("Z"),   QStringLiteral("WZ"),  QStringLiteral("ZW"),
                             QStringLiteral("ZWX"), QStringLiteral("ZWY"), QStringLiteral("ZX"),
                             QStringLiteral("Z%W"), QStringLiteral("Z_W"), QString()};
    // The empty name gets a NULL F_Name_PY; rows alternate between history and current tables, so
    // both are searched.
    for (int i = 0; i < stored.size(); ++i)
        QVERIFY(QueryFixture::addDomestic(
            {{QStringLiteral("F_PersonId"), QueryFixture::personId(i)},
             {QStringLiteral("F_Name"), stored[i]},
             {QStringLiteral("F_Name_PY"), stored[i].isEmpty() ? QVariant() : QVariant(stored[i])},
             {QStringLiteral("F_RegTime"), Base.addSecs(60 * i).toString(u"yyyyMMddHHmm")}},
            i % 2 ? QStringLiteral("T_LPerson") : QStringLiteral("T_Old_LPerson")));
    TPersonFilter filter;
    filter.NamePY = typed;
    QStringList shown;
    qint64 count = 0;
    QVERIFY(namesOnPageOne(filter, shown, &count));
    QCOMPARE(shown, found);
    // The count equals the rows found, so it uses the same match.
    QCOMPARE(count, qint64(found.size()));
}

void PersonQueryTest::numberSearchFindsWhatTheTextMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("countLimit");
    // Some of the text's trigrams are left out of the index search (repeats, overlaps): the rows
    // found are still exactly those holding the text. Past the count limit the pages walk the
    // rows in time order instead.
    const QStringList texts{QStringLiteral("1111111"),    QStringLiteral("1111"),   QStringLiteral("111"),
                            QStringLiteral("11"),         QStringLiteral("1101"),   QStringLiteral("1234"),
                            QStringLiteral("5111051119"), QStringLiteral("051119"), QStringLiteral("51110511190"),
                            QStringLiteral("5X"),         QStringLiteral("5x1110"), QStringLiteral("%34_5"),
                            QStringLiteral("\"6'7"),      QStringLiteral("34%3")};
    for (const QString& text : texts) {
        // Each text twice: a limit of 10000 that counts every match, and a limit of 1 that bounds
        // any list of two or more.
        QTest::newRow(qPrintable(text + QStringLiteral(", counted"))) << text << qint64(10000);
        QTest::newRow(qPrintable(text + QStringLiteral(", past the count limit"))) << text << qint64(1);
    }
}

void PersonQueryTest::numberSearchFindsWhatTheTextMatches()
{
    QFETCH(QString, text);
    QFETCH(qint64, countLimit);
    const QStringList numbers{QStringLiteral("110101199003071111"),
                              QStringLiteral("110101111111111234"),
                              QStringLiteral("51110511191234567X"),
                              QStringLiteral("440305198511105111"),
                              QStringLiteral("5111051119"),
                              QStringLiteral("12%34_5\"6'7"),
                              QStringLiteral("1234%34x5"),
                              QStringLiteral("abc5x11105111"),
                              QStringLiteral("11"),
                              QStringLiteral("9111111112")};
    // Newest first: what the list shows, page after page.
    QStringList found;
    // found is built with QString::contains and prepended, so it is newest first like the list;
    // rows are a minute apart and alternate between the tables.
    for (int i = 0; i < numbers.size(); ++i) {
        QVERIFY(
            QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(i)},
                                       {QStringLiteral("F_CardNum"), numbers[i]},
                                       {QStringLiteral("F_RegTime"), Base.addSecs(60 * i).toString(u"yyyyMMddHHmm")}},
                                      i % 2 ? QStringLiteral("T_LPerson") : QStringLiteral("T_Old_LPerson")));
        if (numbers[i].contains(text))
            found.prepend(QueryFixture::personId(i));
    }
    TCodeNameCache names;
    // Two rows a page make even a few matches span several pages.
    TPersonQueryStore store(PersonKind::Domestic, names, 2, QString(), countLimit);
    TPersonFilter filter;
    filter.CardNum = text;
    QVERIFY2(store.Open(filter), qPrintable(store.ErrorText()));
    // Bounded exactly when the matches outnumber the limit.
    QCOMPARE(store.CountBounded(), found.size() > countLimit);
    QStringList shown = ids(store);
    // Walk every page; together they must be exactly the matches, none twice.
    while (store.Next())
        shown += ids(store);
    QCOMPARE(shown, found);
    // The end and back up, newer rows before a key.
    if (found.size() > 2) {
        // With 5 matches counted, Last holds the oldest 1 and Previous found.mid(2, 2); bounded,
        // Last holds a full page found.mid(3) and Previous found.mid(1, 2). With 3 matches
        // bounded, Previous gives found.mid(0, 2), the top page.
        QVERIFY(store.First());
        QVERIFY(store.Last());
        const qsizetype last = store.Rows().size();
        QCOMPARE(ids(store), found.mid(found.size() - last));
        QVERIFY(store.Previous());
        // (A list counted past its limit starts again at the top where no full page is above.)
        QCOMPARE(ids(store), found.mid(std::max<qsizetype>(0, found.size() - last - 2), 2));
    }
}

void PersonQueryTest::shortNamesFindWhatLikeFinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<bool>("throughGrams");
    const auto names = [](const char* joined) { return QString::fromUtf8(joined).split(u' ', Qt::SkipEmptyParts); };
    QTest::newRow("first character, a name of one") << QStringLiteral("王") << names("100%王 王 王五 王五六") << true;
    QTest::newRow("last character") << QStringLiteral("五") << names("王五 王五六") << true;
    QTest::newRow("one character anywhere") << QStringLiteral("建") << names("国建 建 张建国") << true;
    QTest::newRow("two at the end") << QStringLiteral("建国") << names("张建国") << true;
    QTest::newRow("two, a whole name") << QStringLiteral("王五") << names("王五 王五六") << true;
    QTest::newRow("two in the middle") << QStringLiteral("阳春") << names("欧阳春花") << true;
    QTest::newRow("none") << QStringLiteral("无") << QStringList{} << true;
    // %, _ or - typed alone does not go through the grams; the flag says which texts must.
    QTest::newRow("percent typed") << QStringLiteral("%") << names("100%王") << false;
    QTest::newRow("percent and character") << QStringLiteral("%王") << names("100%王") << true;
    QTest::newRow("underscore typed") << QStringLiteral("_") << names("a_b") << false;
    QTest::newRow("underscore and letter") << QStringLiteral("_b") << names("a_b") << true;
    QTest::newRow("capital kept") << QStringLiteral("A") << names("A-b xAB") << true;
    QTest::newRow("small pair kept") << QStringLiteral("ab") << names("ab") << true;
    QTest::newRow("capital pair kept") << QStringLiteral("AB") << names("xAB") << true;
    QTest::newRow("letter and dash") << QStringLiteral("A-") << names("A-b") << true;
    QTest::newRow("dash alone") << QStringLiteral("-") << names("A-b") << false;
    QTest::newRow("before a space") << QStringLiteral("李") << QStringList{QStringLiteral("李 四")} << true;
}

// A name of one or two characters has no trigram: it narrows through the name grams (single
// characters and pairs), and finds exactly what the bound LIKE finds.
void PersonQueryTest::shortNamesFindWhatLikeFinds()
{
    QFETCH(QString, name);
    QFETCH(QStringList, found);
    QFETCH(bool, throughGrams);
    const QStringList names =
        QString::fromUtf8("张建国 王五 王 建 国建 A-b ab xAB 100%王 a_b 王五六 欧阳春花").split(u' ') +
        QStringList{QStringLiteral("李 四")};
    // Names split over both tables, all registered in one minute.
    QVERIFY(addNamed(names, true));
    TPersonFilter filter;
    filter.Name = name;
    // The SQL built for T_LPerson names a Grams table exactly when the row's flag says so.
    QCOMPARE(PersonFilterSql::Build(PersonKind::Domestic, filter, PersonFilterSql::SessionIndex())
                 .textFor(QStringLiteral("T_LPerson"))
                 .contains(QStringLiteral("Grams")),
             throughGrams);
    QStringList shown;
    qint64 count = -1;
    QVERIFY(namesOnPageOne(filter, shown, &count));
    shown.sort();
    found.sort();
    QCOMPARE(shown, found);
    // The count agrees with the rows shown, not only the page.
    QCOMPARE(count, qint64(found.size()));
}

// The grams change with the registration in its transaction: a renamed, moved (to the history)
// or deleted registration is found by its name as it is now, domestic and foreign.
void PersonQueryTest::shortNamesFollowUpdatesMovesAndDeletes()
{
    TCodeNameCache codes;
    TPersonQueryStore domestic(PersonKind::Domestic, codes);
    TPersonQueryStore foreign(PersonKind::Foreign, codes);
    auto domesticIds = [&](const QString& name) {
        TPersonFilter filter;
        filter.Name = name;
        return domestic.Open(filter) ? ids(domestic) : QStringList{QStringLiteral("failed")};
    };
    auto foreignIds = [&](const QString& surName, const QString& engName) {
        TPersonFilter filter;
        filter.SurName = surName;
        filter.EngName = engName;
        return foreign.Open(filter) ? ids(foreign) : QStringList{QStringLiteral("failed")};
    };
    const QString p1 = QueryFixture::personId(1);
    const QString f1 = QueryFixture::personId(1, u'F');
    QVERIFY(QueryFixture::addDomestic(
        {{QStringLiteral("F_PersonId"), p1}, {QStringLiteral("F_Name"), QStringLiteral("张建国")}}));
    QVERIFY(QueryFixture::addForeign({{QStringLiteral("F_PersonId"), f1},
                                      {QStringLiteral("F_SurName"), QStringLiteral("LI")},
                                      {QStringLiteral("F_EngName"), QStringLiteral("XU WEI")}}));
    QCOMPARE(domesticIds(QStringLiteral("建国")), QStringList{p1});
    QCOMPARE(foreignIds(QStringLiteral("I"), QStringLiteral("WE")), QStringList{f1});

    QVERIFY(QueryFixture::exec(QStringLiteral("UPDATE T_LPerson SET F_Name = ?"), {QStringLiteral("张卫东")}));
    QVERIFY(QueryFixture::exec(QStringLiteral("UPDATE T_FPerson SET F_EngName = ?"), {QStringLiteral("MING")}));
    // After the rename the old name's characters are no longer found and the new ones are: the
    // grams changed with the row.
    QCOMPARE(domesticIds(QStringLiteral("建")), QStringList{});
    QCOMPARE(domesticIds(QStringLiteral("卫东")), QStringList{p1});
    // WE was only in the old given name; LI and NG match the surname and MING.
    QCOMPARE(foreignIds(QString(), QStringLiteral("WE")), QStringList{});
    QCOMPARE(foreignIds(QStringLiteral("LI"), QStringLiteral("NG")), QStringList{f1});

    // Cleaned up: moved to the history in one transaction.
    for (const char* kind : {"LPerson", "FPerson"}) {
        const QString table = QLatin1String(kind);
        DbTransaction move;
        // SELECT * copies columns by position, so the history table needs the current table's
        // columns in the same order.
        QVERIFY(QueryFixture::exec(QStringLiteral("INSERT INTO T_Old_%1 SELECT * FROM T_%1").arg(table)));
        QVERIFY(QueryFixture::exec(QStringLiteral("DELETE FROM T_%1").arg(table)));
        QVERIFY(move.commit());
    }
    // The moved rows are found in the history by their present names.
    QCOMPARE(domesticIds(QStringLiteral("卫")), QStringList{p1});
    QCOMPARE(foreignIds(QStringLiteral("L"), QStringLiteral("M")), QStringList{f1});

    QVERIFY(QueryFixture::exec(QStringLiteral("DELETE FROM T_Old_LPerson")));
    QVERIFY(QueryFixture::exec(QStringLiteral("DELETE FROM T_Old_FPerson")));
    // Deleted rows leave no grams behind to match.
    QCOMPARE(domesticIds(QStringLiteral("卫")), QStringList{});
    QCOMPARE(foreignIds(QStringLiteral("L"), QString()), QStringList{});
}

void PersonQueryTest::countsWithoutTheRowsAgreeWithLike_data()
{
    QTest::addColumn<bool>("domestic");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sex");
    // SQLite: the count reads the full-text tables alone.
    QTest::addColumn<bool>("alone");
    const QString name = QStringLiteral("F_Name");
    const QString address = QStringLiteral("F_Address");
    const QString none;
    // The cases cover one and two characters, repeats, texts at the 30-character width, spaces,
    // letters and wildcards, an extra F_Sex condition, and three and four characters in names and
    // addresses; alone marks those whose count needs no registration row on SQLite.
    QTest::newRow("one character") << true << name << QStringLiteral("王") << none << true;
    QTest::newRow("last character at the width") << true << name << QStringLiteral("翔") << none << true;
    QTest::newRow("pair at the width") << true << name << QStringLiteral("王翔") << none << true;
    QTest::newRow("pair") << true << name << QStringLiteral("王五") << none << true;
    QTest::newRow("repeated pair") << true << name << QStringLiteral("王王") << none << true;
    QTest::newRow("pair across a space") << true << name << QStringLiteral("五王") << none << true;
    QTest::newRow("accented pair, case kept") << true << name << QStringLiteral("éÉ") << none << true;
    QTest::newRow("wide space inside") << true << name << QStringLiteral("王　五") << none << false;
    QTest::newRow("padded") << true << name << QStringLiteral(" 五 ") << none << true;
    QTest::newRow("with a letter") << true << name << QStringLiteral("a王") << none << false;
    QTest::newRow("capital") << true << name << QStringLiteral("A") << none << false;
    QTest::newRow("percent and character") << true << name << QStringLiteral("%王") << none << false;
    QTest::newRow("underscore and character") << true << name << QStringLiteral("王_") << none << false;
    QTest::newRow("with another condition") << true << name << QStringLiteral("王") << QStringLiteral("1") << false;
    QTest::newRow("three Han in a name") << true << name << QStringLiteral("中山路") << none << true;
    QTest::newRow("three Han") << true << address << QStringLiteral("中山路") << none << true;
    QTest::newRow("three Han, repeated") << true << address << QStringLiteral("山路中") << none << true;
    QTest::newRow("three with case") << true << address << QStringLiteral("ÄÄÄ") << none << false;
    QTest::newRow("three with a digit") << true << address << QStringLiteral("路1号") << none << false;
    QTest::newRow("four Han") << true << address << QStringLiteral("中山路中") << none << false;
    QTest::newRow("foreign surname") << false << QStringLiteral("F_SurName") << QStringLiteral("李") << none << true;
    QTest::newRow("foreign given names") << false << QStringLiteral("F_EngName") << QStringLiteral("Ян") << none
                                         << true;
}

// Where the full-text match alone finds the rows (SQLite), the count reads no registration row;
// it stays what the LIKE counts on awkward texts, through renames, moves to the history and
// deletions, and at a count limit.
void PersonQueryTest::countsWithoutTheRowsAgreeWithLike()
{
    QFETCH(bool, domestic);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(QString, sex);
    QFETCH(bool, alone);
    const QString wide = QString(28, QChar(0x5f20)); // 张 × 28: the text ends at the width
    const QStringList names =
        QString::fromUtf8("王 王五 王五六 王王王 五王五王 a王 王A 王-五 王_五 100%王 Éé王 éÉ "
                          "中山路 中山 山路 ÄÄÄ")
            .split(u' ') +
        QStringList{QStringLiteral("王 五"), QStringLiteral("王　五"), wide + QStringLiteral("王翔"),
                    QStringLiteral("翔") + wide + QStringLiteral("张")};
    // One address has 200 characters, 197 × 一 followed by 中山路.
    const QStringList addresses =
        QString::fromUtf8("中山路1号 中山中山路路 ZHONG中山路 中山路中山路 山路中山 äää ÄÄÄ "
                          "中山 路1号")
            .split(u' ') +
        QStringList{QStringLiteral("中山 路"), QString(197, QChar(0x4e00)) + QStringLiteral("中山路")};
    const QStringList foreignNames = QString::fromUtf8("李 LI李 李李 Ли Ян ЯН Янина xЯн").split(u' ');
    // Rows run to the longer list; QStringList::value gives an empty string past a list's end.
    // Each row with i % 3 == 0 has F_Sex 2.
    for (int i = 0; i < std::max(names.size(), addresses.size()); ++i)
        QVERIFY(QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(i)},
                                           {QStringLiteral("F_Name"), names.value(i)},
                                           {QStringLiteral("F_Address"), addresses.value(i)},
                                           {QStringLiteral("F_Sex"), i % 3 ? QStringLiteral("1") : QStringLiteral("2")},
                                           {QStringLiteral("F_RegTime"), QStringLiteral("202405200900")}},
                                          i % 2 ? QStringLiteral("T_LPerson") : QStringLiteral("T_Old_LPerson")));
    for (int i = 0; i < foreignNames.size(); ++i)
        QVERIFY(QueryFixture::addForeign({{QStringLiteral("F_PersonId"), QueryFixture::personId(i, u'F')},
                                          {QStringLiteral("F_SurName"), foreignNames[i]},
                                          {QStringLiteral("F_EngName"), foreignNames[foreignNames.size() - 1 - i]},
                                          {QStringLiteral("F_RegTime"), QStringLiteral("202405200900")}},
                                         i % 2 ? QStringLiteral("T_FPerson") : QStringLiteral("T_Old_FPerson")));

    const PersonKind kind = domestic ? PersonKind::Domestic : PersonKind::Foreign;
    TPersonFilter filter;
    (column == u"F_Name"      ? filter.Name
     : column == u"F_Address" ? filter.Address
     : column == u"F_SurName" ? filter.SurName
                              : filter.EngName) = text;
    filter.Sex = sex;

    const QString table = domestic ? QStringLiteral("LPerson") : QStringLiteral("FPerson");
    auto check = [&](const char* state) {
        // The reference count: LIKE with the contains pattern of the trimmed text and backslash as
        // escape, plus F_Sex when given.
        SqlCall like;
        QVERIFY(like.exec(QStringLiteral("SELECT COUNT(*) FROM V_") + table + QStringLiteral(" WHERE ") + column +
                              QStringLiteral(" LIKE ? ESCAPE '\\'") +
                              (sex.isEmpty() ? QString() : QStringLiteral(" AND F_Sex = ?")),
                          sex.isEmpty() ? QVariantList{PersonFilterSql::ContainsPattern(text.trimmed())}
                                        : QVariantList{PersonFilterSql::ContainsPattern(text.trimmed()), sex}));
        QVERIFY(like.next());
        const qint64 expected = like.text(0).toLongLong();
        TCodeNameCache codes;
        for (const qint64 limit : {TPersonQueryStore::DefaultCountLimit, qint64(2)}) {
            TPersonQueryStore store(kind, codes, TPersonQueryStore::DefaultPageSize, QString(), limit);
            QVERIFY2(store.Open(filter), qPrintable(store.ErrorText()));
            // For each limit the store's count is the LIKE count capped at the limit, bounded only
            // when the LIKE count exceeds it: 5 matches at limit 2 give 2, bounded.
            QVERIFY2(store.RecordCount() == std::min(expected, limit) && store.CountBounded() == (expected > limit),
                     qPrintable(QStringLiteral("%1, limit %2: %3 counted, %4 by LIKE")
                                    .arg(QLatin1String(state))
                                    .arg(limit)
                                    .arg(store.RecordCount())
                                    .arg(expected)));
        }
    };
    check("as written");
    // Renamed, in both tables.
    for (const QString& prefix : {QStringLiteral("T_"), QStringLiteral("T_Old_")})
        QVERIFY(QueryFixture::exec(QStringLiteral("UPDATE ") + prefix + table + QStringLiteral(" SET ") + column +
                                   QStringLiteral(" = substr(") + column + QStringLiteral(", 2) || substr(") + column +
                                   QStringLiteral(", 1, 1)")));
    check("renamed");
    // Half of the current rows moved to the history in one transaction.
    {
        DbTransaction move;
        // The three lowest identifiers of the current table; SELECT * relies on both tables having
        // the same column order.
        const QString half = QStringLiteral(" WHERE F_PersonId IN (SELECT F_PersonId FROM T_") + table +
                             QStringLiteral(" ORDER BY F_PersonId LIMIT 3)");
        QVERIFY(QueryFixture::exec(QStringLiteral("INSERT INTO T_Old_%1 SELECT * FROM T_%1").arg(table) + half));
        QVERIFY(QueryFixture::exec(QStringLiteral("DELETE FROM T_") + table + half));
        QVERIFY(move.commit());
    }
    check("moved");
    // Then the four highest identifiers left in the history are deleted.
    QVERIFY(QueryFixture::exec(QStringLiteral("DELETE FROM T_Old_") + table +
                               QStringLiteral(" WHERE F_PersonId IN (SELECT F_PersonId FROM T_Old_") + table +
                               QStringLiteral(" ORDER BY F_PersonId DESC LIMIT 4)")));
    check("deleted");
    const bool sqlite = DbSession::dialect().hasTrigramTables();
    // A CountTable is chosen only on SQLite and only for the cases marked alone.
    QCOMPARE(!PersonFilterSql::Build(kind, filter, PersonFilterSql::SessionIndex()).CountTable.isEmpty(),
             sqlite && alone);
}

void PersonQueryTest::uploadTimeBoundsKeepTheirMinutes_data()
{
    QTest::addColumn<QString>("uploadTime");
    QTest::addColumn<bool>("inRange");
    // The bounds are whole minutes: 08:00 to 17:59 take 12- and 14-digit upload times through
    // 17:59:59, and nothing at 07:59 or 18:00.
    QTest::newRow("first minute, 12 digits") << QStringLiteral("202405200800") << true;
    QTest::newRow("first minute, 14 digits") << QStringLiteral("20240520080059") << true;
    QTest::newRow("before") << QStringLiteral("202405200759") << false;
    QTest::newRow("last minute, 12 digits") << QStringLiteral("202405201759") << true;
    QTest::newRow("last minute, 14 digits") << QStringLiteral("20240520175959") << true;
    QTest::newRow("after") << QStringLiteral("202405201800") << false;
}

void PersonQueryTest::uploadTimeBoundsKeepTheirMinutes()
{
    QFETCH(QString, uploadTime);
    QFETCH(bool, inRange);
    // Registered at 07:00, before the range, so only the upload time is filtered.
    QVERIFY(QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(1)},
                                       {QStringLiteral("F_RegTime"), QStringLiteral("202405200700")},
                                       {QStringLiteral("F_IsUpload"), QStringLiteral("1")},
                                       {QStringLiteral("F_UploadTime"), uploadTime}}));
    TPersonFilter filter;
    filter.UploadState = TPersonFilter::Upload::Uploaded;
    filter.UploadFrom = QDateTime(QDate(2024, 5, 20), QTime(8, 0));
    filter.UploadTo = QDateTime(QDate(2024, 5, 20), QTime(17, 59));
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Domestic, names);
    QVERIFY(store.Open(filter));
    QCOMPARE(store.RecordCount(), qint64(inRange ? 1 : 0));
}

void PersonQueryTest::notUploadedWithTimeRangeFindsTheRowsNotUploaded()
{
    QVERIFY(addRegistrations(3));
    TPersonFilter filter;
    filter.UploadState = TPersonFilter::Upload::NotUploaded;
    filter.UploadFrom = QDateTime(QDate(2024, 5, 20), QTime(0, 0));
    filter.UploadTo = QDateTime(QDate(2024, 5, 20), QTime(23, 59));
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Domestic, names);
    QVERIFY(store.Open(filter));
    // All three rows are counted, though none has an upload time in the range.
    QCOMPARE(store.RecordCount(), qint64(3));
}

void PersonQueryTest::rowTextsAndCodeNames()
{
    QVERIFY(QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(1)},
                                       {QStringLiteral("F_Name"), QStringLiteral("张三")},
                                       {QStringLiteral("F_Sex"), QStringLiteral("2")},
                                       {QStringLiteral("F_BirthDay"), QStringLiteral("19800102")},
                                       {QStringLiteral("F_CardType"), QStringLiteral("11")},
                                       {QStringLiteral("F_CardNum"), QStringLiteral("110101198001020028")},
                                       {QStringLiteral("F_RegTime"), QStringLiteral("202405200900")},
                                       {QStringLiteral("F_IsUpload"), QStringLiteral("1")},
                                       {QStringLiteral("F_UploadTime"), QStringLiteral("202405201030")}}));
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Domestic, names);
    QVERIFY(store.Open({}));
    QCOMPARE(store.Rows().size(), 1);
    // The domestic cells in order: name, sex and card type as code names, birthday as yyyy-MM-dd,
    // card number, upload label, upload time as yyyy-MM-dd HH:mm, identifier.
    QCOMPARE(store.Rows().first().Cells,
             QStringList({QStringLiteral("张三"), QStringLiteral("女"), QStringLiteral("1980-01-02"),
                          QStringLiteral("二代身份证"), QStringLiteral("110101198001020028"), QStringLiteral("已上传"),
                          QStringLiteral("2024-05-20 10:30"), QueryFixture::personId(1)}));
    // The same cache also answers region codes.
    QCOMPARE(names.RegionName(QStringLiteral("110101")), QStringLiteral("北京市东城区"));
}

void PersonQueryTest::foreignFilterAndNationalityName()
{
    // i = 0 is BROWN of USA in the history; i = 1 SMITH and i = 2 BROWN, both GBR, in the current
    // table; all share 09:00.
    for (int i = 0; i < 3; ++i)
        QVERIFY(QueryFixture::addForeign(
            {{QStringLiteral("F_PersonId"), QueryFixture::personId(i, u'F')},
             {QStringLiteral("F_SurName"), i == 1 ? QStringLiteral("SMITH") : QStringLiteral("BROWN")},
             {QStringLiteral("F_EngName"), QStringLiteral("JOHN")},
             {QStringLiteral("F_Nationality"), i ? QStringLiteral("GBR") : QStringLiteral("USA")},
             {QStringLiteral("F_RegTime"), QStringLiteral("202405200900")}},
            i ? QStringLiteral("T_FPerson") : QStringLiteral("T_Old_FPerson")));
    TPersonFilter filter;
    filter.EngName = QStringLiteral("OH");
    filter.Nationality = QStringLiteral("GBR");
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Foreign, names);
    QVERIFY(store.Open(filter));
    // OH is in JOHN and GBR leaves out i = 0: two rows, the first BROWN (i = 2).
    QCOMPARE(store.RecordCount(), qint64(2));
    QCOMPARE(store.Rows().first().Cells.mid(0, 5), QStringList({QStringLiteral("BROWN"), QStringLiteral("JOHN"),
                                                                QString(), QString(), QStringLiteral("英国")}));
    filter.SurName = QStringLiteral("MIT");
    // Opening again with a further filter replaces the rows: MIT leaves SMITH alone.
    QVERIFY(store.Open(filter));
    QCOMPARE(ids(store), QStringList{QueryFixture::personId(1, u'F')});
}

void PersonQueryTest::failedQueryClearsTheRowsAndLogs()
{
    QVERIFY(addRegistrations(3));
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Domestic, names);
    QVERIFY(store.Open({}));
    QCOMPARE(store.Rows().size(), 3);
    // The log is removed first, so the line checked below was written after this point.
    QFile::remove(TFileOper::LogFilePath());
    QVERIFY(QueryFixture::dropDomesticView());
    const bool opened = store.Open({});
    // Restored before any check, since a failed QVERIFY returns at once and would leave the view
    // dropped for the later tests.
    QVERIFY(QueryFixture::restoreDomesticView());
    QVERIFY(!opened);
    // A failed Open leaves no rows and a count of 0, not those of the earlier open.
    QVERIFY(store.Rows().isEmpty());
    QCOMPARE(store.RecordCount(), qint64(0));
    QVERIFY(!store.ErrorText().isEmpty());
    QVERIFY(todaysLog().contains(QStringLiteral("查询国内人员列表失败,TFrm_PersonQuery->LGuestInfo中错误:")));
}

void PersonQueryTest::chunksVisitEveryRowOnce()
{
    QVERIFY(addRegistrations(23));
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Domestic, names);
    QVERIFY(store.Open({}));
    QStringList seen;
    QList<int> sizes;
    // The callback returns true to go on; 23 rows in chunks of 10 come as 10, 10, 3, newest first.
    QVERIFY(store.ForEachChunk(10, [&](const QList<TPersonRow>& rows) {
        sizes << int(rows.size());
        for (const auto& row : rows)
            seen << row.PersonId;
        return true;
    }));
    QCOMPARE(sizes, QList<int>({10, 10, 3}));
    QCOMPARE(seen, expected(22, 0));
}

void PersonQueryTest::uploadLabelsAgreeForEveryFlag_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("listTime");
    QTest::addColumn<QString>("sheetTime");
    const QString none = QStringLiteral("        --");
    // Only flag 1 counts as uploaded; empty, 2 and Y read like 0, with the list showing a
    // blank-padded dash for the time and the sheet the not-uploaded label.
    QTest::newRow("0") << "0"
                       << "未上传" << none << "未上传";
    QTest::newRow("1") << "1"
                       << "已上传"
                       << "2024-05-20 10:30"
                       << "2024-05-20 10:30";
    QTest::newRow("empty") << ""
                           << "未上传" << none << "未上传";
    QTest::newRow("2") << "2"
                       << "未上传" << none << "未上传";
    QTest::newRow("Y") << "Y"
                       << "未上传" << none << "未上传";
}

void PersonQueryTest::uploadLabelsAgreeForEveryFlag()
{
    QFETCH(QString, flag);
    QFETCH(QString, label);
    QFETCH(QString, listTime);
    QFETCH(QString, sheetTime);
    QVERIFY(QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(1)},
                                       {QStringLiteral("F_RegTime"), QStringLiteral("202405200900")},
                                       {QStringLiteral("F_IsUpload"), flag},
                                       {QStringLiteral("F_UploadTime"), QStringLiteral("202405201030")}}));
    TCodeNameCache names;
    TPersonQueryStore store(PersonKind::Domestic, names);
    QVERIFY(store.Open({}));
    // Cells 5 and 6 are the label and the time; the same flag must read alike in the list, in
    // PersonTexts::UploadText and in the sheet field F_TempUploadTime.
    QCOMPARE(store.Rows().first().Cells.mid(5, 2), QStringList({label, listTime}));
    TLPersonInfo info;
    info.IsUpload = flag;
    info.UploadTime = QStringLiteral("202405201030");
    const auto fields = PersonSheet::DomesticFields(info, names);
    QCOMPARE(PersonTexts::UploadText(info.IsUpload), label);
    QCOMPARE(fields.value(QStringLiteral("F_TempUploadTime")), sheetTime);
}

void PersonQueryTest::sheetValuesAreEscaped()
{
    TCodeNameCache names;
    TLPersonInfo info;
    info.Name = QStringLiteral("<b>张&三</b>");
    info.Address = QStringLiteral("\"O'Hara\" 路");
    info.Sex = QStringLiteral("1");
    info.Region = QStringLiteral("110101");
    // Fill replaces [CompanyName], [WorkerName] and [OUT_LDB."field"] with HTML-escaped values: &,
    // <, > and double quotes are escaped, single quotes are not. [OUT_FDB...] belongs to the other
    // dataset and [x] to no field, so both stay as written; sex 1 and region 110101 come back as
    // names.
    const QString html =
        QStringLiteral("<p>[CompanyName]|[WorkerName]|[OUT_LDB.\"F_Name\"]|[OUT_LDB.\"F_Address\"]|"
                       "[OUT_LDB.\"F_TempSex\"]|[OUT_LDB.\"F_TempRegion\"]|[OUT_FDB.\"F_Name\"]|[x]</p>");
    const QString filled =
        PersonSheet::Fill(html, PersonSheet::DomesticDataset, PersonSheet::DomesticFields(info, names),
                          {{QStringLiteral("CompanyName"), QStringLiteral("A&B")},
                           {QStringLiteral("WorkerName"), QStringLiteral("O'Neil")}});
    QCOMPARE(filled,
             QStringLiteral("<p>A&amp;B|O'Neil|&lt;b&gt;张&amp;三&lt;/b&gt;|&quot;O'Hara&quot; 路|男性|北京市东城区|"
                            "[OUT_FDB.\"F_Name\"]|[x]</p>"));
}

void PersonQueryTest::pickerRowsComeInDisplayOrderAndNarrow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");
    // An empty text takes every row; only the first three are compared.
    QTest::newRow("everything") << QString()
                                << QStringList{QStringLiteral("11"), QStringLiteral("13"), QStringLiteral("17")};
    // A text narrows by code, by name or by initials: 3 finds only 13, SFZ finds 11 and 13.
    QTest::newRow("code") << QStringLiteral("3") << QStringList{QStringLiteral("13")};
    QTest::newRow("name") << QStringLiteral("户口") << QStringList{QStringLiteral("17")};
    QTest::newRow("initials") << QStringLiteral("SFZ") << QStringList{QStringLiteral("11"), QStringLiteral("13")};
    QTest::newRow("nothing") << QStringLiteral("ZZZ") << QStringList{};
}

void PersonQueryTest::pickerRowsComeInDisplayOrderAndNarrow()
{
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    QList<TCodeRow> rows;
    // The rows come sorted by F_OrderId, highest first, and must number more than the three
    // checked.
    QVERIFY(CodeRows::LoadCodes(QStringLiteral("004"), rows));
    QVERIFY(rows.size() > 3);
    QStringList matched;
    for (const auto& row : rows)
        if (text.isEmpty() || row.Matches(text))
            matched << row.Code;
    // The first three by F_OrderId are 11 (99), 13 (90), 17 (80).
    QCOMPARE(matched.mid(0, text.isEmpty() ? 3 : matched.size()), codes);

    // LoadRegions fills the same list; its first region code is 110000.
    QVERIFY(CodeRows::LoadRegions(rows));
    QCOMPARE(rows.first().Code, QStringLiteral("110000"));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // As in the generator test, the subclasses only fix the backend, so runOnBothBackends can
    // construct each without arguments.
    struct Sqlite : PersonQueryTest
    {
        Sqlite() : PersonQueryTest(TestDatabase::Backend::Sqlite) {}
    };
    struct Postgres : PersonQueryTest
    {
        Postgres() : PersonQueryTest(TestDatabase::Backend::Postgres) {}
    };
    return runOnBothBackends<Sqlite, Postgres>(argc, argv);
}

#include "test_personquery.moc"
