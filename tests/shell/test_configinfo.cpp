/*
 * Checks how system configuration items are fetched from a SOAP service on the local machine into
 * the item table, on SQLite and on PostgreSQL through two subclasses. A test server answers each
 * request with the envelope set by setAnswer and keeps the requests; answer and item build those
 * envelopes with base64 values and memos. Each test clears the log and the repair ini, sets an
 * answer and calls fetch. It then inspects the stored rows, the values read back through the
 * config module, the two ini files, the log and the last time sent in the next request. Failure
 * codes leave the table unchanged, invalid items are left out and hold the last time, and one
 * refused write leaves out every item of that answer.
 */
#include "ConfigDataModule.h"
#include "ConfigInfoLib.h"
#include "DbSession.h"
#include "DesCipher.h"
#include "FileOper.h"
#include "MainDataModule.h"
#include "RefusingTrigger.h"
#include "SoapTestServer.h"
#include "StrOper.h"
#include "SysOper.h"
#include "TestDatabase.h"
#include "TestLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {
// Log prefixes for a failed fetch and a failed item write; the tests look for them followed by the
// specific reason.
const QString FetchFailed = QStringLiteral("获取系统配置信息失败,TConfigInfo->Func_GetSysConfigInfo中错误:");
const QString WriteFailed = QStringLiteral("添加系统配置项时失败,TConfigInfo->AddSysConfigInfo中错误:");

// One item element, with value and memo base64-encoded as the service sends them; item 00000
// carries the new last fetch time as its value.
QString item(const QString& id, const QString& value, const QString& memo = QString(),
             const QString& operTime = QStringLiteral("202403011200"))
{
    return QStringLiteral("<SysConfigInfo><F_ID>1</F_ID><F_ITEMID>") + id + QStringLiteral("</F_ITEMID><F_ITEMVALUE>") +
           TStrOper::Base64Encode(value) + QStringLiteral("</F_ITEMVALUE><F_ITEMMEMO>") + TStrOper::Base64Encode(memo) +
           QStringLiteral("</F_ITEMMEMO><F_ITEMTYPE>0</F_ITEMTYPE><F_OPERTIME>") + operTime +
           QStringLiteral("</F_OPERTIME></SysConfigInfo>");
}

QByteArray answer(const QString& code, const QString& items = QString())
{
    // Wraps the result code and the items in the response element; the item list is empty unless
    // items are given.
    return soapEnvelope(QStringLiteral("<Func_GetSysConfigInfoResponse xmlns=\"ZORV.ConfigService\">"
                                       "<Func_GetSysConfigInfoResult><F_OPERRESULT>") +
                        code + QStringLiteral("</F_OPERRESULT><F_CONFIGLIST>") + items +
                        QStringLiteral("</F_CONFIGLIST></Func_GetSysConfigInfoResult>"
                                       "</Func_GetSysConfigInfoResponse>"));
}

// Every row of the item table as text: a fetch that must change nothing leaves it equal.
QStringList snapshot()
{
    QStringList rows;
    SqlCall call;
    if (call.exec(QStringLiteral("SELECT F_ItemId, F_ItemValue, F_ItemMemo, F_ItemType, F_OperTime FROM T_SysConfig "
                                 "ORDER BY F_ItemId")))
        while (call.next())
            rows << QStringList({call.value(0).toString(), call.value(1).toString(), call.value(2).toString(),
                                 call.value(3).toString(), call.value(4).toString()})
                        .join(QLatin1Char('|'));
    return rows;
}

struct StoredRow
{
    QString value;
    QString memo;
    QString type;
    QString operTime;
};

// Stored columns of one item; an absent item gives a row of empty strings.
StoredRow stored(const QString& itemId)
{
    StoredRow row;
    SqlCall call;
    if (call.exec(QStringLiteral("SELECT F_ItemValue, F_ItemMemo, F_ItemType, F_OperTime FROM T_SysConfig "
                                 "WHERE F_ItemId = ?"),
                  {itemId}) &&
        call.next())
        row = {call.value(0).toString(), call.value(1).toString(), call.value(2).toString(), call.value(3).toString()};
    return row;
}

QString repairIni()
{
    // The repair program's ini under the application path; init deletes it, so each test decides
    // whether it exists.
    return TSysOper::GetAppPath() + QStringLiteral("RepairConfig/RepairConfig.ini");
}
} // namespace

