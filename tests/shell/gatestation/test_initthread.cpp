#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "InitThread.h"
#include "MainDataModule.h"
#include "RefusingTrigger.h"
#include "SoapTestServer.h"
#include "TestDatabase.h"
#include "TestLog.h"
#include "WindowMessage.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {
// Stands in for the splash: records the thread's messages.
class Splash : public QObject, public TMessageTarget
{
public:
    // Only the message number is kept; any message parameters are discarded.
    void WndProc(TMessage& message) override { messages.append(message.Msg); }
    QList<WindowMessage> messages;
};

using Messages = QList<WindowMessage>;

// A canned service response holding one config item, S0098, which serviceConfigIsFetched expects
// to be stored locally as "x".
const QByteArray OneItemAnswer = soapEnvelope(
    QStringLiteral("<Func_GetSysConfigInfoResponse xmlns=\"ZORV.ConfigService\"><Func_GetSysConfigInfoResult>"
                   "<F_OPERRESULT>1110</F_OPERRESULT><F_CONFIGLIST><SysConfigInfo><F_ID>1</F_ID>"
                   "<F_ITEMID>S0098</F_ITEMID><F_ITEMVALUE>eA==</F_ITEMVALUE><F_ITEMMEMO></F_ITEMMEMO>"
                   "<F_ITEMTYPE>0</F_ITEMTYPE><F_OPERTIME>202403011200</F_OPERTIME></SysConfigInfo>"
                   "</F_CONFIGLIST></Func_GetSysConfigInfoResult></Func_GetSysConfigInfoResponse>"));
} // namespace

// The start-up steps on a real database; one subclass per backend.
class InitThreadTest : public QObject
{
    Q_OBJECT

public:
    explicit InitThreadTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void everyStepIsReported();
    void withoutItem00000TheServiceIsNotAsked();
    void serviceConfigIsFetched();
    void missingDbConnStopsAtTheConnection();
    void unreadableInstallInfoStopsFirst();
    void anotherConfigKeyStopsAfterTheConnection();
    void version_data();
    void version();
    void failedUpgradeStopsStartUp();
    void readerFilesOfModel3();
    void readerFileDir_data();
    void readerFileDir();
    void readerDataFile_data();
    void readerDataFile();

private:
    Messages run();
    void setVersion(const QString& value);
    QString storedVersion();

    TestDatabase::Backend m_backend;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    QString m_dbConn;
};

void InitThreadTest::initTestCase()
{
    m_db = std::make_unique<TestDatabase>(m_backend);
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    m_main = std::make_unique<TDM_Main>();
    m_config = std::make_unique<TDM_Config>();
    // DBConn is read once, then written back by init before each test, because
    // missingDbConnStopsAtTheConnection blanks it.
    m_dbConn = TFileOper::ReadIniFile(TDM_Main::ConfigIniPath(), QStringLiteral("SysInfo"), QStringLiteral("DBConn"));
    QVERIFY(!m_dbConn.isEmpty());
}

void InitThreadTest::init()
{
    QVERIFY(TFileOper::WriteIniFile(TDM_Main::ConfigIniPath(), QStringLiteral("SysInfo"), QStringLiteral("DBConn"),
                                    m_dbConn));
    // With an empty host, the service fetch fails and is only logged.
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ConfigServiceHost"), QString()));
    // Re-reading the install info lets DM_Main see the values just written.
    QVERIFY(DM_Main->ReadInstallInfo());
    // withoutItem00000TheServiceIsNotAsked deletes 00000, and the item's presence is what makes
    // the thread ask the service, so it is restored here.
    if (!DM_Config->ExistsConfigInfo(QStringLiteral("00000")))
        QVERIFY(DM_Config->AddLocalConfig(QStringLiteral("00000"), QString(), QStringLiteral("配置项最后更新时间"),
                                          QStringLiteral("0")));
    setVersion(QStringLiteral("1"));
    QFile::remove(TFileOper::LogFilePath());
}

