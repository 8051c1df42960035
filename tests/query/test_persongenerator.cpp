/*
 * Tests TPersonGenerator on both backends: each test clears the person tables, runs Generate with
 * options made for one day or set by hand, and checks what it wrote with plain SQL through
 * SqlCall. The checks cover the shape of identifiers and card numbers, the spread over current,
 * history and foreign tables, the refusal of too dense loads, repeated loads, the daily counts in
 * T_PersonStat, the deferred index build against the kept one, a fixed digest for a seeded load,
 * and the name grams. main runs the same class once per backend through two subclasses that only
 * fix the backend.
 */
#include "IDCardCheck.h"
#include "PersonGenerator.h"
#include "QueryFixture.h"
#include "SysOper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSet>
#include <QSqlRecord>
#include <QTest>
#include <QTimeZone>

class PersonGeneratorTest : public QObject
{
    Q_OBJECT

public:
    explicit PersonGeneratorTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase()
    {
        // One fixture serves every test of the run; there is no init(), so each test that writes
        // clears the person tables itself.
        m_fixture = std::make_unique<QueryFixture>(m_backend);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorText()));
    }
    void cleanupTestCase() { m_fixture.reset(); }

    void rowsAreWellFormedAndSpreadOverTheTables();
    void tooManyPerSecondIsRefused();
    void secondRunOnTheSameDatabaseAddsItsRows();
    void dailyCountsAddUpOverBatches();
    void deferredBuildEndsAsTheKeptOne();
    void aSeedGivesTheRowsItGaveBefore();
    void nameGramsAreThoseOfTheSchema_data();
    void nameGramsAreThoseOfTheSchema();