// The fetch against a configuration service on 127.0.0.1 and a real database; one subclass per backend.
class ConfigInfoTest : public QObject
{
    Q_OBJECT

public:
    explicit ConfigInfoTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void resultCodes_data();
    void resultCodes();
    void itemsAreStoredEnciphered();
    void base64ItemReadsBackThroughStore();
    void customerPhoneGoesToBothIniFiles();
    void customerPhoneWithoutRepairConfig();
    void repairUrlIsWrittenAsReceived();
    void invalidItemsAreLeftOutAndAskedForAgain();
    void failedWriteLeavesEarlierItemsOut();

private:
    bool fetch();

    TestDatabase::Backend m_backend;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    std::unique_ptr<SoapTestServer> m_server;
};

void ConfigInfoTest::initTestCase()
{
    // The database and the main module's connection come before the config module; the service
    // address then points at the port the test server listens on.
    m_db = std::make_unique<TestDatabase>(m_backend);
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    m_main = std::make_unique<TDM_Main>();
    QVERIFY(DM_Main->ReadInstallInfo());
    QVERIFY(DM_Main->GetConnectionDB());
    m_config = std::make_unique<TDM_Config>();
    m_server = std::make_unique<SoapTestServer>();
    QVERIFY(m_server->isListening());
    DM_Main->InstallInfo.ConfigServiceHost = QStringLiteral("127.0.0.1");
    DM_Main->InstallInfo.ConfigServicePort = QString::number(m_server->port());
    DM_Main->InstallInfo.ConfigServicePath = QStringLiteral("ConfigService.asmx");
}

void ConfigInfoTest::init()
{
    // Each test starts with no log, no repair ini and no recorded requests.
    QFile::remove(TFileOper::LogFilePath());
    QFile::remove(repairIni());
    m_server->requests.clear();
}

void ConfigInfoTest::cleanupTestCase()
{
    m_server.reset();
    m_config.reset();
    m_main.reset();
    m_db.reset();
}

bool ConfigInfoTest::fetch()
{
    // As the initialisation thread does: the time of the last fetch, then the fetch.
    DM_Config->Func_GetSysConfigLastTime();
    TConfigInfo client;
    return client.Func_GetSysConfigInfo();
}

void ConfigInfoTest::resultCodes_data()
{
    // Each code must give exactly one log line ending with the given text. 1110 with no items is
    // the success code with an empty list, and the fetch still counts as failed.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("line");
    QTest::newRow("4001") << "4001"
                          << "没有要更新的配置项";
    QTest::newRow("4002") << "4002"
                          << "未找到配置更新记录,无法更新系统配置";
    QTest::newRow("4003") << "4003"
                          << "未找到默认配置项,无法更新系统配置";
    QTest::newRow("1000") << "1000"
                          << "获取系统配置信息失败,企业已停用";
    QTest::newRow("1004") << "1004"
                          << "获取系统配置信息失败,企业状态未知";
    QTest::newRow("1003") << "1003"
                          << "获取系统配置信息失败,企业不存在";
    QTest::newRow("1111") << "1111"
                          << "验证企业信息时失败,不能获取配置信息";
    QTest::newRow("0001") << "0001"
                          << "解密表头错误,不能获取配置信息";
    QTest::newRow("other") << "2222"
                           << "获取系统配置信息失败,返回值:2222";
    QTest::newRow("success without items") << "1110"
                                           << "未获取到系统配置信息";
}

void ConfigInfoTest::resultCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, line);
    // Items beside a failure code are not the service's answer and stay unwritten.
    m_server->setAnswer(200, answer(code, code == QLatin1String("1110") ? QString() : item("S0099", "x")));
    const QStringList before = snapshot();
    QVERIFY(!fetch());
    // One request only, the table unchanged, and a log of a single CRLF-terminated line tagged
    // MAIN.
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(snapshot(), before);
    const QString log = todaysLog();
    QVERIFY2(log.endsWith(QStringLiteral("-----MAIN: ") + line + QStringLiteral("\r\n")), qPrintable(log));
    QCOMPARE(log.count(QStringLiteral("\r\n")), 1);
}

