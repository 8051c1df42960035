/*
 * Imports control-list sheets through TBlankOper::Func_ImportBlankInfo on each backend and checks
 * its counters, the stored rows, the header check, rollback and the admin command. The return is 1
 * for a finished import, 0 when the header is wrong, the file is unreadable, the progress callback
 * cancels or a write fails, and -1 when the file is missing. init empties the tables, resets the
 * clock and log, and rewrites PersonType.txt with two categories so a test can tell what an import
 * appended. The large cases build sheets of many thousands of rows to reach the chunked writing.
 */
#include "AdminRun.h"
#include "BlankOper.h"
#include "CompareFixture.h"
#include "Gbk.h"
#include "ListFeed.h"
#include "SheetReader.h"
#include "TestLog.h"
#include "TestXlsx.h"

#include <QFile>
#include <QGuiApplication>

namespace {
// The numbers of tools/gen_import_fixtures.py.
const QString Male = QStringLiteral("110101199003070011");
// Ends in an upper-case check character; the stored rows show that a lower-case spelling gets no
// row of its own.
const QString FemaleX = QStringLiteral("11010119850307118X");
const QString Unknown = QStringLiteral("320102197811200028");
// A row with optional columns left empty, as its stored row shows.
const QString Blanks = QStringLiteral("440305199512310039");

QString fixture(const QString& name)
{
    // KESTREL_IMPORT_FIXTURES is a build-time string literal joined to the file name.
    return QStringLiteral(KESTREL_IMPORT_FIXTURES "/") + name;
}

struct Counters
{
    // Expected counters in the order total, success, fail, repeat, illegal; the metatype
    // declaration lets QTest carry the struct as a data column.
    int total, success, fail, repeat, illegal;
};
} // namespace
Q_DECLARE_METATYPE(Counters)

// The spreadsheet import of the local control list on real databases; one subclass per backend.
class BlankImportTest : public QObject
{
    Q_OBJECT

public:
    explicit BlankImportTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void countersOverTheFixtures_data();
    void countersOverTheFixtures();
    void rowsAreStoredAsTheSheetSays_data();
    void rowsAreStoredAsTheSheetSays();
    void wrongThirdHeaderIsRefusedAndNamed();
    void missingFileIsMinusOne();
    void countersStartAtZeroForEachImport();
    void newCategoryReachesTheFileOnce();
    void cancelLeavesNothingWritten();
    void databaseFailureLeavesNothingWritten();
    void readerAheadOfTheWriter_data();
    void readerAheadOfTheWriter();
    void sheetCutAfterAWrittenChunk();
    void legalCardNum_data();
    void legalCardNum();
    void adminCommandPrintsTheCounters();

private:
    TestDatabase::Backend m_backend;
    std::unique_ptr<CompareFixture> m_f;
};

void BlankImportTest::initTestCase()
{
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
}

void BlankImportTest::init()
{
    CompareFixture::clearListsAndAlarms();
    CompareFixture::setNow(CompareFixture::Now);
    QFile::remove(TFileOper::LogFilePath());
    m_f->home().write(QStringLiteral("Config/PersonType.txt"), Gbk::encode(QStringLiteral("涉稳人员\r\n涉毒人员\r\n")));
}

void BlankImportTest::cleanupTestCase()
{
    m_f.reset();
}

