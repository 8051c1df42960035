/*
 * Tests the registration store against a real database, once on SQLite and once on Postgres. It
 * covers identifier issue, domestic and foreign rows, photos, daily statistics, identity-number
 * checks and the not-uploaded count. initTestCase installs a fixed clock and then builds the
 * database, the main and config data modules and a scripted prompt. init puts the clock back to
 * Start, deletes the log file and empties the person, photo and statistics tables before each
 * test. Each test builds a TLPersonOper or TFPersonOper from a TPersonStoreContext, then checks
 * the outcome through scalar queries on DM_Main and through the day's log.
 */
#include "CollectStatOper.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FPersonOper.h"
#include "FixedClock.h"
#include "IDCardCheck.h"
#include "LPersonOper.h"
#include "MainDataModule.h"
#include "ScriptedPrompt.h"
#include "TestDatabase.h"
#include "TestImages.h"
#include "TestLog.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Must equal the terminal number in the install info, which initTestCase checks; it makes up the
// first 13 of an identifier's 30 characters.
const QString Terminal = QStringLiteral("JCZ0000000000");
// Every identifier issued at this time carries the timestamp 20240520093015.
const QDateTime Start(QDate(2024, 5, 20), QTime(9, 30, 15));

// A 10x12 size, so insertStoresRowAndJpegPhotos can tell that the stored photo decodes back to
// this image.
QByteArray jpegOf(const QColor& colour)
{
    return solidJpeg(colour, QSize(10, 12));
}

// A complete domestic record. Name_PY is lower-case and CardNum ends in a lower-case x, so tests
// can see what the store changes: the pinyin is read back upper-cased, and ManualDesk also
// upper-cases the number.
TLPersonInfo domesticPerson(const QString& personId)
{
    TLPersonInfo info;
    info.PersonId = personId;
    info.Name = QStringLiteral("张三");
    info.Name_PY = QStringLiteral("zs");
    info.Sex = QStringLiteral("1");
    info.BirthDay = QStringLiteral("19800101");
    info.Nation = QStringLiteral("01");
    info.CardType = QStringLiteral("11");
    info.CardNum = QStringLiteral("44052419800101001x");
    info.Region = QStringLiteral("440524");
    info.Address = QStringLiteral("广东省汕头市某路1号");
    info.RegPerson = QStringLiteral("演示操作员");
    info.RegTime = QStringLiteral("202405200930");
    info.RegLinkType = QStringLiteral("13800000000");
    info.IsUpload = QStringLiteral("0");
    info.CompanyNum = QStringLiteral("000000");
    info.TerminalNum = Terminal;
    info.Version = QStringLiteral("1.0.0");
    info.CollectType = QStringLiteral("0");
    return info;
}

// lastL is the last domestic identifier the screen issued, from which Func_GetNewGuestNum works
// out the next; switches is the three-letter Y/N comparison setting that comparison() varies.
TPersonStoreContext context(TPersonStoreContext::Program program, const QString& lastL = QString(),
                            const QString& switches = QStringLiteral("YYY"))
{
    TPersonStoreContext c;
    c.program = program;
    c.ConnectionName = DbSession::Main;
    c.TerminalNum = Terminal;
    c.LastLPersonId = lastL;
    c.CompareSwitches = switches;
    return c;
}

const auto Gate = TPersonStoreContext::Program::GateStation;
const auto Manual = TPersonStoreContext::Program::ManualDesk;
} // namespace

// Lets SqlCall::Failure be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(SqlCall::Failure)

// The person store and identity numbers against a real database; one subclass per backend.
class PersonStoreTest : public QObject
{
    Q_OBJECT

public:
    // The backend is fixed by the subclass at the end of the file.
    explicit PersonStoreTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void twoRegistrationsInOneSecondGet01And02();
    void firstIdentifierAfterScreenStartIs02();
    void serialPast99FailsInsteadOfGrowing();
    void foreignIdentifiersHaveKindF();
    void insertStoresRowAndJpegPhotos();
    void noPhotoRowWithoutPhoto();
    void failedPhotoInsertLeavesNoRowSoTheIdentifierCanBeReissued();
    void duplicateIdentifierFailsAndLogs();
    void hostileFieldsStoredExactlyOrRefused_data();
    void hostileFieldsStoredExactlyOrRefused();
    void registrationIsCountedWithItsRow();
    void killedAfterTheRowLeavesNeitherRowNorCount();
    void comparison_data();
    void comparison();
    void manualDeskUpperCasesNumberAndKeepsNoScenePhoto();
    void photoOfPersonWithoutPhotoLeavesImageUnchanged();
    void detailOfUnknownPersonIsFalse();
    void foreignInsertDetailAndHistory();
    void domesticHistoryByDocument();
    void identityNumberWithRegionsOfTheDatabase_data();
    void identityNumberWithRegionsOfTheDatabase();
    void notUploadedCountAgreesWithAFullCount();
    void notUploadedCountReadsOnlyItsIndex();

private:
    // Reads the first column of the first result row as an int; the tests use it for COUNT and SUM
    // queries.
    static int count(const QString& sql, const QVariantList& values = {})
    {
        return DM_Main->GetScalarValue(sql, values).toInt();
    }

