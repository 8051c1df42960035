/*
 * Table-driven tests of TIDCardCheck, which parses a resident ID number into its sex, birth date,
 * region and check character and validates each part. ParseIDCard fills the public fields that the
 * individual checks then read, so every check test parses first, and each check leaves its message
 * in ErrorMsg. CheckIDCard and CheckIDCardByLevel report through message boxes recorded by
 * ScriptedPrompt, and the level decides which faults refuse, which ask a question and which are
 * ignored. CardNumberFault returns a fault text without showing anything, and MaskedNumber hides
 * the middle of a number.
 */
#include "IDCardCheck.h"
#include "ScriptedPrompt.h"

#include <QHash>
#include <QTest>

namespace {
// Regions as GetRegionNameEx sees them: county, else prefecture, else province.
QString regionName(const QString& code)
{
    static const QHash<QString, QString> regions{
        {QStringLiteral("110101"), QStringLiteral("北京市东城区")},
        {QStringLiteral("110105"), QStringLiteral("北京市朝阳区")},
        {QStringLiteral("110000"), QStringLiteral("北京市")},
        {QStringLiteral("440500"), QStringLiteral("广东省汕头市")},
        {QStringLiteral("440000"), QStringLiteral("广东省")},
    };
    // Tries the full six-digit code, then its first four digits with 00, then its first two with
    // 0000: 440524 misses and 440500 gives the prefecture, 110229 falls through to 110000, and
    // 990101 finds nothing and yields an empty string.
    for (const QString& candidate :
         {code, code.left(4) + QStringLiteral("00"), code.left(2) + QStringLiteral("0000")}) {
        if (regions.contains(candidate))
            return regions.value(candidate);
    }
    return {};
}

// Caption of every warning and question box the checks show; format errors use an error box
// captioned 错误 instead.
const QString Caption = QStringLiteral("公安机关提醒您");
// Appended to the message when a check asks instead of refusing, offering Yes to register as
// entered and No to go back and correct the number.
const QString Choices = QStringLiteral("\r\r【是】确认一致，登记入站。   【否】返回修改身份证号码。");
const QString FormatError = QStringLiteral("您输入的【身份证号】格式不正确,请检查【身份证号】");

// Every expected message is its reason text followed by the number in brackets; close is normally
// the closing bracket, but a letter among the first 17 characters gives a message that ends in 】!
// instead.
QString message(const QString& text, const QString& number, const QString& close = QStringLiteral("】"))
{
    return text + QStringLiteral("身份证号【") + number + close;
}

QString birthWrong(const QString& number)
{
    return message(QStringLiteral("您输入的【身份证号】中【出生日期】不正确!\r"), number);
}

QString regionWrong(const QString& number)
{
    return message(QStringLiteral("您输入的【身份证号】中【户籍地区】不正确!\r"), number);
}

QString sumWrong(const QString& number, const QString& close = QStringLiteral("】"))
{
    return message(QStringLiteral("您输入的【身份证号】有误!\r"), number, close);
}

QString sexWrong(const QString& number)
{
    return message(QStringLiteral("您选择的【性别】和【身份证号】中的性别不符!\r"), number);
}

QString birthMismatch(const QString& number)
{
    return message(QStringLiteral("您添写的【出生日期】和【身份证号】中的【出生日期】不符!\r"), number);
}

// Scripted reply for a question in the checkByLevel rows; NoQuestion means no answer is queued.
enum Answer
{
    NoQuestion,
    Yes,
    No
};
} // namespace

// Registers the box kind with the meta-type system so it can be used as a data column.
Q_DECLARE_METATYPE(PromptSink::Kind)