void BlankImportTest::countersOverTheFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<Counters>("counters");
    // Four rows per file kind, for xls, xlsx and csv.
    for (const char* kind : {"xls", "xlsx", "csv"}) {
        const QString people = QStringLiteral("import_people.") + QLatin1String(kind);
        QTest::addRow("header only %s", kind)
            << QStringLiteral("import_header_only.") + QLatin1String(kind) << false << false << Counters{0, 0, 0, 0, 0};
        // Three illegal numbers (17 characters, wrong check character, empty) and the sheet's
        // own repeat of a number; the lower-case x is legal.
        QTest::addRow("people %s", kind) << people << false << false << Counters{8, 4, 0, 1, 3};
        // The number listed beforehand turns one success into a repeat: 3 successes and 2 repeats
        // out of 8 rows.
        QTest::addRow("listed without overwrite %s", kind) << people << true << false << Counters{8, 3, 0, 2, 3};
        // With overwrite, the listed number is rewritten and counted as a success as well as a
        // repeat, so 4 + 2 + 3 exceeds the 8 rows.
        QTest::addRow("listed with overwrite %s", kind) << people << true << true << Counters{8, 4, 0, 2, 3};
    }
    QTest::addRow("people gbk csv") << QStringLiteral("import_people_gbk.csv") << false << false
                                    << Counters{8, 4, 0, 1, 3};
}

void BlankImportTest::countersOverTheFixtures()
{
    QFETCH(QString, file);
    QFETCH(bool, listed);
    QFETCH(bool, overwrite);
    QFETCH(Counters, counters);
    if (listed)
        QVERIFY(CompareFixture::addLocal(m_f->terminalNum() + QStringLiteral("202401010000001"), FemaleX));
    TBlankOper oper;
    QCOMPARE(oper.Func_ImportBlankInfo(fixture(file), {}, overwrite), 1);
    QCOMPARE(oper.TotalNum, counters.total);
    QCOMPARE(oper.SuccessNum, counters.success);
    QCOMPARE(oper.FailNum, counters.fail);
    QCOMPARE(oper.RepeatNum, counters.repeat);
    QCOMPARE(oper.IllegalNum, counters.illegal);
    // An overwritten row replaces the listed one: listed with overwrite gives 1 + 4 - 1 = 4 rows,
    // and listed without it gives 1 + 3 = 4.
    const int before = listed ? 1 : 0;
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")),
             before + counters.success - (overwrite ? 1 : 0));
    if (listed) {
        // Overwrite takes the sheet's name; otherwise the name the listed entry was given stays.
        QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Name FROM T_LKRY_JBXX WHERE F_CardNum=?"), {FemaleX}),
                 overwrite ? QStringLiteral("李四") : QStringLiteral("临控01"));
    }
}

void BlankImportTest::rowsAreStoredAsTheSheetSays_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << QStringLiteral("import_people.xls");
    QTest::newRow("xlsx, second sheet active") << QStringLiteral("import_people.xlsx");
    QTest::newRow("csv utf-8") << QStringLiteral("import_people.csv");
    QTest::newRow("csv gbk") << QStringLiteral("import_people_gbk.csv");
}

void BlankImportTest::rowsAreStoredAsTheSheetSays()
{
    QFETCH(QString, file);
    TBlankOper oper;
    QCOMPARE(oper.Func_ImportBlankInfo(fixture(file), {}, false), 1);
    const QString row = QStringLiteral("SELECT F_ID || '|' || F_Name || '|' || F_Sex || '|' || F_Region || '|' || "
                                       "F_RYLB || '|' || F_AQJJ || '|' || F_Note || '|' || F_AddPerson "
                                       "FROM T_LKRY_JBXX WHERE F_CardNum=?");
    // Each kept row's F_ID is the terminal number, CompareFixture::Today and a seven-digit
    // sequence in sheet order.
    const QString prefix = m_f->terminalNum() + CompareFixture::Today;
    // The first of two rows with one number is kept; numbers are given in sheet order.
    QCOMPARE(CompareFixture::value(row, {Male}),
             prefix + QStringLiteral("0000001|张三|1|110101|涉稳人员|多次上访|甲|操作员甲"));
    QCOMPARE(CompareFixture::value(row, {FemaleX}),
             prefix + QStringLiteral("0000002|李四|2|110101|涉毒人员|吸毒前科||操作员甲"));
    QCOMPARE(CompareFixture::value(row, {Unknown}),
             prefix + QStringLiteral("0000003|王五|9|320102|其他人员|他说\"明天再来\"|引号,逗号|操作员甲"));
    QCOMPARE(CompareFixture::value(row, {Blanks}), prefix + QStringLiteral("0000004|周九|2|440305|新类别|||操作员甲"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX WHERE F_CardNum=?"),
                                   {QStringLiteral("11010119850307118x")}),
             0);
    // Rows 5 to 8 carry the three illegal numbers and the repeat; the second problem names its
    // number in full for the user and masked for the log.
    QList<int> problemRows;
    for (const auto& problem : std::as_const(oper.ImportProblems))
        problemRows << problem.row;
    QCOMPARE(problemRows, (QList<int>{5, 6, 7, 8}));
    QVERIFY(oper.ImportProblems.at(1).Described(false).contains(QStringLiteral("110101199003070010")));
    // The log gets the number masked.
    QCOMPARE(oper.ImportProblems.at(1).Described(true), QStringLiteral("身份证号不合法:110101********0010"));
}