// A new item is stored with value and memo enciphered as hex, type 1 and the item's time. An
// existing item keeps its type and takes the new value, read back in plain text through
// GetLocalConfig. Item 00000 sets the last fetch time.
void ConfigInfoTest::itemsAreStoredEnciphered()
{
    const StoredRow before = stored(QStringLiteral("S0016"));
    QVERIFY(!before.type.isEmpty());
    m_server->setAnswer(200, answer("1110", item("S0098", "新的值", "测试项", "202403011230") + item("S0016", "9") +
                                                item("00000", "202403011230")));
    QVERIFY(fetch());

    const StoredRow added = stored(QStringLiteral("S0098"));
    QCOMPARE(added.value, ZorvdesLib::EncryptTextHex(QStringLiteral("新的值")).trimmed());
    QCOMPARE(added.memo, ZorvdesLib::EncryptTextHex(QStringLiteral("测试项")).trimmed());
    QCOMPARE(added.type, QStringLiteral("1"));
    QCOMPARE(added.operTime, QStringLiteral("202403011230"));
    const StoredRow updated = stored(QStringLiteral("S0016"));
    QCOMPARE(updated.value, ZorvdesLib::EncryptTextHex(QStringLiteral("9")).trimmed());
    QCOMPARE(updated.type, before.type);
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("S0016")), QStringLiteral("9"));
    QVERIFY(DM_Config->Func_GetSysConfigLastTime());
    QCOMPARE(DM_Config->LastConfigTime, QStringLiteral("202403011230"));

    const QString log = todaysLog();
    QVERIFY(log.contains(QStringLiteral("编号为【S0098】的配置项添加成功")));
    QVERIFY(log.contains(QStringLiteral("编号为【S0016】的配置项更新成功")));
    QVERIFY(log.contains(QStringLiteral("编号为【00000】的配置项更新成功")));

    // The next fetch asks for what changed since this one.
    m_server->requests.clear();
    m_server->setAnswer(200, answer("4001"));
    QVERIFY(!fetch());
    // The operation element of the request body carries the last time in aLastTime.
    const XmlNode* operation =
        parseXml(m_server->requests.first().body).child("Body")->child(QStringLiteral("Func_GetSysConfigInfo"));
    QCOMPARE(operation->child(QStringLiteral("aLastTime"))->text, QStringLiteral("202403011230"));
}

// C0008 is stored as base64 rather than enciphered, and still reads back in plain text.
void ConfigInfoTest::base64ItemReadsBackThroughStore()
{
    m_server->setAnswer(200, answer("1110", item("C0008", "Y")));
    QVERIFY(fetch());
    QCOMPARE(stored(QStringLiteral("C0008")).value, TStrOper::Base64Encode(QStringLiteral("Y")));
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("C0008")), QStringLiteral("Y"));
}

// S0007 goes to the local config and to CompanyTel in the config ini, and because the repair ini
// already exists, also there, where its other keys are kept.
void ConfigInfoTest::customerPhoneGoesToBothIniFiles()
{
    QVERIFY(TFileOper::WriteIniFile(repairIni(), QStringLiteral("SysInfo"), QStringLiteral("Other"), "kept"));
    const QString phone = QStringLiteral("0571-87654321 转 6");
    m_server->setAnswer(200, answer("1110", item("S0007", phone)));
    QVERIFY(fetch());
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("S0007")), phone);
    QCOMPARE(TFileOper::ReadIniFile(TDM_Main::ConfigIniPath(), "SysInfo", "CompanyTel"), phone);
    QCOMPARE(TFileOper::ReadIniFile(repairIni(), "SysInfo", "CompanyTel"), phone);
    QCOMPARE(TFileOper::ReadIniFile(repairIni(), "SysInfo", "Other"), QStringLiteral("kept"));
}

// Without a repair ini, the phone goes only to the config ini and no repair ini is created.
void ConfigInfoTest::customerPhoneWithoutRepairConfig()
{
    m_server->setAnswer(200, answer("1110", item("S0007", "400-800-1234")));
    QVERIFY(fetch());
    QCOMPARE(TFileOper::ReadIniFile(TDM_Main::ConfigIniPath(), "SysInfo", "CompanyTel"),
             QStringLiteral("400-800-1234"));
    QVERIFY(!QFileInfo::exists(repairIni()));
}

// The base64 of a long value holds line breaks; the repair ini gets it with the CRLFs removed,
// while the local config reads back the plain value.
void ConfigInfoTest::repairUrlIsWrittenAsReceived()
{
    const QString url = QStringLiteral("http://repair.example.com/ticket?company=3301000001&kind=gate-station&x=1");
    const QString base64 = TStrOper::Base64Encode(url);
    QVERIFY(base64.contains(QStringLiteral("\r\n")));
    m_server->setAnswer(200, answer("1110", item("S0025", url)));
    QVERIFY(fetch());
    QCOMPARE(TFileOper::ReadIniFile(repairIni(), "SysInfo", "RepairURL"), QString(base64).remove("\r\n"));
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("S0025")), url);
}

