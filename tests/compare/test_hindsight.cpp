/*
 * Checks hindsight comparison: when entries arrive on a list, registrations already on file in
 * T_LPerson and T_Old_LPerson with the same card number raise alarms at the gate that registered
 * them. Entries come through TListFeed CSV loads for the fugitive and surveillance lists, through
 * the TBlankOper spreadsheet import, and through the kestrel-admin generator. addRegistration puts
 * a registration and its photo on file, and load feeds a CSV through a fresh TListFeed. alarms
 * reduces T_AlarmInfo to sorted strings, so expectations need no row order. init clears lists,
 * alarms and the history table and restores the three comparison settings before every slot.
 */
#include "AdminRun.h"
#include "AlarmFoundBy.h"
#include "BlankOper.h"
#include "CompareFixture.h"
#include "Gbk.h"
#include "HindsightCompare.h"
#include "ListFeed.h"
#include "PopupAlarmOper.h"
#include "TestLog.h"

#include <QFile>
#include <QGuiApplication>

namespace {
// SFZH and SFZH18 are both searched: a number in either column finds the registration.
const QString FugitiveHeader = QStringLiteral("RYID,XM,SFZH,SFZH18,JYAQ\n");
// F_ISRELIEVE and F_DEADLINE decide whether an entry is in force; the surveillance rows vary them.
const QString SurveillanceHeader =
    QStringLiteral("F_ID,F_NAME,F_CARDID,F_CARDID18,F_ISRELIEVE,F_DEADLINE,F_ZDRYLXDM,F_ZDRYLX\n");
// Registered before the entries arrived, at two other gates.
const QString Gate7 = QStringLiteral("GATE07");
const QString Gate9 = QStringLiteral("GATE09");
// Registered at both gates, by P1 and P2, so one listing of it yields two alarms.
const QString Passed = QStringLiteral("110101199003071234");
// Registrations below store it in lower case, while the import sheet lists it with X; they still
// match.
const QString PassedX = QStringLiteral("11010119850307118X"); // as the import fixtures list it
// Registered by nobody. P4's number differs from it in the last character only, so a near miss
// must raise nothing.
const QString Never = QStringLiteral("110101198001010012");

// KESTREL_IMPORT_FIXTURES is a string literal, joined to the slash at compile time.
QString fixture(const QString& name)
{
    return QStringLiteral(KESTREL_IMPORT_FIXTURES "/") + name;
}
} // namespace

// Registrations on file compared against list entries that arrive later, through the feed's
// load and generation, the spreadsheet import and kestrel-admin; one subclass per backend.
class HindsightTest : public QObject
{
    Q_OBJECT

public:
    explicit HindsightTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void entriesFindRegistrationsOnFile_data();
    void entriesFindRegistrationsOnFile();
    void alarmCarriesTheRegistrationToItsGate();
    void importedEntriesFindRegistrations_data();
    void importedEntriesFindRegistrations();
    void adminCommandsSayHowManyWereFound();

private:
    // Inserts the registration, then its photo; the photo insert is skipped if the first one
    // fails. The name is the fixed prefix plus the id's last character, so P2 is named with 2.
    // F_IsUpload is 0 in T_LPerson and 1 in the history table.
    static bool addRegistration(const QString& table, const QString& personId, const QString& cardNum,
                                const QString& terminal);
    // Returns false and prints the feed's error when the load fails; callers decide whether that
    // matters.
    bool load(TListFeed::Kind kind, const QString& csv);
    // The alarms as "person:type:found by:terminal", sorted.
    static QStringList alarms();

    TestDatabase::Backend m_backend;
    std::unique_ptr<CompareFixture> m_f;
};

void HindsightTest::initTestCase()
{
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
}

