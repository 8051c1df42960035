/*
 * Data-driven Qt tests that pin down TStrOper's string helpers: GBK-based Base64 with 76-character
 * CRLF lines, splitting at a separator, decimal-string increment, replacement, zero padding,
 * ID-card checks and masking, random letters, and the letter-interleaved header encoding. Each
 * _data method fills a table, and its partner compares one call per row. Some expectations are
 * built by calling Base64Encode itself, so those rows move with the encoder.
 */
#include "Gbk.h"
#include "StrOper.h"

#include <QTest>

class TestStrOper : public QObject
{
    Q_OBJECT
private slots:
    void base64Encode_data();
    void base64Encode();
    void base64Decode_data();
    void base64Decode();
    void rightAndLeft_data();
    void rightAndLeft();
    void splitStr_data();
    void splitStr();
    void incNumStr_data();
    void incNumStr();
    void replaceStr_data();
    void replaceStr();
    void padZeroLeft_data();
    void padZeroLeft();
    void checkIDCardChars_data();
    void checkIDCardChars();
    void maskIdNumbers_data();
    void maskIdNumbers();
    void randomStrIsOneLetter();
    void encodeHeaderStr_data();
    void encodeHeaderStr();
};

void TestStrOper::base64Encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    // 19 copies of YWFh, the encoding of aaa: 57 input letters are 19 groups of three and fill
    // exactly one 76-character line.
    const QString line = QString(19 * 4, QLatin1Char('x')).replace(QStringLiteral("xxxx"), QStringLiteral("YWFh"));
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("three letters") << "abc"
                                   << "YWJj";
    QTest::newRow("padding") << "ab"
                             << "YWI=";
    // Two GBK characters of two bytes each give four bytes, hence eight characters with two
    // padding signs; UTF-8 would give six bytes and no padding.
    QTest::newRow("GBK bytes") << "中文"
                               << "1tDOxA==";
    // A full line still ends in CRLF even though nothing follows it.
    QTest::newRow("76 characters end in a line break") << QString(57, QLatin1Char('a')) << line + "\r\n";
    // The 58th letter starts a second line as one padded group.
    QTest::newRow("77 and more continue on the next line") << QString(58, QLatin1Char('a')) << line + "\r\nYQ==";
    QTest::newRow("two full lines") << QString(114, QLatin1Char('a')) << line + "\r\n" + line + "\r\n";
}

void TestStrOper::base64Encode()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(TStrOper::Base64Encode(text), encoded);
}

void TestStrOper::base64Decode_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("three letters") << "YWJj"
                                   << "abc";
    QTest::newRow("GBK bytes") << "1tDOxA=="
                               << "中文";
    // CR and LF are ignored even inside a group, so wrapped encoder output decodes back.
    QTest::newRow("line breaks are skipped") << "YWFhYW\r\nFh\r\n"
                                             << "aaaaaa";
    // One character outside the alphabet empties the whole result.
    QTest::newRow("not base64") << "YW*j" << QString();
    // 200 GBK bytes span three full lines and a fourth of 29 bytes; as the input comes from the
    // encoder, the row checks only that the two agree.
    QTest::newRow("round trip over lines")
        << TStrOper::Base64Encode(QString(100, QChar(0x4E2D))) << QString(100, QChar(0x4E2D));
}

void TestStrOper::base64Decode()
{
    QFETCH(QString, encoded);
    QFETCH(QString, text);
    QCOMPARE(TStrOper::Base64Decode(encoded), text);
}

void TestStrOper::rightAndLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    // Both halves are trimmed and only the first = splits.
    QTest::newRow("key=value") << " Server = 10.0.0.1 "
                               << "Server"
                               << "10.0.0.1";
    QTest::newRow("first separator only") << "a=b=c"
                                          << "a"
                                          << "b=c";
    // Without a separator the left part is empty and the right part is the whole trimmed text.
    QTest::newRow("no separator") << "  plain  " << QString() << "plain";
    QTest::newRow("separator last") << "key="
                                    << "key" << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TestStrOper::rightAndLeft()
{
    QFETCH(QString, text);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QCOMPARE(TStrOper::GetLeftStr(text, QLatin1Char('=')), left);
    QCOMPARE(TStrOper::GetRightStr(text, QLatin1Char('=')), right);
}

