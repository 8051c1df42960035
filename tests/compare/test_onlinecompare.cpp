/*
 * Exercises the remote key-person query client TQueryCKInterface, the online comparison
 * TOnlineCompare that turns its hits into alarms, and the T_OnlineCheck queue that
 * TOnlineCheckThread works off. They run against an HTTP service served by TServiceStandIn on a
 * local port and against a real database. initTestCase builds the CompareFixture and starts the
 * service once; init resets lists, alarms, queue, log, service data, service mode and
 * configuration before every test function and data row. registerPerson stores a person with the
 * compare hook on; with a thread attached, that registration is queued instead of sent.
 */
#include "CompareFixture.h"
#include "IDCardCheck.h"
#include "LPersonOper.h"
#include "OnlineCheckQueue.h"
#include "OnlineCheckThread.h"
#include "OnlineCompare.h"
#include "PersonCompare.h"
#include "ServiceStandIn.h"
#include "StationHealth.h"
#include "TestLog.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {
// Known to the stand-in's demo fixtures: two categories (05, 07), and one with "03" beside 06.
const QString KeyPerson = QStringLiteral("110101198001010010");
const QString KeyPersonWith03 = QStringLiteral("310104197506120022");
// The demo data has no entry for this number, so a query for it ends in NoHit, as the "unknown
// number" row of serviceModes expects.
const QString Unknown = QStringLiteral("330102199203030054");

// Builds one service result in the field layout the client parses, with only XL, the
// comma-separated category list, varying. answers() wraps it in a code/result answer and
// categories() writes it into KeyPersons.json; on a hit the parser copies XM into Name and SG into
// SG.
QJsonObject keyPersonResult(const QString& categories)
{
    return {{"XM", QStringLiteral("赵重点")},
            {"XB", "1"},
            {"MZ", "01"},
            {"CSRQ", "19800101"},
            {"HJDQH", "110101"},
            {"HJDXZ", "地址"},
            {"ZDRYBH", "R0001"},
            {"XL", categories},
            {"SG", "172"},
            {"SSGAJGDM", "110101000000"}};
}
} // namespace

// The remote key-person client, the online comparison and the remote check's queue, against
// the services' stand-in on 127.0.0.1 and real databases; one subclass per backend.
class OnlineCompareTest : public QObject
{
    Q_OBJECT

public:
    // Only stores the backend; the fixture is built in initTestCase, where a failed QVERIFY is
    // reported as a test failure.
    explicit OnlineCompareTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void formValuesAreEncoded_data();
    void formValuesAreEncoded();
    void requestCarriesNumberCredentialsAndAddress();
    void answers_data();
    void answers();
    void serviceModes_data();
    void serviceModes();
    void categories_data();
    void categories();
    void onlineCopyHoldsServiceValues();
    void failedCheckFallsBackQueuesAndAlarmsLater_data();
    void failedCheckFallsBackQueuesAndAlarmsLater();
    void whileDownLaterPersonsAreCheckedLocallyOnly();
    void noHitLeavesTheQueue();
    void threadWaitsForTheDatabaseThenWorksOffTheQueue();
    void aQueuedPersonIsTakenOnce();

private:
    // Registers a person through the person store with the compare hook on; serial keeps the
    // PersonIds of one test apart.
    TLPersonInfo registerPerson(const QString& cardNum, const QString& serial);
    // Replaces the service's key-person data with persons, keyed by card number.
    void setKeyPersons(const QJsonObject& persons);

    TestDatabase::Backend m_backend;
    // Owns the test database and the home folder that holds photos, the log and the service's data
    // files.
    std::unique_ptr<CompareFixture> m_f;
    // Serves from m_f's home folder; cleanupTestCase resets it before m_f.
    std::unique_ptr<TServiceStandIn> m_services;
};

// The demo data must be on disk before the service starts. listen(0) takes a free port, so init
// reads the address back through url() rather than fixing it.
void OnlineCompareTest::initTestCase()
{
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
    QVERIFY(TServiceStandIn::WriteDemoFixtures(m_f->home().path(), CompareFixture::jpeg(Qt::gray)));
    m_services = std::make_unique<TServiceStandIn>(m_f->home().path());
    QVERIFY(m_services->listen(0));
}