    TestDatabase::Backend m_backend;
    // Kept so tests can move time; init sets it back to Start before each test.
    FixedClock* m_clock = nullptr;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

// The clock is installed before any module that may read the time. The database connection is
// opened only after the install info has been read, and the terminal check at the end ties
// Terminal to that install info.
void PersonStoreTest::initTestCase()
{
    m_clock = new FixedClock(Start);
    Clock::setInstance(m_clock);
    m_db = std::make_unique<TestDatabase>(m_backend);
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    m_main = std::make_unique<TDM_Main>();
    QVERIFY(DM_Main->ReadInstallInfo());
    QVERIFY(DM_Main->GetConnectionDB());
    m_config = std::make_unique<TDM_Config>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    QCOMPARE(DM_Main->InstallInfo.TerminalNum(), Terminal);
}

// Deleting the log file here means a todaysLog() check sees only messages written by the current
// test. Clearing the static compare hook stops a capture left by comparison() from firing in later
// tests.
void PersonStoreTest::init()
{
    m_clock->set(Start);
    QFile::remove(TFileOper::LogFilePath());
    m_prompt->clear();
    TLPersonOper::SetCompareHook({});
    for (const char* table : {"T_LPerson", "T_FPerson", "T_PersonPhoto", "T_PersonStat"})
        QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM ") + QLatin1String(table)));
}

// Tears down in the reverse order of initTestCase, and removes the clock instance only after the
// modules that might use it are gone.
void PersonStoreTest::cleanupTestCase()
{
    TLPersonOper::SetCompareHook({});
    m_prompt.reset();
    m_config.reset();
    m_main.reset();
    m_db.reset();
    Clock::setInstance(nullptr);
}

// Trace: with no last identifier the first call gives L01; with L01 as last the next gives L02.
// After the clock moves on one second the serial starts again at L01, even though the last
// identifier passed in is L02.
void PersonStoreTest::twoRegistrationsInOneSecondGet01And02()
{
    QString last;
    QStringList issued;
    for (int i = 0; i < 2; ++i) {
        TLPersonOper oper(context(Gate, last));
        QString id;
        QVERIFY(oper.Func_GetNewGuestNum(id));
        QVERIFY(oper.Func_AddPersionInfo(domesticPerson(id)));
        last = id;
        issued << id;
    }
    m_clock->set(Start.addSecs(1));
    TLPersonOper next(context(Gate, last));
    QString id;
    QVERIFY(next.Func_GetNewGuestNum(id));
    issued << id;
    QCOMPARE(issued, QStringList({Terminal + QStringLiteral("20240520093015L01"),
                                  Terminal + QStringLiteral("20240520093015L02"),
                                  Terminal + QStringLiteral("20240520093016L01")}));
    // 13 terminal characters + 14 timestamp digits + 1 kind letter + 2 serial digits = 30.
    QCOMPARE(id.size(), 30);
}

// PersonIds::Start returns serial 01 for the current second and kind; it stands for the screen's
// start, so the first identifier actually issued is 02.
void PersonStoreTest::firstIdentifierAfterScreenStartIs02()
{
    const QString start = PersonIds::Start(Terminal, QStringLiteral("L"));
    QCOMPARE(start, Terminal + QStringLiteral("20240520093015L01"));
    TLPersonOper oper(context(Gate, start));
    QString id;
    QVERIFY(oper.Func_GetNewGuestNum(id));
    QCOMPARE(id, Terminal + QStringLiteral("20240520093015L02"));
    // The manual desk issues kind M from its own start value.
    TLPersonOper manual(context(Manual, PersonIds::Start(Terminal, QStringLiteral("M"))));
    QVERIFY(manual.Func_GetNewGuestNum(id));
    QCOMPARE(id, Terminal + QStringLiteral("20240520093015M02"));
}

// L98 leads to L99. From L99 no third serial digit is added: the call fails, clears the output and
// writes a log entry.
void PersonStoreTest::serialPast99FailsInsteadOfGrowing()
{
    TLPersonOper oper(context(Gate, Terminal + QStringLiteral("20240520093015L98")));
    QString id;
    QVERIFY(oper.Func_GetNewGuestNum(id));
    QCOMPARE(id, Terminal + QStringLiteral("20240520093015L99"));
    TLPersonOper full(context(Gate, id));
    QVERIFY(!full.Func_GetNewGuestNum(id));
    QCOMPARE(id, QString());
    QVERIFY(todaysLog().contains(QStringLiteral("获取国内人员编号失败,TLPersonOper->Func_GetNewGuestNum中错误:")));
}

// Foreign identifiers come from LastFPersonId, not LastLPersonId, and use kind F.
void PersonStoreTest::foreignIdentifiersHaveKindF()
{
    TPersonStoreContext c = context(Manual);
    c.LastFPersonId = PersonIds::Start(Terminal, QStringLiteral("F"));
    TFPersonOper oper(c);
    QString id;
    QVERIFY(oper.Func_GetNewGuestNum(id));
    QCOMPARE(id, Terminal + QStringLiteral("20240520093015F02"));
}

void PersonStoreTest::insertStoresRowAndJpegPhotos()
{
    TLPersonInfo person = domesticPerson(Terminal + QStringLiteral("20240520093015L02"));
    person.CardPhoto = jpegOf(Qt::red);
    person.ScenePhoto = jpegOf(Qt::blue);
    // F_OrderId is taken from the clock with milliseconds: Start plus 42 ms gives
    // 20240520093015042.
    m_clock->set(Start.addMSecs(42));
    TLPersonOper oper(context(Gate));
    QVERIFY(oper.Func_AddPersionInfo(person));

    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT F_Name_PY FROM T_LPerson WHERE F_PersonId=?"),
                                     {person.PersonId}),
             QStringLiteral("ZS"));
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT F_OrderId FROM T_LPerson WHERE F_PersonId=?"),
                                     {person.PersonId}),
             QStringLiteral("20240520093015042"));
    // Photo flag "0" holds the card photo and flag "1" the scene photo; each returns exactly the
    // bytes that were stored.
    QCOMPARE(oper.Func_GetPersonPhotoData(person.PersonId, QStringLiteral("0")), person.CardPhoto);
    QCOMPARE(oper.Func_GetPersonPhotoData(person.PersonId, QStringLiteral("1")), person.ScenePhoto);
    // The photo row's F_Time is the minute-precision registration time, not the millisecond order
    // time.
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT F_Time FROM T_PersonPhoto WHERE F_PersonId=? AND "
                                                    "F_FLAG='0' AND F_PersonType='L'"),
                                     {person.PersonId}),
             QStringLiteral("202405200930"));
    QImage image;
    QVERIFY(oper.Func_GetPersonPhoto(person.PersonId, QStringLiteral("0"), image));
    QCOMPARE(image.size(), QSize(10, 12));

    TLPersonInfo read;
    // Spaces around the identifier are ignored by the detail lookup.
    QVERIFY(oper.Func_GetPersonDetail(QStringLiteral(" ") + person.PersonId + QStringLiteral(" "), read));
    QCOMPARE(read.PersonId, person.PersonId);
    QCOMPARE(read.Name, person.Name);
    QCOMPARE(read.Name_PY, QStringLiteral("ZS"));
    QCOMPARE(read.BirthDay, person.BirthDay);
    QCOMPARE(read.CardNum, person.CardNum); // GateStation stores the number as given
    QCOMPARE(read.Region, person.Region);
    QCOMPARE(read.Address, person.Address);
    QCOMPARE(read.RegTime, person.RegTime);
    QCOMPARE(read.TerminalNum, Terminal);
    QCOMPARE(read.IsUpload, QStringLiteral("0"));
    QCOMPARE(read.UploadTime, QString());
    QCOMPARE(read.CollectType, QStringLiteral("0"));
    // A successful insert writes nothing to the log.
    QCOMPARE(todaysLog(), QString());
}