void HindsightTest::init()
{
    CompareFixture::clearListsAndAlarms();
    QVERIFY(CompareFixture::exec(QStringLiteral("DELETE FROM T_Old_LPerson")));
    QFile::remove(TFileOper::LogFilePath());
    DM_Config->S0041 = QStringLiteral("YYY");
    DM_Config->S0043 = QStringLiteral("@");
    DM_Config->S0049 = QStringLiteral("0");
    m_f->home().write(QStringLiteral("Config/PersonType.txt"), Gbk::encode(QStringLiteral("涉稳人员\r\n")));
}

void HindsightTest::cleanupTestCase()
{
    m_f.reset();
}

bool HindsightTest::addRegistration(const QString& table, const QString& personId, const QString& cardNum,
                                    const QString& terminal)
{
    return CompareFixture::exec(QStringLiteral("INSERT INTO ") + table +
                                    QStringLiteral("(F_PersonId,F_Name,F_Sex,F_Nation,F_CardType,F_CardNum,F_Region,"
                                                   "F_RegTime,F_TerminalNum,F_CompanyNum,F_CollectType,F_IsUpload) "
                                                   "VALUES(?,?,'1','01','11',?,'110101','202405100815',?,'C1','0',?)"),
                                {personId, QStringLiteral("旅客") + personId.right(1), cardNum, terminal,
                                 table == QLatin1String("T_LPerson") ? "0" : "1"}) &&
           CompareFixture::exec(QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_Photo,F_FLAG,"
                                               "F_Time) VALUES(?,'L',?,'0','202405100815')"),
                                {personId, CompareFixture::jpeg(Qt::red)});
}

bool HindsightTest::load(TListFeed::Kind kind, const QString& csv)
{
    // Every load overwrites the same file, so parts split on "|" reach the feed one after another.
    m_f->home().write(QStringLiteral("feed.csv"), csv.toUtf8());
    TListFeed::Result result;
    TListFeed feed;
    const bool loaded = feed.LoadCsv(kind, m_f->home().file(QStringLiteral("feed.csv")), result);
    if (!loaded)
        qWarning("%s", qPrintable(result.error));
    return loaded;
}

// A failed query leaves the list empty, which then fails any comparison that expects alarms.
QStringList HindsightTest::alarms()
{
    QStringList rows;
    SqlCall call;
    if (call.exec(QStringLiteral("SELECT F_PersonId,F_AlarmType,F_FoundBy,F_TerminalNum FROM T_AlarmInfo")))
        while (call.next())
            rows << call.text(0) + QLatin1Char(':') + call.text(1) + QLatin1Char(':') + call.text(2) +
                        QLatin1Char(':') + call.text(3);
    rows.sort();
    return rows;
}