// Runs before every test function and every data row, so each row starts with an empty queue, no
// alarms, no log and a service that answers normally.
void OnlineCompareTest::init()
{
    CompareFixture::clearListsAndAlarms();
    // T_OnlineCheck is the remote check's queue; a row left by an earlier test would otherwise be
    // worked off and counted in the next one.
    CompareFixture::exec(QStringLiteral("DELETE FROM T_OnlineCheck"));
    // Alarm numbers restart at 1 so alarm ids in later checks are predictable.
    m_f->setNextAlarmNumber(1);
    QFile::remove(TFileOper::LogFilePath());
    // categories() overwrites this file; removing it and rewriting the demo data returns every
    // person the service knows to its demo answer.
    QFile::remove(m_f->home().file(QStringLiteral("Services/KeyPersons.json")));
    QVERIFY(TServiceStandIn::WriteDemoFixtures(m_f->home().path(), CompareFixture::jpeg(Qt::gray)));
    // A default-constructed ServiceFaultMode makes the service answer normally.
    m_services->setMode(ServiceFaultMode{});
    m_services->clearRequests();
    // S0043 "@" admits every surveillance category and S0049 "1" switches comparison to the online
    // path, as the person comparison tests show for both settings.
    DM_Config->S0041 = QStringLiteral("YYY");
    DM_Config->S0043 = QStringLiteral("@");
    DM_Config->S0049 = QStringLiteral("1");
    // The client posts to this address, which changes with the port chosen in initTestCase.
    DM_Config->S0051 = m_services->url(TServiceStandIn::KeyPersonPath);
    DM_Config->QueryUserId = QStringLiteral("demo");
    // Holds every character with a meaning in a form body, so
    // requestCarriesNumberCredentialsAndAddress can check that the password arrives unchanged.
    DM_Config->QueryPassword = QStringLiteral("p&w=d+%#");
    DM_Config->RequestUserCardId = QStringLiteral("110101199001011237");
    DM_Config->RequestUserName = QStringLiteral("演示民警");
    DM_Config->RequestUserDept = QStringLiteral("演示派出所");
    // Both setters are static, so a hook set by an earlier test would still be in place without
    // this reset.
    TPersonCompare::SetOnlineCompare({});
    TLPersonOper::SetCompareHook({});
}

void OnlineCompareTest::cleanupTestCase()
{
    TPersonCompare::SetOnlineCompare({});
    TLPersonOper::SetCompareHook({});
    m_services.reset();
    m_f.reset();
}

void OnlineCompareTest::setKeyPersons(const QJsonObject& persons)
{
    m_f->home().write(QStringLiteral("Services/KeyPersons.json"), QJsonDocument(persons).toJson());
}

// PersonId joins the terminal number, a fixed registration time and serial, so two calls with
// different serials never collide. The compare hook is installed only around Func_AddPersionInfo
// and cleared right after, so nothing stored later in the test triggers a comparison. A failed
// registration only warns; callers notice it through the queue and alarm counts they check next.
TLPersonInfo OnlineCompareTest::registerPerson(const QString& cardNum, const QString& serial)
{
    TLPersonInfo p = m_f->person(cardNum);
    p.PersonId = m_f->terminalNum() + QStringLiteral("20240520093015L") + serial;
    p.CardPhoto = CompareFixture::jpeg(Qt::green);
    TPersonCompare::InstallCompareHook();
    TLPersonOper oper;
    if (!oper.Func_AddPersionInfo(p))
        qWarning("registration %s failed", qPrintable(p.PersonId));
    TLPersonOper::SetCompareHook({});
    return p;
}

// Each row holds characters that would break an application/x-www-form-urlencoded body if sent
// raw: the separators, '+' and '%', '#', line breaks and non-ASCII text.
void OnlineCompareTest::formValuesAreEncoded_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("ampersand and equals") << QStringLiteral("a&b=c");
    QTest::newRow("plus and percent") << QStringLiteral("1+1=2 100%");
    QTest::newRow("hash and spaces") << QStringLiteral("#x y  z");
    QTest::newRow("line breaks") << QStringLiteral("{\n  \"a\": 1\r\n}");
    QTest::newRow("Chinese") << QStringLiteral("演示派出所");
}

