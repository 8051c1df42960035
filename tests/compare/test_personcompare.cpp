/*
 * Tests TPersonCompare::Func_CompareAlarmAPI, which checks one registered person against the local
 * list, the surveillance list, the fugitive list and the high-risk scheme in S0044, on SQLite and
 * Postgres. List hits become T_AlarmInfo rows with a copy of the entry in T_AlarmLKRY, T_AlarmBKRY
 * or T_AlarmZTRY, scheme hits go to T_AlarmGWRY, and alarms with photos get T_AlarmPhoto rows.
 * init clears lists, alarms and log, restarts alarm numbers at 1 and sets S0041 "YYY", S0043 "@",
 * an empty S0044 and S0049 "0", so each test switches on only what it needs.
 */
#include "CompareFixture.h"
#include "LPersonOper.h"
#include "PersonCompare.h"
#include "TestLog.h"

#include <QFile>
#include <QGuiApplication>

namespace {
// The number the lists are filled with; Other is on no list.
const QString Listed = QStringLiteral("110101199003071234");
const QString Other = QStringLiteral("110101198001010012");
} // namespace

// The comparison against real databases; one subclass per backend.
class PersonCompareTest : public QObject
{
    Q_OBJECT

public:
    // Only stores the backend; initTestCase builds the fixture.
    explicit PersonCompareTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void localHitWritesAlarmCopyAndPhotos();
    void onlyLocalListWithYNN();
    void noComparisonSwitchedOnCompareNothing();
    void twoSurveillanceEntriesRaiseTwoAlarms();
    void surveillanceCategories_data();
    void surveillanceCategories();
    void relievedOrExpiredEntriesNeverMatch();
    void fugitiveMatchesEitherNumberAndCopiesBase64();
    void onlineComparisonReplacesSurveillanceList();
    void scheme_data();
    void scheme();
    void emptyPhotoFileNamesWriteNoPhotoRows();
    void missingPhotoFileLeavesAlarmWithoutPhoto();
    void alarmNumberPadsToFourDigits();
    void tenThousandthAlarmKeepsAllDigits();
    void withoutTheSequenceEveryHitStillBecomesAnAlarm();
    void takenNumberGivesTheNextFreeOne();
    void registrationThroughPersonStoreIsCompared();
    void threeListCardWritesItsAlarmsInOneTransaction();
    void failedAlarmTransactionRetriesEachAlarm();
    void alarmsCarryHowTheHitWasFound_data();
    void alarmsCarryHowTheHitWasFound();

private:
    // Returns the table's alarm ids joined by commas in text order, or an empty string for no
    // rows.
    QString alarmIds(const QString& table) const;

    TestDatabase::Backend m_backend;
    std::unique_ptr<CompareFixture> m_f;
    // Paths of the red head photo and the blue scene photo written in initTestCase.
    QString m_head;
    QString m_scene;
};

// The photos are written once; tests read their colour back to tell head from scene.
void PersonCompareTest::initTestCase()
{
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
    m_head = m_f->home().file(QStringLiteral("Temp/CardPhoto.jpg"));
    m_scene = m_f->home().file(QStringLiteral("Temp/ScenePhoto.jpg"));
    m_f->home().write(QStringLiteral("Temp/CardPhoto.jpg"), CompareFixture::jpeg(Qt::red));
    m_f->home().write(QStringLiteral("Temp/ScenePhoto.jpg"), CompareFixture::jpeg(Qt::blue));
}

// Runs before every function and row. S0049 "0" keeps comparison on the local lists, and clearing
// the online function keeps one set by a test from outliving it.
void PersonCompareTest::init()
{
    CompareFixture::clearListsAndAlarms();
    m_f->setNextAlarmNumber(1);
    QFile::remove(TFileOper::LogFilePath());
    DM_Config->S0041 = QStringLiteral("YYY");
    DM_Config->S0043 = QStringLiteral("@");
    DM_Config->S0044.clear();
    DM_Config->S0049 = QStringLiteral("0");
    TPersonCompare::SetOnlineCompare({});
}

void PersonCompareTest::cleanupTestCase()
{
    m_f.reset();
}

