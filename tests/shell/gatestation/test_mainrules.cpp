/*
 * Checks the main window's pure rules by passing them values directly, with no window. The rules
 * cover switch characters read by position, the text that starts or stops a monitor program, alarm
 * types and sound files, pop-up placement in a work area, and button left edges counted from a
 * right edge. Most slots pair a _data table with a test that QFETCHes its columns. The pop-up
 * tests instead build the list of open rectangles one at a time, because each place depends on the
 * places already taken.
 */
#include "MainRules.h"

#include <QTest>

using namespace TMainRules;

class MainRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void flag_data();
    void flag();
    void liveMonitor_data();
    void liveMonitor();
    void popupAlarmType_data();
    void popupAlarmType();
    void nationAlarmType_data();
    void nationAlarmType();
    void alarmSoundFile_data();
    void alarmSoundFile();
    void popupPlaces_data();
    void popupPlaces();
    void popupPlacesWhenFull();
    void arrangeLefts();
};

// Positions count from 1, so position 3 in "YYNNN" reads the first N. A position past the end, an
// empty value or a lower-case y all read as off, and a sixth character is read like any other.
void MainRulesTest::flag_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("yes");
    QTest::newRow("first Y") << "YYNNN" << 1 << true;
    QTest::newRow("third N") << "YYNNN" << 3 << false;
    QTest::newRow("fifth Y") << "NNNNY" << 5 << true;
    QTest::newRow("beyond the value") << "YY" << 3 << false;
    QTest::newRow("empty") << "" << 1 << false;
    QTest::newRow("lower-case y is not Y") << "y" << 1 << false;
    QTest::newRow("sixth character counts when asked") << "NNNNNY" << 6 << true;
}

void MainRulesTest::flag()
{
    QFETCH(QString, switches);
    QFETCH(int, position);
    QFETCH(bool, yes);
    QCOMPARE(Flag(switches, position), yes);
}

// Any positive number both starts and stops the monitor. Every value other than the exact text "0"
// stops it, so "00", "-1" and text that is not a number stop it without starting it.
void MainRulesTest::liveMonitor_data()
{
    QTest::addColumn<QString>("s0042");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("stops");
    QTest::newRow("0") << "0" << false << false;
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("30") << "30" << true << true;
    QTest::newRow("-1: stopped, never started") << "-1" << false << true;
    QTest::newRow("not a number") << "abc" << false << true;
    QTest::newRow("00 is not \"0\"") << "00" << false << true;
}

void MainRulesTest::liveMonitor()
{
    QFETCH(QString, s0042);
    QFETCH(bool, starts);
    QFETCH(bool, stops);
    QCOMPARE(StartsLiveMonitor(s0042), starts);
    QCOMPARE(StopsLiveMonitor(s0042), stops);
}

// Only 1 and 2 keep codes of their own. Every other value, zero and negative ones included, falls
// back to "03".
void MainRulesTest::popupAlarmType_data()
{
    QTest::addColumn<qint64>("wParam");
    QTest::addColumn<QString>("type");
    QTest::newRow("1 fugitive") << qint64(1) << "01";
    QTest::newRow("2 surveillance") << qint64(2) << "02";
    QTest::newRow("3 local") << qint64(3) << "03";
    QTest::newRow("0") << qint64(0) << "03";
    QTest::newRow("99") << qint64(99) << "03";
    QTest::newRow("-1") << qint64(-1) << "03";
}

void MainRulesTest::popupAlarmType()
{
    QFETCH(qint64, wParam);
    QFETCH(QString, type);
    QCOMPARE(PopupAlarmType(wParam), type);
}

// Only 1 and 11 give a type. Any other value yields an empty string, which the window test reads
// as no nation pop-up.
void MainRulesTest::nationAlarmType_data()
{
    QTest::addColumn<qint64>("wParam");
    QTest::addColumn<QString>("type");
    QTest::newRow("1 nation") << qint64(1) << "01";
    QTest::newRow("11 region and nation") << qint64(11) << "11";
    QTest::newRow("2 ignored") << qint64(2) << "";
    QTest::newRow("0 ignored") << qint64(0) << "";
}

void MainRulesTest::nationAlarmType()
{
    QFETCH(qint64, wParam);
    QFETCH(QString, type);
    QCOMPARE(NationAlarmType(wParam), type);
}