// Encodes the value next to a plain second field, checks the raw bytes, then decodes the first
// value back.
void OnlineCompareTest::formValuesAreEncoded()
{
    QFETCH(QString, value);
    const QByteArray body = THttpPost::FormEncode({{QStringLiteral("v"), value}, {QStringLiteral("w"), "end"}});
    // Only the form's own separators remain: one "&" and two "=".
    QCOMPARE(body.count('&'), 1);
    QCOMPARE(body.count('='), 2);
    // Since '+' may not appear either, a space has to be percent-encoded rather than sent as '+'.
    for (char c : {' ', '+', '#', '\n', '\r'})
        QVERIFY2(!body.contains(c), body.constData());
    // Splitting on the one remaining '&' gives exactly the two pairs.
    const QList<QByteArray> pairs = body.split('&');
    // mid(2) drops "v="; the percent-decoded bytes are GBK text, so decoding them with Gbk must
    // give back the original value, Chinese included.
    QCOMPARE(Gbk::decode(QByteArray::fromPercentEncoding(pairs[0].mid(2))), value);
    QCOMPARE(pairs[1], QByteArray("w=end"));
}

// Sends one real query and inspects what the service recorded: the content type, exactly three
// form fields (validate, params, queryip) and what each carries.
void OnlineCompareTest::requestCarriesNumberCredentialsAndAddress()
{
    TLPersonInfo query;
    query.CardNum = KeyPerson;
    TQueryCKInterface client;
    QVERIFY(client.Func_QueryPersonInfo(query));
    QCOMPARE(m_services->requests().size(), 1);
    const ServiceRequest& request = m_services->requests().first();
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    const QHash<QString, QString> form = request.formFields();
    QCOMPARE(form.keys().size(), 3);
    // Outside ASCII every character goes out as a \u escape.
    QVERIFY2(form.value("validate").contains(QStringLiteral("\\u6F14\\u793A\\u6C11\\u8B66")),
             qPrintable(form.value("validate")));
    const QJsonObject validate = QJsonDocument::fromJson(form.value("validate").toUtf8()).object();
    QCOMPARE(validate.value("pwd").toString(), QStringLiteral("p&w=d+%#"));
    QCOMPARE(validate.value("requestUserName").toString(), QStringLiteral("演示民警"));
    const QJsonObject params = QJsonDocument::fromJson(form.value("params").toUtf8()).object();
    QCOMPARE(params.value("SFZH").toString(), KeyPerson);
    // HCLY comes from the installation's CompanyType, not from the query.
    QCOMPARE(params.value("HCLY").toString(), DM_Main->InstallInfo.CompanyType);
    // params carries twelve fields in all; adding or dropping one changes this count.
    QCOMPARE(params.size(), 12);
    QVERIFY(!form.value("queryip").isEmpty());
    // The request log keeps no password.
    QVERIFY(!m_f->home().read(QStringLiteral("Services/Requests.log")).contains("p&w=d+%#"));
}

