/*
 * Tests the list feed, which loads fugitive and surveillance CSV files into the list tables and
 * generates synthetic lists, on a real database of each backend. Each test writes CSV text into
 * the fixture's home, runs TListFeed on it, and checks the Result's row, written and problem
 * counts against the tables, the stored update times and the alarms the comparison raises
 * afterwards. init empties the lists and alarms and fixes the clock before every test, so counts
 * start from zero. The admin tool is run as a separate process against the same home to check its
 * report lines and exit codes.
 */
#include "AdminRun.h"
#include "BlankOper.h"
#include "CollectStatOper.h"
#include "CompareFixture.h"
#include "Gbk.h"
#include "IDCardCheck.h"
#include "ListBulkWriter.h"
#include "ListFeed.h"
#include "PersonCompare.h"

#include <QFile>
#include <QGuiApplication>
#include <QSet>

namespace {
// Eight columns; a row with fewer fields is refused on its own line, as Z004 is in the first test.
const QString FugitiveHeader = QStringLiteral("RYID,XM,SFZH,SFZH18,JYAQ,ZB_DWXC,ZB_LXR,ZB_LXFS\n");

// Returns the line number of each problem as a string, in the order the feed told them, so one
// QCOMPARE checks both which lines failed and that no others did.
QStringList problemLines(const TListFeed::Result& result)
{
    // Numbers as strings let the expected values be written as a plain QStringList literal.
    QStringList lines;
    for (const TListFeed::Problem& p : result.problems)
        lines << QString::number(p.line);
    return lines;
}

// T_ListCount as "list/category=count" lines (zero counts left out), sorted.
QStringList keptCounts()
{
    QStringList counts;
    SqlCall call;
    if (call.exec(QStringLiteral("SELECT F_ListName, F_Category, F_Count FROM T_ListCount")))
        while (call.next())
            if (call.text(2).toInt() != 0)
                counts << call.text(0) + QLatin1Char('/') + call.text(1) + QLatin1Char('=') + call.text(2);
    // Sorted so the comparison with countedCounts does not depend on the order the database
    // returns rows.
    counts.sort();
    return counts;
}

// The same figures counted over the lists themselves.
QStringList countedCounts()
{
    QStringList counts;
    SqlCall call;
    // Surveillance is grouped by category with NULL turned into '', giving the same list/category
    // keys that keptCounts builds from T_ListCount; the other two lists have no category.
    if (call.exec(QStringLiteral("SELECT 'T_ZTRY_JBXX', '', COUNT(*) FROM T_ZTRY_JBXX UNION ALL "
                                 "SELECT 'T_BKRY_JBXX', COALESCE(F_ZDRYLXDM, ''), COUNT(*) FROM T_BKRY_JBXX "
                                 "GROUP BY COALESCE(F_ZDRYLXDM, '') UNION ALL "
                                 "SELECT 'T_LKRY_JBXX', '', COUNT(*) FROM T_LKRY_JBXX")))
        while (call.next())
            if (call.text(2).toInt() != 0)
                counts << call.text(0) + QLatin1Char('/') + call.text(1) + QLatin1Char('=') + call.text(2);
    counts.sort();
    return counts;
}
} // namespace

// The outside feed's stand-in on real databases; one subclass per backend.
class ListFeedTest : public QObject
{
    Q_OBJECT

public:
    // The backend is only stored here; initTestCase builds the fixture on it.
    explicit ListFeedTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fugitiveCsvStoresBase64AndSkipsBadRows();
    void loadedEntriesAreFoundByTheComparison();
    void surveillanceCsvChecksInterpretedColumns();
    void rowRefusedByTheDatabaseLeavesTheRestOfItsBatch_data();
    void rowRefusedByTheDatabaseLeavesTheRestOfItsBatch();
    void brokenRowsAreToldWithTheirLine_data();
    void brokenRowsAreToldWithTheirLine();
    void loadWithoutWrittenRowsKeepsTheUpdateTime();
    void lostConnectionStopsWithItsCause();
    void keptCountsAgreeWithTheLists();
    void headerErrorsRefuseTheWholeFile_data();
    void headerErrorsRefuseTheWholeFile();
    void generatedListsHoldTheChosenNumbers();
    void syntheticNumbersAreValidAndDistinct();
    void adminCommandReportsLinesAndExitCodes();

private:
    // Writes the text under the given name in the fixture's home and returns its full path;
    // writing the same name again replaces the earlier content.
    QString csv(const QString& name, const QByteArray& text) const
    {
        m_f->home().write(name, text);
        return m_f->home().file(name);
    }
    // Every call overwrites feed.csv and uses a fresh TListFeed, so no state is carried from one
    // load to the next.
    bool load(TListFeed::Kind kind, const QByteArray& text, TListFeed::Result& result) const
    {
        TListFeed feed;
        return feed.LoadCsv(kind, csv(QStringLiteral("feed.csv"), text), result);
    }

