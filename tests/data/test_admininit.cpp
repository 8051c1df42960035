#include "AdminRun.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

// kestrel-admin init and config as the operator runs them, on an SQLite home.
class TestAdminInit : public QObject
{
    Q_OBJECT

private slots:
    void initLaysOutHomeAndDatabase();
    void initRefusesExistingDatabaseWithoutForce();
    void configKeyComesFromTheEnvironmentNotTheCommandLine();
    void initNeedsATerminalNumberOfThirteen();
    void configSetWritesStoredFormAndGetDecodes();

private:
    static AdminRun admin(const QStringList& args) { return AdminRun::run(QStringLiteral(KESTREL_ADMIN), args); }
};

void TestAdminInit::initLaysOutHomeAndDatabase()
{
    TestHome home;
    const AdminRun r = admin({"init", "--home", home.path(), "--sqlite", "--demo"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    for (const char* dir : {"Config", "LogFiles", "AlarmSound", "Image", "Report", "Temp", "Lib", "Data"})
        QVERIFY2(QDir(home.file(QLatin1String(dir))).exists(), dir);
    QVERIFY(QFile::exists(home.file(QStringLiteral("Data/kestrel.db"))));
    QVERIFY(home.read(QStringLiteral("Config/Config.ini")).contains("DBConn=Driver=QSQLITE;Database=Data/kestrel.db"));
    QVERIFY(home.read(QStringLiteral("Config/ZdryType.ini")).contains("ZDRY_05=05"));
    const QByteArray install = home.read(QStringLiteral("Config/Install.ini"));
    QVERIFY(install.contains("CompanyType=JCZ"));
    QVERIFY(install.contains("CompanyId=0000000000"));
    QCOMPARE(QFile::permissions(home.file(QStringLiteral("Config/Install.ini"))),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // A demo home shows every built screen's button: shift change and lock among them.
    const QList<std::pair<const char*, QString>> switches = {
        {"S0027", "YYNYY"}, {"S0040", "YN"}, {"S0044", "65|05"}, {"S0039", "Y"}, {"S0042", "1"}};
    for (const auto& [item, value] : switches)
        QCOMPARE(admin({"config", "get", item, "--home", home.path()}).out, value + QLatin1Char('\n'));
}

void TestAdminInit::initRefusesExistingDatabaseWithoutForce()
{
    TestHome home;
    QCOMPARE(admin({"init", "--home", home.path(), "--demo"}).code, 0);
    QVERIFY(admin({"config", "set", "S0007", "400-000-0000", "--home", home.path()}).code == 0);

    const AdminRun refused = admin({"init", "--home", home.path(), "--demo"});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("--force")), qPrintable(refused.err));
    QVERIFY(refused.err.contains(QStringLiteral("join")));
    QCOMPARE(admin({"config", "get", "S0007", "--home", home.path()}).out, QStringLiteral("400-000-0000\n"));

    // --force names what it deletes and, without a terminal to confirm on, needs --yes.
    const AdminRun unconfirmed = admin({"init", "--home", home.path(), "--demo", "--force"});
    QCOMPARE(unconfirmed.code, 1);
    QVERIFY2(unconfirmed.err.contains(QStringLiteral("登记记录0条(境内0,境外0),报警记录0条")),
             qPrintable(unconfirmed.err));
    QVERIFY(unconfirmed.err.contains(QStringLiteral("--yes")));
    QCOMPARE(admin({"config", "get", "S0007", "--home", home.path()}).out, QStringLiteral("400-000-0000\n"));

    QCOMPARE(admin({"init", "--home", home.path(), "--demo", "--force", "--yes"}).code, 0);
    QCOMPARE(admin({"config", "get", "S0007", "--home", home.path()}).out, QStringLiteral("\n"));
}

void TestAdminInit::configKeyComesFromTheEnvironmentNotTheCommandLine()
{
    TestHome home;
    QCOMPARE(admin({"init", "--home", home.path(), "--company-type", "JCZ", "--company-id", "0000000001",
                    "--config-key", "Secret12"})
                 .code,
             2);
    const AdminRun r = AdminRun::run(
        QStringLiteral(KESTREL_ADMIN),
        {"init", "--home", home.path(), "--company-type", "JCZ", "--company-id", "0000000001", "--admin-name", "admin"},
        {{"KESTREL_CONFIG_KEY", "Secret12"}, {"KESTREL_ADMIN_PASSWORD", "Admin1"}});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(home.read(QStringLiteral("Config/Install.ini")).contains("ConfigKey=Secret12"));
    // The items are enciphered with that key and read back with it.
    QCOMPARE(admin({"config", "set", "S0007", "400-111-2222", "--home", home.path()}).code, 0);
    QCOMPARE(admin({"config", "get", "S0007", "--home", home.path()}).out, QStringLiteral("400-111-2222\n"));
}

void TestAdminInit::initNeedsATerminalNumberOfThirteen()
{
    TestHome home;
    const AdminRun r = admin({"init", "--home", home.path(), "--company-type", "JCZ", "--company-id", "123"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("13")), qPrintable(r.err));
    QVERIFY(!QFile::exists(home.file(QStringLiteral("Config/Config.ini"))));
}

void TestAdminInit::configSetWritesStoredFormAndGetDecodes()
{
    TestHome home;
    QCOMPARE(admin({"init", "--home", home.path(), "--demo"}).code, 0);
    QCOMPARE(admin({"config", "set", "C0003", "20240101", "--home", home.path()}).code, 0);
    QCOMPARE(admin({"config", "get", "C0003", "--home", home.path()}).out, QStringLiteral("20240101\n"));
    const AdminRun missing = admin({"config", "get", "Z0000", "--home", home.path()});
    QCOMPARE(missing.code, 1);
}

QTEST_GUILESS_MAIN(TestAdminInit)
#include "test_admininit.moc"
