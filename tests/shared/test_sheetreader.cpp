/*
 * Tests TSheetReader and TSheetFeed. ParseCsv is checked on strings. Read is checked on small
 * .xlsx workbooks that TestXlsx writes into a temporary directory, collecting each row handed to
 * the callback in order. The refusal cases require Read to return false with an error starting
 * Excel(.xlsx), and require that no row holding the faulty data is handed over. TSheetFeed is
 * checked as a producer of row batches: their order, an unreadable file, and destruction while its
 * reader still has rows left.
 */
#include "SheetReader.h"
#include "TestXlsx.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Every row TSheetReader hands over from a workbook of the sheet and shared strings.
QList<QStringList> readXlsxRows(const QByteArray& sheet, const QByteArray& strings, bool& read, QString& error)
{
    // The rows are returned even on failure, so callers can inspect what was handed over before
    // the error.
    QList<QStringList> rows;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.xlsx"));
    // If the workbook cannot be written, read is set to false and error explains why, so the
    // caller's QVERIFY2 prints the cause.
    if (!TestXlsx::write(path, sheet, strings)) {
        read = false;
        error = QStringLiteral("cannot write ") + path;
        return rows;
    }
    TSheetReader reader;
    // Returning true asks for the next row. xlsxStopsWhenTheSinkSays returns false instead, to
    // stop the reader.
    read = reader.Read(path, [&rows](QStringList& cells) {
        rows.append(cells);
        return true;
    });
    // The error text is taken whatever Read returned; callers print it only when read is false.
    error = reader.ErrorText();
    return rows;
}

// Rows of one text cell each, long enough that the sheet and a cell's text cross the reader's
// chunks of the part and libxml2's pieces of character data.
void longSheet(QByteArray& sheet, QList<QStringList>& rows)
{
    QByteArray xml;
    // Builds 20000 rows, each with an inline string holding an escaped & plus a numeric cell. The
    // expected row unescapes the & because the reader returns text, not XML.
    for (int i = 1; i <= 20000; ++i) {
        const QByteArray text = "第" + QByteArray::number(i) + "行 &amp; 姓名";
        xml += "<row r=\"" + QByteArray::number(i) + "\"><c r=\"A" + QByteArray::number(i) +
               "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c><c><v>" + QByteArray::number(i) + "</v></c></row>";
        rows.append({QString::fromUtf8(QByteArray(text).replace("&amp;", "&")), QString::number(i)});
    }
    // One cell holds 300000 + 1 + 300000 = 600001 characters, with a CJK character in the middle.
    // A multibyte UTF-8 sequence therefore sits far from both ends of one long text.
    const QString wide = QString(300000, QLatin1Char('x')) + QStringLiteral("中") + QString(300000, QLatin1Char('y'));
    xml += "<row><c t=\"str\"><v>" + wide.toUtf8() + "</v></c></row>";
    rows.append({wide});
    sheet = TestXlsx::sheet(xml);
}
} // namespace

class SheetReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void parseCsv_data();
    void parseCsv();
    void readXlsx_data();
    void readXlsx();
    void xlsxRefusesWhatItCannotRead_data();
    void xlsxRefusesWhatItCannotRead();
    void xlsxStopsWhenTheSinkSays();
    void xlsxTellsADamagedArchive();
    void feedHandsEveryRowInOrder();
    void feedTellsAnUnreadableFile();
    void feedStopsWhenDroppedEarly();
};

void SheetReaderTest::parseCsv_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("rows");
    // Line breaks may be CRLF, LF or a lone CR. A trailing break adds no empty row, but an empty
    // line in the middle gives a row with one empty field.
    QTest::newRow("crlf") << QStringLiteral("a,b\r\nc,d\r\n") << QList<QStringList>{{"a", "b"}, {"c", "d"}};
    QTest::newRow("no final break") << QStringLiteral("a,b\nc") << QList<QStringList>{{"a", "b"}, {"c"}};
    QTest::newRow("lone cr") << QStringLiteral("a\rb") << QList<QStringList>{{"a"}, {"b"}};
    QTest::newRow("empty fields") << QStringLiteral(",,\n") << QList<QStringList>{{"", "", ""}};
    QTest::newRow("empty line") << QStringLiteral("a\n\nb\n") << QList<QStringList>{{"a"}, {""}, {"b"}};
    // Inside quotes, a comma is data and a doubled quote is one quote: the field "x,""y""" gives
    // x,"y".
    QTest::newRow("quotes") << QStringLiteral("\"x,\"\"y\"\"\",z\n")
                            << QList<QStringList>{{QStringLiteral("x,\"y\""), "z"}};
    // A break inside quotes stays in the field as it is, CR and LF included.
    QTest::newRow("break inside quotes") << QStringLiteral("\"a\r\nb\",c\r\nd")
                                         << QList<QStringList>{{QStringLiteral("a\r\nb"), "c"}, {"d"}};
    QTest::newRow("quoted empty at the end") << QStringLiteral("a,\"\"") << QList<QStringList>{{"a", ""}};
    // An unclosed quote runs to the end of the text, and the field holds everything after it.
    QTest::newRow("unclosed quote") << QStringLiteral("\"ab,c") << QList<QStringList>{{"ab,c"}};
    QTest::newRow("chinese") << QStringLiteral("姓名,张三\n") << QList<QStringList>{{"姓名", "张三"}};
}