    TestDatabase::Backend m_backend;
    std::unique_ptr<CompareFixture> m_f;
};

void ListFeedTest::initTestCase()
{
    // One fixture per backend lives for the whole class; a fixture that cannot be made stops the
    // class here with its error text.
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
}

void ListFeedTest::init()
{
    // Runs before each test so every one starts with empty lists and alarms and the same fixed
    // clock.
    CompareFixture::clearListsAndAlarms();
    CompareFixture::setNow(CompareFixture::Now);
}

void ListFeedTest::cleanupTestCase()
{
    m_f.reset();
}

void ListFeedTest::fugitiveCsvStoresBase64AndSkipsBadRows()
{
    // Physical lines: header 1, Z001 2, the quoted two-line case 3 and 4, Z003 5 (short SFZH),
    // duplicate Z001 6, Z004 7 (too few fields), blank 8, Z005 9 with CRLF, Z006 10 (quote inside
    // a field). The blank line is not a row, so 7 rows; Z001, the keyless row and Z005 are
    // written, hence 3.
    const QByteArray text = "\xEF\xBB\xBF" + FugitiveHeader.toUtf8() +
                            "Z001,张三,110101199003071234,110101199003071234,\"涉嫌抢劫,持刀\",刑侦支队,王警官,010-1\n"
                            ",李四,11010119800101001x,,\"两行\n案情\",某分局,赵警官,139\n"
                            "Z003,王五,12345,,x,y,z,w\n"
                            "Z001,重复,110101199003071234,,x,y,z,w\n"
                            "Z004,少列,1\n"
                            "\n"
                            "Z005,表情😀,110101199003071242,,x,y,z,w\r\n"
                            "Z006,\"引号\"错,110101199003071250,,x,y,z,w\n";
    TListFeed::Result result;
    QVERIFY2(load(TListFeed::Kind::Fugitive, text, result), qPrintable(result.error));
    QCOMPARE(result.rows, 7);
    QCOMPARE(result.written, 3);
    // Problems keep their physical line, which counts the line break inside the quoted field.
    QCOMPARE(problemLines(result), (QStringList{"5", "6", "7", "10"}));
    QVERIFY(result.problems.at(0).text.contains(QStringLiteral("SFZH")));
    QVERIFY(result.problems.at(1).text.contains(QStringLiteral("RYID重复:Z001")));

    // Text columns are stored as Base64, including the identity number and the case text that held
    // a comma inside quotes.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT XM || '|' || SFZH || '|' || JYAQ || '|' || ZB_LXFS FROM "
                                                  "T_ZTRY_JBXX WHERE RYID='Z001'")),
             CompareFixture::b64(QStringLiteral("张三")) + QLatin1Char('|') +
                 CompareFixture::b64(QStringLiteral("110101199003071234")) + QLatin1Char('|') +
                 CompareFixture::b64(QStringLiteral("涉嫌抢劫,持刀")) + QLatin1Char('|') +
                 CompareFixture::b64(QStringLiteral("010-1")));
    // A missing key is generated; identity numbers are stored upper-cased; line breaks stay.
    // A character outside GBK keeps its GB18030 bytes.
    QCOMPARE(Gbk::decode(QByteArray::fromBase64(
                 CompareFixture::value(QStringLiteral("SELECT XM FROM T_ZTRY_JBXX WHERE RYID='Z005'")).toLatin1())),
             QStringLiteral("表情😀"));
    // The only row not keyed Z001 or Z005 is the keyless one, whose generated key must be 32
    // characters.
    const QString generated =
        CompareFixture::value(QStringLiteral("SELECT RYID FROM T_ZTRY_JBXX WHERE RYID NOT IN ('Z001','Z005')"));
    QCOMPARE(generated.size(), 32);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT SFZH FROM T_ZTRY_JBXX WHERE RYID=?"), {generated}),
             CompareFixture::b64(QStringLiteral("11010119800101001X")));
    QCOMPARE(TStrOper::Base64Decode(
                 CompareFixture::value(QStringLiteral("SELECT JYAQ FROM T_ZTRY_JBXX WHERE RYID=?"), {generated})),
             QStringLiteral("两行\n案情"));
    // An empty SFZH18 stays empty instead of being stored encoded.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT SFZH18 FROM T_ZTRY_JBXX WHERE RYID=?"), {generated}),
             QString());
    // A load that wrote rows stamps the fugitive list's update time under C0001.
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("C0001")), QStringLiteral("202405200930"));
}

