#include "AlarmNationQuery.h"
#include "AlarmPersonInfo.h"
#include "AlarmQuery.h"
#include "AlarmQueryOper.h"
#include "CompareFixture.h"
#include "DealAlarm.h"
#include "LPersonOper.h"
#include "NationAlarmInfo.h"
#include "OnlineCheckThread.h"
#include "OnlineCompare.h"
#include "PersonCompare.h"
#include "PopupAlarm.h"
#include "ScriptedPrompt.h"
#include "ServiceStandIn.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {
// Card number used by both online-compare tests: it is passed to m_f->person, then looked for in
// the detail window and in the query's card filter.
const QString KeyPerson = QStringLiteral("110101198001010010");

// One alarm row of T_AlarmInfo or T_AlarmGWRY.
struct Alarm
{
    QString id;
    QString name;
    QString cardNum;
    QString time; // 14 digits
    QString type;
    // Defaults to unhandled; a row may pass "" or "1" instead, and the filters test shows that ""
    // is not matched by the deal filter "0".
    QString isDeal = QStringLiteral("0");
};
} // namespace

// Alarm query and handling, the high-risk query and the detail windows against real databases,
// offscreen; one subclass per backend.
class AlarmQueryTest : public QObject
{
    Q_OBJECT

public:
    // Only the backend is stored here; the fixture is built in initTestCase, so a failing database
    // aborts that backend's test case, not construction.
    explicit AlarmQueryTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void filters_data();
    void filters();
    void pagesAreCountedAndReadByTheDatabase();
    void handling_data();
    void handling();
    void secondHandlingIsRefused();
    void screenOpensOnTodayAndPages();
    void detailShowsOnlineCopy();
    void condition_data();
    void condition();
    void highRiskQueryAndDetail();
    void keyPersonCardToHandledAlarm();

private:
    static bool insert(const QString& table, const Alarm& a);
    static QStringList ids(const TAlarmFilter& filter,
                           TAlarmQueryOper::Table table = TAlarmQueryOper::Table::ControlList);
    // Looks a widget up by object name and warns with that name when it is absent, so a renamed
    // widget shows up in the log before the null result is used.
    template <typename T> static T* child(QWidget* w, const char* name)
    {
        T* found = w->findChild<T*>(QLatin1String(name));
        if (!found)
            qWarning("no %s", name);
        return found;
    }

    TestDatabase::Backend m_backend;
    // Owned for the whole test case, created in initTestCase and released in cleanupTestCase.
    std::unique_ptr<CompareFixture> m_f;
};

void AlarmQueryTest::initTestCase()
{
    m_f = std::make_unique<CompareFixture>(m_backend);
    // If the database cannot be reached, the fixture's error text becomes the failure message and
    // no test of this backend runs.
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
}

void AlarmQueryTest::init()
{
    CompareFixture::clearListsAndAlarms();
    CompareFixture::exec(QStringLiteral("DELETE FROM T_OnlineCheck"));
    // Restarting numbering keeps the alarm ids generated by each test independent of earlier
    // tests.
    m_f->setNextAlarmNumber(1);
    // Hooks set by one test, such as those in keyPersonCardToHandledAlarm, would otherwise stay
    // active in the next.
    TPersonCompare::SetOnlineCompare({});
    TLPersonOper::SetCompareHook({});
    TFrm_PopupAlarm::SetDetailWindow({});
}

void AlarmQueryTest::cleanupTestCase()
{
    // A detail-window callback can capture the last test's locals by reference, so it is dropped
    // before the fixture goes.
    TFrm_PopupAlarm::SetDetailWindow({});
    m_f.reset();
}

// Sex, nation, region and F_IsShow are fixed; values are bound, not spliced, so names such as
// O'Brien pass unchanged. F_RegTime is the first 12 characters of the time, e.g. 20240520093000
// gives 202405200930.
bool AlarmQueryTest::insert(const QString& table, const Alarm& a)
{
    return CompareFixture::exec(QStringLiteral("INSERT INTO ") + table +
                                    QStringLiteral("(F_AlarmId,F_Name,F_CardNum,F_Sex,F_Nation,F_Region,F_AlarmTime,"
                                                   "F_AlarmType,F_IsShow,F_IsDeal,F_RegTime) "
                                                   "VALUES(?,?,?,'1','01','110101',?,?,'1',?,?)"),
                                {a.id, a.name, a.cardNum, a.time, a.type, a.isDeal, a.time.left(12)});
}