void SheetReaderTest::parseCsv()
{
    QFETCH(QString, text);
    QTEST(TSheetReader::ParseCsv(text), "rows");
}

void SheetReaderTest::readXlsx_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QByteArray>("strings");
    QTest::addColumn<QList<QStringList>>("rows");
    // t=s looks up the shared string by index, so 1 gives 乙. t=b gives 1, and an error value is
    // kept as text. Numbers lose leading zeros and exponent form: 0012 gives 12 and 1.0E+3 gives
    // 1000. A 16-digit number becomes 1.23456789012346e+15, while 15 digits stay whole. An empty v
    // gives 0, and index 7 into two shared strings gives an empty cell.
    QTest::newRow("cell types")
        << TestXlsx::sheet(
               "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c>"
               "<c r=\"B1\" t=\"inlineStr\"><is><t>行内</t></is></c>"
               "<c r=\"C1\" t=\"str\"><f>A1</f><v>公式</v></c>"
               "<c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"E1\" t=\"e\"><v>#N/A</v></c>"
               "<c r=\"F1\"><v>12</v></c><c r=\"G1\" t=\"n\"><v>1.5</v></c>"
               "<c r=\"H1\"><v>1.0E+3</v></c><c r=\"I1\"><v>0012</v></c>"
               "<c r=\"J1\"><v>123456789012345</v></c><c r=\"K1\"><v>1234567890123456</v></c><c r=\"L1\"><v/></c>"
               "<c r=\"M1\" t=\"s\"><v>7</v></c></row>")
        << TestXlsx::strings("<si><t>甲</t></si><si><t>乙</t></si>")
        << QList<QStringList>{{"乙", "行内", "公式", "1", "#N/A", "12", "1.5", "1000", "12", "123456789012345",
                               "1.23456789012346e+15", "0", ""}};
    // Cells are placed by column. B2 leaves column A empty, a cell without r takes the next
    // column, and E2 skips D. The first row, numbered 2, gets an empty row before it. Rows without
    // a number, or with a repeated number, follow in document order, each as its own row.
    QTest::newRow("column gaps and rows without a number")
        << TestXlsx::sheet(
               "<row r=\"2\"><c r=\"B2\"><v>1</v></c><c><v>2</v></c><c r=\"E2\" t=\"str\"><v>3</v></c></row>"
               "<row><c t=\"str\"><v>4</v></c></row><row r=\"2\"><c><v>5</v></c></row>")
        << QByteArray() << QList<QStringList>{{}, {"", "1", "2", "", "3"}, {"4"}, {"5"}};
    // Rich-text runs are joined and phonetic rPh runs are dropped. Spaces kept by xml:space stay,
    // as do spaces in a t=str value, while the numeric value  7  becomes 7.
    QTest::newRow("runs, phonetic runs and kept spaces")
        << TestXlsx::sheet("<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><r><rPr><b/></rPr><t>李</t></r>"
                           "<r><t xml:space=\"preserve\"> 四 </t></r><rPh sb=\"0\" eb=\"1\"><t>li</t></rPh></is></c>"
                           "<c t=\"str\"><v> 7 </v></c><c><v> 7 </v></c></row>")
        << TestXlsx::strings("<si><r><t>张</t></r><r><rPr><i/></rPr><t xml:space=\"preserve\"> 三 </t></r>"
                             "<rPh sb=\"0\" eb=\"1\"><t>zhang</t></rPh></si>")
        << QList<QStringList>{{"张 三 ", "李 四 ", " 7 ", "7"}};
    // Predefined entities and decimal and hex character references are resolved. CDATA is taken
    // literally, so the &amp; inside it stays as written.
    QTest::newRow("entities, character references and CDATA")
        << TestXlsx::sheet("<row r=\"1\"><c t=\"str\"><v>a&amp;b&lt;c&gt;&quot;&apos;&#x4E2D;&#22269;</v></c>"
                           "<c t=\"s\"><v>0</v></c><c t=\"str\"><v><![CDATA[<x>&amp;]]></v></c></row>")
        << TestXlsx::strings("<si><t>1&#10;2&amp;3</t></si>")
        << QList<QStringList>{{"a&b<c>\"'中国", "1\n2&3", "<x>&amp;"}};
    // CRLF and a lone CR inside a text both come out as LF.
    QTest::newRow("line breaks inside a text")
        << TestXlsx::sheet("<row r=\"1\"><c t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c></row>") << QByteArray()
        << QList<QStringList>{{"a\nb\nc"}};
    QByteArray sheet;
    QList<QStringList> rows;
    longSheet(sheet, rows);
    // The long sheet's expected rows are built alongside it by longSheet.
    QTest::newRow("texts across the reader's pieces") << sheet << QByteArray() << rows;
}

