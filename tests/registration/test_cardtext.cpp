/*
 * Table-driven checks of the CardText helpers that normalise text read from a card. SexText turns
 * a bare sex character into its longer form and leaves codes and empty text alone. NationText
 * appends 族 to an ethnic group that lacks it. BirthText rewrites 年月日, compact, dotted and slashed
 * dates as yyyy-mm-dd and returns anything it cannot read as a date unchanged. SplitValidity
 * splits a validity range at its dash into a start and an end, each converted the same way, and
 * passes 长期 through as the end.
 */
#include "CardText.h"

#include <QTest>

class TestCardText : public QObject
{
    Q_OBJECT

private slots:
    void sex_data();
    void sex();
    void nation_data();
    void nation();
    void birth_data();
    void birth();
    void validity_data();
    void validity();
};

void TestCardText::sex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sex");
    QTest::newRow("男") << "男"
                        << "男性";
    // Surrounding blanks are trimmed before the sex character is mapped.
    QTest::newRow("女 with blanks") << " 女 "
                                    << "女性";
    QTest::newRow("already 男性") << "男性"
                                  << "男性";
    // A numeric code is not mapped to a sex and comes back unchanged.
    QTest::newRow("a code stays") << "1"
                                  << "1";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCardText::sex()
{
    QFETCH(QString, text);
    QTEST(CardText::SexText(text), "sex");
}

void TestCardText::nation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("nation");
    QTest::newRow("汉") << "汉"
                        << "汉族";
    QTest::newRow("汉族 unchanged") << "汉族"
                                    << "汉族";
    // The suffix is appended whatever the length of the group's name.
    QTest::newRow("two characters") << "蒙古"
                                    << "蒙古族";
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void TestCardText::nation()
{
    QFETCH(QString, text);
    QTEST(CardText::NationText(text), "nation");
}

void TestCardText::birth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("birth");
    QTest::newRow("年月日") << "1985年03月07日"
                            << "1985-03-07";
    QTest::newRow("single-digit month and day") << "1985年3月7日"
                                                << "1985-03-07";
    QTest::newRow("already yyyy-mm-dd") << "1985-03-07"
                                        << "1985-03-07";
    QTest::newRow("blanks") << " 1985年03月07日 "
                            << "1985-03-07";
    // A text that has 年 and 月 but lacks the closing 日 is not taken as a date and is returned as
    // given.
    QTest::newRow("no 日 stays") << "1985年03月07"
                                 << "1985年03月07";
    QTest::newRow("digits") << "19850307"
                            << "1985-03-07";
    // Eight digits are converted only when they form a real date; month 13 leaves the text
    // unchanged.
    QTest::newRow("digits of no date stay") << "19851307"
                                            << "19851307";
    QTest::newRow("dots") << "1985.03.07"
                          << "1985-03-07";
    QTest::newRow("slashes") << "1985/03/07"
                             << "1985-03-07";
}

void TestCardText::birth()
{
    QFETCH(QString, text);
    QTEST(CardText::BirthText(text), "birth");
}

void TestCardText::validity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("two dates") << "2010.01.01-2030.01.01"
                               << "2010-01-01"
                               << "2030-01-01";
    QTest::newRow("长期") << "2010.01.01-长期"
                          << "2010-01-01"
                          << "长期";
    // Blanks around the whole text and around the dash are trimmed from both halves.
    QTest::newRow("blanks") << " 2010.01.01 - 2030.01.01 "
                            << "2010-01-01"
                            << "2030-01-01";
    // Without a dash the start stays empty and the whole text, in dashed date form, becomes the
    // end.
    QTest::newRow("no dash") << "2010.01.01"
                             << ""
                             << "2010-01-01";
}

void TestCardText::validity()
{
    QFETCH(QString, text);
    QString start;
    QString end;
    CardText::SplitValidity(text, start, end);
    QTEST(start, "start");
    QTEST(end, "end");
}

QTEST_GUILESS_MAIN(TestCardText)
#include "test_cardtext.moc"