void ListFeedTest::loadedEntriesAreFoundByTheComparison()
{
    // The row has a 15-digit SFZH and an 18-digit SFZH18; comparing either number must find entry
    // Z1, so two alarms.
    TListFeed::Result result;
    QVERIFY(load(TListFeed::Kind::Fugitive,
                 FugitiveHeader.toUtf8() + "Z1,张三,110101900307123,110101199003071234,案情,单位,警官,电话\n", result));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(QStringLiteral("110101199003071234")), QString(), QString());
    compare.Func_CompareAlarmAPI(m_f->person(QStringLiteral("110101900307123")), QString(), QString());
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmZTRY WHERE RYID='Z1'")), 2);
}

void ListFeedTest::surveillanceCsvChecksInterpretedColumns()
{
    const QByteArray text = "F_ID,F_NAME,F_CARDID,F_CARDID18,F_ISRELIEVE,F_DEADLINE,F_ZDRYLXDM,F_ZDRYLX,F_NOTE,"
                            "F_SCHEMENUM\n"
                            "B1,张三,110101199003071234,110101199003071234,0,20991231,4,涉毒人员,贩毒,S-1\n"
                            "B2,李四,110101199003071242,,0,2099-12-31,4,涉毒人员,x,S-2\n"
                            "B3,王五,110101199003071250,,0,20991231,12,涉毒人员,x,S-3\n" +
                            QStringLiteral("B4,%1,110101199003071269,,0,20991231,4,涉毒人员,x,S-4\n")
                                .arg(QString(300, QChar(0x5F20)))
                                .toUtf8();
    TListFeed::Result result;
    QVERIFY(load(TListFeed::Kind::Surveillance, text, result));
    QCOMPARE(problemLines(result), (QStringList{"3", "4", "5"}));
    QVERIFY2(result.problems.last().text.startsWith(QStringLiteral("F_NAME超长")),
             qPrintable(result.problems.last().text));
    // The concatenation is F_ISRELIEVE 0, F_DEADLINE 20991231 and F_ZDRYLXDM 4, giving 0209912314;
    // the category text is stored as Base64 while the codes stay plain.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_ISRELIEVE || F_DEADLINE || F_ZDRYLXDM || '|' || "
                                                  "F_SCHEMENUM || '|' || F_ZDRYLX FROM T_BKRY_JBXX")),
             QStringLiteral("0209912314|S-1|") + CompareFixture::b64(QStringLiteral("涉毒人员")));
    // The surveillance load stamps C0009 the same way.
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("C0009")), QStringLiteral("202405200930"));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(QStringLiteral("110101199003071234")), QString(), QString());
    // Comparing B1's number raises an alarm whose person type comes out as 04 for the category
    // code 4.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_PERSONTYPE FROM T_AlarmInfo")), QStringLiteral("04"));
}

void ListFeedTest::rowRefusedByTheDatabaseLeavesTheRestOfItsBatch_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("refused"); // the row whose key is listed already, from 1
    QTest::newRow("three rows") << 3 << 2;
    // SQLite writes hundreds of rows per statement: the refused one is found within its
    // statement and the rows of the statements around it stay.
    QTest::newRow("many statements") << 1500 << 900;
}