void SheetReaderTest::readXlsx()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, strings);
    bool read = false;
    QString error;
    const QList<QStringList> rows = readXlsxRows(sheet, strings, read, error);
    QVERIFY2(read, qPrintable(error));
    QTEST(rows, "rows");
}

void SheetReaderTest::xlsxRefusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QByteArray>("strings");
    // The sheet has two rows, and the second holds 乙. Both cuts below must keep that row from
    // being handed over, even when the cut falls after the row has closed.
    const QByteArray whole =
        TestXlsx::sheet("<row r=\"1\"><c t=\"str\"><v>甲</v></c></row><row r=\"2\"><c t=\"str\"><v>乙</v></c>"
                        "<c t=\"str\"><v>丙</v></c></row>");
    QTest::newRow("sheet cut inside a row") << whole.left(whole.indexOf("丙")) << QByteArray();
    QTest::newRow("sheet cut after its last row") << whole.left(whole.indexOf("</sheetData>")) << QByteArray();
    QTest::newRow("mismatched tags") << TestXlsx::sheet("<row r=\"1\"><c><v>1</c></v></row>") << QByteArray();
    QTest::newRow("undeclared entity") << TestXlsx::sheet("<row r=\"1\"><c t=\"str\"><v>a&x;b</v></c></row>")
                                       << QByteArray();
    // Documents that declare an entity, whether external or internal, or that name an external
    // document type, must be refused.
    QTest::newRow("external entity") << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE worksheet [<!ENTITY x SYSTEM "
                                                   "\"file:///etc/hostname\">]>\n<worksheet><sheetData><row r=\"1\"><c "
                                                   "t=\"str\"><v>&x;</v></c></row></sheetData></worksheet>")
                                     << QByteArray();
    QTest::newRow("external document type")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE worksheet SYSTEM "
                      "\"http://127.0.0.1:9/x.dtd\">\n<worksheet><sheetData>"
                      "<row r=\"1\"><c t=\"str\"><v>a&x;b</v></c></row></sheetData></worksheet>")
        << QByteArray();
    QTest::newRow("internal entity") << QByteArray(
                                            "<?xml version=\"1.0\"?>\n<!DOCTYPE worksheet [<!ENTITY x \"xx\">]>\n"
                                            "<worksheet><sheetData><row r=\"1\"><c t=\"str\"><v>&x;</v></c></row>"
                                            "</sheetData></worksheet>")
                                     << QByteArray();
    // chopped(12) drops the last 12 bytes, so the shared strings part ends early.
    QTest::newRow("shared strings cut short") << TestXlsx::sheet("<row r=\"1\"><c t=\"s\"><v>0</v></c></row>")
                                              << TestXlsx::strings("<si><t>甲</t></si><si><t>乙</t></si>").chopped(12);
    // The sheet part holds bytes that are not XML.
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 not a sheet") << QByteArray();
}