// Raw answers fed straight to the parser, with the expected outcome, the Name and SG left in the
// query, and a text the log must contain ("" means the log stays empty). code is accepted as text
// or number, result as an object or as JSON text; code "0" is a NoHit without a log line; a
// missing code, a hit without result, a result text that is not JSON or a body that is not JSON
// are all Failed with the parse-failure line.
void OnlineCompareTest::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stature");
    QTest::addColumn<QString>("logged");
    // Serialises a JSON object into the raw answer bytes.
    const auto text = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    const int hit = int(TQueryCKInterface::Outcome::Hit);
    const int noHit = int(TQueryCKInterface::Outcome::NoHit);
    const int failed = int(TQueryCKInterface::Outcome::Failed);
    const QJsonObject result = keyPersonResult(QStringLiteral("05 涉毒人员"));
    QJsonObject withoutStature = result;
    withoutStature.remove("SG");
    QTest::newRow("code text 1") << text({{"code", "1"}, {"result", result}}) << hit << "赵重点"
                                 << "172"
                                 << "";
    QTest::newRow("code number 1") << text({{"code", 1}, {"result", result}}) << hit << "赵重点"
                                   << "172"
                                   << "";
    QTest::newRow("result as text") << text({{"code", "1"}, {"result", QString::fromUtf8(text(result))}}) << hit
                                    << "赵重点"
                                    << "172"
                                    << "";
    // Without SG a hit still succeeds and leaves SG empty.
    QTest::newRow("result without SG") << text({{"code", "1"}, {"result", withoutStature}}) << hit << "赵重点"
                                       << ""
                                       << "";
    // code -1, as text or as number, is a failure whose log line carries the returned value.
    QTest::newRow("code -1") << text({{"code", "-1"}}) << failed << ""
                             << ""
                             << "查询重点人员失败,返回值-1";
    QTest::newRow("code number -1") << text({{"code", -1}}) << failed << ""
                                    << ""
                                    << "查询重点人员失败,返回值-1";
    // code "0" with an empty result is a NoHit and writes nothing to the log.
    QTest::newRow("other code") << text({{"code", "0"}, {"result", ""}}) << noHit << ""
                                << ""
                                << "";
    QTest::newRow("no code") << text({{"result", result}}) << failed << ""
                             << ""
                             << "解析查询重点人员返回值失败";
    QTest::newRow("hit without result") << text({{"code", "1"}}) << failed << ""
                                        << ""
                                        << "解析查询重点人员返回值失败";
    QTest::newRow("result text not JSON") << text({{"code", "1"}, {"result", "XM=赵"}}) << failed << ""
                                          << ""
                                          << "解析查询重点人员返回值失败";
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << failed << ""
                              << ""
                              << "解析查询重点人员返回值失败";
}

// Func_ParseQueryResult returns true only for Hit; lastOutcome is what tells NoHit from Failed.
// Name and SG are filled only on a hit, so every other row expects them empty. init removed the
// log before each row, so todaysLog holds only what this parse wrote.
void OnlineCompareTest::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, outcome);
    QFETCH(QString, name);
    QFETCH(QString, stature);
    QFETCH(QString, logged);
    TLPersonInfo query;
    query.CardNum = KeyPerson;
    TQueryCKInterface client;
    QCOMPARE(client.Func_ParseQueryResult(QString::fromUtf8(answer), query),
             outcome == int(TQueryCKInterface::Outcome::Hit));
    QCOMPARE(int(client.lastOutcome()), outcome);
    QCOMPARE(query.Name, name);
    QCOMPARE(query.SG, stature);
    if (logged.isEmpty())
        QVERIFY(todaysLog().isEmpty());
    else
        QVERIFY2(todaysLog().contains(logged), qPrintable(todaysLog()));
}

// Each mode string goes through ServiceFaultMode::parse and changes how the service answers.
// "silent" never answers, so its failure comes from the client time-outs set in serviceModes.
void OnlineCompareTest::serviceModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("cardNum");
    QTest::addColumn<int>("outcome");
    const int hit = int(TQueryCKInterface::Outcome::Hit);
    const int noHit = int(TQueryCKInterface::Outcome::NoHit);
    const int failed = int(TQueryCKInterface::Outcome::Failed);
    QTest::newRow("key person") << "normal" << KeyPerson << hit;
    QTest::newRow("unknown number") << "normal" << Unknown << noHit;
    QTest::newRow("result as string") << "string-result" << KeyPerson << hit;
    QTest::newRow("slow but within the read time-out") << "slow 1" << KeyPerson << hit;
    QTest::newRow("HTTP 500") << "http500" << KeyPerson << failed;
    QTest::newRow("code -1") << "code-1" << KeyPerson << failed;
    QTest::newRow("empty body") << "empty" << KeyPerson << failed;
    QTest::newRow("null") << "null" << KeyPerson << failed;
    QTest::newRow("silent") << "silent" << KeyPerson << failed;
}

