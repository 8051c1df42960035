/*
 * Tests the SOAP client for the upload service against a local test server that records each
 * request and replies with a fixed answer. Each test builds a client on the server's URL and calls
 * one upload operation. It then parses the recorded body back into an XML tree and checks element
 * names, order, namespace and values. The failure tests check two things: a SOAP fault becomes a
 * false return with a composed error text, and a field holding a character XML cannot carry stops
 * the call before any request is sent.
 */
#include "AirPortUpload.h"
#include "SoapClient.h"
#include "SoapTestServer.h"

#include <QTest>

namespace {
const QString Namespace = QStringLiteral("ZORV.AirPort.UploadService");

// Registration fields that domestic and foreign records both send after their own fields, in this
// order. Each test appends this list to its expected child names, so the shared tail is checked in
// order by both.
const QStringList RegistrationTail = {
    "F_REGPERSON", "F_REGTIME",  "F_REGLINKTYPE", "F_UPLOADTIME", "F_COMPANYNUM",   "F_TERMINALNUM", "F_VERSION",
    "F_PHOTO",     "F_PHOTO_XC", "F_ORDERID",     "F_TRAINNUM",   "F_STARTSTATION", "F_ENDSTATION",  "F_STARTTIME",
    "F_ENDTIME",   "F_FIELD1",   "F_FIELD2",      "F_FIELD3",     "F_FIELD4",       "F_FIELD5",      "F_FIELD6",
    "F_FIELD7",    "F_FIELD8",   "F_FIELD9",      "F_FIELD10"};

// Puts the answer inside a response element and then inside soapEnvelope. For operation
// "Func_UploadLPersonInfo" and answer "1110", it yields Func_UploadLPersonInfoResponse holding
// Func_UploadLPersonInfoResult with text 1110.
QByteArray uploadAnswer(const QString& operation, const QString& answer)
{
    return soapEnvelope(QStringLiteral("<%1Response xmlns=\"ZORV.AirPort.UploadService\"><%1Result>%2</%1Result>"
                                       "</%1Response>")
                            .arg(operation, answer));
}

// Every text field gets its own name as value, so a field sent under the wrong name shows.
TLUploadPersonInfo domesticRecord()
{
    TLUploadPersonInfo r;
    r.F_PERSONID = "JCZ33010000012024030112000001L01";
    r.F_NAME = "张三";
    r.F_NAME_QP = "ZS";
    r.F_SEX = "1";
    r.F_BIRTHDAY = "19800101";
    r.F_NATION = "01";
    r.F_CARDTYPE = "11";
    r.F_CARDNUM = "33010219800101001X";
    r.F_REGION = "330102";
    // The address carries '<', '>' and '&', so reading it back unchanged shows that the client
    // escapes XML markup in text.
    r.F_ADDRESS = "浙江省杭州市<上城区>&1号";
    r.F_REGPERSON = "op01";
    r.F_REGTIME = "202403011200";
    r.F_REGLINKTYPE = "0";
    r.F_UPLOADTIME = "202403011201";
    r.F_COMPANYNUM = "C01";
    r.F_TERMINALNUM = "JCZ3301000001";
    r.F_VERSION = "1.0.0.1";
    // The length 18 is passed because the literal holds NUL bytes, and the const char* constructor
    // alone would stop at the first one.
    r.F_PHOTO = QByteArray("\xFF\xD8\xFF\xE0 card photo \x00\x01", 18);
    r.F_PHOTO_XC = QByteArray("\xFF\xD8 scene", 8);
    r.F_ORDERID = "20240301120000123";
    r.F_TRAINNUM = "G7301";
    r.F_STARTSTATION = "杭州东";
    r.F_ENDSTATION = "上海虹桥";
    r.F_STARTTIME = "1230";
    r.F_ENDTIME = "1335";
    // Only three of the ten free fields are filled; the rest must still be sent as empty elements,
    // which the F_FIELD2 check confirms.
    r.F_FIELD1 = "f1";
    r.F_FIELD5 = "f5";
    r.F_FIELD10 = "f10";
    return r;
}
} // namespace

class TestUploadService : public QObject
{
    Q_OBJECT

private slots:
    void domesticEnvelopeReadsBack();
    void foreignEnvelopeReadsBack();
    void faultIsReported();
    void valueOutsideXmlIsNotSent();
};