// Reads the first page of up to 100 rows, in the order Page returns them. A failed query yields
// the single entry "failed", so the comparison output shows the failure rather than an empty list.
QStringList AlarmQueryTest::ids(const TAlarmFilter& filter, TAlarmQueryOper::Table table)
{
    TAlarmQueryOper oper(table);
    QList<TAlarmRow> rows;
    if (!oper.Page(filter, 0, 100, rows))
        return {QStringLiteral("failed")};
    QStringList result;
    for (const TAlarmRow& row : rows)
        result << row.AlarmId;
    return result;
}

void AlarmQueryTest::filters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cardNum");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("deal");
    QTest::addColumn<QStringList>("expected");
    // Column order matches the TAlarmFilter built in filters: name, card number, start, end, type,
    // deal. Empty strings mean no condition, and expected ids are newest first.
    QTest::newRow("everything, newest first") << ""
                                              << ""
                                              << ""
                                              << ""
                                              << ""
                                              << "" << QStringList{"A5", "A4", "A3", "A2", "A1"};
    // Matches any part of a name: "三" finds 张三 and 李三.
    QTest::newRow("part of a name") << "三"
                                    << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "" << QStringList{"A2", "A1"};
    QTest::newRow("quote in a name") << "O'B"
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "" << QStringList{"A3"};
    QTest::newRow("percent is no wildcard") << "5%"
                                            << ""
                                            << ""
                                            << ""
                                            << ""
                                            << "" << QStringList{"A4"};
    // "0307" appears only in A1's card number; A2 has 0308 in the same place.
    QTest::newRow("part of a number") << ""
                                      << "0307"
                                      << ""
                                      << ""
                                      << ""
                                      << "" << QStringList{"A1"};
    // An end minute includes its seconds: 202405200930 to 202405200930 matches A1 at 093000 and A2
    // at 093059.
    QTest::newRow("one minute, seconds 00 to 59") << ""
                                                  << ""
                                                  << "202405200930"
                                                  << "202405200930"
                                                  << ""
                                                  << "" << QStringList{"A2", "A1"};
    // A start minute is inclusive from second 00, so A3 at 093100 is the first match.
    QTest::newRow("from a minute on") << ""
                                      << ""
                                      << "202405200931"
                                      << ""
                                      << ""
                                      << "" << QStringList{"A5", "A4", "A3"};
    // A4 is also type 03 but was stored with an empty handled flag, so only A3 matches "0".
    QTest::newRow("local control, not handled") << ""
                                                << ""
                                                << ""
                                                << ""
                                                << "03"
                                                << "0" << QStringList{"A3"};
    QTest::newRow("handled") << ""
                             << ""
                             << ""
                             << ""
                             << ""
                             << "1" << QStringList{"A5"};
}

void AlarmQueryTest::filters()
{
    QFETCH(QString, name);
    QFETCH(QString, cardNum);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, type);
    QFETCH(QString, deal);
    QFETCH(QStringList, expected);
    const QString t = QStringLiteral("T_AlarmInfo");
    QVERIFY(insert(t, {"A1", "张三", "110101199003071234", "20240520093000", "01"}));
    QVERIFY(insert(t, {"A2", "李三", "110101199003081234", "20240520093059", "02"}));
    QVERIFY(insert(t, {"A3", "O'Brien", "110101199003091234", "20240520093100", "03"}));
    // Empty handled flag, distinct from the default "0".
    QVERIFY(insert(t, {"A4", "百分之5%", "110101199003101234", "20240520093200", "03", ""}));
    QVERIFY(insert(t, {"A5", "王五", "110101199003111234", "20240520093300", "02", "1"}));
    QCOMPARE(ids({name, cardNum, start, end, type, deal}), expected);
}

void AlarmQueryTest::pagesAreCountedAndReadByTheDatabase()
{
    // Ids run P000 to P119. Times are "202405200" plus 10000+i, e.g. i=0 gives 20240520010000, so
    // a higher i sorts newer.
    for (int i = 0; i < 120; ++i)
        QVERIFY(insert(QStringLiteral("T_AlarmInfo"),
                       {QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("人"), "1",
                        QStringLiteral("202405200%1").arg(10000 + i), "01"}));
    TAlarmQueryOper oper;
    int count = 0;
    QVERIFY(oper.Count({}, count));
    QCOMPARE(count, 120);
    QList<TAlarmRow> rows;
    // Offset 100 with room for 50 leaves only the 20 oldest rows. In newest-first order these are
    // P019 down to P000.
    QVERIFY(oper.Page({}, 100, 50, rows));
    QCOMPARE(rows.size(), 20);
    QCOMPARE(rows.first().AlarmId, QStringLiteral("P019"));
    QCOMPARE(rows.last().AlarmId, QStringLiteral("P000"));
}