// Text order, not number order: alarm 10000 sorts before 9999.
QString PersonCompareTest::alarmIds(const QString& table) const
{
    SqlCall call;
    call.exec(QStringLiteral("SELECT F_AlarmId FROM ") + table + QStringLiteral(" ORDER BY F_AlarmId"));
    QStringList ids;
    while (call.next())
        ids << call.text(0);
    return ids.join(QLatin1Char(','));
}

// One local-list hit with both photos: checks every field of the alarm row, the copy in
// T_AlarmLKRY, and that head and scene come back through Func_GetPersonPhoto with their colours.
// Local hits are type 03 with person type 30, F_RegTime holds the registration time to the minute
// and F_AlarmTime to the second, and the head photo's id is the alarm id plus flag "0".
void PersonCompareTest::localHitWritesAlarmCopyAndPhotos()
{
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    const TLPersonInfo p = m_f->person(Listed);
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(p, m_head, m_scene);

    const QString alarmId = m_f->terminalNum() + CompareFixture::Today + QStringLiteral("0001");
    QCOMPARE(alarmIds(QStringLiteral("T_AlarmInfo")), alarmId);
    SqlCall call;
    QVERIFY(call.exec(QStringLiteral("SELECT F_PersonId,F_Name,F_Name_Py,F_CardNum,F_Region,F_RegTime,F_TerminalNum,"
                                     "F_AlarmTime,F_AlarmType,F_PERSONTYPE,F_IsShow,F_IsDeal,F_CollectType,F_ClientId "
                                     "FROM T_AlarmInfo")));
    QVERIFY(call.next());
    QCOMPARE(call.text(0), p.PersonId);
    QCOMPARE(call.text(1), QStringLiteral("张三"));
    QCOMPARE(call.text(2), QStringLiteral("ZS"));
    QCOMPARE(call.text(3), Listed);
    QCOMPARE(call.text(4), QStringLiteral("110101"));
    QCOMPARE(call.text(5), QStringLiteral("202405200930"));
    QCOMPARE(call.text(6), m_f->terminalNum());
    QCOMPARE(call.text(7), QStringLiteral("20240520093015"));
    QCOMPARE(call.text(8), QStringLiteral("03"));
    QCOMPARE(call.text(9), QStringLiteral("30"));
    QCOMPARE(call.text(10), QStringLiteral("0"));
    QCOMPARE(call.text(11), QStringLiteral("0"));
    QCOMPARE(call.text(12), QStringLiteral("0"));
    QCOMPARE(call.text(13), QString());

    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_RYLB FROM T_AlarmLKRY WHERE F_AlarmId=? AND F_ID=?"),
                                   {alarmId, "L1"}),
             QStringLiteral("涉稳人员"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Photo FROM T_AlarmPhoto WHERE F_ID=? AND F_Flag='0' "
                                                  "AND F_PersonType='L' AND F_Time='202405200930'"),
                                   {alarmId + QStringLiteral("0")})
                 .isEmpty(),
             false);
    QImage head;
    QImage scene;
    QVERIFY(DM_Main->Func_GetPersonPhoto(alarmId, head, QStringLiteral("0")));
    QVERIFY(DM_Main->Func_GetPersonPhoto(alarmId, scene, QStringLiteral("1")));
    QVERIFY(qRed(head.pixel(5, 5)) > 200);
    QVERIFY(qBlue(scene.pixel(5, 5)) > 200);
    // No scheme is configured, so nothing reaches T_AlarmGWRY, and a run without errors writes no
    // log.
    QCOMPARE(alarmIds(QStringLiteral("T_AlarmGWRY")), QString());
    QCOMPARE(todaysLog(), QString());
}

// With S0041 "YNN" the person is on all three lists, yet only the local list raises an alarm.
void PersonCompareTest::onlyLocalListWithYNN()
{
    DM_Config->S0041 = QStringLiteral("YNN");
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, Listed));
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B1"), Listed, QStringLiteral("1")));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, QString());
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmType FROM T_AlarmInfo")), 1);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_AlarmType FROM T_AlarmInfo")), QStringLiteral("03"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmZTRY")), 0);
}