// One answer mixes valid items with one whose value is not base64 and one whose id is too long.
// The valid items are stored, the two invalid ones are left out with a log line each, and the
// 00000 time is not taken, so the last time stays.
void ConfigInfoTest::invalidItemsAreLeftOutAndAskedForAgain()
{
    QVERIFY(DM_Config->Func_GetSysConfigLastTime());
    const QString lastTime = DM_Config->LastConfigTime;
    m_server->setAnswer(200, answer("1110", item("S0097", "fine") + item("S0007", "123") +
                                                "<SysConfigInfo><F_ITEMID>S0096</F_ITEMID>"
                                                "<F_ITEMVALUE>not*base64</F_ITEMVALUE></SysConfigInfo>" +
                                                item("S0093TOOLONG", "x") + item("00000", "209912312359")));
    QVERIFY(fetch());
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("S0097")), QStringLiteral("fine"));
    QCOMPARE(TFileOper::ReadIniFile(TDM_Main::ConfigIniPath(), "SysInfo", "CompanyTel"), QStringLiteral("123"));
    QVERIFY(!DM_Config->ExistsConfigInfo(QStringLiteral("S0096")));
    QVERIFY(DM_Config->Func_GetSysConfigLastTime());
    QCOMPARE(DM_Config->LastConfigTime, lastTime);
    const QString log = todaysLog();
    QVERIFY2(log.contains(FetchFailed + QStringLiteral("配置项S0096的值或说明不是有效的base64文本")), qPrintable(log));
    QVERIFY(log.contains(FetchFailed + QStringLiteral("配置项编号无效:S0093TOOLONG")));
    QVERIFY(log.contains(QStringLiteral("未更新上次获取时间")));
    QVERIFY(!log.contains(QStringLiteral("编号为【00000】")));

    // The next start asks again from the same time; once all are valid the time moves on.
    m_server->requests.clear();
    m_server->setAnswer(200, answer("1110", item("S0096", "now fine") + item("00000", "209912312359")));
    QVERIFY(fetch());
    const XmlNode* operation =
        parseXml(m_server->requests.first().body).child("Body")->child(QStringLiteral("Func_GetSysConfigInfo"));
    QCOMPARE(operation->child(QStringLiteral("aLastTime"))->text, lastTime);
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("S0096")), QStringLiteral("now fine"));
    QVERIFY(DM_Config->Func_GetSysConfigLastTime());
    QCOMPARE(DM_Config->LastConfigTime, QStringLiteral("209912312359"));
}

void ConfigInfoTest::failedWriteLeavesEarlierItemsOut()
{
    // The database refuses one item after others of the same answer were written.
    QStringList before;
    bool fetched = true;
    {
        // Only the insert of S0095, the last item of the answer, is refused, so S0094, the time
        // and the phone come before it.
        RefusingTrigger refuse(QStringLiteral("T_SysConfig"), QStringLiteral("INSERT"),
                               QStringLiteral("NEW.F_ItemId = 'S0095'"), QStringLiteral("item refused"));
        QVERIFY(refuse.isReady());
        before = snapshot();
        m_server->setAnswer(200, answer("1110", item("S0094", "first") + item("00000", "209912312359") +
                                                    item("S0007", "110") + item("S0095", "refused")));
        fetched = fetch();
    }
    // Taken after the trigger's block; being equal to the earlier snapshot means none of the
    // answer's earlier items stayed.
    const QStringList after = snapshot();
    QVERIFY(!fetched);
    QCOMPARE(after, before);
    const QString log = todaysLog();
    QVERIFY2(log.contains(WriteFailed) && log.contains(QStringLiteral("item refused")), qPrintable(log));
    // No item of the answer is logged as written.
    QVERIFY(!log.contains(QStringLiteral("成功")));
    // The phone did not reach the config ini either.
    QVERIFY(TFileOper::ReadIniFile(TDM_Main::ConfigIniPath(), "SysInfo", "CompanyTel") != QLatin1String("110"));
}

// Runs every slot of the base class on SQLite.
class SqliteConfigInfo : public ConfigInfoTest
{
    Q_OBJECT
public:
    SqliteConfigInfo() : ConfigInfoTest(TestDatabase::Backend::Sqlite) {}
};

// Runs every slot of the base class on PostgreSQL.
class PostgresConfigInfo : public ConfigInfoTest
{
    Q_OBJECT
public:
    PostgresConfigInfo() : ConfigInfoTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // The application object lives through both runs, which the network round trips to the test
    // server need.
    QCoreApplication app(argc, argv);
    return runOnBothBackends<SqliteConfigInfo, PostgresConfigInfo>(argc, argv);
}

#include "test_configinfo.moc"
