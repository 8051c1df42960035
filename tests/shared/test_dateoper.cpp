/*
 * Table-driven checks of TDateOper's conversions between "yyyy-MM-dd[ hh:mm[:ss]]" text and
 * compact digit strings, plus its current date and time read from a fixed clock. IsDateStr decides
 * validity. DateToNumStr turns valid text into 8 digits, or 12 when time is wanted, and gives an
 * empty result otherwise. NumStrToDate formats 8, 12 or 14 digits by length without range checks.
 * nowComesFromTheClock pins the clock so the "now" functions give known digits.
 */
#include "DateOper.h"
#include "FixedClock.h"

#include <QTest>

class TestDateOper : public QObject
{
    Q_OBJECT
private slots:
    void isDateStr_data();
    void isDateStr();
    void dateToNumStr_data();
    void dateToNumStr();
    void numStrToDate_data();
    void numStrToDate();
    void nowComesFromTheClock();
};

void TestDateOper::isDateStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<bool>("valid");
    // With withTime false only a date is accepted. With withTime true a date alone, a time alone,
    // or a date with minutes or seconds is accepted. Masks with blanks or underscores, slashes and
    // out-of-range fields are rejected.
    QTest::newRow("date") << "2024-02-29" << false << true;
    QTest::newRow("single-digit parts") << "2024-2-9" << false << true;
    QTest::newRow("no such day") << "2023-02-29" << false << false;
    QTest::newRow("empty mask") << "    -  -  " << false << false;
    QTest::newRow("half-filled mask") << "2024-01-__" << false << false;
    QTest::newRow("date with time, date only wanted") << "2024-01-05 10:00" << false << false;
    QTest::newRow("slashes") << "2024/01/05" << false << false;
    QTest::newRow("date and time") << "2024-01-05 10:20:30" << true << true;
    QTest::newRow("minutes only") << "2024-01-05 10:20" << true << true;
    QTest::newRow("date alone with time wanted") << "2024-01-05" << true << true;
    QTest::newRow("gate slot time") << "08:30" << true << true;
    QTest::newRow("hour 24") << "2024-01-05 24:00" << true << false;
    QTest::newRow("minute 60") << "08:60" << true << false;
    QTest::newRow("empty time mask") << "2024-01-05   :  " << true << false;
    QTest::newRow("time alone, date wanted") << "08:30" << false << false;
    QTest::newRow("empty") << "" << true << false;
}

void TestDateOper::isDateStr()
{
    QFETCH(QString, text);
    QFETCH(bool, withTime);
    QFETCH(bool, valid);
    QCOMPARE(TDateOper::IsDateStr(text, withTime), valid);
}

void TestDateOper::dateToNumStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<QString>("digits");
    QTest::newRow("date") << "2024-01-05" << false << "20240105";
    QTest::newRow("date, time wanted") << "2024-01-05" << true << "202401050000";
    // Seconds are dropped: "2024-01-05 08:07:59" gives "202401050807". A date alone with time
    // wanted gets "0000" appended.
    QTest::newRow("date and time") << "2024-01-05 08:07:59" << true << "202401050807";
    QTest::newRow("date and time, date wanted") << "2024-01-05 08:07" << false << "20240105";
    // Single-digit month and day are padded, e.g. "2024-1-5" gives "20240105".
    QTest::newRow("single digits padded") << "2024-1-5" << false << "20240105";
    QTest::newRow("time alone has no date") << "08:30" << true << QString();
    QTest::newRow("invalid") << "2024-13-01" << false << QString();
    QTest::newRow("empty") << "" << false << QString();
}

void TestDateOper::dateToNumStr()
{
    QFETCH(QString, text);
    QFETCH(bool, withTime);
    QFETCH(QString, digits);
    QCOMPARE(TDateOper::DateToNumStr(text, withTime), digits);
}

void TestDateOper::numStrToDate_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<QString>("text");
    // The length must match withTime: 12 or 14 digits need true and 8 digits need false. Any other
    // combination gives an empty string.
    QTest::newRow("twelve digits") << "202401050807" << true << "2024-01-05 08:07";
    QTest::newRow("fourteen digits") << "20240105080759" << true << "2024-01-05 08:07:59";
    QTest::newRow("eight digits") << "20240105" << false << "2024-01-05";
    // "20241399" is split by position into "2024-13-99", with no check that the month or day
    // exists.
    QTest::newRow("no validation") << "20241399" << false << "2024-13-99";
    QTest::newRow("seven digits") << "2024010" << false << QString();
    QTest::newRow("eight digits with time") << "20240105" << true << QString();
    QTest::newRow("twelve digits without time") << "202401050807" << false << QString();
    QTest::newRow("empty") << "" << true << QString();
}

void TestDateOper::numStrToDate()
{
    QFETCH(QString, digits);
    QFETCH(bool, withTime);
    QFETCH(QString, text);
    QCOMPARE(TDateOper::NumStrToDate(digits, withTime), text);
}

void TestDateOper::nowComesFromTheClock()
{
    // The clock stays fixed for the scope's lifetime.
    FixedClockScope clock(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3)));
    QCOMPARE(TDateOper::GetNowDate(), QStringLiteral("20240309"));
    // 07:05:03 on 2024-03-09 gives "20240309070503": every field is zero-padded and, unlike
    // DateToNumStr, seconds are kept.
    QCOMPARE(TDateOper::GetNowTime(), QStringLiteral("20240309070503"));
}

QTEST_GUILESS_MAIN(TestDateOper)
#include "test_dateoper.moc"