// S0041 "NNN" switches off all three lists, while the scheme in S0044 still raises its alarm.
void PersonCompareTest::noComparisonSwitchedOnCompareNothing()
{
    DM_Config->S0041 = QStringLiteral("NNN");
    DM_Config->S0044 = QStringLiteral("0|01");
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, QString());
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 0);
    // The scheme is its own comparison: the store skips the whole call for "NNN", this object does not.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmGWRY")), 1);
}

// S0043 "0,2" admits both entries' categories, so each entry raises its own alarm, numbered in
// order, with person types "00" and "02" for categories 0 and 2 and two photo rows each.
void PersonCompareTest::twoSurveillanceEntriesRaiseTwoAlarms()
{
    DM_Config->S0043 = QStringLiteral("0,2");
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B1"), Listed, QStringLiteral("0")));
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B2"), Listed, QStringLiteral("2")));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, m_scene);

    const QString prefix = m_f->terminalNum() + CompareFixture::Today;
    QCOMPARE(alarmIds(QStringLiteral("T_AlarmInfo")),
             prefix + QStringLiteral("0001,") + prefix + QStringLiteral("0002"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_AlarmType='02'")), 2);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_ID FROM T_AlarmBKRY WHERE F_AlarmId=?"),
                                   {prefix + QStringLiteral("0001")}) +
                 CompareFixture::value(QStringLiteral("SELECT F_PERSONTYPE FROM T_AlarmInfo WHERE F_AlarmId=?"),
                                       {prefix + QStringLiteral("0001")}),
             CompareFixture::value(QStringLiteral("SELECT F_ID FROM T_BKRY_JBXX WHERE F_ZDRYLXDM='0'")) +
                 QStringLiteral("00"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_PERSONTYPE FROM T_AlarmInfo WHERE F_AlarmId=?"),
                                   {prefix + QStringLiteral("0002")}),
             QStringLiteral("02"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto")), 4);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmBKRY")), 2);
    // The copy keeps the list's base64 and leaves the category code to the online comparison.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_ZDRYLX FROM T_AlarmBKRY WHERE F_ID='B2'")),
             CompareFixture::b64(QStringLiteral("涉毒人员")));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_ZDRYLXDM FROM T_AlarmBKRY WHERE F_ID='B2'")), QString());
}

// S0043 lists admitted categories separated by commas; "@" admits all and an empty value none. The
// test's entry has category 5.
void PersonCompareTest::surveillanceCategories_data()
{
    QTest::addColumn<QString>("admitted");
    QTest::addColumn<int>("alarms");
    QTest::newRow("@ admits all") << "@" << 1;
    QTest::newRow("listed category") << "3,5" << 1;
    QTest::newRow("other categories") << "0,2" << 0;
    QTest::newRow("empty admits none") << "" << 0;
}

void PersonCompareTest::surveillanceCategories()
{
    QFETCH(QString, admitted);
    DM_Config->S0043 = admitted;
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B5"), Listed, QStringLiteral("5")));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), QString(), QString());
    QTEST(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), "alarms");
}

// B1 carries "1" as its fourth argument and B2 a deadline before today, and neither alarms; B3's
// deadline is today itself, and it does.
void PersonCompareTest::relievedOrExpiredEntriesNeverMatch()
{
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B1"), Listed, QStringLiteral("1"), QStringLiteral("1")));
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B2"), Listed, QStringLiteral("1"), QStringLiteral("0"),
                                            QStringLiteral("20240519")));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), QString(), QString());
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 0);

    // In force up to and including its deadline.
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B3"), Listed, QStringLiteral("1"), QStringLiteral("0"),
                                            CompareFixture::Today));
    compare.Func_CompareAlarmAPI(m_f->person(Listed), QString(), QString());
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_ID FROM T_AlarmBKRY")), QStringLiteral("B3"));
}