// With the time-outs set on the client first, the silent mode fails after them instead of holding
// up the test.
void OnlineCompareTest::serviceModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, cardNum);
    QFETCH(int, outcome);
    m_services->setMode(ServiceFaultMode::parse(mode));
    TLPersonInfo query;
    query.CardNum = cardNum;
    TQueryCKInterface client;
    client.Http.readTimeout = 3000;
    client.Http.callTimeout = 5000;
    QCOMPARE(client.Func_QueryPersonInfo(query), outcome == int(TQueryCKInterface::Outcome::Hit));
    QCOMPARE(int(client.lastOutcome()), outcome);
    if (outcome == int(TQueryCKInterface::Outcome::Hit))
        QCOMPARE(query.XL, QStringLiteral("05 涉毒人员,07 在逃关注人员"));
    // Every failed query, whatever the cause, writes to the log.
    if (outcome == int(TQueryCKInterface::Outcome::Failed))
        QVERIFY2(!todaysLog().isEmpty(), "a failed query is logged");
}

// list is the XL text the service returns; codes and names are the category code and name expected
// on each T_AlarmBKRY row in alarm order; logged says whether the missing-category line appears.
// Items with code 03 raise no alarm, empty items are skipped, an item without a space gives an
// empty code with the whole item as name, and an empty or "null" list raises nothing and is
// logged.
void OnlineCompareTest::categories_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("logged");
    QTest::newRow("three with one 03") << "05 涉毒人员,03 涉稳人员,07 在逃关注" << QStringList{"05", "07"}
                                       << QStringList{"涉毒人员", "在逃关注"} << false;
    QTest::newRow("only 03") << "03 涉稳人员" << QStringList{} << QStringList{} << false;
    QTest::newRow("empty") << "" << QStringList{} << QStringList{} << true;
    QTest::newRow("null") << "null" << QStringList{} << QStringList{} << true;
    QTest::newRow("no space") << "05涉毒人员" << QStringList{""} << QStringList{"05涉毒人员"} << false;
    QTest::newRow("empty items") << ",05 涉毒人员,," << QStringList{"05"} << QStringList{"涉毒人员"} << false;
}

// Func_OnlineCompare returns true exactly when at least one alarm is raised; in the "no space" row
// codes holds one empty string, so that row still counts as a hit. Each category item becomes its
// own alarm of type 02 with a copy row whose name is stored base64 and decoded here.
void OnlineCompareTest::categories()
{
    QFETCH(QString, list);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, names);
    QFETCH(bool, logged);
    setKeyPersons({{KeyPerson, keyPersonResult(list)}});
    const TLPersonInfo p = m_f->person(KeyPerson);
    TOnlineCompare online;
    QCOMPARE(online.Func_OnlineCompare(p, QString(), QString()), !codes.isEmpty());
    QStringList gotCodes;
    QStringList gotNames;
    SqlCall call;
    QVERIFY(call.exec(QStringLiteral("SELECT B.F_ZDRYLXDM,B.F_ZDRYLX,A.F_AlarmType FROM T_AlarmInfo A "
                                     "JOIN T_AlarmBKRY B ON B.F_ALARMID=A.F_AlarmId ORDER BY A.F_AlarmId")));
    while (call.next()) {
        gotCodes << call.text(0);
        gotNames << TStrOper::Base64Decode(call.text(1));
        QCOMPARE(call.text(2), QStringLiteral("02"));
    }
    QCOMPARE(gotCodes, codes);
    QCOMPARE(gotNames, names);
    QCOMPARE(todaysLog().contains(QStringLiteral("没有人员类别")), logged);
    // The log names the person by a masked number only.
    QVERIFY(!todaysLog().contains(KeyPerson));
    // The masked number appears only together with the missing-category line; rows that raise
    // alarms log nothing about the person.
    QCOMPARE(todaysLog().contains(TIDCardCheck::MaskedNumber(KeyPerson)), logged);
}