void TestStrOper::splitStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    // A trailing separator adds no final empty piece, but empty pieces before or between
    // separators stay, so a lone separator gives one empty item.
    QTest::newRow("empty piece and trailing separator") << "a,,b," << QStringList{"a", "", "b"};
    QTest::newRow("no separator") << "abc" << QStringList{"abc"};
    QTest::newRow("empty text") << QString() << QStringList{};
    QTest::newRow("leading separator") << ",a" << QStringList{"", "a"};
    QTest::newRow("separator only") << "," << QStringList{""};
    QTest::newRow("pieces keep their blanks") << " a , b" << QStringList{" a ", " b"};
}

void TestStrOper::splitStr()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    // The stale item proves SplitStr clears its output first.
    QStringList list{"left over"};
    TStrOper::SplitStr(text, QLatin1Char(','), list);
    QCOMPARE(list, items);
}

void TestStrOper::incNumStr_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("next");
    // The width is kept with leading zeros and grows only when the carry passes the first digit,
    // as in 99 to 100.
    QTest::newRow("keeps width") << "0099"
                                 << "0100";
    QTest::newRow("grows") << "99"
                           << "100";
    QTest::newRow("serial") << "09"
                            << "10";
    QTest::newRow("trimmed") << " 0007 "
                             << "0008";
    QTest::newRow("zero") << "0"
                          << "1";
    // Twenty nines exceed the 64-bit range of about 1.8e19, so the increment works on the digits
    // as text.
    QTest::newRow("longer than 64 bits") << "99999999999999999999"
                                         << "100000000000000000000";
    // A letter, an empty string or a sign each give an empty result.
    QTest::newRow("letters") << "12a" << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("sign") << "-5" << QString();
}

void TestStrOper::incNumStr()
{
    QFETCH(QString, digits);
    QFETCH(QString, next);
    QCOMPARE(TStrOper::IncNumStr(digits), next);
}

void TestStrOper::replaceStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("result");
    QTest::newRow("every occurrence") << "08:30-09:30"
                                      << ":"
                                      << ""
                                      << "0830-0930";
    QTest::newRow("case-sensitive") << "aAa"
                                    << "a"
                                    << "b"
                                    << "bAb";
    // When replacing would leave nothing, the original text comes back instead.
    QTest::newRow("whole text to nothing stays") << "abc"
                                                 << "abc"
                                                 << ""
                                                 << "abc";
    // An empty search text leaves the text unchanged.
    QTest::newRow("empty old text") << "abc"
                                    << ""
                                    << "x"
                                    << "abc";
    QTest::newRow("not found") << "abc"
                               << "z"
                               << "y"
                               << "abc";
}

void TestStrOper::replaceStr()
{
    QFETCH(QString, text);
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, result);
    QCOMPARE(TStrOper::ReplaceStr(text, oldText, newText), result);
}

void TestStrOper::padZeroLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("result");
    // Trimming comes first, so the blanks do not count towards the six.
    QTest::newRow("blanks trimmed") << " 12 " << 6 << "000012";
    QTest::newRow("longer unchanged") << "1234567" << 6 << "1234567";
    QTest::newRow("exact") << "0001" << 4 << "0001";
    QTest::newRow("empty") << "" << 3 << "000";
    // Padding stops at 32 zeros: asking for 40 with one digit gives 33 characters.
    QTest::newRow("at most 32 zeros") << "1" << 40 << QString(32, QLatin1Char('0')) + "1";
}

void TestStrOper::padZeroLeft()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, result);
    QCOMPARE(TStrOper::PadZeroLeft(text, length), result);
}

