/*
 * Drives the configuration-service client against a local SoapTestServer and checks each stage of
 * a call. It covers how the endpoint URL is built from the installation record, what the POSTed
 * SOAP 1.1 envelope and its encoded header carry, which answer shapes are read or refused and with
 * what error text, and how faults, refused connections, silence and calls from a worker thread
 * reach the day's log. Every test runs inside its own TestHome, made in init() and dropped in
 * cleanup(). configAnswer builds the server's answers, and install() points the client at the
 * server's port.
 */
#include "ConfigInfoLib.h"
#include "ConfigService.h"
#include "SoapClient.h"
#include "SoapTestServer.h"
#include "StrOper.h"
#include "TestHome.h"
#include "TestLog.h"

#include <QTest>
#include <QThread>

#include <memory>

namespace {
// Prefix that every logged fetch failure starts with; the tests append the specific reason after
// it and look for the whole line in the log.
const QString FetchFailed = QStringLiteral("获取系统配置信息失败,TConfigInfo->Func_GetSysConfigInfo中错误:");

// Wraps a result fragment in the Func_GetSysConfigInfoResponse and Result elements in the
// service's namespace, then in a SOAP envelope. Tests then write only the fields inside the
// result.
QByteArray configAnswer(const QString& result)
{
    return soapEnvelope(QStringLiteral("<Func_GetSysConfigInfoResponse xmlns=\"ZORV.ConfigService\">"
                                       "<Func_GetSysConfigInfoResult>") +
                        result + QStringLiteral("</Func_GetSysConfigInfoResult></Func_GetSysConfigInfoResponse>"));
}

// Installation record aimed at this test server on the loopback address. CompanyNum holds Chinese
// characters, so the header test also covers text beyond ASCII.
TInstallInfo install(const SoapTestServer& server)
{
    TInstallInfo info;
    info.CompanyType = QStringLiteral("JCZ");
    info.CompanyId = QStringLiteral("3301000001");
    info.CompanyNum = QStringLiteral("C-杭州东站");
    info.InstallId = QStringLiteral("A1B2C3D4E5");
    info.ConfigServiceHost = QStringLiteral("127.0.0.1");
    // The port comes from the server, so each test reaches its own listener rather than a fixed
    // port.
    info.ConfigServicePort = QString::number(server.port());
    info.ConfigServicePath = QStringLiteral("ConfigService.asmx");
    return info;
}

// The receiver's side of EncodeHeaderStr: every second character is filler.
QString decodeHeaderStr(const QString& encoded)
{
    // Keeps characters 0, 2, 4 and so on. For example, "Q*U*J*D" yields "QUJD" before the Base64
    // decode. An encoded text of n Base64 characters therefore has 2n-1 characters, which is what
    // the header test checks.
    QString base64;
    for (qsizetype i = 0; i < encoded.size(); i += 2)
        base64 += encoded[i];
    return TStrOper::Base64Decode(base64);
}
} // namespace

// Qt Test calls init() before and cleanup() after each test slot, so no two tests share a
// TestHome.
class TestConfigService : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void serviceAddress_data();
    void serviceAddress();
    void headerCarriesEncodedInstallation();
    void answerShapes_data();
    void answerShapes();
    void codeResultIsRead();
    void faultWithStatus500IsLogged();
    void unreachableServiceIsLogged();
    void silentServiceTimesOut();
    void callFromWorkerThread();
    void valueOutsideXmlIsRefused();

private:
    // Owned by the fixture; it is non-null only between init() and cleanup().
    std::unique_ptr<TestHome> m_home;
};

void TestConfigService::serviceAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("address");
    QTest::newRow("with port") << "10.1.2.3"
                               << "8080"
                               << "ConfigService.asmx"
                               << "http://10.1.2.3:8080/ConfigService.asmx";
    QTest::newRow("empty port, no colon") << "config.local"
                                          << ""
                                          << "svc/Config.asmx"
                                          << "http://config.local/svc/Config.asmx";
    QTest::newRow("blank port, no colon") << "config.local"
                                          << "   "
                                          << "Config.asmx"
                                          << "http://config.local/Config.asmx";
    QTest::newRow("each part trimmed") << " 10.1.2.3 "
                                       << " 81 "
                                       << " Config.asmx "
                                       << "http://10.1.2.3:81/Config.asmx";
}