// Compares the alarm row with its copy: the alarm keeps the registered person's name while the
// copy holds the service's XM, the birthday minimum and maximum are one value, and F_ID takes the
// identifier the demo data gives this person.
void OnlineCompareTest::onlineCopyHoldsServiceValues()
{
    const TLPersonInfo p = m_f->person(KeyPerson);
    TOnlineCompare online;
    QVERIFY(online.Func_OnlineCompare(p, QString(), QString()));
    SqlCall call;
    QVERIFY(call.exec(QStringLiteral("SELECT A.F_Name,B.F_NAME,B.F_BIRTHDAYMIN,B.F_BIRTHDAYMAX,B.F_ID FROM "
                                     "T_AlarmInfo A JOIN T_AlarmBKRY B ON B.F_ALARMID=A.F_AlarmId")));
    QVERIFY(call.next());
    QCOMPARE(call.text(0), p.Name);
    QCOMPARE(TStrOper::Base64Decode(call.text(1)), QStringLiteral("赵重点"));
    QCOMPARE(call.text(2), call.text(3));
    QCOMPARE(call.text(4), QStringLiteral("R1101010001"));
}

// Every mode here makes the query fail.
void OnlineCompareTest::failedCheckFallsBackQueuesAndAlarmsLater_data()
{
    QTest::addColumn<QString>("mode");
    // Whether the local surveillance list knows the person too.
    QTest::addColumn<bool>("listed");
    QTest::newRow("silent") << "silent" << true;
    QTest::newRow("HTTP 500") << "http500" << true;
    QTest::newRow("code -1") << "code-1" << true;
    QTest::newRow("empty body") << "empty" << true;
    QTest::newRow("null") << "null" << true;
    QTest::newRow("silent, not listed locally") << "silent" << false;
    QTest::newRow("HTTP 500, not listed locally") << "http500" << false;
}

// Drives the queue by hand through ProcessQueue instead of starting the thread. RetryIntervalMs 0
// lets each call try the service again, and ConfigureClient shortens the time-outs so the silent
// mode fails within seconds. Attach comes before the registration, which is then queued rather
// than sent, as the request count of 0 below shows.
void OnlineCompareTest::failedCheckFallsBackQueuesAndAlarmsLater()
{
    QFETCH(QString, mode);
    QFETCH(bool, listed);
    if (listed)
        QVERIFY(m_f->addSurveillance(QStringLiteral("B1"), KeyPerson, QStringLiteral("5")));
    m_services->setMode(ServiceFaultMode::parse(mode));
    TOnlineCheckThread check(m_f->terminalNum());
    check.RetryIntervalMs = 0;
    check.ConfigureClient = [](TQueryCKInterface& client) {
        client.Http.readTimeout = 500;
        client.Http.callTimeout = 2000;
    };
    check.Attach();
    // Counts checkIncomplete signals; one failed round gives one.
    QSignalSpy incomplete(&check, &TOnlineCheckThread::checkIncomplete);

    // The registration is stored without waiting for the service.
    const TLPersonInfo p = registerPerson(KeyPerson, QStringLiteral("01"));
    QCOMPARE(m_services->requests().size(), 0);
    QCOMPARE(TOnlineCheckQueue::Count(m_f->terminalNum()), 1);

    // ProcessQueue returns how many persons it finished; a failed query finishes none, marks the
    // service down and checks the local list once.
    QCOMPARE(check.ProcessQueue(), 0);
    QVERIFY(check.ServiceDown());
    QCOMPARE(incomplete.size(), 1);
    // Checked against the local surveillance list instead, and still queued.
    const int local = listed ? 1 : 0;
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmBKRY WHERE F_ID='B1'")), local);
    // F_Fallback '1' records that the local check was done, so the next round skips it.
    QCOMPARE(
        CompareFixture::value(QStringLiteral("SELECT F_Fallback FROM T_OnlineCheck WHERE F_PersonId=?"), {p.PersonId}),
        QStringLiteral("1"));
    QVERIFY2(todaysLog().contains(QStringLiteral("远程比对未完成")), qPrintable(todaysLog()));

    // A second failed round does not check the local list again.
    check.ProcessQueue();
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), local);

    // The service answers again. A person the local list alarmed already pops up once, not
    // again for the service's hit; otherwise the hit raises its alarms with the registration's
    // own time.
    m_services->setMode(ServiceFaultMode{});
    // Back in normal mode the queued person is finished and leaves the queue.
    QCOMPARE(check.ProcessQueue(), 1);
    QVERIFY(!check.ServiceDown());
    // Without a local alarm, the service's two categories 05 and 07 raise two alarms; with one,
    // the service's hit raises none and the log says so. Either way every alarm has F_IsShow '0'
    // and carries the registration's RegTime with "00" appended.
    const int online = listed ? 0 : 2;
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_AlarmType='02' AND "
                                                  "F_IsShow='0' AND F_AlarmTime=?"),
                                   {p.RegTime + QStringLiteral("00")}),
             local + online);
    // Only the service's alarms have a copy with the service's identifier.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ALARMID FROM T_AlarmBKRY WHERE F_ZDRYLXDM IN ('05','07') "
                                                  "AND F_ID='R1101010001'")),
             online);
    QCOMPARE(todaysLog().contains(QStringLiteral("本地布控库已报警,不再重复报警")), listed);
    QCOMPARE(TOnlineCheckQueue::Count(m_f->terminalNum()), 0);

    // Nobody is checked twice.
    const qsizetype asked = m_services->requests().size();
    QCOMPARE(check.ProcessQueue(), 0);
    QCOMPARE(m_services->requests().size(), asked);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), local + online);
    TPersonCompare::SetOnlineCompare({});
}