void AlarmQueryTest::handling_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("caught");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("stored");
    // Each row gives the note, which radio button is checked, the one message expected, and
    // whether the handling is written.
    QTest::newRow("quote and percent kept") << "他说'已移交' 100%" << true << "处理成功" << true;
    // 250 CJK characters are accepted, so the limit counts characters, not encoded bytes.
    QTest::newRow("250 characters") << QString(250, QChar(0x4e00)) << false << "处理成功" << true;
    QTest::newRow("251 characters") << QString(251, QLatin1Char('x')) << true << "【处理意见】不能超过250个字符"
                                    << false;
}

void AlarmQueryTest::handling()
{
    QFETCH(QString, note);
    QFETCH(bool, caught);
    QFETCH(QString, box);
    QFETCH(bool, stored);
    QVERIFY(insert(QStringLiteral("T_AlarmInfo"), {"D1", "张三", "1", "20240520093000", "01"}));
    // Collects the texts of the message boxes raised while it lives.
    ScriptedPrompt prompt;
    TFrm_DealAlarm deal(QStringLiteral("D1"));
    child<QRadioButton>(&deal, caught ? "Rbt_Yes" : "Rbt_Not")->setChecked(true);
    child<QPlainTextEdit>(&deal, "Me_DealNote")->setPlainText(note);
    QTest::mouseClick(child<QPushButton>(&deal, "Btn_Deal"), Qt::LeftButton);
    QCOMPARE(prompt.texts(), QStringList{box});
    QCOMPARE(deal.Dealt, stored);
    TAlarmQueryOper oper;
    QVariantMap row;
    QVERIFY(oper.LoadAlarm(QStringLiteral("D1"), row));
    // LoadAlarm's map is read with upper-case column names on both backends. A refused note leaves
    // the flag at "0".
    QCOMPARE(row.value("F_ISDEAL").toString(), stored ? QStringLiteral("1") : QStringLiteral("0"));
    if (stored) {
        QCOMPARE(row.value("F_DEALNOTE").toString(), note);
        QCOMPARE(row.value("F_DEALRESULT").toString(), caught ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(row.value("F_DEALPERSON").toString(), QStringLiteral("操作员甲"));
        // The handling time is expected to equal the seeded alarm time, not the wall clock.
        QCOMPARE(row.value("F_DEALTIME").toString(), QStringLiteral("20240520093000"));
    }
}

void AlarmQueryTest::secondHandlingIsRefused()
{
    QVERIFY(insert(QStringLiteral("T_AlarmInfo"), {"D2", "张三", "1", "20240520093000", "01"}));
    TAlarmQueryOper oper;
    // Arguments are the id, result, time, note and handler. The first call wins; a second one
    // reports AlreadyDealt, and an unknown id reports Failed.
    QCOMPARE(oper.DealAlarmInfo("D2", "1", "20240520093100", "first", "甲"), TAlarmQueryOper::DealOutcome::Done);
    QCOMPARE(oper.DealAlarmInfo("D2", "0", "20240520093200", "second", "乙"),
             TAlarmQueryOper::DealOutcome::AlreadyDealt);
    QCOMPARE(oper.DealAlarmInfo("missing", "0", "20240520093200", "x", "乙"), TAlarmQueryOper::DealOutcome::Failed);
    QVariantMap row;
    QVERIFY(oper.LoadAlarm(QStringLiteral("D2"), row));
    // The refused second call left the first note in place.
    QCOMPARE(row.value("F_DEALNOTE").toString(), QStringLiteral("first"));

    // The dialog of a second workstation says so and changes nothing.
    ScriptedPrompt prompt;
    TFrm_DealAlarm deal(QStringLiteral("D2"));
    child<QRadioButton>(&deal, "Rbt_Not")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&deal, "Btn_Deal"), Qt::LeftButton);
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("已处理")});
    QVERIFY(oper.LoadAlarm(QStringLiteral("D2"), row));
    // Although "not caught" was chosen, the first result "1" remains.
    QCOMPARE(row.value("F_DEALRESULT").toString(), QStringLiteral("1"));
}