void InitThreadTest::cleanupTestCase()
{
    m_config.reset();
    m_main.reset();
    m_db.reset();
}

Messages InitThreadTest::run()
{
    Splash splash;
    TInitThread thread(&splash);
    thread.start();
    // The thread's messages are handled here while it waits for each.
    for (int i = 0; i < 3000 && !thread.isFinished(); ++i)
        QTest::qWait(5);
    thread.wait();
    return splash.messages;
}

void InitThreadTest::setVersion(const QString& value)
{
    // Reading the value back makes a failed write fail the test right here.
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("C9999"), value));
    QCOMPARE(storedVersion(), value);
}

QString InitThreadTest::storedVersion()
{
    bool ok = false;
    const QString value = DM_Config->GetLocalConfig(QStringLiteral("C9999"), &ok);
    // The "<unreadable>" marker lets a failed read show up in comparisons instead of looking like
    // an empty stored value.
    return ok ? value : QStringLiteral("<unreadable>");
}

void InitThreadTest::everyStepIsReported()
{
    // ServiceConfigFetched is absent because, with no host, the fetch fails.
    QCOMPARE(run(), Messages({WindowMessage::ConnectingDb, WindowMessage::FetchingServiceConfig,
                              WindowMessage::CheckingDbVersion, WindowMessage::InitDone}));
    // Without a service address the fetch is only logged; start-up goes on.
    QVERIFY2(todaysLog().contains(QStringLiteral("获取服务端配置信息失败,InitThread->GetServiceConfig中错误:")),
             qPrintable(todaysLog()));
    // The thread's own connection is closed once it finishes.
    QVERIFY(!DbSession::isOpen(TInitThread::ConnectionName));
}

void InitThreadTest::withoutItem00000TheServiceIsNotAsked()
{
    SoapTestServer server;
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ConfigServiceHost"), QStringLiteral("127.0.0.1")));
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ConfigServicePort"), QString::number(server.port())));
    SqlCall call;
    QVERIFY(call.exec(QStringLiteral("DELETE FROM T_SysConfig WHERE F_ItemId = ?"), {QStringLiteral("00000")}));
    // With 00000 deleted, FetchingServiceConfig is skipped even though the host points at the
    // server.
    QCOMPARE(run(), Messages({WindowMessage::ConnectingDb, WindowMessage::CheckingDbVersion, WindowMessage::InitDone}));
    QCOMPARE(server.requests.size(), 0);
}

void InitThreadTest::serviceConfigIsFetched()
{
    SoapTestServer server;
    server.setAnswer(200, OneItemAnswer);
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ConfigServiceHost"), QStringLiteral("127.0.0.1")));
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ConfigServicePort"), QString::number(server.port())));
    // With host, port and path all set, the request reaches the test server.
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ConfigServicePath"), QStringLiteral("ConfigService.asmx")));
    QCOMPARE(run(), Messages({WindowMessage::ConnectingDb, WindowMessage::FetchingServiceConfig,
                              WindowMessage::ServiceConfigFetched, WindowMessage::CheckingDbVersion,
                              WindowMessage::InitDone}));
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(DM_Config->GetLocalConfig(QStringLiteral("S0098")), QStringLiteral("x"));
}

void InitThreadTest::missingDbConnStopsAtTheConnection()
{
    QVERIFY(TFileOper::WriteIniFile(TDM_Main::ConfigIniPath(), QStringLiteral("SysInfo"), QStringLiteral("DBConn"),
                                    QString()));
    // An empty DBConn fails right after ConnectingDb.
    QCOMPARE(run(), Messages({WindowMessage::ConnectingDb, WindowMessage::DbConnectFailed}));
}