// The file's numbers start at UnlistedIdNumber(rows + 1), so only the key clashes with the entry
// added beforehand, never the identity number.
void ListFeedTest::rowRefusedByTheDatabaseLeavesTheRestOfItsBatch()
{
    QFETCH(int, rows);
    QFETCH(int, refused);
    const QString listed = QStringLiteral("Z%1").arg(refused);
    QVERIFY(CompareFixture::addFugitive(listed, TListFeed::UnlistedIdNumber(refused), QString()));
    QByteArray text = FugitiveHeader.toUtf8();
    for (int i = 1; i <= rows; ++i)
        text += QStringLiteral("Z%1,甲,%2,,a,b,c,d\n").arg(i).arg(TListFeed::UnlistedIdNumber(rows + i)).toUtf8();
    TListFeed::Result result;
    QVERIFY2(load(TListFeed::Kind::Fugitive, text, result), qPrintable(result.error));
    QCOMPARE(problemLines(result), QStringList{QString::number(refused + 1)});
    QVERIFY(result.problems.first().text.startsWith(QStringLiteral("写入失败:")));
    QCOMPARE(result.written, rows - 1);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT RYID FROM T_ZTRY_JBXX")), rows);
    // The entry already listed keeps its own name, so the refused row overwrote nothing.
    QCOMPARE(TStrOper::Base64Decode(
                 CompareFixture::value(QStringLiteral("SELECT XM FROM T_ZTRY_JBXX WHERE RYID='%1'").arg(listed))),
             QStringLiteral("逃犯") + listed);
    // The kept counts must still match the tables after a statement that partly failed.
    QCOMPARE(keptCounts(), countedCounts());
}

void ListFeedTest::brokenRowsAreToldWithTheirLine_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("problem");
    // Lines 2 and 4 are good rows around the broken line 3.
    QTest::newRow("unclosed quote") << QByteArray("B3,\"张三,110101199003071250,0,1\n") << QStringLiteral("引号未闭合");
    QTest::newRow("quote closed lines later")
        << QByteArray("B3,\"张三,110101199003071250,0,1\n") << QStringLiteral("引号未闭合");
    QTest::newRow("relieved flag") << QByteArray("B3,张三,110101199003071250,2,1\n")
                                   << QStringLiteral("F_ISRELIEVE应为0(布控中)或1(已撤控):2");
    QTest::newRow("sex code") << QByteArray("B3,张三,110101199003071250,0,男\n")
                              << QStringLiteral("F_SEX应为1(男)、2(女)或9(未说明):男");
}

void ListFeedTest::brokenRowsAreToldWithTheirLine()
{
    QFETCH(QByteArray, rows);
    QFETCH(QString, problem);
    QByteArray last = "B4,李四,110101199003071269,0,2\n";
    if (QByteArray(QTest::currentDataTag()) == "quote closed lines later")
        last = "B4,\"李四\",110101199003071269,0,2\n";
    const QByteArray text = "F_ID,F_NAME,F_CARDID,F_ISRELIEVE,F_SEX\nB2,王五,110101199003071242,0,1\n" + rows + last;
    TListFeed::Result result;
    QVERIFY2(load(TListFeed::Kind::Surveillance, text, result), qPrintable(result.error));
    // The broken line still counts as a read row: B2, B3, B4 give 3 rows, of which 2 are written.
    QCOMPARE(result.rows, 3);
    QCOMPARE(problemLines(result), QStringList{"3"});
    QCOMPARE(result.problems.first().text, problem);
    QCOMPARE(result.written, 2);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_BKRY_JBXX WHERE F_ID IN ('B2','B4')")), 2);
}

void ListFeedTest::loadWithoutWrittenRowsKeepsTheUpdateTime()
{
    QString error;
    // Sets a known earlier time so the test can see whether a load changes it.
    QVERIFY(TDM_Config::UpdateConfigItem(QStringLiteral("C0001"), QStringLiteral("202301010800"), error));
    TListFeed::Result result;
    // SFZH 1 is refused, so the single row is read but nothing is written and the update time must
    // stay.
    QVERIFY(load(TListFeed::Kind::Fugitive, FugitiveHeader.toUtf8() + "Z1,甲,1,,a,b,c,d\n", result));
    QCOMPARE(result.rows, 1);
    QCOMPARE(result.written, 0);
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("C0001")), QStringLiteral("202301010800"));

    const QString admin = QStringLiteral(KESTREL_ADMIN);
    // The admin tool on the same kind of file exits 3 because a row was skipped, and also leaves
    // the time as it was.
    AdminRun run = AdminRun::run(admin, {"lists", "load-fugitives",
                                         csv(QStringLiteral("bad.csv"), FugitiveHeader.toUtf8() + "Z1,甲,1,,a,b,c,d\n"),
                                         "--home", m_f->home().path()});
    QCOMPARE(run.code, 3);
    QVERIFY2(run.out.contains(QStringLiteral("读取1条,写入0条,跳过1条")), qPrintable(run.out));
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("C0001")), QStringLiteral("202301010800"));
}