void AlarmQueryTest::screenOpensOnTodayAndPages()
{
    // Stamped one second before the day the screen opens on, so it only appears once the time
    // masks are cleared.
    QVERIFY(insert(QStringLiteral("T_AlarmInfo"), {"Y1", "昨天", "1", "20240519235959", "01"}));
    for (int i = 0; i < 60; ++i)
        QVERIFY(insert(QStringLiteral("T_AlarmInfo"),
                       {QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("今天"), "1",
                        QStringLiteral("202405200%1").arg(80000 + i), "02"}));
    TFrm_AlarmQuery query;
    query.show();
    // The query runs asynchronously: right after show it is still busy and shows the waiting text,
    // and QTRY_VERIFY polls until it finishes.
    QVERIFY(query.Busy());
    QCOMPARE(child<QLabel>(&query, "StatusBar")->text(), QStringLiteral("正在查询,请稍候..."));
    QTRY_VERIFY(!query.Busy());
    QCOMPARE(child<QLineEdit>(&query, "MEd_StartTime")->text(), QStringLiteral("2024-05-20 00:00"));
    // Y1 is excluded by today's start mask, so the count is 60, not 61.
    QCOMPARE(child<QLabel>(&query, "StatusBar")->text(), QStringLiteral("共查询到【60】条记录"));
    auto* grid = child<QTableWidget>(&query, "DBGrid_Info");
    QCOMPARE(grid->rowCount(), TAlarmQueryBase::PageSize);
    // Type 02 is shown as 布控 in blue; column 6 shows 未处理 for unhandled rows.
    QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("布控"));
    QCOMPARE(grid->item(0, 4)->foreground().color(), QColor(Qt::blue));
    QCOMPARE(grid->item(0, 6)->text(), QStringLiteral("未处理"));
    QTest::mouseClick(child<QPushButton>(&query, "Btn_NextPage"), Qt::LeftButton);
    QTRY_VERIFY(!query.Busy());
    // The first page held PageSize rows and the second holds 10, so 60 rows split as 50 plus 10.
    // The current row is the newest of the rest, T09.
    QCOMPARE(grid->rowCount(), 10);
    QCOMPARE(query.CurrentAlarmId(), QStringLiteral("T09"));

    // Cleared masks: every day.
    QTest::mouseClick(child<QPushButton>(&query, "Btn_Clear"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&query, "Btn_QueryAlarm"), Qt::LeftButton);
    QTRY_VERIFY(!query.Busy());
    // With both masks empty, yesterday's Y1 is counted too.
    QCOMPARE(query.TotalCount(), 61);
}

void AlarmQueryTest::detailShowsOnlineCopy()
{
    // Serves the demo fixtures from the fixture's home directory; listen(0) takes any free port,
    // and S0051 points at the key-person path on it.
    TServiceStandIn services(m_f->home().path());
    QVERIFY(TServiceStandIn::WriteDemoFixtures(m_f->home().path(), CompareFixture::jpeg(Qt::gray)));
    QVERIFY(services.listen(0));
    DM_Config->S0051 = services.url(TServiceStandIn::KeyPersonPath);
    TLPersonInfo p = m_f->person(KeyPerson);
    // The card photo is green, unlike the gray fixture photo, so the compare works on two
    // different images.
    p.CardPhoto = CompareFixture::jpeg(Qt::green);
    TOnlineCompare online;
    QVERIFY(online.Func_OnlineCompare(p, QString(), QString()));
    // The online compare stored the alarm. MIN picks the lowest id among T_AlarmInfo rows, which
    // init emptied before this test.
    const QString alarmId = CompareFixture::value(QStringLiteral("SELECT MIN(F_AlarmId) FROM T_AlarmInfo"));
    TFrm_AlarmPersonInfo detail(alarmId);
    QCOMPARE(child<QLineEdit>(&detail, "Ed_PName")->text(), p.Name);
    QCOMPARE(child<QLineEdit>(&detail, "Ed_TName")->text(), QStringLiteral("赵重点"));
    QCOMPARE(child<QLineEdit>(&detail, "Ed_TBirthDay_Min")->text(), QStringLiteral("1980-01-01"));
    QCOMPARE(child<QLineEdit>(&detail, "Ed_TBirthDay_Max")->text(), QStringLiteral("1980-01-01"));
    QCOMPARE(child<QLabel>(&detail, "Lb_PersonInfo")->text(), QStringLiteral("涉毒人员"));
    QCOMPARE(child<QLineEdit>(&detail, "Ed_DealTime")->text(), QStringLiteral("未处理"));
    QVERIFY(!child<QLabel>(&detail, "Img_Head")->pixmap().isNull());
    // The key-person number shows nowhere.
    for (QLineEdit* edit : detail.findChildren<QLineEdit*>())
        QVERIFY(!edit->text().contains(QStringLiteral("R1101010001")));
}