void InitThreadTest::unreadableInstallInfoStopsFirst()
{
    // The file is saved first and written back before the comparison, so a failure does not leave
    // later tests without an install ini.
    const QByteArray saved = m_db->home().read(QStringLiteral("Config/Install.ini"));
    QVERIFY(QFile::remove(TDM_Main::InstallIniPath()));
    const Messages messages = run();
    m_db->home().write(QStringLiteral("Config/Install.ini"), saved);
    // The install info is read before any connection is made, so its failure is the only message.
    QCOMPARE(messages, Messages({WindowMessage::InstallInfoFailed}));
}

// Every workstation of the database must use its ConfigKey; another one would read garbage.
void InitThreadTest::anotherConfigKeyStopsAfterTheConnection()
{
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ConfigKey"), QStringLiteral("Another1")));
    const Messages messages = run();
    // Clearing the key and re-reading the install info restores the state init expects.
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ConfigKey"), QString()));
    QVERIFY(DM_Main->ReadInstallInfo());
    QCOMPARE(messages, Messages({WindowMessage::ConnectingDb, WindowMessage::InstallInfoFailed}));
    QVERIFY2(todaysLog().contains(QStringLiteral("ConfigKey")), qPrintable(todaysLog()));
    // The right key passes again.
    QCOMPARE(run().last(), WindowMessage::InitDone);
}

void InitThreadTest::version_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("logged");
    // Worked cases: "3" and "1" stay as they are, "" and "0" are upgraded to "1", and a value that
    // is not a number is logged and left untouched.
    QTest::newRow("3: no upgrade") << "3"
                                   << "3" << false;
    QTest::newRow("1: no upgrade") << "1"
                                   << "1" << false;
    QTest::newRow("empty: upgraded once") << ""
                                          << "1" << false;
    QTest::newRow("0: upgraded") << "0"
                                 << "1" << false;
    QTest::newRow("not a number: logged, no upgrade") << "x1"
                                                      << "x1" << true;
}

void InitThreadTest::version()
{
    QFETCH(QString, stored);
    QFETCH(QString, after);
    QFETCH(bool, logged);
    setVersion(stored);
    QCOMPARE(run().last(), WindowMessage::InitDone);
    QCOMPARE(storedVersion(), after);
    QCOMPARE(todaysLog().contains(QStringLiteral("判断数据库是否需要升级时失败,TInitThread->IsDataBaseUpdate中错误:")),
             logged);
    // The next start finds the upgraded version and leaves it.
    QFile::remove(TFileOper::LogFilePath());
    // A second run over the upgraded value must leave it unchanged.
    QCOMPARE(run().last(), WindowMessage::InitDone);
    QCOMPARE(storedVersion(), after);
}

void InitThreadTest::failedUpgradeStopsStartUp()
{
    SqlCall call;
    // Deleting C9999 forces the upgrade to insert it, and that insert is what the trigger refuses.
    QVERIFY(call.exec(QStringLiteral("DELETE FROM T_SysConfig WHERE F_ItemId = ?"), {QStringLiteral("C9999")}));
    Messages messages;
    {
        // The trigger is scoped so it is dropped before the assertions and before C9999 is added
        // back.
        RefusingTrigger refuse(QStringLiteral("T_SysConfig"), QStringLiteral("INSERT"),
                               QStringLiteral("NEW.F_ItemId = 'C9999'"), QStringLiteral("refused"));
        QVERIFY(refuse.isReady());
        messages = run();
    }
    QCOMPARE(messages, Messages({WindowMessage::ConnectingDb, WindowMessage::FetchingServiceConfig,
                                 WindowMessage::CheckingDbVersion, WindowMessage::DbUpgradeFailed}));
    QVERIFY2(todaysLog().contains(QStringLiteral("升级数据库失败,TInitThread->IsDataBaseUpdate中错误:")),
             qPrintable(todaysLog()));
    // Puts C9999 back as "1" for the tests that follow.
    QVERIFY(DM_Config->AddLocalConfig(QStringLiteral("C9999"), QStringLiteral("1"), QStringLiteral("数据库当前版本"),
                                      QStringLiteral("0")));
}