class TestIDCardCheck : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseFailureKeepsNothingOfThePreviousNumber();
    void checkLength();
    void checkBirthDate_data();
    void checkBirthDate();
    void checkRegion_data();
    void checkRegion();
    void checkSum_data();
    void checkSum();
    void checkCharOf_data();
    void checkCharOf();
    void checkSexAndBirth_data();
    void checkSexAndBirth();
    void checkIDCard_data();
    void checkIDCard();
    void checkByLevel_data();
    void checkByLevel();
    void cardNumberFault_data();
    void cardNumberFault();
    void maskedNumberKeepsRegionAndLastFour();
};

void TestIDCardCheck::parse_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("sexCode");
    QTest::addColumn<QString>("sexText");
    QTest::addColumn<QString>("birthCompact");
    QTest::addColumn<QString>("birthDate");
    QTest::addColumn<QString>("regionName");
    QTest::addColumn<QString>("checkChar");

    // The 17th digit carries the sex, even for female and odd for male: ...002X gives SexCode 0
    // and ...0014 gives 1. A 15-digit number carries it in its last digit, reads its two-digit
    // year as 19xx and has no check character.
    QTest::newRow("18 female") << "11010519491231002X" << true << "0"
                               << "女性"
                               << "19491231"
                               << "1949-12-31"
                               << "北京市朝阳区"
                               << "X";
    QTest::newRow("18 male") << "440524188001010014" << true << "1"
                             << "男性"
                             << "18800101"
                             << "1880-01-01"
                             << "广东省汕头市"
                             << "4";
    QTest::newRow("15 female") << "110105491231002" << true << "0"
                               << "女性"
                               << "19491231"
                               << "1949-12-31"
                               << "北京市朝阳区"
                               << "";
    QTest::newRow("15 male") << "110105491231001" << true << "1"
                             << "男性"
                             << "19491231"
                             << "1949-12-31"
                             << "北京市朝阳区"
                             << "";
    // Any length other than 15 or 18 fails to parse, as does a letter where the sequence digits
    // belong.
    QTest::newRow("17 characters") << "11010519491231002" << false << ""
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "";
    QTest::newRow("19 characters") << "11010519491231002X1" << false << ""
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "";
    QTest::newRow("letter among sex digits") << "11010519491231A02X" << false << ""
                                             << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "";
}

void TestIDCardCheck::parse()
{
    QFETCH(QString, number);
    QFETCH(bool, ok);
    TIDCardCheck check(regionName);
    QCOMPARE(check.ParseIDCard(number), ok);
    // IDNumber and IDLength hold the input even when parsing fails, while RegionCode holds the
    // first six characters only on success.
    QCOMPARE(check.IDNumber, number);
    QCOMPARE(check.IDLength, number.size());
    QTEST(check.SexCode, "sexCode");
    QTEST(check.SexText, "sexText");
    QTEST(check.BirthCompact, "birthCompact");
    QTEST(check.BirthDate, "birthDate");
    QTEST(check.RegionName, "regionName");
    QTEST(check.CheckChar, "checkChar");
    QCOMPARE(check.RegionCode, ok ? number.left(6) : QString());
}

void TestIDCardCheck::parseFailureKeepsNothingOfThePreviousNumber()
{
    TIDCardCheck check(regionName);
    QVERIFY(check.ParseIDCard(QStringLiteral("11010519491231002X")));
    // A failed parse clears the fields that the previous successful parse filled.
    QVERIFY(!check.ParseIDCard(QStringLiteral("1101051949123")));
    QCOMPARE(check.BirthDate, QString());
    QCOMPARE(check.RegionName, QString());
    QCOMPARE(check.SexText, QString());
}

void TestIDCardCheck::checkLength()
{
    TIDCardCheck check(regionName);
    QVERIFY(!check.ParseIDCard(QStringLiteral("1234")));
    QVERIFY(!check.CheckLength());
    // The length message names the number exactly as it was given.
    QCOMPARE(check.ErrorMsg, message(QStringLiteral("您输入的【身份证号】长度不正确!\r"), QStringLiteral("1234")));
    QVERIFY(check.ParseIDCard(QStringLiteral("110105491231002")));
    QVERIFY(check.CheckLength());
}