void ListFeedTest::lostConnectionStopsWithItsCause()
{
    // The trigger below uses pg_terminate_backend, which SQLite has no counterpart for.
    if (m_backend != TestDatabase::Backend::Postgres)
        QSKIP("the server ends the connection on PostgreSQL only");
    // The server ends the feed's own session in the middle of the second batch.
    QVERIFY(CompareFixture::exec(
        QStringLiteral("CREATE FUNCTION FN_EndSession() RETURNS trigger AS $$ BEGIN "
                       "IF NEW.RYID = 'KILL' THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
                       "RETURN NEW; END $$ LANGUAGE plpgsql")));
    QVERIFY(CompareFixture::exec(QStringLiteral(
        "CREATE TRIGGER TRG_EndSession BEFORE INSERT ON T_ZTRY_JBXX FOR EACH ROW EXECUTE FUNCTION FN_EndSession()")));
    // rows is BatchSize + 10 and KILL sits at index rows - 5, inside the second batch of 10 rows;
    // the first batch is already written when the session ends.
    QByteArray text = FugitiveHeader.toUtf8();
    const qint64 rows = ListBulkWriter::BatchSize + 10;
    for (qint64 i = 0; i < rows; ++i) {
        const QString number = TListFeed::UnlistedIdNumber(i);
        text += (i == rows - 5 ? QStringLiteral("KILL") : QStringLiteral("K%1").arg(i)).toUtf8() + ",甲," +
                number.toUtf8() + ",,a,b,c,d\n";
    }
    TListFeed::Result result;
    const bool done = load(TListFeed::Kind::Fugitive, text, result);
    // The connection was ended by the server; it is reopened so the drops can run. The drops come
    // before the checks so a failing check cannot leave the trigger behind for the other tests.
    DbSession::reopen(DbSession::Main);
    QVERIFY(CompareFixture::exec(QStringLiteral("DROP TRIGGER TRG_EndSession ON T_ZTRY_JBXX")));
    QVERIFY(CompareFixture::exec(QStringLiteral("DROP FUNCTION FN_EndSession()")));
    QVERIFY(!done);
    QVERIFY2(result.error.startsWith(QStringLiteral("数据库连接中断:")) &&
                 result.error.contains(QStringLiteral("terminat")),
             qPrintable(result.error));
    // Every row was read, the first batch written and the 10 rows of the second batch told as
    // unwritten.
    QCOMPARE(result.rows, rows);
    QCOMPARE(result.written, ListBulkWriter::BatchSize);
    QCOMPARE(result.unwritten, 10);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT RYID FROM T_ZTRY_JBXX")), ListBulkWriter::BatchSize);
}