private:
    // End is fixed so the registration times checked do not depend on when the test runs; unlike
    // the seeded test it is given in local time.
    static TPersonGenerator::Options oneDay(qint64 count, int terminals)
    {
        TPersonGenerator::Options options;
        options.Count = count;
        options.Days = 1;
        options.Terminals = terminals;
        options.End = QDateTime(QDate(2024, 5, 20), QTime(12, 0));
        return options;
    }

    // Everything a load leaves behind that the two builds must agree on: the rows with their
    // trigram and name-gram rows and searches, the counts kept by triggers, the indexes and triggers.
    static QStringList outcome()
    {
        QStringList lines;
        // A failed query becomes a "failed:" line instead of stopping, so comparing two outcomes
        // shows it; each row becomes its values joined by '|'.
        const auto dump = [&](const QString& sql) {
            SqlCall call;
            if (!call.exec(sql, QVariantList{})) {
                lines << QStringLiteral("failed: ") + sql + u' ' + call.errorText();
                return;
            }
            while (call.next()) {
                QStringList values;
                for (int i = 0; i < call.record().count(); ++i)
                    values << call.text(i);
                lines << values.join(u'|');
            }
        };
        // Per table: the row count and the smallest and largest identifier.
        for (const char* table : {"T_LPerson", "T_Old_LPerson", "T_FPerson", "T_Old_FPerson"})
            dump(QStringLiteral("SELECT COUNT(*), MIN(F_PersonId), MAX(F_PersonId) FROM ") + QLatin1String(table));
        dump(QStringLiteral("SELECT F_TableName, F_Count FROM T_NotUploadCount ORDER BY F_TableName"));
        dump(QStringLiteral("SELECT F_CLIENTID, F_CollectType, F_CollectDate, F_CollectNum FROM T_PersonStat ORDER BY "
                            "F_CLIENTID, F_CollectType, F_CollectDate"));
        // Only the SQLite dialect has the full-text tables; the other branch compares the index
        // definitions alone.
        if (DbSession::dialect().hasTrigramTables()) {
            // LEFT JOIN on rowid: a registration without its full-text row shows empty columns
            // instead of dropping out of the list.
            dump(QStringLiteral("SELECT t.F_PersonId, f.F_PersonId, f.F_Name, f.F_CardNum, f.F_Address FROM "
                                "T_LPerson t LEFT JOIN FTS_LPerson f ON f.rowid = t.rowid ORDER BY t.F_PersonId"));
            dump(QStringLiteral("SELECT COUNT(*) FROM FTS_Old_LPerson f JOIN T_Old_LPerson t ON t.rowid = f.rowid "
                                "AND t.F_PersonId = f.F_PersonId AND t.F_Address = f.F_Address"));
            dump(QStringLiteral("SELECT t.F_PersonId, f.F_SurName, f.F_EngName, f.F_CardNum FROM T_Old_FPerson t "
                                "LEFT JOIN FTS_Old_FPerson f ON f.rowid = t.rowid ORDER BY t.F_PersonId"));
            // The double quotes make each needle one quoted string in the MATCH syntax; every
            // needle is searched in all four trigram tables.
            for (const char* needle : {"\"人民路\"", "\"110\"", "\"SMI\""})
                for (const char* trigram : {"FTS_LPerson", "FTS_Old_LPerson", "FTS_FPerson", "FTS_Old_FPerson"})
                    dump(QStringLiteral("SELECT F_PersonId FROM %1 WHERE %1 MATCH '%2' ORDER BY F_PersonId")
                             .arg(QLatin1String(trigram), QString::fromUtf8(needle)));
            dump(QStringLiteral("SELECT t.F_PersonId, g.F_PersonId, g.F_Name FROM T_LPerson t "
                                "LEFT JOIN FTS_LPersonGrams g ON g.rowid = t.rowid ORDER BY t.F_PersonId"));
            dump(QStringLiteral("SELECT t.F_PersonId, g.F_SurName, g.F_EngName FROM T_Old_FPerson t "
                                "LEFT JOIN FTS_Old_FPersonGrams g ON g.rowid = t.rowid ORDER BY t.F_PersonId"));
            for (const char* needle : {"\"王\"", "\"建国\"", "\"SM\""})
                for (const char* grams :
                     {"FTS_LPersonGrams", "FTS_Old_LPersonGrams", "FTS_FPersonGrams", "FTS_Old_FPersonGrams"})
                    dump(QStringLiteral("SELECT F_PersonId FROM %1 WHERE %1 MATCH '%2' ORDER BY F_PersonId")
                             .arg(QLatin1String(grams), QString::fromUtf8(needle)));
            // Index and trigger texts by name, so a trigger left out or changed by the deferred
            // build shows up.
            dump(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('index', 'trigger') "
                                "ORDER BY name"));
        } else {
            dump(QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                                "ORDER BY indexname"));
        }
        return lines;
    }

    // Rows of a query, one line each, sorted (the servers' collations order text differently).
    static QStringList sortedRows(const QString& sql)
    {
        // A failed query gives a single "failed:" line, so the comparison fails and shows the
        // error.
        QStringList out;
        SqlCall call;
        if (!call.exec(sql, QVariantList{}))
            return {QStringLiteral("failed: ") + call.errorText()};
        while (call.next()) {
            QStringList values;
            for (int i = 0; i < call.record().count(); ++i)
                values << call.text(i);
            out << values.join(u'|');
        }
        out.sort();
        return out;
    }

    // The daily counts (card reader for domestic, typed for foreign rows) are those of the rows.
    static void countsAreThoseOfTheRows()
    {
        const QStringList counted = sortedRows(QStringLiteral(
            "SELECT F_CLIENTID, F_CollectType, F_CollectDate, F_CollectLNum, F_CollectFNum, F_CollectNum FROM "
            "T_PersonStat"));
        // Counts rows per terminal, kind and date (the first eight characters of F_RegTime) in the
        // layout of T_PersonStat: domestic rows as '0' with the count in F_CollectLNum, foreign
        // rows as '1' with it in F_CollectFNum, and the total in F_CollectNum both times.
        const QStringList registered = sortedRows(QStringLiteral(
            "SELECT F_TerminalNum, '0', substr(F_RegTime, 1, 8), COUNT(*), 0, COUNT(*) FROM V_LPerson GROUP BY "
            "F_TerminalNum, substr(F_RegTime, 1, 8) UNION ALL SELECT F_TerminalNum, '1', substr(F_RegTime, 1, 8), "
            "0, COUNT(*), COUNT(*) FROM V_FPerson GROUP BY F_TerminalNum, substr(F_RegTime, 1, 8)"));
        // At least four groups, so the comparison is never made on empty or almost empty lists.
        QVERIFY(registered.size() >= 4);
        QCOMPARE(counted, registered);
    }

    static qint64 count(const QString& sql)
    {
        SqlCall call;
        // -1 when the query fails or returns no row, which no COUNT can give.
        return call.exec(sql, QVariantList{}) && call.next() ? call.value(0).toLongLong() : -1;
    }

    TestDatabase::Backend m_backend;
    std::unique_ptr<QueryFixture> m_fixture;
};