void TestStrOper::checkIDCardChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Only ASCII digits and x or X pass, after trimming, and an empty string passes, so no minimum
    // length applies.
    QTest::newRow("18 digits") << "110101199003071234" << true;
    QTest::newRow("lower-case x") << "11010119900307123x" << true;
    QTest::newRow("blanks around") << " 11010119900307123X " << true;
    QTest::newRow("empty passes") << "" << true;
    QTest::newRow("hyphen") << "110101-19900307" << false;
    QTest::newRow("other letter") << "11010119900307123Y" << false;
    QTest::newRow("full-width digit") << "１１０" << false;
}

void TestStrOper::checkIDCardChars()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(TStrOper::CheckIDCardChars(text), valid);
}

void TestStrOper::maskIdNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    // A run of exactly 18 (17 digits and then a digit or X in either case) keeps its first six and
    // last four, with the eight between turned into asterisks; the text around it is copied.
    QTest::newRow("duplicate key detail") << "Key (f_cardnum)=(110101198503070013) already exists."
                                          << "Key (f_cardnum)=(110101********0013) already exists.";
    QTest::newRow("check character X, twice") << "11010119850307001X,11010119850307001x"
                                              << "110101********001X,110101********001x";
    // A 15-digit run keeps the same six and four and masks five; neighbouring Chinese characters
    // still bound the run.
    QTest::newRow("15 digits") << "号码110101850307001重复"
                               << "号码110101*****7001重复";
    // Digit runs of other lengths, such as 16, 23 or the 24 inside the identifier, stay whole.
    QTest::newRow("longer run stays") << "20240520120000123456789"
                                      << "20240520120000123456789";
    QTest::newRow("person identifier stays") << "GEN000000000120261214055412L01"
                                             << "GEN000000000120261214055412L01";
    QTest::newRow("16 digits stay") << "1234567890123456"
                                    << "1234567890123456";
    QTest::newRow("nothing") << QString() << QString();
}

void TestStrOper::maskIdNumbers()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QCOMPARE(TStrOper::MaskIdNumbers(text), masked);
}

void TestStrOper::randomStrIsOneLetter()
{
    // Repeated 200 times because the result is random; each draw must be a single ASCII letter.
    for (int i = 0; i < 200; ++i) {
        const QString letter = TStrOper::GetRandomStr();
        QCOMPARE(letter.size(), 1);
        QVERIFY2(letter[0].isLetter() && letter[0].unicode() < 0x80, qPrintable(letter));
    }
}

void TestStrOper::encodeHeaderStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("base64");
    QTest::newRow("three letters") << "abc"
                                   << "YWJj";
    QTest::newRow("company number") << "320100000001"
                                    << "MzIwMTAwMDAwMDAx";
    QTest::newRow("Chinese") << "中文"
                             << "1tDOxA==";
    QTest::newRow("empty") << QString() << QString();
    // 57 letters encode to one line ending in CRLF; the header form uses the trimmed Base64, so
    // the expectation is built the same way.
    QTest::newRow("exactly one line: trailing break trimmed")
        << QString(57, QLatin1Char('a')) << TStrOper::Base64Encode(QString(57, QLatin1Char('a'))).trimmed();
}

void TestStrOper::encodeHeaderStr()
{
    QFETCH(QString, text);
    QFETCH(QString, base64);
    const QString encoded = TStrOper::EncodeHeaderStr(text);
    // A filler letter follows every Base64 character but the last, so n characters give 2n - 1:
    // YWJj becomes seven. Empty input stays empty.
    QCOMPARE(encoded.size(), base64.isEmpty() ? 0 : 2 * base64.size() - 1);
    QString odd;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (i % 2 == 0)
            odd += encoded[i];
        else
            QVERIFY2(encoded[i].isLetter(), qPrintable(encoded));
    }
    QCOMPARE(odd, base64);
    // The characters at even positions must decode back to the original, GBK included.
    QCOMPARE(TStrOper::Base64Decode(odd), text);
}

QTEST_GUILESS_MAIN(TestStrOper)
#include "test_stroper.moc"