void ListFeedTest::keptCountsAgreeWithTheLists()
{
    QCOMPARE(keptCounts(), QStringList());
    // Prints both sides on a mismatch, naming the step, before returning the comparison, so a
    // failure shows which step broke the kept counts.
    const auto agree = [](const char* step) {
        const QStringList kept = keptCounts();
        if (kept != countedCounts())
            qWarning("after %s: kept %s, counted %s", step, qPrintable(kept.join(' ')),
                     qPrintable(countedCounts().join(' ')));
        return kept == countedCounts();
    };
    TListFeed feed;
    TListFeed::Result result;
    // 25 fugitives, 40 surveillance and 5 local entries; each step below changes a list by another
    // path and the kept counts must follow.
    TListFeed::Generation generation;
    generation.fugitives = 25;
    generation.surveillance = 40;
    generation.local = 5;
    QVERIFY2(feed.Generate(generation, result), qPrintable(result.error));
    QVERIFY(agree("generate"));
    // B2 has no category and B3's number is refused, so the load exercises both an empty category
    // and a skipped row.
    QVERIFY(load(TListFeed::Kind::Surveillance,
                 "F_ID,F_CARDID,F_ZDRYLXDM\nB1,110101199003071234,4\nB2,110101199003071242,\nB3,1,4\n", result));
    QVERIFY(agree("load"));

    TBlankOper oper;
    TBlankInfo info;
    info.ID = oper.Func_GetNewBlankId();
    info.CardNum = QStringLiteral("110101199003071250");
    info.Name = QStringLiteral("赵六");
    QVERIFY(oper.Func_AddBlankInfo(info));
    QVERIFY(agree("entry added"));
    QVERIFY(oper.Func_DeleteBlankInfo(info.ID));
    QVERIFY(agree("entry removed"));
    QCOMPARE(oper.Func_ImportBlankInfo(QStringLiteral(KESTREL_IMPORT_FIXTURES "/import_people.csv"), {}, false), 1);
    QVERIFY(oper.SuccessNum > 0);
    QVERIFY(agree("import"));
    // Direct SQL moves two entries to category 7 and deletes 10 of the 25 fugitives, so the status
    // must report 15 fugitives.
    QVERIFY(CompareFixture::exec(QStringLiteral("UPDATE T_BKRY_JBXX SET F_ZDRYLXDM='7' WHERE F_ID IN ('B1','B2')")));
    QVERIFY(CompareFixture::exec(QStringLiteral("DELETE FROM T_ZTRY_JBXX WHERE RYID IN (SELECT RYID FROM T_ZTRY_JBXX "
                                                "ORDER BY RYID LIMIT 10)")));
    QVERIFY(agree("category changed, entries deleted"));

    TCollectStatOper::ListStatus status;
    QVERIFY(TCollectStatOper::Func_GetListStatus(status));
    // The list status must agree with direct counts over the tables, both for the surveillance
    // total and for category 7.
    QCOMPARE(status.Fugitives, 15);
    QCOMPARE(status.SurveillanceTotal(),
             CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_BKRY_JBXX WHERE F_ZDRYLXDM <> ''")));
    QCOMPARE(status.Explosives,
             CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_BKRY_JBXX WHERE F_ZDRYLXDM='7'")));
}

void ListFeedTest::headerErrorsRefuseTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    // Any header error refuses the file before a single row is written, which the count at the end
    // checks.
    QTest::newRow("unknown column") << QByteArray("RYID,XM,NAME\nZ1,a,b\n") << QStringLiteral("T_ZTRY_JBXX没有列NAME");
    // XM and xm count as the same column, so the header is compared without regard to case.
    QTest::newRow("column twice") << QByteArray("RYID,XM,xm\nZ1,a,b\n") << QStringLiteral("列XM重复");
    // A file with no bytes has no header at all.
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("缺少表头");
    QTest::newRow("not UTF-8") << QByteArray("RYID,XM\nZ1,\xD5\xC5\xC8\xFD\n") << QStringLiteral("不是UTF-8文本");
}

void ListFeedTest::headerErrorsRefuseTheWholeFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    TListFeed::Result result;
    QVERIFY(!load(TListFeed::Kind::Fugitive, text, result));
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT RYID FROM T_ZTRY_JBXX")), 0);
}

void ListFeedTest::generatedListsHoldTheChosenNumbers()
{
    const QString hit = QStringLiteral("110101199003071234");
    // A local entry with sequence 0000007 exists already, so the 10 generated local entries take
    // 0000008 to 0000017.
    QVERIFY(CompareFixture::addLocal(m_f->terminalNum() + CompareFixture::Today + QStringLiteral("0000007"),
                                     QStringLiteral("110101199003071242")));
    TListFeed::Generation generation;
    generation.fugitives = 30;
    generation.surveillance = 20;
    generation.local = 10;
    generation.hits = {hit};
    TListFeed feed;
    TListFeed::Result result;
    QVERIFY2(feed.Generate(generation, result), qPrintable(result.error));
    // 30 fugitives, 20 surveillance and 10 local entries give 60 written rows.
    QCOMPARE(result.written, 60);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT RYID FROM T_ZTRY_JBXX")), 30);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_BKRY_JBXX")), 20);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT MAX(F_ID) FROM T_LKRY_JBXX")),
             m_f->terminalNum() + CompareFixture::Today + QStringLiteral("0000017"));
    // The chosen hit number is placed in the first generated local entry, 0000008.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_CardNum FROM T_LKRY_JBXX WHERE F_ID=?"),
                                   {m_f->terminalNum() + CompareFixture::Today + QStringLiteral("0000008")}),
             hit);

    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(hit), QString(), QString());
    // Comparing the hit number raises three alarms.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 3);
    compare.Func_CompareAlarmAPI(m_f->person(TListFeed::SyntheticIdNumber(TListFeed::Kind::Fugitive, 12)), QString(),
                                 QString());
    // A synthetic fugitive number raises one more alarm of type 01, making 2 with the hit's and 4
    // in all.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_AlarmType='01'")), 2);
    compare.Func_CompareAlarmAPI(m_f->person(TListFeed::UnlistedIdNumber(12)), QString(), QString());
    // An unlisted number raises no alarm, so the total stays at 4.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 4);
}