// Without a photo, only the person row is written; no empty photo row is created.
void PersonStoreTest::noPhotoRowWithoutPhoto()
{
    const TLPersonInfo person = domesticPerson(Terminal + QStringLiteral("20240520093015L02"));
    TLPersonOper oper(context(Gate));
    QVERIFY(oper.Func_AddPersionInfo(person));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson WHERE F_PersonId=?"), {person.PersonId}), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_PersonPhoto WHERE F_PersonId=?"), {person.PersonId}), 0);
}

void PersonStoreTest::failedPhotoInsertLeavesNoRowSoTheIdentifierCanBeReissued()
{
    // A photo row left over under the identifier makes the photo insert fail.
    const QString id = Terminal + QStringLiteral("20240520093015L02");
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_FLAG,F_Time) "
                                                "VALUES(?,'L','0','202405200930')"),
                                 {id}));
    TLPersonInfo person = domesticPerson(id);
    person.CardPhoto = jpegOf(Qt::red);
    int compared = 0;
    // Starts from L01, so a later Func_GetNewGuestNum on this instance should issue id again.
    TLPersonOper oper(context(Gate, PersonIds::Start(Terminal, QStringLiteral("L"))));
    // The hook counts comparisons; it must stay at 0 on failure, which shows that comparison runs
    // only after the row and its photo have been stored.
    oper.setCompareHook([&compared](const TLPersonInfo&, const TCompareOccasion&) { ++compared; });
    QVERIFY(!oper.Func_AddPersionInfo(person));
    QCOMPARE(compared, 0);
    // The person row written before the photo failed has been rolled back.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson WHERE F_PersonId=?"), {id}), 0);
    QVERIFY(todaysLog().contains(QStringLiteral("添加国内人员信息失败,TLPersonOper->Func_AddPersionInfo中错误:")));

    // The screen keeps its last identifier after a failure, so the same one comes again.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_PersonPhoto WHERE F_PersonId=?"), {id}));
    QString again;
    // Trace: the instance still holds the L01 start value, so it gives L02, which is id.
    QVERIFY(oper.Func_GetNewGuestNum(again));
    QCOMPARE(again, id);
    QVERIFY(oper.Func_AddPersionInfo(person));
    // With the conflicting photo row gone, the same record stores and is compared once.
    QCOMPARE(compared, 1);
}