void TestIDCardCheck::checkBirthDate_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("ok");
    QTest::newRow("real date") << "110105198503070035" << true;
    // 2000 is a leap year and 1949 is not; 15-digit numbers are read as 19xx, so 490229 fails and
    // 960229 passes.
    QTest::newRow("29 February of a leap year") << "110105200002290021" << true;
    QTest::newRow("29 February of a common year") << "110105194902290010" << false;
    QTest::newRow("month 13") << "110105198513070035" << false;
    QTest::newRow("day 32") << "110105198501320035" << false;
    QTest::newRow("15 digits, 29 February 1949") << "110105490229001" << false;
    QTest::newRow("15 digits, 29 February 1996") << "110105960229001" << true;
}

void TestIDCardCheck::checkBirthDate()
{
    QFETCH(QString, number);
    QFETCH(bool, ok);
    TIDCardCheck check(regionName);
    QVERIFY(check.ParseIDCard(number));
    QCOMPARE(check.CheckBirthDate(), ok);
    QCOMPARE(check.ErrorMsg, ok ? QString() : birthWrong(number));
}

void TestIDCardCheck::checkRegion_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("regionName");
    QTest::newRow("county known") << "110105198503070035"
                                  << "北京市朝阳区";
    QTest::newRow("county unknown, prefecture known") << "440524198503070016"
                                                      << "广东省汕头市";
    QTest::newRow("only the province known") << "110229198503070035"
                                             << "北京市";
    QTest::newRow("unknown at every level") << "990101198503070017"
                                            << "";
}

void TestIDCardCheck::checkRegion()
{
    QFETCH(QString, number);
    QFETCH(QString, regionName);
    TIDCardCheck check(::regionName);
    QVERIFY(check.ParseIDCard(number));
    QCOMPARE(check.RegionName, regionName);
    // CheckRegion fails exactly when the lookup found no name at any level, and only then does it
    // leave the region message.
    QCOMPARE(check.CheckRegion(), !regionName.isEmpty());
    QCOMPARE(check.ErrorMsg, regionName.isEmpty() ? regionWrong(number) : QString());
}

void TestIDCardCheck::checkSum_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("error");
    QTest::newRow("check character X") << "11010519491231002X"
                                       << "";
    // A lower-case x is accepted as the check character.
    QTest::newRow("lower-case x") << "11010519491231002x"
                                  << "";
    QTest::newRow("check digit") << "440524188001010014"
                                 << "";
    // For 11010519491231002 the check character is X, so a final 1 fails.
    QTest::newRow("wrong check digit") << "110105194912310021" << sumWrong("110105194912310021");
    // A letter among the first 17 characters fails the sum with a message that ends in 】! instead
    // of 】.
    QTest::newRow("letter among the first 17") << "1101A5198503070015" << sumWrong("1101A5198503070015", "】!");
    // A 15-digit number carries no check character, so the sum check passes.
    QTest::newRow("15 digits have none") << "110105491231002"
                                         << "";
}

void TestIDCardCheck::checkSum()
{
    QFETCH(QString, number);
    QFETCH(QString, error);
    TIDCardCheck check(regionName);
    QVERIFY(check.ParseIDCard(number));
    QCOMPARE(check.CheckSum(), error.isEmpty());
    QCOMPARE(check.ErrorMsg, error);
}

void TestIDCardCheck::checkCharOf_data()
{
    QTest::addColumn<QString>("first17");
    QTest::addColumn<QString>("checkChar");
    // Under the national standard's weights 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2, these 17 digits
    // sum to 167; 167 mod 11 is 2, which maps to X.
    QTest::newRow("10 written X") << "11010519491231002"
                                  << "X";
    QTest::newRow("4") << "44052418800101001"
                       << "4";
    QTest::newRow("0") << "11010519490229001"
                       << "0";
    // Anything but exactly 17 digits gives an empty string.
    QTest::newRow("not digits") << "1101051949123100A"
                                << "";
    QTest::newRow("16 digits") << "1101051949123100"
                               << "";
}