void SheetReaderTest::xlsxRefusesWhatItCannotRead()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, strings);
    // read starts as true, so only a failing Read can turn it false.
    bool read = true;
    QString error;
    const QList<QStringList> rows = readXlsxRows(sheet, strings, read, error);
    QVERIFY(!read);
    QVERIFY2(error.startsWith(QStringLiteral("Excel(.xlsx)")), qPrintable(error));
    // The row being read when the fault came is never handed over.
    for (const QStringList& row : rows)
        QVERIFY(!row.contains(QStringLiteral("乙")));
}

void SheetReaderTest::xlsxStopsWhenTheSinkSays()
{
    QByteArray sheet;
    QList<QStringList> rows;
    longSheet(sheet, rows);
    QTemporaryDir dir;
    // The sheet behind a relationship whose target holds an escaped "&".
    const QString path = dir.filePath(QStringLiteral("sheet.xlsx"));
    // The part is stored as worksheets/a&b.xml while the relationship target is written escaped,
    // so the reader has to unescape the target to find the sheet.
    QVERIFY(TestXlsx::write(path, sheet, {}, "worksheets/a&b.xml", "worksheets/a&amp;b.xml"));
    TSheetReader reader;
    int handed = 0;
    int told = 0;
    // The sink returns false on its third row, so reading stops after three rows and Read still
    // succeeds. The last value given to the second callback is 3.
    QVERIFY2(reader.Read(
                 path, [&handed](QStringList&) { return ++handed < 3; }, [&told](int size) { told = size; }),
             qPrintable(reader.ErrorText()));
    QCOMPARE(handed, 3);
    QCOMPARE(told, 3);
}

void SheetReaderTest::xlsxTellsADamagedArchive()
{
    QByteArray sheet;
    QList<QStringList> rows;
    longSheet(sheet, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.xlsx"));
    QVERIFY(TestXlsx::write(path, sheet, {}));
    // Bytes of the sheet's compressed data overwritten: the archive still opens.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(file.size() / 2));
    file.write(QByteArray(64, '\x5a'));
    file.close();
    TSheetReader reader;
    // The damaged archive must make Read fail, reporting under the same Excel(.xlsx) prefix as the
    // XML faults.
    QVERIFY(!reader.Read(path, [](QStringList&) { return true; }));
    QVERIFY2(reader.ErrorText().startsWith(QStringLiteral("Excel(.xlsx)")), qPrintable(reader.ErrorText()));
}

void SheetReaderTest::feedHandsEveryRowInOrder()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("rows.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes 2500 lines, each carrying its own number, so order and gaps can be checked row by
    // row.
    for (int i = 1; i <= 2500; ++i)
        file.write(QByteArray::number(i) + ",x\r\n");
    file.close();
    // Batches of 100, at most 2 ahead: the reader waits for the consumer many times over.
    TSheetFeed feed(file.fileName(), 100, 2);
    TSheetFeed::Batch batch;
    int next = 1;
    // Next returns false once no batch is left. firstRow must equal the running count, so batches
    // come in order with no gap and no overlap.
    while (feed.Next(batch)) {
        QCOMPARE(batch.firstRow, next);
        QVERIFY(batch.rows.size() <= 100);
        for (const QStringList& row : std::as_const(batch.rows))
            QCOMPARE(row, (QStringList{QString::number(next++), QStringLiteral("x")}));
    }
    QCOMPARE(next, 2501);
    // ExpectedRows must equal the 2500 lines written.
    QCOMPARE(feed.ExpectedRows(), 2500);
    QVERIFY(feed.ErrorText().isEmpty());
}

void SheetReaderTest::feedTellsAnUnreadableFile()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("broken.xlsx")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a zip");
    file.close();
    // Uses the default batch size and queue length. The .xlsx name over non-zip content makes the
    // reader fail.
    TSheetFeed feed(file.fileName());
    TSheetFeed::Batch batch;
    // The very first Next returns false, and the error is kept for the caller.
    QVERIFY(!feed.Next(batch));
    QVERIFY(!feed.ErrorText().isEmpty());
}

void SheetReaderTest::feedStopsWhenDroppedEarly()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("rows.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 5000; ++i)
        file.write("a,b\n");
    file.close();
    // The reader is blocked on a full queue when the consumer goes: the feed must not hang.
    auto feed = std::make_unique<TSheetFeed>(file.fileName(), 10, 1);
    TSheetFeed::Batch batch;
    QVERIFY(feed->Next(batch));
    // Destroying the feed here must return even though its reader is waiting on the full queue.
    feed.reset();
}

QTEST_GUILESS_MAIN(SheetReaderTest)
#include "test_sheetreader.moc"