// The second insert fails on the existing identifier, logs the failure and leaves exactly one row.
void PersonStoreTest::duplicateIdentifierFailsAndLogs()
{
    const TLPersonInfo person = domesticPerson(Terminal + QStringLiteral("20240520093015L02"));
    TLPersonOper oper(context(Gate));
    QVERIFY(oper.Func_AddPersionInfo(person));
    QVERIFY(!oper.Func_AddPersionInfo(person));
    QVERIFY(todaysLog().contains(QStringLiteral("添加国内人员信息失败,TLPersonOper->Func_AddPersionInfo中错误:")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson")), 1);
}

// logged empty means the insert must succeed and read back unchanged; otherwise logged is text the
// log must contain. failure and column are the expected LastFailure and LastFailureColumn.
void PersonStoreTest::hostileFieldsStoredExactlyOrRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("logged"); // empty: stored exactly
    QTest::addColumn<SqlCall::Failure>("failure");
    QTest::addColumn<QString>("column");
    const auto none = SqlCall::Failure::None;
    QTest::newRow("rare character, Hangul, emoji")
        << QStringLiteral("王𠀾") << QStringLiteral("한국 😀 路1号") << "" << none << "";
    QTest::newRow("quotes and SQL") << QStringLiteral("O'Brien") << QStringLiteral("'); DROP TABLE T_LPerson;--") << ""
                                    << none << "";
    // 200 copies of U+8DEF are still accepted, while 201 fail as too long with F_Address named as
    // the column.
    QTest::newRow("200 characters") << QStringLiteral("张三") << QString(200, QChar(0x8def)) << "" << none << "";
    // SQLite keeps any length unless the schema says otherwise: both refuse alike.
    QTest::newRow("201 characters") << QStringLiteral("张三") << QString(201, QChar(0x8def)) << "添加国内人员信息失败"
                                    << SqlCall::Failure::ValueTooLong << "F_Address";
    // A NUL character is refused before it reaches the database; the message names F_Name, but
    // LastFailureColumn stays empty.
    QTest::newRow("NUL") << QStringLiteral("张") + QChar(0) + QStringLiteral("三") << QStringLiteral("路1号")
                         << "值含有NUL字符,不能保存:F_Name" << SqlCall::Failure::Refused << "";
}

void PersonStoreTest::hostileFieldsStoredExactlyOrRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, logged);
    QFETCH(SqlCall::Failure, failure);
    QFETCH(QString, column);
    TLPersonInfo person = domesticPerson(Terminal + QStringLiteral("20240520093015L02"));
    person.Name = name;
    person.Address = address;
    TLPersonOper oper(context(Gate));
    // The insert result, the failure kind, the column and the later detail lookup must all agree
    // on whether the row exists.
    QCOMPARE(oper.Func_AddPersionInfo(person), logged.isEmpty());
    QCOMPARE(int(oper.LastFailure()), int(failure));
    QCOMPARE(oper.LastFailureColumn(), column);
    TLPersonInfo stored;
    QCOMPARE(oper.Func_GetPersonDetail(person.PersonId, stored), logged.isEmpty());
    if (logged.isEmpty()) {
        QCOMPARE(stored.Name, name);
        QCOMPARE(stored.Address, address);
    } else {
        QVERIFY2(todaysLog().contains(logged), qPrintable(todaysLog()));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson")), 0);
    }
}

// Registration adds to a statistics row keyed by client id, collect type and date: 20240520 comes
// from the clock, and the type comes from CollectType "0".
void PersonStoreTest::registrationIsCountedWithItsRow()
{
    const TLPersonInfo person = domesticPerson(Terminal + QStringLiteral("20240520093015L02"));
    TLPersonOper oper(context(Gate));
    QVERIFY(oper.Func_AddPersionInfo(person));
    QCOMPARE(count(QStringLiteral("SELECT F_CollectLNum FROM T_PersonStat WHERE F_CLIENTID=? AND F_CollectType='0' "
                                  "AND F_CollectDate='20240520'"),
                   {Terminal}),
             1);
    // A refused registration counts nothing.
    QVERIFY(!oper.Func_AddPersionInfo(person));
    // The duplicate insert is refused and the total stays at 1.
    QCOMPARE(count(QStringLiteral("SELECT SUM(F_CollectNum) FROM T_PersonStat")), 1);
}