// The one-hour retry interval keeps the service marked down for the rest of the test after the
// first failed round.
void OnlineCompareTest::whileDownLaterPersonsAreCheckedLocallyOnly()
{
    QVERIFY(m_f->addSurveillance(QStringLiteral("B2"), Unknown, QStringLiteral("5")));
    m_services->setMode(ServiceFaultMode{ServiceFaultMode::Http500, 0});
    TOnlineCheckThread check(m_f->terminalNum());
    check.RetryIntervalMs = 3600 * 1000;
    check.Attach();
    registerPerson(KeyPerson, QStringLiteral("01"));
    check.ProcessQueue();
    // KeyPerson's query is the only one sent, and it fails with HTTP 500.
    QCOMPARE(m_services->requests().size(), 1);

    // The service is known down: the next person is checked locally at once, not sent.
    registerPerson(Unknown, QStringLiteral("02"));
    check.ProcessQueue();
    QCOMPARE(m_services->requests().size(), 1);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmBKRY WHERE F_ID='B2'")), 1);
    // Both stay queued for the service: the first failed and the second was never sent.
    QCOMPARE(TOnlineCheckQueue::Count(m_f->terminalNum()), 2);
    TPersonCompare::SetOnlineCompare({});
}

// A NoHit finishes a person just like a hit, so both persons leave the queue in one round.
void OnlineCompareTest::noHitLeavesTheQueue()
{
    TOnlineCheckThread check(m_f->terminalNum());
    check.Attach();
    registerPerson(Unknown, QStringLiteral("01"));
    registerPerson(KeyPersonWith03, QStringLiteral("02"));
    QCOMPARE(check.ProcessQueue(), 2);
    QCOMPARE(TOnlineCheckQueue::Count(m_f->terminalNum()), 0);
    // Only the 06 category of the second person alarms; the "03" item does not.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_ZDRYLXDM FROM T_AlarmBKRY")), QStringLiteral("06"));
    // Unknown raises nothing, and KeyPersonWith03 raises one alarm for its single non-03 category.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 1);
    TPersonCompare::SetOnlineCompare({});
}