void PersonGeneratorTest::rowsAreWellFormedAndSpreadOverTheTables()
{
    QVERIFY(QueryFixture::clearPersons());
    TPersonGenerator::Options options = oneDay(1000, 2);
    options.PhotoPercent = 50;
    QString error;
    qint64 reported = 0;
    // The progress callback keeps the last count reported; once the load ends it must be the whole
    // 1000.
    QVERIFY2(TPersonGenerator::Generate(options, error, [&](qint64 rows) { reported = rows; }), qPrintable(error));
    QCOMPARE(reported, qint64(1000));
    const qint64 current = count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson"));
    const qint64 old = count(QStringLiteral("SELECT COUNT(*) FROM T_Old_LPerson"));
    const qint64 foreign = count(QStringLiteral("SELECT COUNT(*) FROM V_FPerson"));
    // Domestic rows are counted per table and foreign ones through V_FPerson; together they must
    // make the 1000 loaded.
    QCOMPARE(current + old + foreign, qint64(1000));
    // Only lower bounds: each table must get a real share, without fixing the split.
    QVERIFY(current > 300 && old > 300 && foreign > 40);
    const qint64 photos = count(QStringLiteral("SELECT COUNT(*) FROM T_PersonPhoto"));
    // PhotoPercent 50 on 1000 rows: the photo count must lie between 400 and 600, not be exactly
    // 500.
    QVERIFY(photos > 400 && photos < 600);
    // History rows must be uploaded, at or after their registration; current rows not uploaded and
    // without an upload time.
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM T_Old_LPerson WHERE F_IsUpload <> '1' OR F_UploadTime < F_RegTime")),
        qint64(0));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson WHERE F_IsUpload <> '0' OR F_UploadTime <> ''")),
             qint64(0));
    // Nothing was uploaded after the end of the load ("now" for the demo).
    for (const char* table : {"T_Old_LPerson", "T_Old_FPerson"})
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE F_UploadTime > '202405201200'")
                           .arg(QLatin1String(table))),
                 qint64(0));

    SqlCall rows;
    QVERIFY(rows.exec(QStringLiteral("SELECT F_PersonId, F_Name, F_Name_PY, F_CardNum, F_Region, F_Sex, F_BirthDay, "
                                     "F_RegTime FROM V_LPerson"),
                      QVariantList{}));
    QSet<QString> ids;
    while (rows.next()) {
        const QString id = rows.text(0);
        const QString number = rows.text(3);
        QCOMPARE(id.size(), 30);
        QVERIFY(id.startsWith(QStringLiteral("GEN00000000")));
        // Characters 13 to 24 of a generated identifier are its 12-digit registration time, e.g.
        // 202405201159 for a row registered at 11:59.
        QCOMPARE(id.mid(13, 12), rows.text(7));
        ids << id;
        // F_Name_PY holds the upper-cased initials of F_Name as TSysOper::GetStrPy gives them.
        QCOMPARE(rows.text(2), TSysOper::GetStrPy(rows.text(1)).toUpper());
        QCOMPARE(number.size(), 18);
        // The 18-character card number ends in its check character, starts with the region and
        // holds the birthday in the next eight; digit 16 odd means F_Sex "1", even "2", so a
        // number ending in 7X gives "1".
        QCOMPARE(number.right(1), TIDCardCheck::CheckCharOf(number.left(17)));
        QCOMPARE(number.left(6), rows.text(4));
        QCOMPARE(number.mid(6, 8), rows.text(6));
        QCOMPARE(rows.text(5), number.at(16).digitValue() % 2 ? QStringLiteral("1") : QStringLiteral("2"));
    }
    // No identifier repeats: the set is as large as the two domestic tables together.
    QCOMPARE(ids.size(), int(current + old));
    countsAreThoseOfTheRows();
}

void PersonGeneratorTest::tooManyPerSecondIsRefused()
{
    TPersonGenerator::Options options;
    // 100 × 86400 rows in one day is 100 a second: refused with the default terminals, allowed
    // once spread over two.
    options.Count = 100 * 86400;
    options.Days = 1;
    QString error;
    QVERIFY(!TPersonGenerator::CheckDensity(options, error));
    QVERIFY(!error.isEmpty());
    options.Terminals = 2;
    QVERIFY(TPersonGenerator::CheckDensity(options, error));
}