// The fugitive entry holds an old 15-digit number and the 18-digit one, and a person matches by
// either, so two of the three comparisons alarm with type 01 and person type 20. The copy keeps
// the case text base64, and GetAlarmCaseInfo joins the case fields into one text.
void PersonCompareTest::fugitiveMatchesEitherNumberAndCopiesBase64()
{
    const QString old15 = QStringLiteral("110101900307123");
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), old15, Listed));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, QString());
    compare.Func_CompareAlarmAPI(m_f->person(old15), m_head, QString());
    compare.Func_CompareAlarmAPI(m_f->person(Other), m_head, QString());
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_AlarmType='01' AND "
                                                  "F_PERSONTYPE='20'")),
             2);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT RYID FROM T_AlarmZTRY WHERE RYID='Z1' AND JYAQ=?"),
                                   {CompareFixture::b64(QStringLiteral("涉嫌抢劫"))}),
             2);
    const QString first = m_f->terminalNum() + CompareFixture::Today + QStringLiteral("0001");
    QCOMPARE(
        DM_Main->GetAlarmCaseInfo(first, QStringLiteral("01")),
        QStringLiteral("主办单位[市公安局刑侦支队];主办人[王警官];主办联系方式[010-12345678];\n案情简介:涉嫌抢劫"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto WHERE F_Flag='0'")), 2);
}

// With S0049 "1" the online function replaces the surveillance list: it receives the card number
// and both photo paths, the scene empty here, and the list raises nothing. Without a function set,
// the call logs a failure instead.
void PersonCompareTest::onlineComparisonReplacesSurveillanceList()
{
    DM_Config->S0049 = QStringLiteral("1");
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B1"), Listed, QStringLiteral("1")));
    QStringList calls;
    TPersonCompare::SetOnlineCompare([&calls](const TLPersonInfo& p, const QString& head, const QString& scene) {
        calls << p.CardNum + QLatin1Char('|') + head + QLatin1Char('|') + scene;
        return true;
    });
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, QString());
    QCOMPARE(calls, QStringList{Listed + QLatin1Char('|') + m_head + QLatin1Char('|')});
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 0);

    TPersonCompare::SetOnlineCompare({});
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, QString());
    QVERIFY(todaysLog().contains(QStringLiteral("调用在线比对接口失败,错误原因:")));
}

// S0044 is a comma-separated list of "region|nation" entries; alarms lists "type:entry" per alarm.
// Region 0 matches any region and gives type 01; a region prefix such as 65 or 6501 matches
// regions starting with it and gives type 11, so 650102 meets both entries and 650202 only 65. The
// entry is stored with its inner blanks, an entry without a bar still alarms, and an empty nation
// raises nothing.
void PersonCompareTest::scheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("nation");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("alarms"); // "type:entry" in alarm order

    QTest::newRow("0|03 any region") << "0|03"
                                     << "03"
                                     << "110101"
                                     << "01:0|03";
    QTest::newRow("0|03 other nation") << "0|03"
                                       << "01"
                                       << "110101"
                                       << "";
    QTest::newRow("65|03,6501|03 in 6501") << "65|03,6501|03"
                                           << "03"
                                           << "650102"
                                           << "11:65|03,11:6501|03";
    QTest::newRow("65|03,6501|03 in 6502") << "65|03,6501|03"
                                           << "03"
                                           << "650202"
                                           << "11:65|03";
    QTest::newRow("65|03,6501|03 outside 65") << "65|03,6501|03"
                                              << "03"
                                              << "110101"
                                              << "";
    QTest::newRow("entry without bar") << "03"
                                       << "03"
                                       << "110101"
                                       << "11:03";
    QTest::newRow("blanks around parts") << " 65 | 03 "
                                         << "03"
                                         << "650102"
                                         << "11:65 | 03";
    QTest::newRow("trailing comma") << "0|03,"
                                    << ""
                                    << "110101"
                                    << "";
}

// Scheme alarms go only to T_AlarmGWRY, each with one photo row and with F_IsShow and F_IsDeal
// both '0'.
void PersonCompareTest::scheme()
{
    QFETCH(QString, scheme);
    QFETCH(QString, nation);
    QFETCH(QString, region);
    DM_Config->S0044 = scheme;
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Other, nation, region), m_head, QString());
    SqlCall call;
    QVERIFY(call.exec(QStringLiteral("SELECT F_AlarmType,F_CompareType,F_IsShow,F_IsDeal FROM T_AlarmGWRY "
                                     "ORDER BY F_AlarmId")));
    QStringList alarms;
    while (call.next()) {
        alarms << call.text(0) + QLatin1Char(':') + call.text(1);
        QCOMPARE(call.text(2) + call.text(3), QStringLiteral("00"));
    }
    QTEST(alarms.join(QLatin1Char(',')), "alarms");
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto")), int(alarms.size()));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 0);
}

