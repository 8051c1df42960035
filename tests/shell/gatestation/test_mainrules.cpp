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
    void popupStack();
    void arrangeLefts();
};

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

// The first after a reset at bottom − 320, the next 320 higher, the next 640 above that; once
// negative, back at the bottom with the count reset. The pop-up itself counts when shown.
void MainRulesTest::popupStack()
{
    const int bottom = 1999;
    int top = bottom - PopupHeight;
    int count = 0;
    QList<int> tops;
    for (int i = 0; i < 5; ++i) {
        tops << NextPopupTop(top, count, bottom);
        ++count;
    }
    QCOMPARE(tops, QList<int>({1679, 1359, 719, 1679, 1359}));
    QCOMPARE(count, 2);
}

void MainRulesTest::arrangeLefts()
{
    const QList<TButtonSlot> buttons = {{73, true}, {73, true}, {73, false}, {73, true}, {50, true}};
    QCOMPARE(ArrangeLefts(1000, buttons), QList<int>({926, 852, 852, 778, 727}));
    QCOMPARE(ArrangeLefts(1000, {}), QList<int>());
}

QTEST_GUILESS_MAIN(MainRulesTest)
#include "test_mainrules.moc"