void HindsightTest::entriesFindRegistrationsOnFile_data()
{
    QTest::addColumn<QString>("switches");     // S0041
    QTest::addColumn<QString>("online");       // S0049
    QTest::addColumn<QString>("before");       // an alarm the registration P1 had already: type, or empty
    QTest::addColumn<QString>("fugitives");    // CSV rows after the header, loaded one file after another ("|")
    QTest::addColumn<QString>("surveillance"); // CSV rows after the header
    QTest::addColumn<QStringList>("expected");

    // z1 lists Passed in SFZH. p1 and p2 are the alarms it should raise: type 01, found by H, each
    // at its registration's gate.
    const QString z1 = QStringLiteral("Z1,逃犯,") + Passed + QStringLiteral(",,案情\n");
    const QString p1 = QStringLiteral("P1:01:H:") + Gate7;
    const QString p2 = QStringLiteral("P2:01:H:") + Gate9;
    const QStringList none;
    // Both tables are searched; P3 and P4 carry other numbers and stay out.
    QTest::newRow("current and history table, each at its gate") << "YYY"
                                                                 << "0"
                                                                 << "" << z1 << "" << QStringList{p1, p2};
    QTest::newRow("number in SFZH18 only")
        << "YYY"
        << "0"
        << "" << QStringLiteral("Z1,逃犯,,") + Passed + QStringLiteral(",案情\n") << "" << QStringList{p1, p2};
    // The listed number is in lower case; only P3, registered with that number, is found.
    QTest::newRow("x and X are one number")
        << "YYY"
        << "0"
        << "" << QStringLiteral("Z1,逃犯,") + PassedX.toLower() + QStringLiteral(",,案情\n") << ""
        << QStringList{QStringLiteral("P3:01:H:") + Gate7};
    QTest::newRow("number nobody registered")
        << "YYY"
        << "0"
        << "" << QStringLiteral("Z1,逃犯,") + Never + QStringLiteral(",,案情\n") << "" << none;
    // Loading the same rows twice raises no second alarm for either registration.
    QTest::newRow("the same file loaded again") << "YYY"
                                                << "0"
                                                << "" << z1 + QLatin1Char('|') + z1 << "" << QStringList{p1, p2};
    // A second key for a number already listed finds nothing new.
    QTest::newRow("the same number under a new key")
        << "YYY"
        << "0"
        << "" << z1 + QStringLiteral("|Z2,逃犯,") + Passed + QStringLiteral(",,案情\n") << "" << QStringList{p1, p2};
    // Z1 is listed already with another number: the row with the registered one is refused.
    QTest::newRow("row refused by the database")
        << "YYY"
        << "0"
        << ""
        << QStringLiteral("Z1,逃犯,") + Never + QStringLiteral(",,案情\n|Z1,逃犯,") + Passed +
               QStringLiteral(",,案情\n")
        << "" << none;
    // P1 already has a type-01 alarm at its gate, inserted with no found-by. Hindsight adds none
    // for P1, and only P2 is new.
    QTest::newRow("alarmed at the card for the list")
        << "YYY"
        << "0"
        << "01" << z1 << "" << QStringList{QStringLiteral("P1:01::") + Gate7, p2};
    // An earlier alarm of another type does not hold back the type-01 one.
    QTest::newRow("alarmed at the card for another list")
        << "YYY"
        << "0"
        << "03" << z1 << "" << QStringList{p1, QStringLiteral("P1:03::") + Gate7, p2};
    // With S0041 set to YYN, no fugitive alarm is raised at all.
    QTest::newRow("fugitive comparison switched off") << "YYN"
                                                      << "0"
                                                      << "" << z1 << "" << none;
    // Not relieved, with a deadline far ahead: each registration gets a type-02 alarm.
    const QString active =
        QStringLiteral("B1,布控,") + Passed + QLatin1Char(',') + Passed + QStringLiteral(",0,20991231,4,涉毒人员\n");
    QTest::newRow("surveillance entry in force")
        << "YYY"
        << "0"
        << ""
        << "" << active << QStringList{QStringLiteral("P1:02:H:") + Gate7, QStringLiteral("P2:02:H:") + Gate9};
    // Relieved flag set to 1: no alarm.
    QTest::newRow("surveillance entry relieved")
        << "YYY"
        << "0"
        << ""
        << "" << QStringLiteral("B1,布控,") + Passed + QStringLiteral(",,1,20991231,4,涉毒人员\n") << none;
    // A deadline before the clock's day: no alarm.
    QTest::newRow("surveillance entry expired")
        << "YYY"
        << "0"
        << ""
        << "" << QStringLiteral("B1,布控,") + Passed + QStringLiteral(",,0,20240519,4,涉毒人员\n") << none;
    // With S0049 at 1, the surveillance entry is left to the online comparison and hindsight
    // raises nothing.
    QTest::newRow("surveillance by the online comparison") << "YYY"
                                                           << "1"
                                                           << ""
                                                           << "" << active << none;
}