// Empty photo paths are no error: the alarm is written without photo rows and nothing is logged.
void PersonCompareTest::emptyPhotoFileNamesWriteNoPhotoRows()
{
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), QString(), QString());
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 1);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto")), 0);
    QCOMPARE(todaysLog(), QString());
}

// A head file that cannot be read leaves each alarm and its copy in place but writes no photo row
// for it, not even for the scene file that exists, and logs one line per alarm naming its insert
// function.
void PersonCompareTest::missingPhotoFileLeavesAlarmWithoutPhoto()
{
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, QString()));
    const TLPersonInfo p = m_f->person(Listed);
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(p, m_f->home().file(QStringLiteral("Temp/Gone.jpg")), m_scene);
    // Both alarms and their copies stand; neither has a photo, and the next comparison still ran.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 2);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmLKRY")), 1);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmZTRY")), 1);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto")), 0);
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("将人员信息插到预警表中时失败,人员编号:") + p.PersonId +
                          QStringLiteral(";本地临控编号:L1,函数InsertLKAlarmInfo中错误:无法读取照片文件")),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("将人信息插到预警表中时失败,人员编号:") + p.PersonId +
                         QStringLiteral(";逃犯编号:Z1,函数InsertTFAlarmInfo中错误:")));
}

// Consecutive calls hand out consecutive numbers padded to four digits: 7 gives 0007, then 0008.
void PersonCompareTest::alarmNumberPadsToFourDigits()
{
    m_f->setNextAlarmNumber(7);
    TPersonCompare compare;
    QCOMPARE(compare.Func_GetNewAlarmId(), m_f->terminalNum() + CompareFixture::Today + QStringLiteral("0007"));
    QCOMPARE(compare.Func_GetNewAlarmId(), m_f->terminalNum() + CompareFixture::Today + QStringLiteral("0008"));
}

// Starting at 9999, the local alarm takes 9999 and the fugitive alarm 10000, kept whole rather
// than cut to four digits; its head photo id is that alarm id plus flag 0, ending in 100000.
void PersonCompareTest::tenThousandthAlarmKeepsAllDigits()
{
    m_f->setNextAlarmNumber(9999);
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, QString()));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, QString());
    const QString prefix = m_f->terminalNum() + CompareFixture::Today;
    QCOMPARE(alarmIds(QStringLiteral("T_AlarmInfo")),
             prefix + QStringLiteral("10000,") + prefix + QStringLiteral("9999"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto WHERE F_AlarmId=?"),
                                   {prefix + QStringLiteral("10000")}),
             prefix + QStringLiteral("100000"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT RYID FROM T_AlarmZTRY WHERE F_AlarmId=?"),
                                   {prefix + QStringLiteral("10000")}),
             QStringLiteral("Z1"));
}

// Drops the alarm number sequence, on SQLite a one-row table, to show that every hit still gets a
// distinct number, logged as made the fallback way; the end recreates it, seeding the SQLite row
// with 0, for the tests that follow.
void PersonCompareTest::withoutTheSequenceEveryHitStillBecomesAnAlarm()
{
    const bool sqlite = m_f->database().backend() == TestDatabase::Backend::Sqlite;
    QVERIFY(CompareFixture::exec(sqlite ? QStringLiteral("DROP TABLE SEQ_ALARMINFO_ALARMID")
                                        : QStringLiteral("DROP SEQUENCE SEQ_ALARMINFO_ALARMID")));
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, QString()));
    DM_Config->S0044 = QStringLiteral("0|01");
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed, QStringLiteral("01")), m_head, QString());
    const QString prefix = m_f->terminalNum() + CompareFixture::Today;
    QCOMPARE(alarmIds(QStringLiteral("T_AlarmInfo")),
             prefix + QStringLiteral("0001,") + prefix + QStringLiteral("0002"));
    // The high-risk table shares the numbers: no alarm number is given twice.
    QCOMPARE(alarmIds(QStringLiteral("T_AlarmGWRY")), prefix + QStringLiteral("0003"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto")), 3);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT RYID FROM T_AlarmZTRY WHERE F_AlarmId=?"),
                                   {prefix + QStringLiteral("0002")}),
             QStringLiteral("Z1"));
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("重新生成报警编号失败,错误原因:")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("报警编号以备用方式生成:") + prefix + QStringLiteral("0003")));
    QVERIFY(CompareFixture::exec(
        sqlite ? QStringLiteral("CREATE TABLE SEQ_ALARMINFO_ALARMID (F_ID INTEGER NOT NULL CHECK (F_ID = 1), "
                                "F_VALUE INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (F_ID))")
               : QStringLiteral("CREATE SEQUENCE SEQ_ALARMINFO_ALARMID")));
    if (sqlite)
        QVERIFY(
            CompareFixture::exec(QStringLiteral("INSERT INTO SEQ_ALARMINFO_ALARMID (F_ID, F_VALUE) VALUES (1, 0)")));
}