void TestIDCardCheck::checkCharOf()
{
    QFETCH(QString, first17);
    QTEST(TIDCardCheck::CheckCharOf(first17), "checkChar");
}

void TestIDCardCheck::checkSexAndBirth_data()
{
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("error");
    const QString number = QStringLiteral("11010519491231002X");
    QTest::newRow("both agree") << "女性"
                                << "1949-12-31"
                                << "";
    // Blanks around both the sex and the birth date are ignored.
    QTest::newRow("blanks around") << " 女性 "
                                   << " 1949-12-31 "
                                   << "";
    QTest::newRow("sex differs") << "男性"
                                 << "1949-12-31" << sexWrong(number);
    QTest::newRow("birth differs") << "女性"
                                   << "1949-12-30" << birthMismatch(number);
    // When both differ, only the sex fault is reported.
    QTest::newRow("both differ: sex reported") << "男性"
                                               << "1949-12-30" << sexWrong(number);
}

void TestIDCardCheck::checkSexAndBirth()
{
    QFETCH(QString, sex);
    QFETCH(QString, birth);
    QFETCH(QString, error);
    TIDCardCheck check(regionName);
    QVERIFY(check.ParseIDCard(QStringLiteral("11010519491231002X")));
    QCOMPARE(check.CheckSexAndBirth(sex, birth), error.isEmpty());
    QCOMPARE(check.ErrorMsg, error);
}

void TestIDCardCheck::checkIDCard_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<PromptSink::Kind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    const auto warning = PromptSink::Kind::Warning;
    // Valid numbers show no box, so the kind and caption columns go unread in these rows.
    QTest::newRow("valid") << "11010519491231002X" << true << warning << ""
                           << "";
    QTest::newRow("valid 15 digits") << "110105491231002" << true << warning << ""
                                     << "";
    // A wrong length shows an error box with the format message, instead of a warning under the
    // usual caption.
    QTest::newRow("17 characters") << "11010519491231002" << false << PromptSink::Kind::Error << "错误" << FormatError;
    QTest::newRow("bad birth date") << "110105194902290010" << false << warning << Caption
                                    << birthWrong("110105194902290010");
    QTest::newRow("unknown region") << "990101198503070017" << false << warning << Caption
                                    << regionWrong("990101198503070017");
    QTest::newRow("wrong check digit") << "110105194912310021" << false << warning << Caption
                                       << sumWrong("110105194912310021");
}

void TestIDCardCheck::checkIDCard()
{
    QFETCH(QString, number);
    QFETCH(bool, ok);
    ScriptedPrompt prompt;
    TIDCardCheck check(regionName);
    QCOMPARE(check.CheckIDCard(number), ok);
    const auto boxes = prompt.boxes();
    QCOMPARE(boxes.size(), ok ? 0 : 1);
    if (!ok) {
        QTEST(boxes[0].kind, "kind");
        QTEST(boxes[0].caption, "caption");
        QTEST(boxes[0].text, "text");
    }
}