void HindsightTest::entriesFindRegistrationsOnFile()
{
    QFETCH(QString, switches);
    QFETCH(QString, online);
    QFETCH(QString, before);
    QFETCH(QString, fugitives);
    QFETCH(QString, surveillance);
    DM_Config->S0041 = switches;
    DM_Config->S0049 = online;
    QVERIFY(addRegistration(QStringLiteral("T_LPerson"), QStringLiteral("P1"), Passed, Gate7));
    QVERIFY(addRegistration(QStringLiteral("T_Old_LPerson"), QStringLiteral("P2"), Passed, Gate9));
    QVERIFY(addRegistration(QStringLiteral("T_LPerson"), QStringLiteral("P3"), PassedX.toLower(), Gate7));
    QVERIFY(
        addRegistration(QStringLiteral("T_LPerson"), QStringLiteral("P4"), Never.left(17) + QLatin1Char('9'), Gate7));
    // Inserted directly with no found-by, which is why its expected string has an empty third
    // field.
    if (!before.isEmpty())
        QVERIFY(CompareFixture::exec(QStringLiteral("INSERT INTO T_AlarmInfo(F_AlarmId,F_PersonId,F_AlarmType,"
                                                    "F_TerminalNum,F_IsShow) VALUES('A0','P1',?,?,'1')"),
                                     {before, Gate7}));
    // Each part is loaded as its own file. The result is not checked because in the refused-row
    // case the database turns a row down.
    for (const QString& file : fugitives.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        load(TListFeed::Kind::Fugitive, FugitiveHeader + file);
    if (!surveillance.isEmpty())
        QVERIFY(load(TListFeed::Kind::Surveillance, SurveillanceHeader + surveillance));
    QTEST(alarms(), "expected");
}

// The alarm is the registration's: its time, its gate, its photo, the entry's copy, and the
// pop-up of that gate loads it.
void HindsightTest::alarmCarriesTheRegistrationToItsGate()
{
    // Only the history table holds P2, registered at Gate9.
    QVERIFY(addRegistration(QStringLiteral("T_Old_LPerson"), QStringLiteral("P2"), Passed, Gate9));
    QVERIFY(load(TListFeed::Kind::Fugitive,
                 FugitiveHeader + QStringLiteral("Z1,逃犯,") + Passed + QStringLiteral(",,持刀抢劫\n")));
    TPopupAlarmInfo info;
    // The alarm belongs to Gate9, so the pop-up of this terminal finds nothing.
    QVERIFY(!TPopupAlarmOper::LoadAlarm(TPopupAlarmOper::Table::ControlList, QStringLiteral("01"), m_f->terminalNum(),
                                        info));
    QVERIFY(TPopupAlarmOper::LoadAlarm(TPopupAlarmOper::Table::ControlList, QStringLiteral("01"), Gate9, info));
    // Found-by, registration time, gate, card number and name all come from the registration.
    QCOMPARE(info.FoundBy, AlarmFoundBy::Hindsight);
    QCOMPARE(info.RegTime, QStringLiteral("202405100815"));
    QCOMPARE(info.TerminalNum, Gate9);
    QCOMPARE(info.CardNum, Passed);
    QCOMPARE(info.Name, QStringLiteral("旅客2"));
    // The alarm time is the clock's now, not the registration time.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_AlarmTime FROM T_AlarmInfo")),
             CompareFixture::Now.toString(QStringLiteral("yyyyMMddHHmmss")));
    // The case text is copied into T_AlarmZTRY in Base64.
    QCOMPARE(TStrOper::Base64Decode(CompareFixture::value(
                 QStringLiteral("SELECT JYAQ FROM T_AlarmZTRY WHERE F_AlarmId=? AND RYID='Z1'"), {info.AlarmId})),
             QStringLiteral("持刀抢劫"));
    QImage head;
    // The registration's photo is reachable through the alarm id.
    QVERIFY(DM_Main->Func_GetPersonPhoto(info.AlarmId, head, QStringLiteral("0")));
    // One summary line per load: the table, how many entries it added and how many alarms they
    // raised.
    QVERIFY(todaysLog().contains(QStringLiteral("回溯比对:T_ZTRY_JBXX新增1条,发现已登记人员报警1条")));
}