// kill -9 between the row and its count: both or neither survive, never an uncounted row.
void PersonStoreTest::killedAfterTheRowLeavesNeitherRowNorCount()
{
    const TLPersonInfo person = domesticPerson(Terminal + QStringLiteral("20240520093015L02"));
    // The child opens its own connection named "killed", and its hook raises SIGKILL after the
    // person row is written. _exit(3) runs only if the hook never fired, and the parent's
    // WIFSIGNALED check would then fail.
    const pid_t child = fork();
    if (child == 0) {
        // A connection of the child's own: the parent's stays untouched.
        TPersonStoreContext killed = context(Gate);
        killed.ConnectionName = QStringLiteral("killed");
        DbSession::open(killed.ConnectionName);
        TLPersonOper oper(killed);
        oper.setAfterRowHook([] { ::raise(SIGKILL); });
        oper.Func_AddPersionInfo(person);
        ::_exit(3);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Both tables are empty after the kill, so the row and its count were never committed apart
    // from each other.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_PersonStat")), 0);

    // The same identifier stores normally afterwards, so the killed attempt left nothing under it.
    TLPersonOper oper(context(Gate));
    QVERIFY(oper.Func_AddPersionInfo(person));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson")), 1);
    QCOMPARE(count(QStringLiteral("SELECT SUM(F_CollectNum) FROM T_PersonStat")), 1);
}

// Comparison runs when any of the three switches is Y ("NNY" compares) and not when all are N. An
// empty card number skips comparison, still stores the row and writes a log line.
void PersonStoreTest::comparison_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("cardNum");
    QTest::addColumn<bool>("compared");
    QTest::addColumn<bool>("emptyNumberLogged");
    QTest::newRow("all on") << "YYY"
                            << "440524198001010013" << true << false;
    QTest::newRow("one on") << "NNY"
                            << "440524198001010013" << true << false;
    QTest::newRow("NNN stores without comparing") << "NNN"
                                                  << "440524198001010013" << false << false;
    QTest::newRow("empty number") << "YYY"
                                  << "" << false << true;
}

void PersonStoreTest::comparison()
{
    QFETCH(QString, switches);
    QFETCH(QString, cardNum);
    TLPersonInfo person = domesticPerson(Terminal + QStringLiteral("20240520093015L02"));
    person.CardNum = cardNum;
    person.CardPhoto = jpegOf(Qt::green);
    QList<TLPersonInfo> seen;
    // This is the static hook, seen by every TLPersonOper, unlike the per-instance setCompareHook.
    // init clears it again.
    TLPersonOper::SetCompareHook([&seen](const TLPersonInfo& info, const TCompareOccasion&) { seen << info; });
    TLPersonOper oper(context(Gate, QString(), switches));
    QVERIFY(oper.Func_AddPersionInfo(person));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson WHERE F_PersonId=?"), {person.PersonId}), 1);
    QTEST(!seen.isEmpty(), "compared");
    if (!seen.isEmpty()) {
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().PersonId, person.PersonId);
        // The hook gets the record as stored, with Name_PY already upper-cased, and the card
        // photo.
        QCOMPARE(seen.first().Name_PY, QStringLiteral("ZS"));
        QCOMPARE(seen.first().CardPhoto, person.CardPhoto);
    }
    QTEST(todaysLog().contains(QStringLiteral("人员编号:") + person.PersonId +
                               QStringLiteral("的证件号码为空,不能比对数据!")),
          "emptyNumberLogged");
}