void TestIDCardCheck::checkByLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<PromptSink::Kind>("kind");
    QTest::addColumn<QString>("text");

    const auto none = PromptSink::Kind::Info;
    const auto warning = PromptSink::Kind::Warning;
    const auto confirm = PromptSink::Kind::WarningQuestion;
    const QString good = QStringLiteral("11010519491231002X");
    const QString badSum = QStringLiteral("110105194912310021");
    const QString badBirth = QStringLiteral("110105194902290010");
    const QString letter = QStringLiteral("1101A5194912310021");
    const QString f = QStringLiteral("女性");
    const QString m = QStringLiteral("男性");
    const QString b = QStringLiteral("1949-12-31");
    const QString otherBirth = QStringLiteral("1949-12-30");

    // A number that cannot be parsed is refused with the format error box at every level.
    QTest::newRow("any level, 17 characters")
        << 1 << "11010519491231002" << f << b << int(NoQuestion) << false << PromptSink::Kind::Error << FormatError;
    // Level 0 refuses only numbers that cannot be parsed, so a bad birth date or an unknown region
    // passes without a box.
    QTest::newRow("0 takes a bad birth date") << 0 << badBirth << m << b << int(NoQuestion) << true << none << "";
    QTest::newRow("0 takes an unknown region")
        << 0 << "990101198503070017" << m << b << int(NoQuestion) << true << none << "";
    // Level 1 refuses a bad birth date or region with a warning, and does not compare the sex, the
    // birth date or the check character.
    QTest::newRow("1 refuses a bad birth date")
        << 1 << badBirth << m << b << int(NoQuestion) << false << warning << birthWrong(badBirth);
    QTest::newRow("1 refuses an unknown region") << 1 << "990101198503070017" << m << b << int(NoQuestion) << false
                                                 << warning << regionWrong("990101198503070017");
    QTest::newRow("1 ignores sex and check digit")
        << 1 << badSum << m << otherBirth << int(NoQuestion) << true << none << "";
    // Level 2 also refuses bad dates, but a sex or birth date that differs from the number becomes
    // a question whose scripted answer decides the result; the check character is ignored.
    QTest::newRow("2 refuses a bad birth date")
        << 2 << badBirth << m << b << int(NoQuestion) << false << warning << birthWrong(badBirth);
    QTest::newRow("2 birth differs, Yes")
        << 2 << good << f << otherBirth << int(Yes) << true << confirm << birthMismatch(good) + Choices;
    QTest::newRow("2 birth differs, No") << 2 << good << f << otherBirth << int(No) << false << confirm
                                         << birthMismatch(good) + Choices;
    QTest::newRow("2 sex differs, Yes") << 2 << good << m << b << int(Yes) << true << confirm
                                        << sexWrong(good) + Choices;
    QTest::newRow("2 ignores the check digit") << 2 << badSum << f << b << int(NoQuestion) << true << none << "";
    // Level 3 refuses a differing sex or birth date outright and turns a wrong check character
    // into the question.
    QTest::newRow("3 refuses a birth that differs")
        << 3 << good << f << otherBirth << int(NoQuestion) << false << warning << birthMismatch(good);
    QTest::newRow("3 refuses a sex that differs")
        << 3 << good << m << b << int(NoQuestion) << false << warning << sexWrong(good);
    QTest::newRow("3 check digit wrong, Yes")
        << 3 << badSum << f << b << int(Yes) << true << confirm << sumWrong(badSum) + Choices;
    QTest::newRow("3 check digit wrong, No")
        << 3 << badSum << f << b << int(No) << false << confirm << sumWrong(badSum) + Choices;
    QTest::newRow("3 letter among the first 17")
        << 3 << letter << f << b << int(No) << false << confirm << sumWrong(letter, "】!") + Choices;
    QTest::newRow("3 all right") << 3 << good << f << b << int(NoQuestion) << true << none << "";
    QTest::newRow("3, 15 digits have no check digit")
        << 3 << "110105491231002" << f << b << int(NoQuestion) << true << none << "";
    // Levels outside 0 to 2, negative ones included, behave as level 3.
    QTest::newRow("other level acts as 3")
        << 7 << badSum << f << b << int(No) << false << confirm << sumWrong(badSum) + Choices;
    QTest::newRow("negative level acts as 3")
        << -1 << good << f << otherBirth << int(NoQuestion) << false << warning << birthMismatch(good);
}

