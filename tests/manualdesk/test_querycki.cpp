#include "QueryCKInterface.h"
#include "ServiceStandIn.h"
#include "TestHome.h"
#include "TestImages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

// The population service client against the services' stand-in on 127.0.0.1 (its
// /Population, run in-process on a free port): what the service answers and where each value
// ends up, the form body, and the service failing.
class QueryCKTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void answer_data();
    void answer();
    void transport_data();
    void transport();
    void passwordCannotChangeTheForm();
    void cancelEndsTheQuery();

private:
    void setPopulation(const QJsonObject& persons);

    TestHome m_home; // the log and the stand-in's fixtures go into a home of its own
    // Created in initTestCase() from m_home's path; declared after m_home, so it is destroyed
    // first and never outlives its home.
    std::unique_ptr<TServiceStandIn> m_services;
};

namespace {
// Compact serialisation, so a row's body holds the same bytes a service would send.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A successful answer whose sex and nation come as "code name" text, as the service sends them.
// The rows expect the code before the space and the name after it to end up in separate fields.
QJsonObject found(const QString& sex, const QString& nation)
{
    return {{QStringLiteral("IsSuccess"), true},
            {QStringLiteral("xm"), QStringLiteral("张三")},
            {QStringLiteral("xbdm"), sex},
            {QStringLiteral("mzdm"), nation},
            {QStringLiteral("csrq"), QStringLiteral("1985-03-07")},
            {QStringLiteral("hjdz_ssxqdm"), QStringLiteral("110101 东城区")},
            {QStringLiteral("hjdz_qhnxxdz"), QStringLiteral("北京市东城区景山前街4号")}};
}

// Region lookup handed to the client; it knows one code only. A filled RegionName therefore shows
// that the lookup ran, not that the text after the code was copied.
QString regionName(const QString& code)
{
    return code == QLatin1String("110101") ? QStringLiteral("北京市东城区") : QString();
}

// The ID number used both as the fixture key and as the number queried.
const QString Listed = QStringLiteral("110101198503070013");

TPopulationSettings settingsFor(const TServiceStandIn& services, int timeoutMs = 5000)
{
    TPopulationSettings settings;
    settings.Url = services.url(TServiceStandIn::PopulationPath);
    settings.Password = QStringLiteral("qmrx##K(T%E&L");
    settings.RegionId = QStringLiteral("3201");
    settings.QueryIp = QStringLiteral("127.0.0.1");
    settings.TimeoutMs = timeoutMs;
    return settings;
}
} // namespace

void QueryCKTest::initTestCase()
{
    m_services = std::make_unique<TServiceStandIn>(m_home.path());
    QVERIFY(m_services->listen(0));
}

void QueryCKTest::init()
{
    // An empty fixture lists no number, so any query that does not set its own answers as not
    // found.
    setPopulation({});
    m_services->setMode(ServiceFaultMode{});
    m_services->clearRequests();
}

void QueryCKTest::setPopulation(const QJsonObject& persons)
{
    // The fixture is a JSON object keyed by ID number, rewritten under the test home.
    m_home.write(QStringLiteral("Services/Population.json"), QJsonDocument(persons).toJson());
}