// A demo home already holds generated rows: more of them over the same days must not meet
// their identifiers.
void PersonGeneratorTest::secondRunOnTheSameDatabaseAddsItsRows()
{
    QVERIFY(QueryFixture::clearPersons());
    const TPersonGenerator::Options options = oneDay(300, 2);
    QString error;
    // The same options twice must add 600 rows with four terminal numbers, so the second run uses
    // two terminals the first did not.
    QVERIFY2(TPersonGenerator::Generate(options, error), qPrintable(error));
    QVERIFY2(TPersonGenerator::Generate(options, error), qPrintable(error));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM V_LPerson")) +
                 count(QStringLiteral("SELECT COUNT(*) FROM V_FPerson")),
             qint64(600));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT F_TerminalNum) FROM V_LPerson")), qint64(4));
}

// A day's rows of one terminal fill more than one batch: the later ones add to its count.
void PersonGeneratorTest::dailyCountsAddUpOverBatches()
{
    QVERIFY(QueryFixture::clearPersons());
    QString error;
    // 25000 rows on a single terminal in one day.
    QVERIFY2(TPersonGenerator::Generate(oneDay(25000, 1), error), qPrintable(error));
    countsAreThoseOfTheRows();
}

void PersonGeneratorTest::deferredBuildEndsAsTheKeptOne()
{
    TPersonGenerator::Options options = oneDay(2000, 3);
    QString error;
    // Indexed by build == Deferred: outcomes[0] is the Kept build, outcomes[1] the Deferred one.
    QStringList outcomes[2];
    for (const auto build : {TPersonGenerator::Indexes::Kept, TPersonGenerator::Indexes::Deferred}) {
        QVERIFY(QueryFixture::clearPersons());
        // Rows on file before the load, so the trigram tables get only the loaded rows added.
        QVERIFY(
            QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QStringLiteral("JCZ00000000002024052011000001")},
                                       {QStringLiteral("F_Address"), QStringLiteral("人民路1号")}}));
        options.Build = build;
        QVERIFY2(TPersonGenerator::Generate(options, error), qPrintable(error));
        // The triggers are back: a registration after the load is found as before.
        QVERIFY(
            QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QStringLiteral("JCZ00000000002024052013000001")},
                                       {QStringLiteral("F_Address"), QStringLiteral("人民路2号")}}));
        outcomes[build == TPersonGenerator::Indexes::Deferred] = outcome();
    }
    // The Kept build is the reference: it may hold no failed query, and more than 50 lines keep
    // the comparison from passing on near-empty outcomes.
    QVERIFY2(outcomes[0].filter(QStringLiteral("failed: ")).isEmpty(), qPrintable(outcomes[0].join(u'\n')));
    QVERIFY(outcomes[0].size() > 50);
    QCOMPARE(outcomes[1], outcomes[0]);
}

// Datasets made for the benchmarks are compared across versions: the same seed, end and
// options must give the same rows, value for value.
void PersonGeneratorTest::aSeedGivesTheRowsItGaveBefore()
{
    QVERIFY(QueryFixture::clearPersons());
    TPersonGenerator::Options options;
    options.Count = 3000;
    options.Days = 2;
    options.Terminals = 3;
    options.PhotoPercent = 20;
    // End in UTC, so the machine's time zone cannot shift the registration times.
    options.End = QDateTime(QDate(2024, 5, 20), QTime(12, 0), QTimeZone::utc());
    QString error;
    QVERIFY2(TPersonGenerator::Generate(options, error), qPrintable(error));
    QStringList lines;
    for (const char* table : {"T_LPerson", "T_Old_LPerson", "T_FPerson", "T_Old_FPerson", "T_PersonPhoto"}) {
        SqlCall call;
        QVERIFY(call.exec(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)), QVariantList{}));
        while (call.next()) {
            QStringList values;
            for (int i = 0; i < call.record().count(); ++i) {
                // Not the program's version, nor the JPEG's bytes (the image library's).
                const QString field = call.record().fieldName(i).toUpper();
                if (field != u"F_VERSION" && field != u"F_PHOTO")
                    values << field + u'=' + call.text(i);
            }
            lines << QLatin1String(table) + u':' + values.join(u'|');
        }
    }
    lines.sort(); // the servers' collations order identifiers differently
    // The sorted lines joined by newlines are hashed with SHA-1 and compared with the digest of
    // the rows this seed gave.
    const QByteArray digest = QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha1);
    // The T_PersonPhoto lines come on top of the 3000 registrations.
    QVERIFY(lines.size() > 3000);
    QCOMPARE(digest.toHex(), QByteArray("3ae1fc94823edc7ab0efa5345c6367f36de7613f"));
}

