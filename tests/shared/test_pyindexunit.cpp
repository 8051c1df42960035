/*
 * Tests PYIndexUnit, which maps GBK-encoded text to pinyin initials. GetPyIndexStr replaces each
 * character that has a reading with its initial and copies everything else. GetPyIndexChar returns
 * the first initial of one code with true, or all of its initials with false. The inputs are built
 * with Gbk::encode, so they reach the unit as the same GBK bytes it reads. Further checks pin the
 * tables' entry count and confirm that GB2312 level 1 codes give non-decreasing initials.
 */
#include "Gbk.h"
#include "PYIndexTable.h"
#include "PYIndexUnit.h"

#include <QTest>

class TestPYIndexUnit : public QObject
{
    Q_OBJECT
private slots:
    void getPyIndexStr_data();
    void getPyIndexStr();
    void firstInitialInEveryTable_data();
    void firstInitialInEveryTable();
    void allInitials_data();
    void allInitials();
    void rawBytes_data();
    void rawBytes();
    void tablesHoldEveryEntry();
    void level1InitialsFollowGb2312Order();
};

void TestPYIndexUnit::getPyIndexStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Empty input gives empty output, and ASCII passes through byte for byte.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii unchanged") << QStringLiteral("Hello, World 123 _-+")
                                     << QStringLiteral("Hello, World 123 _-+");
    QTest::newRow("李四") << QStringLiteral("李四") << QStringLiteral("ls");
    QTest::newRow("张三") << QStringLiteral("张三") << QStringLiteral("zs");
    // ASCII bytes keep their place between the initials: A张3 gives Az3.
    QTest::newRow("A张3") << QStringLiteral("A张3") << QStringLiteral("Az3");
    QTest::newRow("张A三") << QStringLiteral("张A三") << QStringLiteral("zAs");
    QTest::newRow("full-width punctuation A1") << QStringLiteral("、。【】") << QStringLiteral("、。【】");
    QTest::newRow("punctuation between names") << QStringLiteral("王五。") << QStringLiteral("ww。");
    QTest::newRow("surnames") << QStringLiteral("赵钱孙李周吴郑王") << QStringLiteral("zqslzwzw");
    QTest::newRow("compound surnames") << QStringLiteral("欧阳诸葛司马") << QStringLiteral("oyzgsm");
    // A character with several readings yields one initial here: 长 gives c and 行 gives x.
    // allInitials shows both readings.
    QTest::newRow("长 and 行 take the GB2312 reading") << QStringLiteral("长行") << QStringLiteral("cx");
    QTest::newRow("GB2312 level 2") << QStringLiteral("亓鑫淼") << QStringLiteral("qxm");
    QTest::newRow("GBK extension") << QStringLiteral("朱镕基堃喆赟") << QStringLiteral("zrjkzy");
    // GBK places these outside the five tables (AB68, AC4C, AF86); their readings still count.
    QTest::newRow("GBK outside the tables") << QStringLiteral("李玥琇瘑") << QStringLiteral("lyxg");
    // AD97 has no reading at all: it stays as it is.
    QTest::newRow("outside the tables without a reading") << QStringLiteral("王瓧") << QStringLiteral("w瓧");
}

void TestPYIndexUnit::getPyIndexStr()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The text makes a round trip through GBK, because the expected strings are Unicode while the
    // unit works on bytes.
    QCOMPARE(Gbk::decode(PYIndexUnit::GetPyIndexStr(Gbk::encode(text))), expected);
}

// One character per table, including the first and last codes of the ranges and
// both sides of the unused trail byte 7F.
void TestPYIndexUnit::firstInitialInEveryTable_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("initial");
    // Each row is named by its hex code, so a failure names the code that broke.
    const auto row = [](const char* code, const char* character, const char* initial) {
        QTest::newRow(code) << QByteArray::fromHex(code) << QString::fromUtf8(character) << QByteArray(initial);
    };
    row("B0A1", "啊", "a");
    row("B0C5", "芭", "b");
    row("D5C5", "张", "z");
    row("D7F9", "座", "z");
    row("D8C1", "亓", "q");
    row("F7FE", "齄", "z");
    row("81A1", "仭", "r");
    row("88D2", "堃", "k");
    row("A0FE", "狛", "b");
    row("8140", "丂", "k");
    row("817E", "亊", "s");
    row("8180", "亐", "y");
    row("A0A0", "牋", "j");
    row("B040", "癅", "l");
    row("B07E", "皛", "x");
    row("B080", "皜", "h");
    row("E946", "镕", "r");
    row("FD7E", "齸", "y");
    row("FD80", "齹", "c");
}