// The path is built as the home prefix, then AlarmSound/, then the first file for 1 and the second
// file for any other value: "/home/" + "AlarmSound/" + "ZT.wav".
void MainRulesTest::alarmSoundFile_data()
{
    QTest::addColumn<qint64>("wParam");
    QTest::addColumn<QString>("file");
    QTest::newRow("fugitive: C0004") << qint64(1) << "/home/AlarmSound/ZT.wav";
    QTest::newRow("surveillance: C0005") << qint64(2) << "/home/AlarmSound/Other.wav";
    QTest::newRow("3: C0005") << qint64(3) << "/home/AlarmSound/Other.wav";
    QTest::newRow("99: C0005") << qint64(99) << "/home/AlarmSound/Other.wav";
}

void MainRulesTest::alarmSoundFile()
{
    QFETCH(qint64, wParam);
    QFETCH(QString, file);
    QCOMPARE(AlarmSoundFile(QStringLiteral("/home/"), wParam, QStringLiteral("ZT.wav"), QStringLiteral("Other.wav")),
             file);
}

void MainRulesTest::popupPlaces_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QList<QPoint>>("places"); // of pop-ups opened one after the other
    // With 480 x 320 pop-ups, the first sits 10 px in from the right edge and flush with the
    // bottom: 1600 - 10 - 480 = 1110 and 1000 - 320 = 680. Each next one goes 320 up (360, then
    // 40) until the next would cross the top. Then a new column 490 to the left starts again at
    // the bottom: 1110 - 490 = 620.
    const QRect big(0, 0, 1600, 1000);
    QTest::newRow("1600 x 1000: three up, then the next column")
        << big << QList<QPoint>({{1110, 680}, {1110, 360}, {1110, 40}, {620, 680}});
    // The numbers follow the area's own edges. The right edge is 100 + 1000 = 1100, which gives x
    // 610, and the bottom is 30 + 700 = 730, which gives y 410. After y 90 a third row would end
    // above 30, so the next column starts at x 120.
    QTest::newRow("work area off the origin")
        << QRect(100, 30, 1000, 700) << QList<QPoint>({{610, 410}, {610, 90}, {120, 410}, {120, 90}});
}

// Every open pop-up is fully visible: none overlaps another, all inside the work area.
void MainRulesTest::popupPlaces()
{
    QFETCH(QRect, area);
    QFETCH(QList<QPoint>, places);
    const QSize size(480, 320);
    QList<QRect> open;
    for (const QPoint& expected : places) {
        // NextPopupPlace is given every place taken so far, so each step checks the rule's answer
        // and also that the place stays in the area and overlaps no earlier one.
        const QRect place(NextPopupPlace(area, size, open), size);
        QCOMPARE(place.topLeft(), expected);
        QVERIFY(area.contains(place));
        for (const QRect& other : std::as_const(open))
            QVERIFY(!other.intersects(place));
        open << place;
    }
    // A closed pop-up's slot is the next one taken.
    open.removeAt(1);
    QCOMPARE(NextPopupPlace(area, size, open), places.at(1));
}

void MainRulesTest::popupPlacesWhenFull()
{
    const QRect area(0, 0, 800, 600);
    const QSize size(480, 320);
    // In 800 x 600 only one pop-up fits: 800 - 10 - 480 = 310 and 600 - 320 = 280, and there is
    // room for neither a row above nor a column to the left.
    const QPoint first = NextPopupPlace(area, size, {});
    QCOMPARE(first, QPoint(310, 280));
    // Beyond the room there is, each further one moves up and left so that none hides another.
    const QPoint second = NextPopupPlace(area, size, {QRect(first, size)});
    QVERIFY(second != first);
    QVERIFY(area.contains(QRect(second, size)));
}

void MainRulesTest::arrangeLefts()
{
    // Each visible button's left edge is the previous left minus its width minus 1, starting from
    // the right edge: 1000 - 73 - 1 = 926, then 926 - 74 = 852. A hidden button reports the
    // current left without using any room, so the third repeats 852 and the fourth goes on to 778.
    // The 50-wide last button gets 778 - 51 = 727.
    const QList<TButtonSlot> buttons = {{73, true}, {73, true}, {73, false}, {73, true}, {50, true}};
    QCOMPARE(ArrangeLefts(1000, buttons), QList<int>({926, 852, 852, 778, 727}));
    QCOMPARE(ArrangeLefts(1000, {}), QList<int>());
}

// A widget-less main is enough because the rules only handle strings, numbers, rectangles and
// points.
QTEST_GUILESS_MAIN(MainRulesTest)
#include "test_mainrules.moc"