void PersonGeneratorTest::nameGramsAreThoseOfTheSchema_data()
{
    // Edge cases for the grams: empty, one character, spaces, mixed-case Latin, characters outside
    // the basic plane (two UTF-16 units each), and names of exactly 30 and 40 characters.
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString(QLatin1String(""));
    QTest::newRow("one") << QStringLiteral("王");
    QTest::newRow("three") << QStringLiteral("张建国");
    QTest::newRow("spaces inside and at the end") << QStringLiteral(" 王 伟 ");
    QTest::newRow("latin, mixed case") << QStringLiteral("McDonald-Ann");
    QTest::newRow("outside the basic plane") << QStringLiteral("𠀀李𠀁");
    QTest::newRow("domestic width") << QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    QTest::newRow("foreign width") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN");
}

// The load writes the name grams itself (SQLite) and the index function was rewritten for speed
// (PostgreSQL): both must give what the schema's view and the former function give.
void PersonGeneratorTest::nameGramsAreThoseOfTheSchema()
{
    QFETCH(QString, name);
    QVERIFY(QueryFixture::clearPersons());
    if (DbSession::dialect().hasTrigramTables()) {
        // Width is counted in code points, not UTF-16 units: 𠀀李𠀁 counts 3 though it takes 5 units;
        // up to 30 goes domestic, the 40-letter row foreign.
        const bool domestic = name.toUcs4().size() <= 30;
        QVERIFY(domestic ? QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(1)},
                                                      {QStringLiteral("F_Name"), name}})
                         : QueryFixture::addForeign({{QStringLiteral("F_PersonId"), QueryFixture::personId(1, u'F')},
                                                     {QStringLiteral("F_SurName"), name},
                                                     {QStringLiteral("F_EngName"), name}}));
        SqlCall call;
        QVERIFY(call.exec(domestic ? QStringLiteral("SELECT F_Name, F_Name FROM V_LPersonGrams")
                                   : QStringLiteral("SELECT F_SurName, F_EngName FROM V_FPersonGrams"),
                          QVariantList{}));
        QVERIFY(call.next());
        // The generator's NameGrams for the table's width must give the text the grams view shows;
        // foreign rows check the surname and the given name.
        QCOMPARE(TPersonGenerator::NameGrams(name, domestic ? 30 : 40), call.text(0));
        if (!domestic)
            QCOMPARE(TPersonGenerator::NameGrams(name, 40), call.text(1));
        return;
    }
    // On PostgreSQL the expected grams are built in SQL: for i = 1..40 the character at i and, up
    // to 39, the pair at i, and array_remove drops the empty strings past the end. 张建国 gives 张,
    // 张建, 建, 建国, 国, 国, since substr(name, 3, 2) is the lone last character.
    QStringList pieces;
    for (int i = 1; i <= 40; ++i) {
        pieces << QStringLiteral("substr(name, %1, 1)").arg(i);
        if (i < 40)
            pieces << QStringLiteral("substr(name, %1, 2)").arg(i);
    }
    SqlCall call;
    QVERIFY(call.exec(QStringLiteral("SELECT FN_NameGrams(name) = array_remove(ARRAY[%1], ''), "
                                     "array_to_string(FN_NameGrams(name), '|') FROM (SELECT CAST(? AS text) AS name) N")
                          .arg(pieces.join(QStringLiteral(", "))),
                      {name}));
    QVERIFY(call.next());
    // Column 1 is the function's result joined by '|', shown when the arrays differ.
    QVERIFY2(call.value(0).toBool(), qPrintable(call.text(1)));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The local subclasses only fix the backend, so runOnBothBackends can construct each without
    // arguments.
    struct Sqlite : PersonGeneratorTest
    {
        Sqlite() : PersonGeneratorTest(TestDatabase::Backend::Sqlite) {}
    };
    struct Postgres : PersonGeneratorTest
    {
        Postgres() : PersonGeneratorTest(TestDatabase::Backend::Postgres) {}
    };
    return runOnBothBackends<Sqlite, Postgres>(argc, argv);
}

#include "test_persongenerator.moc"