void QueryCKTest::answer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("nation");
    QTest::addColumn<QString>("nationName");
    QTest::addColumn<QString>("birthDay");
    QTest::addColumn<QString>("message");

    // A fresh result's QueryMsg; rows expect it untouched wherever the parser should leave the
    // message alone.
    const QString dflt = TCKQueryResult().QueryMsg;
    QTest::newRow("male") << json(found(QStringLiteral("1 男"), QStringLiteral("01 汉族"))) << true
                          << QStringLiteral("1") << QStringLiteral("01") << QStringLiteral("汉族")
                          << QStringLiteral("19850307") << dflt;
    QTest::newRow("female") << json(found(QStringLiteral("2 女"), QStringLiteral("03 回族"))) << true
                            << QStringLiteral("2") << QStringLiteral("03") << QStringLiteral("回族")
                            << QStringLiteral("19850307") << dflt;
    QTest::newRow("bare code") << json(found(QStringLiteral("1"), QStringLiteral("01"))) << true << QStringLiteral("1")
                               << QStringLiteral("01") << QString() << QStringLiteral("19850307") << dflt;
    // Only the codes 1 and 2 give a Sex; this row and the next expect codes 9 and 0 to leave it
    // empty while the query still succeeds.
    QTest::newRow("sex not stated") << json(found(QStringLiteral("9 未说明的性别"), QStringLiteral("01 汉族"))) << true
                                    << QString() << QStringLiteral("01") << QStringLiteral("汉族")
                                    << QStringLiteral("19850307") << dflt;
    QTest::newRow("sex unknown code") << json(found(QStringLiteral("0 未知的性别"), QStringLiteral("01 汉族"))) << true
                                      << QString() << QStringLiteral("01") << QStringLiteral("汉族")
                                      << QStringLiteral("19850307") << dflt;
    QTest::newRow("sex empty") << json(found(QString(), QStringLiteral("01 汉族"))) << true << QString()
                               << QStringLiteral("01") << QStringLiteral("汉族") << QStringLiteral("19850307") << dflt;
    // An empty nation leaves both Nation and NationName empty without failing the parse.
    QTest::newRow("nation empty") << json(found(QStringLiteral("1 男"), QString())) << true << QStringLiteral("1")
                                  << QString() << QString() << QStringLiteral("19850307") << dflt;
    QJsonObject oddBirth = found(QStringLiteral("1 男"), QStringLiteral("01 汉族"));
    oddBirth[QStringLiteral("csrq")] = QStringLiteral("1985年3月");
    // A birth date not in year-month-day form leaves BirthDay empty but does not fail the answer.
    QTest::newRow("birth date in another form") << json(oddBirth) << true << QStringLiteral("1") << QStringLiteral("01")
                                                << QStringLiteral("汉族") << QString() << dflt;
    // A refusal copies the service's Msg into QueryMsg.
    QTest::newRow("not found") << json({{QStringLiteral("IsSuccess"), false},
                                        {QStringLiteral("Msg"), QStringLiteral("查无此人")}})
                               << false << QString() << QString() << QString() << QString()
                               << QStringLiteral("查无此人");
    // A refusal without Msg empties QueryMsg rather than keeping the default.
    QTest::newRow("refused without a reason") << json({{QStringLiteral("IsSuccess"), false}}) << false << QString()
                                              << QString() << QString() << QString() << QString();
    // A body that is not JSON fails and leaves QueryMsg at its default.
    QTest::newRow("no JSON") << QByteArray("<html>error</html>") << false << QString() << QString() << QString()
                             << QString() << dflt;
}

void QueryCKTest::answer()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, sex);
    QFETCH(QString, nation);
    QFETCH(QString, nationName);
    QFETCH(QString, birthDay);
    QFETCH(QString, message);

    TCKQueryResult result;
    // The parser is static and takes the same lookup a live query would use, so no server is
    // needed here.
    QCOMPARE(QueryCKInterface::TQueryCKInterface::Func_ParseQueryResult(body, result, regionName), ok);
    QCOMPARE(result.Person.Sex, sex);
    QCOMPARE(result.Person.Nation, nation);
    QCOMPARE(result.NationName, nationName);
    QCOMPARE(result.Person.BirthDay, birthDay);
    QCOMPARE(result.QueryMsg, message);
    // Region is the code alone, cut from "code name", and RegionName comes from regionName().
    if (ok) {
        // The answer fills the person's own fields; the key-person slots stay empty.
        QCOMPARE(result.Person.Name, QStringLiteral("张三"));
        QCOMPARE(result.Person.Region, QStringLiteral("110101"));
        QCOMPARE(result.RegionName, QStringLiteral("北京市东城区"));
        QCOMPARE(result.Person.Address, QStringLiteral("北京市东城区景山前街4号"));
        QVERIFY(result.Person.ZDRYBH.isEmpty() && result.Person.XL.isEmpty() && result.Person.SG.isEmpty() &&
                result.Person.ZDRYLXDM.isEmpty());
    }
}

void QueryCKTest::transport_data()
{
    QTest::addColumn<QJsonObject>("person"); // the stand-in's fixture for the number; empty: none
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("photo");
    QTest::addColumn<QString>("message");

    const QString dflt = TCKQueryResult().QueryMsg;
    // The stand-in adds IsSuccess itself.
    QJsonObject withPhoto = found(QStringLiteral("1 男"), QStringLiteral("01 汉族"));
    withPhoto.remove(QStringLiteral("IsSuccess"));
    // A real JPEG, base64-encoded as the service sends photos; a filled CardPhoto after a query
    // shows it was accepted.
    withPhoto[QStringLiteral("photo")] = QString::fromLatin1(solidJpeg(Qt::darkRed).toBase64());
    QJsonObject brokenPhoto = withPhoto;
    // Per the row name, this value is not a picture: the query must still succeed, only with
    // CardPhoto empty.
    brokenPhoto[QStringLiteral("photo")] = QStringLiteral("bm90IGEgcGljdHVyZQ==");
    QTest::newRow("found with photo") << withPhoto << QStringLiteral("normal") << true << true << dflt;
    QTest::newRow("photo that is no picture") << brokenPhoto << QStringLiteral("normal") << true << false << dflt;
    QTest::newRow("not found") << QJsonObject() << QStringLiteral("normal") << false << false
                               << QStringLiteral("查无此人");
    // These two rows rely on their delays falling on either side of the 2500 ms time-out that
    // transport() sets.
    QTest::newRow("slow, within the time-out") << withPhoto << QStringLiteral("slow 1") << true << true << dflt;
    QTest::newRow("slower than the time-out") << withPhoto << QStringLiteral("slow 4") << false << false << dflt;
    QTest::newRow("server error") << withPhoto << QStringLiteral("http500") << false << false << dflt;
    QTest::newRow("empty answer") << withPhoto << QStringLiteral("empty") << false << false << dflt;
    QTest::newRow("null answer") << withPhoto << QStringLiteral("null") << false << false << dflt;
    QTest::newRow("silence") << withPhoto << QStringLiteral("silent") << false << false << dflt;
}