void TestPYIndexUnit::firstInitialInEveryTable()
{
    QFETCH(QByteArray, gbk);
    QFETCH(QString, character);
    QFETCH(QByteArray, initial);
    // First checks that the hex code really is the character's GBK encoding, so a row cannot drift
    // from its label.
    QCOMPARE(Gbk::encode(character), gbk);
    QCOMPARE(PYIndexUnit::GetPyIndexChar(gbk, true), initial);
}

void TestPYIndexUnit::allInitials_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("initials");
    QTest::newRow("啊") << QStringLiteral("啊") << QByteArray("a");
    QTest::newRow("阿") << QStringLiteral("阿") << QByteArray("ae");
    QTest::newRow("埃") << QStringLiteral("埃") << QByteArray("a");
    QTest::newRow("长") << QStringLiteral("长") << QByteArray("cz");
    QTest::newRow("行") << QStringLiteral("行") << QByteArray("xh");
    QTest::newRow("张") << QStringLiteral("张") << QByteArray("z");
    // A character with no reading comes back as its own GBK bytes.
    QTest::newRow("full-width comma unchanged") << QStringLiteral("，") << Gbk::encode(QStringLiteral("，"));
}

void TestPYIndexUnit::allInitials()
{
    QFETCH(QString, character);
    QFETCH(QByteArray, initials);
    QCOMPARE(PYIndexUnit::GetPyIndexChar(Gbk::encode(character), false), initials);
}

void TestPYIndexUnit::rawBytes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    // Bytes that do not form a character with a reading are copied unchanged. This covers a lone
    // lead byte at the end, a code with no character, and the trail byte 7F and lead byte 80 named
    // in the rows.
    QTest::newRow("lone lead byte at the end") << QByteArray("A\xD5") << QByteArray("A\xD5");
    QTest::newRow("code without a character") << QByteArray("\xD7\xFA") << QByteArray("\xD7\xFA");
    QTest::newRow("trail byte 7F is outside") << QByteArray("\x81\x7F") << QByteArray("\x81\x7F");
    QTest::newRow("lead byte 80 is outside") << QByteArray("\x80\xA1") << QByteArray("\x80\xA1");
    // B041 is 癆: its trail byte "A" belongs to the character and is not copied.
    QTest::newRow("trail byte below 80 is skipped") << QByteArray("\xB0\x41x") << QByteArray("lx");
}

void TestPYIndexUnit::rawBytes()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(PYIndexUnit::GetPyIndexStr(input), expected);
}

void TestPYIndexUnit::tablesHoldEveryEntry()
{
    // Pins the total number of entries held across the tables.
    QCOMPARE(PYIndexTable::EntryCount(), 20336);
}

// GB2312 level 1 is sorted by pinyin: every character has an initial and the
// initials never go back.
void TestPYIndexUnit::level1InitialsFollowGb2312Order()
{
    // Starting at 'a' lets the very first code be checked by the same rule as all the rest.
    char previous = 'a';
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            // Row D7 ends at F9, which is 座 in the table test above, so later trail bytes in that
            // row are not visited.
            if (lead == 0xD7 && trail > 0xF9)
                break;
            QByteArray code;
            code.append(char(lead)).append(char(trail));
            const QByteArray initial = PYIndexUnit::GetPyIndexChar(code, true);
            // Each code must give exactly one lowercase initial that is not below the previous
            // one. On failure, the hex code is printed.
            QVERIFY2(initial.size() == 1 && initial[0] >= previous && initial[0] <= 'z', code.toHex().constData());
            previous = initial[0];
        }
    }
    // The walk must end on z, so level 1 spans the alphabet to its last initial.
    QCOMPARE(previous, 'z');
}

QTEST_GUILESS_MAIN(TestPYIndexUnit)
#include "test_pyindexunit.moc"