// The manual desk stores the number with X upper-cased. Of the two photos given, it keeps only one
// photo row: the card photo, since no scene photo is kept.
void PersonStoreTest::manualDeskUpperCasesNumberAndKeepsNoScenePhoto()
{
    TLPersonInfo person = domesticPerson(Terminal + QStringLiteral("20240520093015M02"));
    person.CollectType = QStringLiteral("1");
    person.CardPhoto = jpegOf(Qt::red);
    person.ScenePhoto = jpegOf(Qt::blue);
    TLPersonOper oper(context(Manual));
    QVERIFY(oper.Func_AddPersionInfo(person));
    TLPersonInfo read;
    QVERIFY(oper.Func_GetPersonDetail(person.PersonId, read));
    QCOMPARE(read.CardNum, QStringLiteral("44052419800101001X"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_PersonPhoto WHERE F_PersonId=?"), {person.PersonId}), 1);
}

// A person with no photo row gives false and leaves the caller's image untouched. No file is left
// in the Temp folder under the database home, and nothing is logged.
void PersonStoreTest::photoOfPersonWithoutPhotoLeavesImageUnchanged()
{
    const TLPersonInfo person = domesticPerson(Terminal + QStringLiteral("20240520093015L02"));
    TLPersonOper oper(context(Gate));
    QVERIFY(oper.Func_AddPersionInfo(person));
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QVERIFY(!oper.Func_GetPersonPhoto(person.PersonId, QStringLiteral("0"), image));
    QCOMPARE(image.size(), QSize(3, 3));
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::yellow));
    QCOMPARE(QDir(m_db->home().file(QStringLiteral("Temp"))).entryList(QDir::Files | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(todaysLog(), QString());
}

// An unknown identifier gives false without touching the output record and without logging, for
// both domestic and foreign lookups.
void PersonStoreTest::detailOfUnknownPersonIsFalse()
{
    TLPersonInfo info;
    info.Name = QStringLiteral("unchanged");
    TLPersonOper oper(context(Gate));
    QVERIFY(!oper.Func_GetPersonDetail(QStringLiteral("nobody"), info));
    QCOMPARE(info.Name, QStringLiteral("unchanged"));
    TFPersonInfo foreign;
    TFPersonOper foreignOper(context(Manual));
    QVERIFY(!foreignOper.Func_GetPersonDetail(QStringLiteral("nobody"), foreign));
    QCOMPARE(todaysLog(), QString());
}

// A foreign insert stores no photo rows. The duplicate insert fails and logs its own
// foreign-person message.
void PersonStoreTest::foreignInsertDetailAndHistory()
{
    TFPersonInfo person;
    person.PersonId = Terminal + QStringLiteral("20240520093015F02");
    person.SurName = QStringLiteral("SMITH");
    person.EngName = QStringLiteral("JOHN");
    person.Sex = QStringLiteral("1");
    person.BirthDay = QStringLiteral("19700102");
    person.Nationality = QStringLiteral("USA");
    person.CardType = QStringLiteral("14");
    person.CardNum = QStringLiteral("P1234567");
    person.VisaType = QStringLiteral("L");
    person.RegTime = QStringLiteral("202405200930");
    person.IsUpload = QStringLiteral("0");
    person.TerminalNum = Terminal;
    person.OrderId = QStringLiteral("20240520093015000");
    TFPersonOper oper(context(Manual));
    QVERIFY(oper.Func_AddPersonInfo(person));
    QVERIFY(!oper.Func_AddPersonInfo(person));
    QVERIFY(todaysLog().contains(QStringLiteral("添加国外人员信息失败,TFPersonOper->Func_AddPersonInfo中错误:")));

    TFPersonInfo read;
    QVERIFY(oper.Func_GetPersonDetail(person.PersonId, read));
    QCOMPARE(read.SurName, person.SurName);
    QCOMPARE(read.BirthDay, person.BirthDay);
    QCOMPARE(read.VisaType, person.VisaType);
    QCOMPARE(read.OrderId, person.OrderId);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_PersonPhoto")), 0);

    TFPersonInfo earlier;
    // History lookup matches on card type and number, so type "13" with the same number finds
    // nothing.
    QVERIFY(oper.Func_GetPersonInfoByIDCard(QStringLiteral("14"), QStringLiteral("P1234567"), earlier));
    QCOMPARE(earlier.EngName, QStringLiteral("JOHN"));
    QCOMPARE(earlier.Nationality, QStringLiteral("USA"));
    QVERIFY(!oper.Func_GetPersonInfoByIDCard(QStringLiteral("13"), QStringLiteral("P1234567"), earlier));
}

// The older row is stored at Start and the newer one 60 seconds later, under identifier 093115M01.
void PersonStoreTest::domesticHistoryByDocument()
{
    TLPersonOper oper(context(Manual));
    TLPersonInfo older = domesticPerson(Terminal + QStringLiteral("20240520093015M02"));
    older.Address = QStringLiteral("旧地址");
    QVERIFY(oper.Func_AddPersionInfo(older));
    m_clock->set(Start.addSecs(60));
    TLPersonInfo newer = domesticPerson(Terminal + QStringLiteral("20240520093115M01"));
    newer.Address = QStringLiteral("新地址");
    QVERIFY(oper.Func_AddPersionInfo(newer));

    TLPersonInfo found;
    // Type "11" finds the number under any document type; the latest registration wins.
    QVERIFY(oper.Func_GetPersonInfoByIDCard(QStringLiteral("11"), QStringLiteral("44052419800101001X"), found));
    QCOMPARE(found.Address, QStringLiteral("新地址"));
    QCOMPARE(found.Name, QStringLiteral("张三"));
    QVERIFY(!oper.Func_GetPersonInfoByIDCard(QStringLiteral("13"), QStringLiteral("44052419800101001X"), found));
}

// regionName comes from the region names in the config database, birthDate is written as
// yyyy-MM-dd, and sexCode is "1" for an odd sequence digit and "0" for an even one. Example: the
// 17th digit of 110105199003071239 is 3, giving "1"; the last digit of the 15-digit number is 2,
// giving "0".
void PersonStoreTest::identityNumberWithRegionsOfTheDatabase_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("regionName");
    QTest::addColumn<QString>("birthDate");
    QTest::addColumn<QString>("sexCode");
    QTest::newRow("18 digits") << "110105199003071239" << true << "北京市朝阳区"
                               << "1990-03-07"
                               << "1";
    QTest::newRow("15 digits") << "110105491231002" << true << "北京市朝阳区"
                               << "1949-12-31"
                               << "0";
    QTest::newRow("upper-case X") << "11010519491231002X" << true << "北京市朝阳区"
                                  << "1949-12-31"
                                  << "0";
    QTest::newRow("lower-case x") << "11010519491231002x" << true << "北京市朝阳区"
                                  << "1949-12-31"
                                  << "0";
    // A wrong check character still fills in region, birth date and sex; only the result is false.
    QTest::newRow("wrong check character") << "110105199003071238" << false << "北京市朝阳区"
                                           << "1990-03-07"
                                           << "1";
    // A letter in the county digits leaves only a shorter region name. The same happens for an
    // unknown county with a known city, which is still valid; an unknown province gives an empty
    // name and an invalid number.
    QTest::newRow("letter among the first 17") << "1101A519491231002X" << false << "北京市"
                                               << "1949-12-31"
                                               << "0";
    QTest::newRow("unknown county, known city") << "440524198001010013" << true << "广东省汕头市"
                                                << "1980-01-01"
                                                << "1";
    QTest::newRow("unknown province") << "990101198001010014" << false << ""
                                      << "1980-01-01"
                                      << "1";
}

void PersonStoreTest::identityNumberWithRegionsOfTheDatabase()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    // Region names are looked up through DM_Config, so this runs against each backend's region
    // table.
    TIDCardCheck check([](const QString& code) { return DM_Config->GetRegionNameEx(code); });
    QCOMPARE(check.CheckIDCard(number), valid);
    QTEST(check.RegionName, "regionName");
    QTEST(check.BirthDate, "birthDate");
    QTEST(check.SexCode, "sexCode");
    // Each invalid number shows exactly one prompt box, and a valid one shows none.
    QCOMPARE(m_prompt->boxes().size(), valid ? 0 : 1);
}