void TestUploadService::domesticEnvelopeReadsBack()
{
    SoapTestServer server;
    server.setAnswer(200, uploadAnswer(QStringLiteral("Func_UploadLPersonInfo"), QStringLiteral("1110")));
    ZORV_AirPort_UploadServiceSoap service(QUrl(server.url(QStringLiteral("/UploadService.asmx"))));
    // Only the second value is read back, as F_SOFTDOGID; the three names must appear in the order
    // checked below.
    service.setHeader({QStringLiteral("W01"), QStringLiteral("DOG-9"), QStringLiteral("JCZ")});
    const TLUploadPersonInfo record = domesticRecord();
    QString result;
    QString error;
    QVERIFY2(service.Func_UploadLPersonInfo(record, result, error), qPrintable(error));
    QCOMPARE(result, QStringLiteral("1110"));

    QCOMPARE(server.requests.size(), 1);
    const RecordedRequest& request = server.requests.first();
    QCOMPARE(request.path, QByteArray("/UploadService.asmx"));
    // The SOAPAction value is the namespace, a slash and the operation name, wrapped in double
    // quotes. The header is looked up by its lowercase name.
    QCOMPARE(request.headers.value("soapaction"), QByteArray("\"ZORV.AirPort.UploadService/Func_UploadLPersonInfo\""));
    const XmlNode envelope = parseXml(request.body);
    // The outer Header is the SOAP header element; the inner one is the service's own header,
    // which must sit in the service namespace.
    const XmlNode* header = envelope.child(QStringLiteral("Header"))->child(QStringLiteral("Header"));
    QVERIFY(header);
    QCOMPARE(header->namespaceUri, Namespace);
    QCOMPARE(header->childNames(), QStringList({"F_WICKETID", "F_SOFTDOGID", "F_COMPANYTYPE"}));
    QCOMPARE(header->child(QStringLiteral("F_SOFTDOGID"))->text, QStringLiteral("DOG-9"));

    const XmlNode* operation = envelope.child(QStringLiteral("Body"))->child(QStringLiteral("Func_UploadLPersonInfo"));
    QVERIFY(operation);
    QCOMPARE(operation->namespaceUri, Namespace);
    const XmlNode* person = operation->child(QStringLiteral("aPersonInfo"));
    QVERIFY(person);
    QCOMPARE(person->namespaceUri, Namespace);
    // The whole list is compared, so a missing, extra or reordered element fails the test.
    QCOMPARE(person->childNames(), QStringList({"F_PERSONID", "F_NAME", "F_NAME_QP", "F_SEX", "F_BIRTHDAY", "F_NATION",
                                                "F_CARDTYPE", "F_CARDNUM", "F_REGION", "F_ADDRESS"}) +
                                       RegistrationTail);
    QCOMPARE(person->child(QStringLiteral("F_NAME"))->text, record.F_NAME);
    QCOMPARE(person->child(QStringLiteral("F_ADDRESS"))->text, record.F_ADDRESS);
    QCOMPARE(person->child(QStringLiteral("F_ENDSTATION"))->text, record.F_ENDSTATION);
    QCOMPARE(person->child(QStringLiteral("F_FIELD10"))->text, record.F_FIELD10);
    QCOMPARE(person->child(QStringLiteral("F_FIELD2"))->text, QString());
    // Binary photos travel as base64 text, so they are decoded before comparing with the raw
    // bytes, NUL included.
    QCOMPARE(QByteArray::fromBase64(person->child(QStringLiteral("F_PHOTO"))->text.toLatin1()), record.F_PHOTO);
    QCOMPARE(QByteArray::fromBase64(person->child(QStringLiteral("F_PHOTO_XC"))->text.toLatin1()), record.F_PHOTO_XC);
}