void BlankImportTest::wrongThirdHeaderIsRefusedAndNamed()
{
    for (const char* kind : {"xls", "xlsx", "csv"}) {
        TBlankOper oper;
        // Each file kind is refused with 0, and the message names the third column and the field
        // expected there.
        QCOMPARE(
            oper.Func_ImportBlankInfo(fixture(QStringLiteral("import_wrong_header.") + QLatin1String(kind)), {}, false),
            0);
        QCOMPARE(oper.ImportError, QStringLiteral("导入错误,Excel格式不正确,第【3】列不是【性别】字段"));
    }
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), 0);
    // The installation's own header names take the place of the built-in ones.
    m_f->home().write(QStringLiteral("Config/ExcelConfig.ini"),
                      Gbk::encode(QStringLiteral("[ColumnName]\r\nCol1=人员类别\r\nCol2=姓名\r\nCol3=姓别\r\n"
                                                 "Col4=身份证号码\r\nCol5=户籍地址\r\nCol6=现住地址\r\nCol7=情况\r\n"
                                                 "Col8=备注\r\n")));
    TBlankOper oper;
    // With the installation's names, whose third entry matches this fixture's header, the same csv
    // imports.
    QCOMPARE(oper.Func_ImportBlankInfo(fixture(QStringLiteral("import_wrong_header.csv")), {}, false), 1);
    QCOMPARE(oper.SuccessNum, 1);
    // Removed so later tests use the built-in names again.
    QFile::remove(m_f->home().file(QStringLiteral("Config/ExcelConfig.ini")));
}

void BlankImportTest::missingFileIsMinusOne()
{
    TBlankOper oper;
    // A missing path gives -1, while a file that exists but is not a valid xlsx gives 0 and leaves
    // a failure line in the log.
    QCOMPARE(oper.Func_ImportBlankInfo(m_f->home().file(QStringLiteral("none.xls")), {}, false), -1);
    m_f->home().write(QStringLiteral("broken.xlsx"), "not a zip");
    QCOMPARE(oper.Func_ImportBlankInfo(m_f->home().file(QStringLiteral("broken.xlsx")), {}, false), 0);
    QVERIFY(todaysLog().contains(QStringLiteral("导入本地临控人员信息失败,错误原因:")));
}

void BlankImportTest::countersStartAtZeroForEachImport()
{
    TBlankOper oper;
    QCOMPARE(oper.Func_ImportBlankInfo(fixture(QStringLiteral("import_people.csv")), {}, false), 1);
    // The second run starts its counters from zero: its 4 good numbers now exist and count as
    // repeats together with the sheet's own repeat, giving 5, and none succeeds.
    QCOMPARE(oper.Func_ImportBlankInfo(fixture(QStringLiteral("import_people.csv")), {}, false), 1);
    QCOMPARE(oper.TotalNum, 8);
    QCOMPARE(oper.SuccessNum, 0);
    QCOMPARE(oper.RepeatNum, 5);
    QCOMPARE(oper.IllegalNum, 3);
}