void AlarmQueryTest::condition_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    // An entry is "region|nation". Region 0 adds no region clause, while "65" is padded to 650000
    // before lookup, and clauses join with ";".
    QTest::newRow("nation only") << "0|03"
                                 << "预警条件:人员民族为【N03】的人员进行预警";
    QTest::newRow("region padded") << "65|03"
                                   << "预警条件:人员户籍地区为【R650000】;人员民族为【N03】的人员进行预警";
}

void AlarmQueryTest::condition()
{
    QFETCH(QString, entry);
    QFETCH(QString, text);
    // The lookups only prefix R or N, so the expected text shows exactly which code each lookup
    // received.
    QCOMPARE(AlarmDisplay::CompareCondition(
                 entry, [](const QString& c) { return QStringLiteral("R") + c; },
                 [](const QString& c) { return QStringLiteral("N") + c; }),
             text);
}

void AlarmQueryTest::highRiskQueryAndDetail()
{
    const QString t = QStringLiteral("T_AlarmGWRY");
    QVERIFY(insert(t, {"G1", "甲", "1", "20240520080000", "01"}));
    QVERIFY(insert(t, {"G2", "乙", "2", "20240520090000", "11"}));
    QVERIFY(insert(t, {"G3", "丙", "3", "20240520100000", "21"}));
    // Only G2 gets a condition with a region, which its detail note must show.
    QVERIFY(CompareFixture::exec(QStringLiteral("UPDATE T_AlarmGWRY SET F_CompareType='65|05' WHERE F_AlarmId='G2'")));
    TFrm_AlarmNationQuery query;
    query.show();
    QTRY_VERIFY(!query.Busy());
    auto* grid = child<QTableWidget>(&query, "DBGrid_Info");
    QCOMPARE(grid->rowCount(), 3);
    // Row 0 is the newest, G3 of type 21, shown as 其他 in red; the oldest, G1 of type 01, is blue.
    QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("其他"));
    QCOMPARE(grid->item(0, 5)->foreground().color(), QColor(Qt::red));
    QCOMPARE(grid->item(2, 5)->foreground().color(), QColor(Qt::blue));
    // Narrows the list to type 11, which only G2 has.
    child<QRadioButton>(&query, "Rbt_Alarm11")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&query, "Btn_QueryAlarm"), Qt::LeftButton);
    QTRY_VERIFY(!query.Busy());
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(query.CurrentAlarmId(), QStringLiteral("G2"));
    TFrm_NationAlarmInfo detail(QStringLiteral("G2"));
    // On failure the whole note is printed.
    QVERIFY2(child<QPlainTextEdit>(&detail, "Me_Note")
                 ->toPlainText()
                 .startsWith(QStringLiteral("预警条件:人员户籍地区为【")),
             qPrintable(child<QPlainTextEdit>(&detail, "Me_Note")->toPlainText()));
}