void TestUploadService::foreignEnvelopeReadsBack()
{
    SoapTestServer server;
    server.setAnswer(200, uploadAnswer(QStringLiteral("Func_UploadFPersonInfo"), QStringLiteral("已接收")));
    // A different path than the domestic test, showing that the client posts to whatever path the
    // URL carries.
    ZORV_AirPort_UploadServiceSoap service(QUrl(server.url(QStringLiteral("/Upload.asmx"))));
    TFUploadPersonInfo record;
    record.F_PERSONID = "JCZ33010000012024030112000001F01";
    record.F_SURNAME = "SMITH";
    record.F_ENGNAME = "JOHN SMITH";
    record.F_NATIONALITY = "GBR";
    record.F_VISANUM = "V123";
    record.F_STAYDATE = "30";
    record.F_PHOTO = "jpeg";
    QString result;
    QString error;
    QVERIFY2(service.Func_UploadFPersonInfo(record, result, error), qPrintable(error));
    // The result text is passed back as sent, so a non-numeric answer comes through unchanged.
    QCOMPARE(result, QStringLiteral("已接收"));

    const RecordedRequest& request = server.requests.first();
    QCOMPARE(request.headers.value("soapaction"), QByteArray("\"ZORV.AirPort.UploadService/Func_UploadFPersonInfo\""));
    const XmlNode envelope = parseXml(request.body);
    // No header was set: none is sent.
    QVERIFY(!envelope.child(QStringLiteral("Header")));
    const XmlNode* person = envelope.child(QStringLiteral("Body"))
                                ->child(QStringLiteral("Func_UploadFPersonInfo"))
                                ->child(QStringLiteral("aPersonInfo"));
    QVERIFY(person);
    QCOMPARE(person->childNames(), QStringList({"F_PERSONID", "F_SURNAME", "F_ENGNAME", "F_SEX", "F_BIRTHDAY",
                                                "F_NATIONALITY", "F_CARDTYPE", "F_CARDNUM", "F_VISATYPE", "F_VISANUM",
                                                "F_VISAORG", "F_ENTERPORT", "F_ENTERDATE", "F_STAYDATE"}) +
                                       RegistrationTail);
    QCOMPARE(person->child(QStringLiteral("F_ENGNAME"))->text, record.F_ENGNAME);
    QCOMPARE(person->child(QStringLiteral("F_STAYDATE"))->text, record.F_STAYDATE);
    QCOMPARE(QByteArray::fromBase64(person->child(QStringLiteral("F_PHOTO"))->text.toLatin1()), record.F_PHOTO);
    // F_PHOTO_XC was never set and arrives as an empty element.
    QCOMPARE(person->child(QStringLiteral("F_PHOTO_XC"))->text, QString());
}

void TestUploadService::faultIsReported()
{
    SoapTestServer server;
    // HTTP 500 with a fault body, as a SOAP server sends for a fault.
    server.setAnswer(500, soapEnvelope(QStringLiteral("<soap:Fault><faultcode>soap:Client</faultcode>"
                                                      "<faultstring>表头验证失败</faultstring></soap:Fault>")));
    ZORV_AirPort_UploadServiceSoap service(QUrl(server.url(QStringLiteral("/Upload.asmx"))));
    // Preset to "old" so the test shows that a failed call clears the result rather than leaving
    // the previous value.
    QString result = QStringLiteral("old");
    QString error;
    QVERIFY(!service.Func_UploadLPersonInfo(domesticRecord(), result, error));
    QCOMPARE(result, QString());
    // The error joins a fixed prefix, the faultstring and, in parentheses, the faultcode.
    QCOMPARE(error, QStringLiteral("服务端返回SOAP错误:表头验证失败(soap:Client)"));
}

void TestUploadService::valueOutsideXmlIsNotSent()
{
    SoapTestServer server;
    // No answer is set, since the call must fail before anything is sent; the empty request list
    // at the end proves it.
    ZORV_AirPort_UploadServiceSoap service(QUrl(server.url(QStringLiteral("/Upload.asmx"))));
    TLUploadPersonInfo record = domesticRecord();
    // U+0002 is not allowed in XML 1.0 text, so the client must refuse the record and name the
    // offending field in the error.
    record.F_ADDRESS = QStringLiteral("bad\x02text");
    QString result;
    QString error;
    QVERIFY(!service.Func_UploadLPersonInfo(record, result, error));
    QVERIFY2(error.contains(QStringLiteral("F_ADDRESS")), qPrintable(error));
    QVERIFY(server.requests.isEmpty());
}

QTEST_GUILESS_MAIN(TestUploadService)
#include "test_uploadservice.moc"