void BlankImportTest::newCategoryReachesTheFileOnce()
{
    TBlankOper oper;
    QCOMPARE(oper.Func_ImportBlankInfo(fixture(QStringLiteral("import_people.xlsx")), {}, false), 1);
    // The two categories the sheet uses that the file lacks are appended once each, in GBK with
    // CRLF, after the existing lines.
    QCOMPARE(m_f->home().read(QStringLiteral("Config/PersonType.txt")),
             Gbk::encode(QStringLiteral("涉稳人员\r\n涉毒人员\r\n其他人员\r\n新类别\r\n")));
}

void BlankImportTest::cancelLeavesNothingWritten()
{
    TBlankOper oper;
    int calls = 0;
    // Keeps going until row reaches total, so the cancel comes at the very end after all rows were
    // read; even then nothing is stored and the category file is unchanged.
    const auto cancelAtTheEnd = [&calls](int row, int total, const QString&) {
        ++calls;
        return row < total;
    };
    QCOMPARE(oper.Func_ImportBlankInfo(fixture(QStringLiteral("import_people.xls")), cancelAtTheEnd, false), 0);
    QVERIFY(oper.ImportCancelled);
    // Progress was reported along the way before the cancel.
    QVERIFY(calls >= 2);
    QCOMPARE(oper.SuccessNum, 0);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), 0);
    QCOMPARE(m_f->home().read(QStringLiteral("Config/PersonType.txt")),
             Gbk::encode(QStringLiteral("涉稳人员\r\n涉毒人员\r\n")));
}

void BlankImportTest::databaseFailureLeavesNothingWritten()
{
    // Another workstation's entry holds the number that this import would give next.
    TBlankOper oper;
    const QString taken = m_f->terminalNum() + CompareFixture::Today + QStringLiteral("0000002");
    // At the first progress call, inserts the F_ID the import would give its second kept row.
    const auto takeSecondNumber = [&taken](int row, int, const QString&) {
        if (row == 1)
            CompareFixture::exec(QStringLiteral("INSERT INTO T_LKRY_JBXX(F_ID,F_CardNum) VALUES(?,?)"),
                                 {taken, QStringLiteral("110101199003070038")});
        return true;
    };
    // The insert runs on the import's own transaction; SQLite lets the same connection see it.
    QCOMPARE(oper.Func_ImportBlankInfo(fixture(QStringLiteral("import_people.csv")), takeSecondNumber, false), 0);
    QCOMPARE(oper.SuccessNum, 0);
    // All four good rows count as failed, not only the colliding one, and the table is empty
    // again, the callback's own row included.
    QCOMPARE(oper.FailNum, 4);
    QVERIFY(!oper.ImportError.isEmpty());
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), 0);
}

void BlankImportTest::readerAheadOfTheWriter_data()
{
    QTest::addColumn<int>("cancelAt");  // row whose progress cancels; 0: none
    QTest::addColumn<QString>("taken"); // entry number another workstation holds; empty: none
    QTest::addColumn<bool>("repeat");   // the last row repeats the first one's number
    QTest::addColumn<int>("result");
    // Chunks of 5 000 rows are written while the sheet is read on; each case ends after the first.
    QTest::newRow("cancel") << 7000 << QString() << false << 0;
    QTest::newRow("database failure") << 0 << QStringLiteral("0007000") << false << 0;
    QTest::newRow("overwrite of a written row") << 0 << QString() << true << 1;
}