// A fallback number may be the one the sequence gives later (or another workstation took it).
void PersonCompareTest::takenNumberGivesTheNextFreeOne()
{
    // Alarm 0007 exists already and the sequence hands out 7 next, so the new local alarm moves on
    // to 0008 with its photo row, and the later scheme alarm gets 0009.
    const QString prefix = m_f->terminalNum() + CompareFixture::Today;
    QVERIFY(CompareFixture::exec(QStringLiteral("INSERT INTO T_AlarmInfo(F_AlarmId,F_TerminalNum,F_IsShow) "
                                                "VALUES(?,?,'1')"),
                                 {prefix + QStringLiteral("0007"), m_f->terminalNum()}));
    m_f->setNextAlarmNumber(7);
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, QString());
    QCOMPARE(alarmIds(QStringLiteral("T_AlarmInfo")),
             prefix + QStringLiteral("0007,") + prefix + QStringLiteral("0008"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto WHERE F_AlarmId=?"),
                                   {prefix + QStringLiteral("0008")}),
             1);
    // The sequence went past the fallback number: a later alarm of the other table (which
    // shares the numbers and the photo rows) does not get it again.
    DM_Config->S0044 = QStringLiteral("0|01");
    compare.Func_CompareAlarmAPI(m_f->person(QStringLiteral("110105199003071239"), QStringLiteral("01")), m_head,
                                 QString());
    QCOMPARE(alarmIds(QStringLiteral("T_AlarmGWRY")), prefix + QStringLiteral("0009"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto")), 2);
}

// Stores a person through TLPersonOper with the compare hook installed: the stored card photo,
// green, becomes the alarm's head photo, and with no scene no flag-1 photo row is written.
void PersonCompareTest::registrationThroughPersonStoreIsCompared()
{
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    TPersonCompare::InstallCompareHook();
    TLPersonInfo p = m_f->person(Listed);
    p.CardPhoto = CompareFixture::jpeg(Qt::green);
    {
        TLPersonOper oper;
        QVERIFY(oper.Func_AddPersionInfo(p));
    }
    TLPersonOper::SetCompareHook({});
    const QString alarmId =
        CompareFixture::value(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_PersonId=?"), {p.PersonId});
    QVERIFY(!alarmId.isEmpty());
    QImage head;
    QVERIFY(DM_Main->Func_GetPersonPhoto(alarmId, head, QStringLiteral("0")));
    QVERIFY(qGreen(head.pixel(5, 5)) > 200);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto WHERE F_Flag='1'")), 0);
}

// A person on all three lists gets three alarms with two photo rows each, the local alarm of type
// 03 first.
void PersonCompareTest::threeListCardWritesItsAlarmsInOneTransaction()
{
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B1"), Listed, QStringLiteral("0")));
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, QString()));
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, m_scene);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_AlarmType FROM T_AlarmInfo ORDER BY F_AlarmId")),
             QStringLiteral("03"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 3);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto")), 6);
    if (m_backend == TestDatabase::Backend::Postgres) {
        // Every row carries the number of the transaction that wrote it.
        QCOMPARE(CompareFixture::value(QStringLiteral(
                     "SELECT COUNT(DISTINCT x) FROM (SELECT xmin::text AS x FROM T_AlarmInfo UNION ALL "
                     "SELECT xmin::text FROM T_AlarmPhoto UNION ALL SELECT xmin::text FROM T_AlarmLKRY UNION ALL "
                     "SELECT xmin::text FROM T_AlarmBKRY UNION ALL SELECT xmin::text FROM T_AlarmZTRY) t")),
                 QStringLiteral("1"));
    }
    QCOMPARE(todaysLog(), QString());
}