// ServiceAddress is static and reads only the three address fields, so the rest of the record
// stays default.
void TestConfigService::serviceAddress()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, path);
    QFETCH(QString, address);
    TInstallInfo info;
    info.ConfigServiceHost = host;
    info.ConfigServicePort = port;
    info.ConfigServicePath = path;
    QCOMPARE(TConfigInfo::ServiceAddress(info), address);
}

// The answer carries only a result code. With this one the call returns false and logs the message
// checked at the end, so the request the server recorded is what this test inspects.
void TestConfigService::headerCarriesEncodedInstallation()
{
    SoapTestServer server;
    QVERIFY(server.isListening());
    server.setAnswer(200, configAnswer(QStringLiteral("<F_OPERRESULT>4001</F_OPERRESULT>")));
    const TInstallInfo info = install(server);
    TConfigInfo client(info, QStringLiteral("202403011230"));
    QVERIFY(!client.Func_GetSysConfigInfo());

    // Exactly one recorded request shows the client sent the call once, without retrying.
    QCOMPARE(server.requests.size(), 1);
    const RecordedRequest& request = server.requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/ConfigService.asmx"));
    // The recorded header names are looked up in lower case. SOAPAction is the quoted namespace, a
    // slash and the operation name.
    QCOMPARE(request.headers.value("soapaction"), QByteArray("\"ZORV.ConfigService/Func_GetSysConfigInfo\""));
    QCOMPARE(request.headers.value("content-type"), QByteArray("text/xml; charset=utf-8"));

    // The body is parsed namespace-aware. The envelope must be in the SOAP 1.1 namespace that
    // TSoapClient exposes.
    const XmlNode envelope = parseXml(request.body);
    QCOMPARE(envelope.name, QStringLiteral("Envelope"));
    QCOMPARE(envelope.namespaceUri, TSoapClient::EnvelopeNamespace);
    // The SOAP Header holds a second element named Header in the service's namespace. Its four
    // children must appear in exactly the order listed below.
    const XmlNode* soapHeader = envelope.child(QStringLiteral("Header"));
    QVERIFY(soapHeader);
    const XmlNode* header = soapHeader->child(QStringLiteral("Header"));
    QVERIFY(header);
    QCOMPARE(header->namespaceUri, QStringLiteral("ZORV.ConfigService"));
    QCOMPARE(header->childNames(), QStringList({"F_CUSTOMERID", "F_COMPANYID", "F_SOFTDOGID", "F_COMPANYTYPE"}));
    const QString customer = header->child(QStringLiteral("F_CUSTOMERID"))->text;
    // The length ties the encoding to Base64 with one filler after each character but the last. An
    // 8-character Base64 text, for instance, must give 15 characters here.
    QCOMPARE(customer.size(), 2 * TStrOper::Base64Encode(info.CompanyNum).size() - 1);
    QCOMPARE(decodeHeaderStr(customer), info.CompanyNum);
    QCOMPARE(decodeHeaderStr(header->child(QStringLiteral("F_COMPANYID"))->text), info.CompanyId);
    QCOMPARE(decodeHeaderStr(header->child(QStringLiteral("F_SOFTDOGID"))->text), info.InstallId);
    // F_COMPANYTYPE is plain Base64 with no filler, so it is compared to the encoded value
    // directly rather than decoded.
    QCOMPARE(header->child(QStringLiteral("F_COMPANYTYPE"))->text, TStrOper::Base64Encode(info.CompanyType));

    const XmlNode* body = envelope.child(QStringLiteral("Body"));
    QVERIFY(body);
    const XmlNode* operation = body->child(QStringLiteral("Func_GetSysConfigInfo"));
    QVERIFY(operation);
    QCOMPARE(operation->namespaceUri, QStringLiteral("ZORV.ConfigService"));
    // aLastTime carries the constructor's second argument unchanged.
    QCOMPARE(operation->child(QStringLiteral("aLastTime"))->text, QStringLiteral("202403011230"));
    QVERIFY(todaysLog().contains(QStringLiteral("没有要更新的配置项")));
}

