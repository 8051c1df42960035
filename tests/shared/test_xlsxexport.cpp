/*
 * Checks that TXlsxExport writes a workbook whose sheet holds a merged title row, a header row and
 * trimmed, text-formatted data rows, reading the result back through xlsxRow and readXlsxPart.
 * Each test makes its own TestHome, and most of them write the shared two-row sample through
 * writeSample before inspecting cell values, the sheet XML or the styles XML. Two further cases
 * cover a failing Close on a path whose folder does not exist, and streaming mode, where rows past
 * the per-sheet limit continue on a new sheet.
 */
#include "TestHome.h"
#include "XlsxExport.h"
#include "XlsxReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestXlsxExport : public QObject
{
    Q_OBJECT
private slots:
    void sheetHasTitleHeaderAndTrimmedTextRows();
    void layoutAndFormats();
    void columnsFitTheirContent();
    void unwritableTargetFailsAndLeavesNothing();
    void streamedRowsContinueOnTheNextSheet();
};

namespace {
// Writes the sample workbook. The first data cell is padded with spaces to exercise trimming, and
// the second row's number has leading zeros that must survive as text. A failed Close only warns,
// so the calling test fails on the read-back.
QString writeSample(const TestHome& home)
{
    const QString file = home.file(QStringLiteral("export.xlsx"));
    TXlsxExport sheet(file, QStringLiteral("国内人员信息"), {QStringLiteral("姓名"), QStringLiteral("证件号码")});
    sheet.AddRow({QStringLiteral("  张三 "), QStringLiteral("110101199003071234")});
    sheet.AddRow({QStringLiteral("李四"), QStringLiteral("0012")});
    if (!sheet.Close())
        qWarning() << sheet.ErrorString();
    return file;
}

double columnWidth(const QByteArray& sheetXml, int column)
{
    // The column number fills both min and max, so only a single-column entry matches. No match
    // gives 0, which fails every range check that uses it.
    const QRegularExpression pattern(QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"([0-9.]+)\"").arg(column));
    return pattern.match(QString::fromUtf8(sheetXml)).captured(1).toDouble();
}
} // namespace

void TestXlsxExport::sheetHasTitleHeaderAndTrimmedTextRows()
{
    TestHome home;
    const QString file = writeSample(home);
    using Row = QMap<QString, QString>;
    // The title occupies only cell A of row 1, and the header follows in row 2.
    QCOMPARE(xlsxRow(file, 1), (Row{{"A", "国内人员信息"}}));
    QCOMPARE(xlsxRow(file, 2), (Row{{"A", "姓名"}, {"B", "证件号码"}}));
    // "  张三 " comes back trimmed, and "0012" keeps its zeros because the cell is text.
    QCOMPARE(xlsxRow(file, 3), (Row{{"A", "张三"}, {"B", "110101199003071234"}}));
    QCOMPARE(xlsxRow(file, 4), (Row{{"A", "李四"}, {"B", "0012"}}));
    // A row past the last data row reads back as an empty map.
    QCOMPARE(xlsxRow(file, 5), Row());
}

void TestXlsxExport::layoutAndFormats()
{
    TestHome home;
    const QString file = writeSample(home);
    const QByteArray sheet = readXlsxPart(file, "xl/worksheets/sheet1.xml");
    // The title is merged across A1:H1 even though only two columns hold data.
    QVERIFY2(sheet.contains("<mergeCell ref=\"A1:H1\"/>"), sheet.constData());
    // 200/7 points.
    QVERIFY2(QRegularExpression(QStringLiteral("<row r=\"1\"[^>]* ht=\"28\\.5714"))
                 .match(QString::fromUtf8(sheet))
                 .hasMatch(),
             sheet.constData());
    // Every column, used or not, carries the text format.
    QVERIFY2(sheet.contains("<col min=\"3\" max=\"16384\""), sheet.constData());

    const QString styles = QString::fromUtf8(readXlsxPart(file, "xl/styles.xml"));
    QVERIFY2(styles.contains(QStringLiteral("<sz val=\"16\"/>")), qPrintable(styles));
    QVERIFY2(styles.contains(QStringLiteral("<name val=\"宋体\"/>")), qPrintable(styles));
    QVERIFY2(styles.contains(QStringLiteral("numFmtId=\"49\"")), qPrintable(styles)); // the built-in "@"
    QVERIFY2(styles.contains(QStringLiteral("<alignment horizontal=\"center\" vertical=\"center\"/>")),
             qPrintable(styles));
    // This is a second, horizontal-only alignment, which is distinct from the centered-both-ways
    // one checked just above.
    QVERIFY2(styles.contains(QStringLiteral("<alignment horizontal=\"center\"/>")), qPrintable(styles));
}

void TestXlsxExport::columnsFitTheirContent()
{
    TestHome home;
    const QByteArray sheet = readXlsxPart(writeSample(home), "xl/worksheets/sheet1.xml");
    const double name = columnWidth(sheet, 1);
    const double number = columnWidth(sheet, 2);
    // "姓名", "张三" and "李四" are 4 cells wide, the 18-digit number 18.
    QVERIFY2(name >= 4 && name < 8, sheet.constData());
    // The upper bounds catch over-widening as well as truncation.
    QVERIFY2(number >= 18 && number < 22, sheet.constData());
}

void TestXlsxExport::unwritableTargetFailsAndLeavesNothing()
{
    TestHome home;
    // The folder "missing/dir" is never created, so writing must fail.
    const QString file = home.file(QStringLiteral("missing/dir/export.xlsx"));
    TXlsxExport sheet(file, QStringLiteral("标题"), {QStringLiteral("列")});
    sheet.AddRow({QStringLiteral("值")});
    QVERIFY(!sheet.Close());
    QVERIFY(!sheet.ErrorString().isEmpty());
    // A failed Close leaves no partial file behind.
    QVERIFY(!QFile::exists(file));
}

void TestXlsxExport::streamedRowsContinueOnTheNextSheet()
{
    TestHome home;
    const QString file = home.file(QStringLiteral("all.xlsx"));
    TXlsxExport::Options options;
    options.Streaming = true;
    // With 2 data rows per sheet, the 5 rows split 2, 2 and 1, giving 3 sheets.
    options.SheetDataRows = 2;
    TXlsxExport sheet(file, QStringLiteral("国内人员信息"), {QStringLiteral("姓名")}, options);
    for (int i = 1; i <= 5; ++i)
        sheet.AddRow({QStringLiteral("人员%1").arg(i)});
    // SheetCount is already 3 before Close, so sheets are started while rows stream in.
    QCOMPARE(sheet.SheetCount(), 3);
    QVERIFY2(sheet.Close(), qPrintable(sheet.ErrorString()));
    using Row = QMap<QString, QString>;
    // Every sheet repeats the title and header in rows 1 and 2.
    for (int s = 1; s <= 3; ++s) {
        QCOMPARE(xlsxRow(file, 1, s), (Row{{"A", "国内人员信息"}}));
        QCOMPARE(xlsxRow(file, 2, s), (Row{{"A", "姓名"}}));
    }
    QCOMPARE(xlsxRow(file, 3, 2), (Row{{"A", "人员3"}}));
    QCOMPARE(xlsxRow(file, 4, 2), (Row{{"A", "人员4"}}));
    QCOMPARE(xlsxRow(file, 3, 3), (Row{{"A", "人员5"}}));
    // Sheet 3 holds only the fifth row, so its row 4 is empty.
    QCOMPARE(xlsxRow(file, 4, 3), Row());
}
QTEST_GUILESS_MAIN(TestXlsxExport)
#include "test_xlsxexport.moc"