namespace {
// Rows not flagged as uploaded, counted by reading every row.
int rowsToUpload()
{
    int rows = 0;
    for (const char* table : {"T_LPerson", "T_FPerson"}) {
        SqlCall call;
        if (!call.exec(QStringLiteral("SELECT F_IsUpload FROM ") + QLatin1String(table)))
            return -1;
        while (call.next())
            rows += call.text(0) == QLatin1String("1") ? 0 : 1;
    }
    return rows;
}
} // namespace

// Each step is followed by a check that Func_GetNotUploadCount agrees with a full row count.
// Trace: 0, then 3 domestic, then 4 with one foreign row. Two uploads leave 2, and clean-up keeps
// 2. Two more domestic and two more foreign rows make 6. The re-flag step matches no row, since
// clean-up moved the only flagged domestic row, so the count stays 6. Deleting a foreign row gives
// 5, flagging all domestic rows gives 1, and clean-up keeps 1.
void PersonStoreTest::notUploadedCountAgreesWithAFullCount()
{
    int foreignSerial = 0;
    const auto registerDomestic = [this](int n) {
        for (int i = 0; i < n; ++i) {
            m_clock->set(m_clock->currentDateTime().addSecs(1));
            // Switches "NNN" skip comparison. With no last identifier each call issues L01, which
            // stays unique because the clock moves one second first.
            TLPersonOper oper(context(Gate, QString(), QStringLiteral("NNN")));
            QString id;
            if (!oper.Func_GetNewGuestNum(id) || !oper.Func_AddPersionInfo(domesticPerson(id)))
                return false;
        }
        return true;
    };
    const auto registerForeign = [&foreignSerial] {
        TFPersonInfo person;
        // Serials keep rising across the whole test, so rows issued after clean-up (F02, F03)
        // never collide with F01 in the history table.
        person.PersonId = Terminal + QStringLiteral("20240520093015F%1").arg(++foreignSerial, 2, 10, QLatin1Char('0'));
        person.CardType = QStringLiteral("14");
        person.CardNum = QStringLiteral("P%1").arg(foreignSerial);
        person.IsUpload = QStringLiteral("0");
        person.TerminalNum = Terminal;
        return TFPersonOper(context(Manual)).Func_AddPersonInfo(person);
    };
    // Uploading flags the oldest row; the clean-up moves flagged rows to the history tables.
    const auto upload = [](const QString& table) {
        return DM_Main->ExecuteInfo(QStringLiteral("UPDATE ") + table +
                                    QStringLiteral(" SET F_IsUpload='1' WHERE F_PersonId = (SELECT MIN(F_PersonId) "
                                                   "FROM ") +
                                    table + QStringLiteral(" WHERE F_IsUpload='0')"));
    };
    // "T_LPerson".mid(2) is "LPerson", so flagged rows are copied to T_Old_LPerson and then
    // deleted, under the same flag condition.
    const auto cleanUp = [] {
        for (const QString& table : {QStringLiteral("T_LPerson"), QStringLiteral("T_FPerson")}) {
            const QString old = QStringLiteral("T_Old_") + table.mid(2);
            if (!DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO ") + old + QStringLiteral(" SELECT * FROM ") + table +
                                      QStringLiteral(" WHERE F_IsUpload='1'")) ||
                !DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE F_IsUpload='1'")))
                return false;
        }
        return true;
    };
    const QList<std::pair<const char*, std::function<bool()>>> steps{
        {"nothing on file", [] { return true; }},
        {"three domestic registrations", [&] { return registerDomestic(3); }},
        {"a foreign registration", registerForeign},
        {"a domestic row uploaded", [&] { return upload(QStringLiteral("T_LPerson")); }},
        {"the foreign row uploaded", [&] { return upload(QStringLiteral("T_FPerson")); }},
        {"clean-up", cleanUp},
        {"two more of each", [&] { return registerDomestic(2) && registerForeign() && registerForeign(); }},
        {"an uploaded row flagged for upload again",
         [] {
             return DM_Main->ExecuteInfo(
                 QStringLiteral("UPDATE T_LPerson SET F_IsUpload='0' WHERE F_PersonId = "
                                "(SELECT MIN(F_PersonId) FROM T_LPerson WHERE F_IsUpload='1')"));
         }},
        {"a row still to upload deleted",
         [] {
             return DM_Main->ExecuteInfo(
                 QStringLiteral("DELETE FROM T_FPerson WHERE F_PersonId = "
                                "(SELECT MAX(F_PersonId) FROM T_FPerson WHERE F_IsUpload='0')"));
         }},
        {"all domestic rows uploaded",
         [] { return DM_Main->ExecuteInfo(QStringLiteral("UPDATE T_LPerson SET F_IsUpload='1'")); }},
        {"clean-up again", cleanUp},
    };
    // The step's name is the failure message, so a mismatch shows which step broke the agreement.
    for (const auto& [what, step] : steps) {
        QVERIFY2(step(), what);
        int counted = -1;
        QVERIFY2(TCollectStatOper::Func_GetNotUploadCount(counted), what);
        QCOMPARE(counted, rowsToUpload());
    }
    // The single remaining row is the foreign row that was never uploaded.
    QCOMPARE(rowsToUpload(), 1);
}