// The thread used to end for good when its connection would not open at start, so remote
// checks stopped until a restart.
void OnlineCompareTest::threadWaitsForTheDatabaseThenWorksOffTheQueue()
{
    TOnlineCheckThread check(m_f->terminalNum());
    // Within the test only a wake-up tries again; a stop must not wait out the interval either.
    check.RetryIntervalMs = 3600 * 1000;
    check.Attach();
    const TLPersonInfo p = registerPerson(KeyPerson, QStringLiteral("01"));
    QCOMPARE(TOnlineCheckQueue::Count(m_f->terminalNum()), 1);

    // Points DbSession at a database that cannot be opened, then starts the real thread and checks
    // that it keeps running and retries on Wake instead of ending. For SQLite the file lies in a
    // folder that does not exist; for Postgres a database name that is expected not to exist is
    // used. The scope guard restores the settings even when a QVERIFY leaves the function early,
    // so later tests connect normally.
    const DbConnSettings settings = DbSession::settings();
    const auto restore = qScopeGuard([settings] { DbSession::configure(settings); });
    DbConnSettings away = settings;
    away.database = settings.driver == QLatin1String("QSQLITE") ? m_f->home().file(QStringLiteral("gone/none.db"))
                                                                : QStringLiteral("kestrel_no_such_database");
    DbSession::configure(away);
    check.start();
    const QString failed = QStringLiteral("远程比对线程无法连接数据库");
    QTRY_VERIFY(todaysLog().contains(failed));
    // Wake forces a retry at once instead of after the hour; the thread must still be running 200
    // ms later.
    check.Wake();
    QTest::qWait(200);
    QVERIFY(check.isRunning());
    // The repeat is counted, not written again.
    QCOMPARE(todaysLog().count(failed), 1);

    // With the real settings back, one Wake lets the thread connect, work off the queue and log
    // the recovery with the count of earlier failures.
    DbSession::configure(settings);
    check.Wake();
    QTRY_COMPARE(TOnlineCheckQueue::Count(m_f->terminalNum()), 0);
    QTRY_VERIFY(todaysLog().contains(QStringLiteral("远程比对线程连接数据库恢复正常(此前连续失败")));
    // The status line's mark: the service answers, nobody waits.
    QTRY_COMPARE(TStationHealth::Instance().mark(TStationHealth::Part::RemoteCheck).text,
                 QStringLiteral("重点人员远程比对服务应答正常,待比对0人"));
    // KeyPerson's two categories, both at the registration's time.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_AlarmTime=?"),
                                   {p.RegTime + QStringLiteral("00")}),
             2);
    // StopAndWait must return without waiting out the one-hour interval.
    check.StopAndWait();
    QVERIFY(check.isFinished());
}

void OnlineCompareTest::aQueuedPersonIsTakenOnce()
{
    // GateStation and ManualDesk of one workstation work off the same queue: whoever takes
    // the row first answers for the person (alarms, local fallback); the other leaves it.
    TOnlineCheckThread check(m_f->terminalNum());
    check.Attach();
    const TLPersonInfo p = registerPerson(Unknown, QStringLiteral("01"));
    TPersonCompare::SetOnlineCompare({});
    QCOMPARE(TOnlineCheckQueue::Count(m_f->terminalNum()), 1);
    // MarkFallback and Remove each succeed only for the first caller on a row; a second call
    // reports false because the row was already taken.
    QVERIFY(TOnlineCheckQueue::MarkFallback(p.PersonId));
    QVERIFY(!TOnlineCheckQueue::MarkFallback(p.PersonId));
    QVERIFY(TOnlineCheckQueue::Remove(p.PersonId));
    QVERIFY(!TOnlineCheckQueue::Remove(p.PersonId));
    QCOMPARE(TOnlineCheckQueue::Count(m_f->terminalNum()), 0);
}

// Runs every slot of OnlineCompareTest on SQLite.
class SqliteOnlineCompare : public OnlineCompareTest
{
    Q_OBJECT
public:
    SqliteOnlineCompare() : OnlineCompareTest(TestDatabase::Backend::Sqlite) {}
};

// Runs every slot of OnlineCompareTest on Postgres.
class PostgresOnlineCompare : public OnlineCompareTest
{
    Q_OBJECT
public:
    PostgresOnlineCompare() : OnlineCompareTest(TestDatabase::Backend::Postgres) {}
};

// The QGuiApplication lives for the whole run; runOnBothBackends runs both subclasses and its
// result is the exit code.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqliteOnlineCompare, PostgresOnlineCompare>(argc, argv);
}

#include "test_onlinecompare.moc"