// Each row holds the raw HTTP body, whether reading must succeed, a text the error must contain
// and the number of items expected. Success rows give an empty error part, which any error string
// contains.
void TestConfigService::answerShapes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("errorPart");
    QTest::addColumn<int>("items");

    // One well-formed item without F_ITEMMEMO, so reading it also shows that a missing optional
    // field comes back as a null QString.
    const QString item = QStringLiteral("<SysConfigInfo><F_ID>7</F_ID><F_ITEMID>S0007</F_ITEMID>"
                                        "<F_ITEMVALUE>MTIzNDU=</F_ITEMVALUE><F_OPERTIME>202403011200</F_OPERTIME>"
                                        "</SysConfigInfo>");
    QTest::newRow("well formed") << configAnswer("<F_OPERRESULT>1110</F_OPERRESULT><F_CONFIGLIST>" + item + item +
                                                 "</F_CONFIGLIST>")
                                 << true << "" << 2;
    QTest::newRow("unknown elements are ignored")
        << configAnswer("<F_OPERRESULT>1110</F_OPERRESULT><F_NEW>x</F_NEW><F_CONFIGLIST>" + item + "</F_CONFIGLIST>")
        << true << "" << 1;
    // xsi:nil on the list reads as an empty list, not as an error.
    QTest::newRow("nil list is empty") << configAnswer(
                                              "<F_OPERRESULT>1110</F_OPERRESULT><F_CONFIGLIST xsi:nil=\"true\"/>")
                                       << true << "" << 0;
    QTest::newRow("not xml") << QByteArray("Service Unavailable") << false << "应答不是有效的XML" << 0;
    // Cutting the envelope at 150 bytes leaves an unfinished document. The parser then reports
    // invalid XML instead of a missing element.
    QTest::newRow("truncated") << configAnswer("<F_OPERRESULT>1110</F_OPERRESULT>").left(150) << false
                               << "应答不是有效的XML" << 0;
    QTest::newRow("html page") << QByteArray("<html><body>login</body></html>") << false << "应答不是SOAP 1.1信封" << 0;
    // A SOAP 1.2 namespace is refused with the same message as an HTML page; only the SOAP 1.1
    // envelope is accepted.
    QTest::newRow("SOAP 1.2 envelope")
        << QByteArray("<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>") << false
        << "应答不是SOAP 1.1信封" << 0;
    QTest::newRow("empty body") << soapEnvelope("") << false << "缺少SOAP Body内容" << 0;
    // The fault's faultstring is carried into the error text.
    QTest::newRow("fault") << soapEnvelope("<soap:Fault><faultcode>soap:Server</faultcode>"
                                           "<faultstring>服务器内部错误</faultstring></soap:Fault>")
                           << false << "服务器内部错误" << 0;
    QTest::newRow("another operation's answer")
        << soapEnvelope("<Func_GetUpdateCodeInfoResponse xmlns=\"ZORV.ConfigService\"/>") << false
        << "应答不是Func_GetSysConfigInfo的结果" << 0;
    QTest::newRow("no result element") << soapEnvelope("<Func_GetSysConfigInfoResponse xmlns=\"ZORV.ConfigService\"/>")
                                       << false << "缺少元素Func_GetSysConfigInfoResult" << 0;
    // Without F_OPERRESULT the result is refused, so the result code is a required element.
    QTest::newRow("no result code") << configAnswer("<F_CONFIGLIST/>") << false << "缺少元素" << 0;
    QTest::newRow("result code not a string")
        << configAnswer("<F_OPERRESULT><a>1110</a></F_OPERRESULT>") << false << "不是字符串" << 0;
    QTest::newRow("list of something else")
        << configAnswer("<F_OPERRESULT>1110</F_OPERRESULT><F_CONFIGLIST><TCodeInfo/></F_CONFIGLIST>") << false
        << "含有非SysConfigInfo的内容" << 0;
    QTest::newRow("item without key") << configAnswer("<F_OPERRESULT>1110</F_OPERRESULT><F_CONFIGLIST><SysConfigInfo>"
                                                      "<F_ITEMVALUE>MQ==</F_ITEMVALUE></SysConfigInfo></F_CONFIGLIST>")
                                      << false << "缺少元素SysConfigInfo/F_ITEMID" << 0;
    // A prolog with an internal document type that declares an entity is refused before the
    // envelope is read, and the error names the document type definition.
    QTest::newRow("document type with entities")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaa\">]>") + soapEnvelope("").mid(38) << false
        << "文档类型定义" << 0;
}