// The count's statements are answered from the partial indexes, not by reading the tables.
void PersonStoreTest::notUploadedCountReadsOnlyItsIndex()
{
    // On SQLite the plan's detail text is in column 3 of EXPLAIN QUERY PLAN; Postgres EXPLAIN
    // returns one text column.
    const QString explain =
        m_backend == TestDatabase::Backend::Sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ");
    // Turning off sequential scans makes Postgres choose the index even on tiny tables; the
    // setting is reset after the loop.
    if (m_backend == TestDatabase::Backend::Postgres)
        QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("SET enable_seqscan = off")));
    for (const QString& table : {QStringLiteral("T_LPerson"), QStringLiteral("T_FPerson")}) {
        SqlCall call;
        QVERIFY(call.exec(explain + QStringLiteral("SELECT COUNT(F_PersonId) FROM ") + table +
                          QStringLiteral(" WHERE F_IsUpload <> '1'")));
        QString plan;
        while (call.next())
            plan += call.text(m_backend == TestDatabase::Backend::Sqlite ? 3 : 0) + QLatin1Char('\n');
        // The index name is formed from the lower-cased table name, for example
        // ix_t_lperson_notuploaded.
        QVERIFY2(plan.contains(QStringLiteral("ix_") + table.toLower() + QStringLiteral("_notuploaded"),
                               Qt::CaseInsensitive),
                 qPrintable(plan));
    }
    if (m_backend == TestDatabase::Backend::Postgres)
        QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("RESET enable_seqscan")));
}

// Runs the whole suite on SQLite.
class SqlitePersonStore : public PersonStoreTest
{
    Q_OBJECT
public:
    SqlitePersonStore() : PersonStoreTest(TestDatabase::Backend::Sqlite) {}
};

// Runs the whole suite on Postgres.
class PostgresPersonStore : public PersonStoreTest
{
    Q_OBJECT
public:
    PostgresPersonStore() : PersonStoreTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // The application object is created before either suite runs; runOnBothBackends then runs the
    // SQLite and Postgres subclasses with the same arguments.
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqlitePersonStore, PostgresPersonStore>(argc, argv);
}

#include "test_personstore.moc"