void TestIDCardCheck::checkByLevel()
{
    QFETCH(int, level);
    QFETCH(QString, number);
    QFETCH(QString, sex);
    QFETCH(QString, birth);
    QFETCH(int, answer);
    QFETCH(bool, ok);
    QFETCH(PromptSink::Kind, kind);
    QFETCH(QString, text);

    ScriptedPrompt prompt;
    // The answer is queued before the check runs so that the question box can consume it.
    if (answer != NoQuestion)
        prompt.answer(answer == Yes);
    TIDCardCheck check(regionName);
    QCOMPARE(check.CheckIDCardByLevel(number, sex, birth, level), ok);
    // Every queued answer must be consumed; together with the box count, this means a question is
    // asked exactly where a row scripts an answer.
    QCOMPARE(prompt.remainingAnswers(), 0);
    const auto boxes = prompt.boxes();
    QCOMPARE(boxes.size(), text.isEmpty() ? 0 : 1);
    if (!text.isEmpty()) {
        QCOMPARE(boxes[0].kind, kind);
        // Error boxes carry the 错误 caption and every other box the usual one.
        QCOMPARE(boxes[0].caption, kind == PromptSink::Kind::Error ? QStringLiteral("错误") : Caption);
        QCOMPARE(boxes[0].text, text);
    }
}

void TestIDCardCheck::cardNumberFault_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("fault");
    const QString none;
    // An empty fault means the number passes; an upper-case or lower-case X both count.
    QTest::newRow("passes") << QStringLiteral("440524198503070016") << none;
    QTest::newRow("passes with X") << QStringLiteral("44052419900101000X") << none;
    QTest::newRow("lower-case x passes") << QStringLiteral("44052419900101000x") << none;
    QTest::newRow("wrong check character") << QStringLiteral("440524198503070017") << QStringLiteral("校验码不符");
    // An X where the check calculation gives a digit counts as a check mismatch.
    QTest::newRow("X where a digit belongs") << QStringLiteral("44052419850307001X") << QStringLiteral("校验码不符");
    QTest::newRow("unknown region") << QStringLiteral("990101198503070017")
                                    << QStringLiteral("户籍地区代码990101不存在");
    QTest::newRow("30 February") << QStringLiteral("440524198502300019") << QStringLiteral("出生日期不可能");
    QTest::newRow("month 13") << QStringLiteral("440524198513070016") << QStringLiteral("出生日期不可能");
    QTest::newRow("born after today") << QStringLiteral("44052420990101001X") << QStringLiteral("出生日期不可能");
    // A 15-digit form and a letter in the middle of the number both get the fault saying the
    // number is not an 18-digit resident number.
    QTest::newRow("15-digit form") << QStringLiteral("440524850307001") << QStringLiteral("号码不是18位的居民身份号码");
    QTest::newRow("letters in the number")
        << QStringLiteral("4405241985030700A6") << QStringLiteral("号码不是18位的居民身份号码");
}

void TestIDCardCheck::cardNumberFault()
{
    QFETCH(QString, number);
    ScriptedPrompt prompt;
    TIDCardCheck check(regionName);
    // Checked on a day in 2024: a birth date in 2099 cannot be.
    const QDate today(2024, 5, 20);
    QTEST(check.CardNumberFault(number, today), "fault");
    // Nothing is shown: the card is registered all the same.
    QVERIFY(prompt.boxes().isEmpty());
}

void TestIDCardCheck::maskedNumberKeepsRegionAndLastFour()
{
    // An 18-character number keeps its first six and last four characters with eight stars
    // between; a 15-character one keeps the same ends with five; a number too short to keep both
    // ends becomes all stars, one per character.
    QCOMPARE(TIDCardCheck::MaskedNumber(QStringLiteral("440524198503070016")), QStringLiteral("440524********0016"));
    QCOMPARE(TIDCardCheck::MaskedNumber(QStringLiteral("440524850307001")), QStringLiteral("440524*****7001"));
    QCOMPARE(TIDCardCheck::MaskedNumber(QStringLiteral("12345")), QStringLiteral("*****"));
}

QTEST_GUILESS_MAIN(TestIDCardCheck)
#include "test_idcardcheck.moc"