void AlarmQueryTest::keyPersonCardToHandledAlarm()
{
    TServiceStandIn services(m_f->home().path());
    QVERIFY(TServiceStandIn::WriteDemoFixtures(m_f->home().path(), CompareFixture::jpeg(Qt::gray)));
    QVERIFY(services.listen(0));
    DM_Config->S0049 = QStringLiteral("1");
    DM_Config->S0051 = services.url(TServiceStandIn::KeyPersonPath);
    // The check thread is attached but not started. Its queue is drained here by a direct
    // ProcessQueue call, which reports one entry handled.
    TOnlineCheckThread check(m_f->terminalNum());
    check.Attach();

    // The card is registered; the remote check finds the key person.
    TLPersonInfo p = m_f->person(KeyPerson);
    p.CardPhoto = CompareFixture::jpeg(Qt::green);
    // The hook is installed only while the card is added, then removed, so only this registration
    // queues a check.
    TPersonCompare::InstallCompareHook();
    {
        TLPersonOper oper;
        // The scope ends the person operator before the queue is processed.
        QVERIFY(oper.Func_AddPersionInfo(p));
    }
    TLPersonOper::SetCompareHook({});
    QCOMPARE(check.ProcessQueue(), 1);
    TPersonCompare::SetOnlineCompare({});

    // The surveillance pop-up, and its "查看详情".
    QPointer<TFrm_AlarmPersonInfo> detail;
    // The pop-up calls this callback for "查看详情". QPointer records the window and turns null if the
    // window is deleted.
    TFrm_PopupAlarm::SetDetailWindow([&detail](QWidget* parent, const QString& alarmId) {
        detail = new TFrm_AlarmPersonInfo(alarmId, parent);
        detail->setAttribute(Qt::WA_DeleteOnClose);
        detail->show();
    });
    // Heap-allocated and deleted on close, like the detail window it opens.
    auto* popup = new TFrm_PopupAlarm(QStringLiteral("02"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->show();
    QVERIFY(!popup->AlarmId.isEmpty());
    QTest::mouseClick(child<QLabel>(popup, "Lb_ViewPerson"), Qt::LeftButton);
    QVERIFY(detail);
    QCOMPARE(child<QLineEdit>(detail, "Ed_PCardNum")->text(), KeyPerson);
    // The id is taken from the window, since the online check generated it.
    const QString alarmId = detail->AlarmId;

    // Handled as caught (the dialog ends before the detail window that owns it).
    ScriptedPrompt prompt;
    {
        // With detail as parent and a shorter scope, the dialog is destroyed before its parent.
        TFrm_DealAlarm deal(alarmId, detail);
        child<QRadioButton>(&deal, "Rbt_Yes")->setChecked(true);
        child<QPlainTextEdit>(&deal, "Me_DealNote")->setPlainText(QStringLiteral("已移交派出所"));
        QTest::mouseClick(child<QPushButton>(&deal, "Btn_Deal"), Qt::LeftButton);
    }
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("处理成功")});
    // The detail window does not refresh itself after handling, so it is reloaded to show the
    // stored result.
    detail->LoadAlarmInfo();
    QCOMPARE(child<QPushButton>(detail, "Btn_DealAlarm")->text(), QStringLiteral("已处理"));
    QCOMPARE(child<QLineEdit>(detail, "Ed_DealResult")->text(), QStringLiteral("已抓获"));
    // Both windows delete themselves on close, which also nulls the QPointer.
    detail->close();
    popup->close();

    // Found again by the query as handled.
    TFrm_AlarmQuery query;
    query.show();
    // Rbt_Yes here selects handled alarms; together with the card number it must find exactly the
    // alarm just handled.
    child<QRadioButton>(&query, "Rbt_Yes")->setChecked(true);
    child<QLineEdit>(&query, "Ed_CardNum")->setText(KeyPerson);
    QTest::mouseClick(child<QPushButton>(&query, "Btn_QueryAlarm"), Qt::LeftButton);
    QTRY_VERIFY(!query.Busy());
    QCOMPARE(query.TotalCount(), 1);
    QCOMPARE(query.CurrentAlarmId(), alarmId);
    auto* grid = child<QTableWidget>(&query, "DBGrid_Info");
    // For a handled row, column 6 shows the handling time, formatted from 14 digits, instead of
    // 未处理.
    QCOMPARE(grid->item(0, 6)->text(), QStringLiteral("2024-05-20 09:30:00"));
}

class SqliteAlarmQuery : public AlarmQueryTest
{
    Q_OBJECT
public:
    // Each subclass fixes one backend, so the same slots run once per database.
    SqliteAlarmQuery() : AlarmQueryTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresAlarmQuery : public AlarmQueryTest
{
    Q_OBJECT
public:
    PostgresAlarmQuery() : AlarmQueryTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // Widgets need a QApplication. Both test classes are passed to runOnBothBackends, and its
    // result is the exit code.
    QApplication app(argc, argv);
    return runOnBothBackends<SqliteAlarmQuery, PostgresAlarmQuery>(argc, argv);
}

#include "test_alarmquery.moc"