void BlankImportTest::readerAheadOfTheWriter()
{
    QFETCH(int, cancelAt);
    QFETCH(QString, taken);
    QFETCH(bool, repeat);
    QFETCH(int, result);
    // 12000 rows with generated numbers; with repeat, the last row reuses row 0's number.
    const int rows = 12000;
    QByteArray csv = "人员类别,姓名,性别,身份证号码,户籍地址,现住地址,情况,备注\r\n";
    for (int i = 0; i < rows; ++i) {
        const QString number = TListFeed::UnlistedIdNumber(repeat && i == rows - 1 ? 0 : i);
        csv += (QStringLiteral("新类别,人员%1,男,").arg(i) + number + QStringLiteral(",,,,\r\n")).toUtf8();
    }
    m_f->home().write(QStringLiteral("many.csv"), csv);
    TBlankOper oper;
    // The taken row is given Male's number, so the count below can leave it out by that number.
    const auto progress = [&](int row, int, const QString&) {
        if (row == 1 && !taken.isEmpty())
            CompareFixture::exec(QStringLiteral("INSERT INTO T_LKRY_JBXX(F_ID,F_CardNum) VALUES(?,?)"),
                                 {m_f->terminalNum() + CompareFixture::Today + taken, Male});
        return cancelAt == 0 || row < cancelAt;
    };
    QCOMPARE(oper.Func_ImportBlankInfo(m_f->home().file(QStringLiteral("many.csv")), progress, true), result);
    QCOMPARE(oper.ImportCancelled, cancelAt > 0);
    if (result == 0) {
        // The first chunk was written in the import's transaction, and is gone with it.
        QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX WHERE F_CardNum<>?"), {Male}), 0);
        QCOMPARE(m_f->home().read(QStringLiteral("Config/PersonType.txt")),
                 Gbk::encode(QStringLiteral("涉稳人员\r\n涉毒人员\r\n")));
        if (!taken.isEmpty()) {
            // Every row was read and checked; every good one failed.
            QCOMPARE(oper.TotalNum, rows);
            QCOMPARE(oper.FailNum, rows);
            QCOMPARE(oper.SuccessNum, 0);
        }
        return;
    }
    // Success path: the 12000th row overwrote row 0, so one row fewer is stored than read.
    QCOMPARE(oper.TotalNum, rows);
    QCOMPARE(oper.SuccessNum, rows - 1);
    QCOMPARE(oper.RepeatNum, 1);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), rows - 1);
    // The later row wins, though the first was written chunks before it.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Name FROM T_LKRY_JBXX WHERE F_CardNum=?"),
                                   {TListFeed::UnlistedIdNumber(0)}),
             QStringLiteral("人员%1").arg(rows - 1));
}

void BlankImportTest::sheetCutAfterAWrittenChunk()
{
    // Builds an inline-string cell, so the sheet needs no shared string table.
    const auto text = [](const QString& cell) {
        return "<c t=\"inlineStr\"><is><t>" + cell.toUtf8() + "</t></is></c>";
    };
    QByteArray rows = "<row r=\"1\">";
    for (const char* name : {"人员类别", "姓名", "性别", "身份证号码", "户籍地址", "现住地址", "情况", "备注"})
        rows += text(QString::fromUtf8(name));
    rows += "</row>";
    for (int i = 0; i < 20000; ++i) {
        rows += "<row r=\"" + QByteArray::number(i + 2) + "\">" + text(QStringLiteral("新类别")) +
                text(QStringLiteral("人员%1").arg(i)) + text(QStringLiteral("男")) +
                text(TListFeed::UnlistedIdNumber(i)) + "</row>";
    }
    // Cut inside row 16 001: the reader runs at most 9 000 rows ahead, so the first chunk of
    // 5 000 is written before it meets the fault.
    QByteArray sheet = TestXlsx::sheet(rows);
    // Cuts a short way into row 16001, leaving the sheet's XML broken there.
    sheet.truncate(sheet.indexOf("<row r=\"16001\">") + 60);
    const QString path = m_f->home().file(QStringLiteral("cut.xlsx"));
    QVERIFY(TestXlsx::write(path, sheet, {}));
    TBlankOper oper;
    // The import fails as a whole: the error names the xlsx reader, the counters report nothing,
    // and the written chunk and the new category are gone.
    QCOMPARE(oper.Func_ImportBlankInfo(path, {}, false), 0);
    QVERIFY2(oper.ImportError.startsWith(QStringLiteral("Excel(.xlsx)")), qPrintable(oper.ImportError));
    QCOMPARE(oper.TotalNum, 0);
    QCOMPARE(oper.SuccessNum, 0);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), 0);
    QCOMPARE(m_f->home().read(QStringLiteral("Config/PersonType.txt")),
             Gbk::encode(QStringLiteral("涉稳人员\r\n涉毒人员\r\n")));
}