void ListFeedTest::syntheticNumbersAreValidAndDistinct()
{
    QSet<QString> numbers;
    // Indexes on either side of 1000, 20000000 and up to 39999999, each run through all four
    // generators.
    const qint64 indexes[] = {0, 1, 999, 1000, 19999999, 20000000, 39999999};
    for (qint64 i : indexes) {
        for (const QString& n :
             {TListFeed::SyntheticIdNumber(TListFeed::Kind::Fugitive, i),
              TListFeed::SyntheticIdNumber(TListFeed::Kind::Surveillance, i),
              TListFeed::SyntheticIdNumber(TListFeed::Kind::Local, i), TListFeed::UnlistedIdNumber(i)}) {
            QCOMPARE(n.size(), 18);
            // Each number's 18th character must be the check character computed from its first 17.
            QCOMPARE(TIDCardCheck::CheckCharOf(n.left(17)), n.right(1));
            numbers.insert(n);
        }
    }
    // 7 indexes times 4 generators must give 28 distinct numbers, so no generator repeats
    // another's number.
    QCOMPARE(numbers.size(), int(std::size(indexes)) * 4);
}

void ListFeedTest::adminCommandReportsLinesAndExitCodes()
{
    const QString admin = QStringLiteral(KESTREL_ADMIN);
    const QString home = m_f->home().path();
    const QString file = csv(QStringLiteral("admin.csv"),
                             FugitiveHeader.toUtf8() + "Z1,甲,110101199003071242,,a,b,c,d\nZ2,乙,1,,a,b,c,d\n");
    // One row skipped gives exit code 3, with the skipped row told on stderr by its line and the
    // totals on stdout.
    AdminRun run = AdminRun::run(admin, {"lists", "load-fugitives", file, "--home", home});
    QCOMPARE(run.code, 3);
    QVERIFY2(run.err.contains(QStringLiteral("lists: 第3行: SFZH不是15或18位身份证号:1 (已跳过)")),
             qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("T_ZTRY_JBXX 读取2条,写入1条,跳过1条")));

    // A surveillance generation with a hit puts that number in exactly one surveillance entry,
    // stored as Base64.
    run = AdminRun::run(admin,
                        {"lists", "generate", "--surveillance", "3", "--hits", "110101199003071234", "--home", home});
    QCOMPARE(run.code, 0);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_BKRY_JBXX WHERE F_CARDID=?"),
                                   {CompareFixture::b64(QStringLiteral("110101199003071234"))}),
             1);

    // A second run of the local list goes on after the numbers already listed (one entry per number).
    for (int run = 1; run <= 2; ++run)
        QCOMPARE(AdminRun::run(admin, {"lists", "generate", "--local", "3", "--home", home}).code, 0);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT DISTINCT F_CardNum FROM T_LKRY_JBXX")), 6);

    // Exit code 2 is for bad arguments: no count to generate, a hit that is not an identity
    // number, or a load with no file.
    QCOMPARE(AdminRun::run(admin, {"lists", "generate", "--home", home}).code, 2);
    QCOMPARE(AdminRun::run(admin, {"lists", "generate", "--local", "2", "--hits", "12345", "--home", home}).code, 2);
    QCOMPARE(AdminRun::run(admin, {"lists", "load-surveillance", "--home", home}).code, 2);
    // Exit code 1 is for a file that cannot be opened.
    run = AdminRun::run(admin,
                        {"lists", "load-surveillance", m_f->home().file(QStringLiteral("none.csv")), "--home", home});
    QCOMPARE(run.code, 1);
    QVERIFY(run.err.contains(QStringLiteral("无法打开文件")));
}

class SqliteListFeed : public ListFeedTest
{
    Q_OBJECT
public:
    SqliteListFeed() : ListFeedTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresListFeed : public ListFeedTest
{
    Q_OBJECT
public:
    PostgresListFeed() : ListFeedTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // A GUI application object is made before the tests run on both backends.
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqliteListFeed, PostgresListFeed>(argc, argv);
}

#include "test_listfeed.moc"