// parseAnswer and ReadConfigResult are chained with &&. A failed parse therefore never reaches
// ReadConfigResult and leaves result at its defaults, which is why every failing row expects 0
// items.
void TestConfigService::answerShapes()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(QString, errorPart);
    QFETCH(int, items);
    TSoapElement element;
    ConfigResultInfo result;
    QString error;
    const bool read = TSoapClient::parseAnswer(answer, QStringLiteral("Func_GetSysConfigInfo"), element, error) &&
                      ZORV_ConfigServiceSoap::ReadConfigResult(element, result, error);
    QCOMPARE(read, ok);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    QCOMPARE(result.F_CONFIGLIST.size(), items);
    // All rows with items use the same item text, so checking the first item is enough.
    if (items > 0) {
        QCOMPARE(result.F_OPERRESULT, QStringLiteral("1110"));
        QCOMPARE(result.F_CONFIGLIST.first().F_ID, QStringLiteral("7"));
        QCOMPARE(result.F_CONFIGLIST.first().F_ITEMID, QStringLiteral("S0007"));
        QCOMPARE(result.F_CONFIGLIST.first().F_ITEMVALUE, QStringLiteral("MTIzNDU="));
        QCOMPARE(result.F_CONFIGLIST.first().F_ITEMMEMO, QString());
        QCOMPARE(result.F_CONFIGLIST.first().F_OPERTIME, QStringLiteral("202403011200"));
    }
}

// Calls the service proxy directly with a URL and a different operation, reading a code list. The
// second TCodeInfo has no F_NAME, and reading still succeeds.
void TestConfigService::codeResultIsRead()
{
    SoapTestServer server;
    server.setAnswer(200, soapEnvelope(QStringLiteral(
                              "<Func_GetUpdateRegionInfoResponse xmlns=\"ZORV.ConfigService\">"
                              "<Func_GetUpdateRegionInfoResult><F_OPERRESULT>1110</F_OPERRESULT>"
                              "<F_LASTTIME>20240301</F_LASTTIME><F_CODELIST>"
                              "<TCodeInfo><F_CODETYPE>R</F_CODETYPE><F_CODE>330100</F_CODE><F_NAME>杭州市</F_NAME>"
                              "</TCodeInfo><TCodeInfo><F_CODETYPE>R</F_CODETYPE><F_CODE>330102</F_CODE></TCodeInfo>"
                              "</F_CODELIST></Func_GetUpdateRegionInfoResult></Func_GetUpdateRegionInfoResponse>")));
    ZORV_ConfigServiceSoap service(QUrl(server.url(QStringLiteral("/Config.asmx"))));
    CodeResultInfo result;
    QString error;
    QVERIFY2(service.Func_GetUpdateRegionInfo(QStringLiteral("5"), result, error), qPrintable(error));
    QCOMPARE(result.F_LASTTIME, QStringLiteral("20240301"));
    QCOMPARE(result.F_CODELIST.size(), 2);
    QCOMPARE(result.F_CODELIST[0].F_NAME, QStringLiteral("杭州市"));
    QCOMPARE(result.F_CODELIST[1].F_CODE, QStringLiteral("330102"));
    // Finds the operation element in the recorded request, to check that the stamp argument was
    // sent as aModifyStamp.
    const XmlNode* operation =
        parseXml(server.requests.first().body).child(QStringLiteral("Body"))->child("Func_GetUpdateRegionInfo");
    QVERIFY(operation);
    QCOMPARE(operation->child(QStringLiteral("aModifyStamp"))->text, QStringLiteral("5"));
}