// The fugitive alarm's photo number is taken already: the transaction of all three fails,
// and each alarm is written again on its own.
void PersonCompareTest::failedAlarmTransactionRetriesEachAlarm()
{
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B1"), Listed, QStringLiteral("0")));
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, QString()));
    // Alarm 0003 is the fugitive's, and its head photo would take this id; holding it under alarm
    // id 'OLD' makes the shared transaction fail.
    const QString taken = m_f->terminalNum() + CompareFixture::Today + QStringLiteral("00030");
    QVERIFY(CompareFixture::exec(QStringLiteral("INSERT INTO T_AlarmPhoto(F_ID,F_AlarmId,F_Flag) VALUES(?,'OLD','0')"),
                                 {taken}));
    const TLPersonInfo p = m_f->person(Listed);
    TPersonCompare compare;
    compare.Func_CompareAlarmAPI(p, m_head, m_scene);

    // No hit is lost and none is written twice.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 3);
    for (const QString& type : {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")})
        QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_AlarmType=?"), {type}),
                 1);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmLKRY")), 1);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmBKRY")), 1);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmZTRY")), 1);
    // At least four, not all six: the alarm whose photo id is taken need not get both photos.
    QVERIFY(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto WHERE F_AlarmId<>'OLD'")) >= 4);
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("人员编号:") + p.PersonId + QStringLiteral("的报警信息一次写入失败,逐条重写")),
             qPrintable(log));
}

// Runs every slot of PersonCompareTest on SQLite.
class SqlitePersonCompare : public PersonCompareTest
{
    Q_OBJECT
public:
    SqlitePersonCompare() : PersonCompareTest(TestDatabase::Backend::Sqlite) {}
};

// Runs every slot of PersonCompareTest on Postgres.
class PostgresPersonCompare : public PersonCompareTest
{
    Q_OBJECT
public:
    PostgresPersonCompare() : PersonCompareTest(TestDatabase::Backend::Postgres) {}
};

// Each row sets TPersonCompare::FoundBy to one AlarmFoundBy value.
void PersonCompareTest::alarmsCarryHowTheHitWasFound_data()
{
    QTest::addColumn<QString>("foundBy");
    QTest::newRow("at the card") << AlarmFoundBy::AtCard;
    QTest::newRow("compared late") << AlarmFoundBy::Late;
    QTest::newRow("in hindsight") << AlarmFoundBy::Hindsight;
}

// Every alarm of one comparison, on both alarm tables, says how it was found.
void PersonCompareTest::alarmsCarryHowTheHitWasFound()
{
    // Local and fugitive hits give two T_AlarmInfo rows and scheme "0|03" with nation 03 one
    // T_AlarmGWRY row; each row must carry the FoundBy value.
    QFETCH(QString, foundBy);
    QVERIFY(m_f->addLocal(QStringLiteral("L1"), Listed));
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, QString()));
    DM_Config->S0044 = QStringLiteral("0|03");
    TPersonCompare compare;
    compare.FoundBy = foundBy;
    compare.Func_CompareAlarmAPI(m_f->person(Listed, QStringLiteral("03")), m_head, QString());
    for (const char* table : {"T_AlarmInfo", "T_AlarmGWRY"}) {
        SqlCall call;
        QVERIFY(call.exec(QStringLiteral("SELECT F_FoundBy FROM ") + QLatin1String(table)));
        int rows = 0;
        while (call.next()) {
            ++rows;
            QCOMPARE(call.text(0), foundBy);
        }
        QCOMPARE(rows, QLatin1String(table) == QLatin1String("T_AlarmInfo") ? 2 : 1);
    }
}

// The QGuiApplication lives for the whole run; runOnBothBackends runs both subclasses and its
// result is the exit code.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqlitePersonCompare, PostgresPersonCompare>(argc, argv);
}

#include "test_personcompare.moc"