void HindsightTest::importedEntriesFindRegistrations_data()
{
    QTest::addColumn<QString>("listedBefore"); // a number on the list before the import
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("expected");
    const QStringList both{QStringLiteral("P1:03:H:") + Gate7, QStringLiteral("P2:03:H:") + Gate9};
    // The import's alarms are type 03, one per registration at its own gate.
    QTest::newRow("new entries") << "" << false << false << both;
    QTest::newRow("import cancelled: nothing committed") << "" << false << true << QStringList();
    // An updated entry keeps its number: who matches it did not change.
    QTest::newRow("listed number overwritten")
        << PassedX << true << false << QStringList{QStringLiteral("P1:03:H:") + Gate7};
}

// import_people.csv lists 110101199003070011 and 11010119850307118X among others.
void HindsightTest::importedEntriesFindRegistrations()
{
    QFETCH(QString, listedBefore);
    QFETCH(bool, overwrite);
    QFETCH(bool, cancel);
    // P1's number and the lower-case form of PassedX both appear in the sheet, so both
    // registrations can match.
    QVERIFY(addRegistration(QStringLiteral("T_LPerson"), QStringLiteral("P1"), QStringLiteral("110101199003070011"),
                            Gate7));
    QVERIFY(addRegistration(QStringLiteral("T_Old_LPerson"), QStringLiteral("P2"), PassedX.toLower(), Gate9));
    if (!listedBefore.isEmpty())
        QVERIFY(m_f->addLocal(QStringLiteral("L0"), listedBefore));
    TBlankOper oper;
    QVERIFY(oper.IsReady());
    // When cancelling, the callback returns false only once row reaches total, that is on the last
    // row. Even then nothing stays, so the import commits all rows or none. The call returns 1
    // when finished and 0 when cancelled.
    const auto progress = [cancel](int row, int total, const QString&) { return !cancel || row < total; };
    QCOMPARE(oper.Func_ImportBlankInfo(fixture(QStringLiteral("import_people.csv")), progress, overwrite),
             cancel ? 0 : 1);
    QTEST(alarms(), "expected");
    // HindsightAlarms counts exactly the alarms the import raised.
    QCOMPARE(oper.HindsightAlarms, int(alarms().size()));
}

void HindsightTest::adminCommandsSayHowManyWereFound()
{
    // The built kestrel-admin runs with the fixture's home, so it works on the same data.
    const QString admin = QStringLiteral(KESTREL_ADMIN);
    const QString home = m_f->home().path();
    QVERIFY(addRegistration(QStringLiteral("T_LPerson"), QStringLiteral("P1"), Passed, Gate7));
    // Generates entries including Passed. The output reports one hindsight alarm, of type 03, at
    // Gate7.
    AdminRun run = AdminRun::run(admin, {"lists", "generate", "--local", "2", "--hits", Passed, "--home", home});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains(QStringLiteral("回溯比对报警1条")), qPrintable(run.out));
    QCOMPARE(alarms(), QStringList{QStringLiteral("P1:03:H:") + Gate7});
    // Generated again: the number is listed already, so nothing new is found.
    run = AdminRun::run(admin, {"lists", "generate", "--local", "2", "--hits", Passed, "--home", home});
    // With nothing found, the summary phrase is left out entirely.
    QVERIFY(!run.out.contains(QStringLiteral("回溯比对")));
    QCOMPARE(alarms().size(), 1);
}

class SqliteHindsight : public HindsightTest
{
    Q_OBJECT
public:
    SqliteHindsight() : HindsightTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresHindsight : public HindsightTest
{
    Q_OBJECT
public:
    PostgresHindsight() : HindsightTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqliteHindsight, PostgresHindsight>(argc, argv);
}

#include "test_hindsight.moc"