void BlankImportTest::legalCardNum_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("legal");
    QTest::newRow("18 digits") << Male << true;
    QTest::newRow("check X") << FemaleX << true;
    QTest::newRow("wrong check") << QStringLiteral("110101199003070010") << false;
    // A 15-digit number has no check character and is legal when all digits; a letter in it makes
    // it illegal.
    QTest::newRow("15 digits") << QStringLiteral("110101900307001") << true;
    QTest::newRow("15 with letter") << QStringLiteral("11010190030700X") << false;
    QTest::newRow("17") << Male.left(17) << false;
    QTest::newRow("letter inside") << QStringLiteral("1101011990A3070011") << false;
}

void BlankImportTest::legalCardNum()
{
    QFETCH(QString, number);
    // QTEST compares the result with the data row's legal column.
    QTEST(TBlankOper::IsLegalCardNum(number), "legal");
}

// Runs the admin program on the same home. First run: the listed number makes 3 successes and 2
// repeats. Second run with --overwrite: all 4 good numbers now exist, so with the sheet's own
// repeat there are 5 repeats, and all 4 are rewritten as successes under the admin command's
// operator name. A wrong header exits with 1 and a missing file argument with 2.
void BlankImportTest::adminCommandPrintsTheCounters()
{
    const QString admin = QStringLiteral(KESTREL_ADMIN);
    const QString home = m_f->home().path();
    QVERIFY(CompareFixture::addLocal(m_f->terminalNum() + QStringLiteral("202401010000001"), FemaleX));
    AdminRun run =
        AdminRun::run(admin, {"lists", "import", fixture(QStringLiteral("import_people.xlsx")), "--home", home});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QStringLiteral("TotalNum=8\nSuccessNum=3\nFailNum=0\nRepeatNum=2\nIllegalNum=3\n"));
    QVERIFY2(run.err.contains(QStringLiteral("lists import: 第5行: 身份证号不合法:11010119900307001")),
             qPrintable(run.err));
    run = AdminRun::run(
        admin, {"lists", "import", fixture(QStringLiteral("import_people.xlsx")), "--overwrite", "--home", home});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QStringLiteral("TotalNum=8\nSuccessNum=4\nFailNum=0\nRepeatNum=5\nIllegalNum=3\n"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_OperPerson FROM T_LKRY_JBXX WHERE F_CardNum=?"), {FemaleX}),
             QStringLiteral("kestrel-admin"));
    run = AdminRun::run(admin, {"lists", "import", fixture(QStringLiteral("import_wrong_header.xls")), "--home", home});
    QCOMPARE(run.code, 1);
    QVERIFY(run.err.contains(QStringLiteral("第【3】列不是【性别】字段")));
    QCOMPARE(AdminRun::run(admin, {"lists", "import", "--home", home}).code, 2);
}

// Binds SQLite; PostgresBlankImport binds PostgreSQL, and main runs both.
class SqliteBlankImport : public BlankImportTest
{
    Q_OBJECT
public:
    SqliteBlankImport() : BlankImportTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresBlankImport : public BlankImportTest
{
    Q_OBJECT
public:
    PostgresBlankImport() : BlankImportTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // QGuiApplication is enough, since no widgets are made.
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqliteBlankImport, PostgresBlankImport>(argc, argv);
}

#include "test_blankimport.moc"