void QueryCKTest::transport()
{
    QFETCH(QJsonObject, person);
    QFETCH(QString, mode);
    QFETCH(bool, ok);
    QFETCH(bool, photo);
    QFETCH(QString, message);

    // An empty person leaves init()'s empty fixture in place, which yields the not-found answer.
    if (!person.isEmpty())
        setPopulation({{Listed, person}});
    // An unknown mode text parses to nothing, and QVERIFY stops the row before any query runs.
    const std::optional<ServiceFaultMode> fault = ServiceFaultMode::parse(mode);
    QVERIFY(fault);
    m_services->setMode(fault);
    QueryCKInterface::TQueryCKInterface query(settingsFor(*m_services, 2500), regionName);
    QSignalSpy finished(&query, &QueryCKInterface::TQueryCKInterface::Finished);
    query.Func_QueryPersonInfo(Listed);
    // Ten seconds is well beyond the 2500 ms time-out, so a silent server still ends through the
    // client's own time-out.
    QVERIFY(finished.wait(10000));
    // Exactly one Finished per query, whether it succeeds, times out or fails.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(query.QueryOk(), ok);
    QCOMPARE(!query.Result().Person.CardPhoto.isEmpty(), photo);
    QCOMPARE(query.Result().QueryMsg, message);
    if (ok)
        QCOMPARE(query.Result().Person.Name, QStringLiteral("张三"));
    // One request even after failures: the client does not retry.
    QCOMPARE(m_services->requests().size(), 1);
    QCOMPARE(m_services->requests()[0].method, QByteArray("POST"));
    QCOMPARE(m_services->requests()[0].service, QStringLiteral("population"));
}

void QueryCKTest::passwordCannotChangeTheForm()
{
    // Built without a region lookup; only the request body matters here.
    QueryCKInterface::TQueryCKInterface query(settingsFor(*m_services));
    QSignalSpy finished(&query, &QueryCKInterface::TQueryCKInterface::Finished);
    // A number ending in X checks that the letter is sent as is.
    query.Func_QueryPersonInfo(QStringLiteral("11010119850307001X"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_services->requests().size(), 1);
    const ServiceRequest& request = m_services->requests()[0];
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    const QUrlQuery form(QString::fromLatin1(request.body));
    // Exactly four fields: an unescaped & or # in the password would split or cut the body and
    // change this count or the values below.
    QCOMPARE(form.queryItems().size(), 4);
    QCOMPARE(form.queryItemValue(QStringLiteral("CardId"), QUrl::FullyDecoded), QStringLiteral("11010119850307001X"));
    QCOMPARE(form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), QStringLiteral("qmrx##K(T%E&L"));
    QCOMPARE(form.queryItemValue(QStringLiteral("regionid"), QUrl::FullyDecoded), QStringLiteral("3201"));
    QCOMPARE(form.queryItemValue(QStringLiteral("queryip"), QUrl::FullyDecoded), QStringLiteral("127.0.0.1"));
}

void QueryCKTest::cancelEndsTheQuery()
{
    m_services->setMode(ServiceFaultMode{ServiceFaultMode::Silent, 0});
    // A 60 s time-out, so within the QTRY wait only Cancel() can end the query.
    QueryCKInterface::TQueryCKInterface query(settingsFor(*m_services, 60000));
    QSignalSpy finished(&query, &QueryCKInterface::TQueryCKInterface::Finished);
    query.Func_QueryPersonInfo(Listed);
    // Waiting until the request has arrived makes Cancel() hit a query that is in flight.
    QTRY_COMPARE(m_services->requests().size(), 1);
    query.Cancel();
    // Cancelling still emits Finished once, with the query failed and no longer running.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(query.QueryOk(), false);
    QVERIFY(!query.IsRunning());
}

// QTEST_MAIN provides the application object and event loop that the network client and the signal
// spies need.
QTEST_MAIN(QueryCKTest)
#include "test_querycki.moc"