void InitThreadTest::readerFilesOfModel3()
{
    const TestHome& home = m_db->home();
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ReaderModel"), QStringLiteral("3")));
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ReaderDataDir"), home.path() + QStringLiteral("readerdata")));
    // Model 3 reads from Lib/XZXDLL. Among these files, only license.dat and KEY.LIC qualify:
    // a.Dat has a mixed-case extension, readme.txt is not a data file, and other.dat sits in
    // another model's folder.
    home.write(QStringLiteral("Lib/XZXDLL/license.dat"), "licence");
    home.write(QStringLiteral("Lib/XZXDLL/a.Dat"), "mixed case");
    home.write(QStringLiteral("Lib/XZXDLL/KEY.LIC"), "key");
    home.write(QStringLiteral("Lib/XZXDLL/readme.txt"), "text");
    home.write(QStringLiteral("Lib/HSDLL/other.dat"), "other model");
    // This stale copy must be overwritten with the source content.
    home.write(QStringLiteral("readerdata/license.dat"), "old");
    const Messages messages = run();
    // The reader settings are restored before asserting.
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ReaderModel"), QStringLiteral("1")));
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("ReaderDataDir"), QString()));
    QCOMPARE(messages.last(), WindowMessage::InitDone);
    QStringList copied = QDir(home.path() + QStringLiteral("readerdata")).entryList(QDir::Files);
    copied.sort();
    QCOMPARE(copied, QStringList({QStringLiteral("KEY.LIC"), QStringLiteral("license.dat")}));
    QCOMPARE(home.read(QStringLiteral("readerdata/license.dat")), QByteArray("licence"));
}

void InitThreadTest::readerFileDir_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("dir");
    // Models 1 to 4 each map to their own folder; any other value, empty included, gives an empty
    // string.
    QTest::newRow("1") << "1"
                       << "Lib/HSDLL/";
    QTest::newRow("2") << "2"
                       << "Lib/HXDLL/";
    QTest::newRow("3") << "3"
                       << "Lib/XZXDLL/";
    QTest::newRow("4") << "4"
                       << "Lib/YADLL/";
    QTest::newRow("5: nothing") << "5"
                                << "";
    QTest::newRow("empty: nothing") << ""
                                    << "";
}

void InitThreadTest::readerFileDir()
{
    QFETCH(QString, model);
    QFETCH(QString, dir);
    QCOMPARE(TInitThread::ReaderFileDir(model), dir);
}

void InitThreadTest::readerDataFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("copied");
    // Only an all-lower or all-upper .lic or .dat suffix counts, and only the last suffix of the
    // name is considered.
    QTest::newRow(".lic") << "a.lic" << true;
    QTest::newRow(".LIC") << "a.LIC" << true;
    QTest::newRow(".dat") << "license.dat" << true;
    QTest::newRow(".DAT") << "a.DAT" << true;
    QTest::newRow(".Dat") << "a.Dat" << false;
    QTest::newRow(".data") << "a.data" << false;
    QTest::newRow("no extension") << "dat" << false;
    QTest::newRow("last extension counts") << "a.dat.bak" << false;
}

void InitThreadTest::readerDataFile()
{
    QFETCH(QString, name);
    QFETCH(bool, copied);
    QCOMPARE(TInitThread::IsReaderDataFile(name), copied);
}

// Runs every test on SQLite.
class InitThreadSqliteTest : public InitThreadTest
{
public:
    InitThreadSqliteTest() : InitThreadTest(TestDatabase::Backend::Sqlite) {}
};

// Runs every test on PostgreSQL.
class InitThreadPostgresTest : public InitThreadTest
{
public:
    InitThreadPostgresTest() : InitThreadTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // A single QCoreApplication serves both test objects.
    QCoreApplication app(argc, argv);
    return runOnBothBackends<InitThreadSqliteTest, InitThreadPostgresTest>(argc, argv);
}

#include "test_initthread.moc"
