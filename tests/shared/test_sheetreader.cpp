#include "SheetReader.h"

#include <QTemporaryDir>
#include <QTest>

class SheetReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void parseCsv_data();
    void parseCsv();
    void feedHandsEveryRowInOrder();
    void feedTellsAnUnreadableFile();
    void feedStopsWhenDroppedEarly();
};

void SheetReaderTest::parseCsv_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::newRow("crlf") << QStringLiteral("a,b\r\nc,d\r\n") << QList<QStringList>{{"a", "b"}, {"c", "d"}};
    QTest::newRow("no final break") << QStringLiteral("a,b\nc") << QList<QStringList>{{"a", "b"}, {"c"}};
    QTest::newRow("lone cr") << QStringLiteral("a\rb") << QList<QStringList>{{"a"}, {"b"}};
    QTest::newRow("empty fields") << QStringLiteral(",,\n") << QList<QStringList>{{"", "", ""}};
    QTest::newRow("empty line") << QStringLiteral("a\n\nb\n") << QList<QStringList>{{"a"}, {""}, {"b"}};
    QTest::newRow("quotes") << QStringLiteral("\"x,\"\"y\"\"\",z\n")
                            << QList<QStringList>{{QStringLiteral("x,\"y\""), "z"}};
    QTest::newRow("break inside quotes") << QStringLiteral("\"a\r\nb\",c\r\nd")
                                         << QList<QStringList>{{QStringLiteral("a\r\nb"), "c"}, {"d"}};
    QTest::newRow("quoted empty at the end") << QStringLiteral("a,\"\"") << QList<QStringList>{{"a", ""}};
    QTest::newRow("unclosed quote") << QStringLiteral("\"ab,c") << QList<QStringList>{{"ab,c"}};
    QTest::newRow("chinese") << QStringLiteral("姓名,张三\n") << QList<QStringList>{{"姓名", "张三"}};
}

void SheetReaderTest::parseCsv()
{
    QFETCH(QString, text);
    QTEST(TSheetReader::ParseCsv(text), "rows");
}

void SheetReaderTest::feedHandsEveryRowInOrder()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("rows.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 2500; ++i)
        file.write(QByteArray::number(i) + ",x\r\n");
    file.close();
    // Batches of 100, at most 2 ahead: the reader waits for the consumer many times over.
    TSheetFeed feed(file.fileName(), 100, 2);
    TSheetFeed::Batch batch;
    int next = 1;
    while (feed.Next(batch)) {
        QCOMPARE(batch.firstRow, next);
        QVERIFY(batch.rows.size() <= 100);
        for (const QStringList& row : std::as_const(batch.rows))
            QCOMPARE(row, (QStringList{QString::number(next++), QStringLiteral("x")}));
    }
    QCOMPARE(next, 2501);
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
    TSheetFeed feed(file.fileName());
    TSheetFeed::Batch batch;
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
    feed.reset();
}

QTEST_GUILESS_MAIN(SheetReaderTest)
#include "test_sheetreader.moc"