// An HTTP 500 status does not stop the fault from being read. The log line shows the faultstring
// followed by the faultcode in parentheses.
void TestConfigService::faultWithStatus500IsLogged()
{
    SoapTestServer server;
    server.setAnswer(500, soapEnvelope(QStringLiteral("<soap:Fault><faultcode>soap:Server</faultcode>"
                                                      "<faultstring>数据库不可用</faultstring></soap:Fault>")));
    TConfigInfo client(install(server), QString());
    QVERIFY(!client.Func_GetSysConfigInfo());
    QVERIFY2(todaysLog().contains(FetchFailed + QStringLiteral("服务端返回SOAP错误:数据库不可用(soap:Server)")),
             qPrintable(todaysLog()));
}

// The first server is destroyed when its block ends, so its port no longer listens when the client
// dials it. The second server only supplies the rest of the installation record.
void TestConfigService::unreachableServiceIsLogged()
{
    quint16 closedPort = 0;
    {
        SoapTestServer gone;
        closedPort = gone.port();
    }
    SoapTestServer server;
    TInstallInfo info = install(server);
    info.ConfigServicePort = QString::number(closedPort);
    TConfigInfo client(info, QString());
    QVERIFY(!client.Func_GetSysConfigInfo());
    const QString log = todaysLog();
    QVERIFY2(log.contains(FetchFailed), qPrintable(log));
    // Log lines end in CRLF, so one CRLF means the failed call wrote exactly one line.
    QCOMPARE(log.count(QStringLiteral("\r\n")), 1);
}

// The silent server records the request and never answers. A 200 ms read timeout makes the call
// give up quickly with the timeout message.
void TestConfigService::silentServiceTimesOut()
{
    SoapTestServer server;
    server.setSilent(true);
    TConfigInfo client(install(server), QString());
    client.setReadTimeout(200);
    QVERIFY(!client.Func_GetSysConfigInfo());
    QCOMPARE(server.requests.size(), 1);
    QVERIFY2(todaysLog().contains(FetchFailed + QStringLiteral("等待服务应答超时")), qPrintable(todaysLog()));
}

// The client is built and called entirely inside the worker thread. fetched starts true, so
// reading false afterwards shows the call ran there and failed with this result code.
void TestConfigService::callFromWorkerThread()
{
    SoapTestServer server;
    server.setAnswer(200, configAnswer(QStringLiteral("<F_OPERRESULT>1003</F_OPERRESULT>")));
    const TInstallInfo info = install(server);
    bool fetched = true;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TConfigInfo client(info, QString());
        fetched = client.Func_GetSysConfigInfo();
    }));
    worker->start();
    // The server answers from this thread's event loop while the worker waits in its own.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
    QVERIFY(!fetched);
    QCOMPARE(server.requests.size(), 1);
    QVERIFY(todaysLog().contains(QStringLiteral("获取系统配置信息失败,企业不存在")));
}

// XML 1.0 cannot carry the control character U+0001. buildEnvelope refuses to build the envelope,
// and its error names the offending element.
void TestConfigService::valueOutsideXmlIsRefused()
{
    TSoapClient client(QStringLiteral("ZORV.ConfigService"));
    QByteArray envelope;
    QString error;
    QVERIFY(!client.buildEnvelope(QStringLiteral("Func_GetSysConfigInfo"),
                                  {TSoapElement::Text(QStringLiteral("aLastTime"), QStringLiteral("2024\x01"))},
                                  envelope, error));
    QVERIFY2(error.contains(QStringLiteral("aLastTime")), qPrintable(error));
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestConfigService)
#include "test_configservice.moc"
