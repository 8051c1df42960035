/*
 * Runs the admin tool as a separate process through AdminRun, each time against a temporary home
 * from TestHome. Each slot checks the exit code, the text on stderr, the files written under the
 * home and the values that "config get" prints back. Every slot builds its own home, except the
 * data-driven value check, whose rows share one static home. Reading an item back through "config
 * get" is how most slots confirm what "init" or "config set" stored. The exposed helper lists
 * anything in a home that carries group or other permission bits, and admin runs the binary whose
 * path the build passes in KESTREL_ADMIN.
 */
#include "AdminRun.h"
#include "TestHome.h"

#include <QDir>
#include <QDirIterator>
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
    void configSetChecksTheValue_data();
    void configSetChecksTheValue();
    void homeIsPrivate();
    void fixModesMendsAnExposedHome();

private:
    // Everything below dir that a group or other user could touch.
    static QStringList exposed(const QString& dir)
    {
        QStringList found;
        // Hidden makes dot-files count too, Subdirectories makes the walk reach every depth, and
        // NoDotAndDotDot keeps the . and .. entries out of the list.
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // Any one of these six bits means someone other than the owner can read, write or enter
        // the entry. Owner bits are not looked at.
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            // Symbolic links are left out, so only real files and directories are judged by their
            // mode.
            if (!info.isSymLink() && (info.permissions() & others))
                found << info.filePath();
        }
        // The iterator lists only what lies below dir, so the home directory's own mode is checked
        // here and appended last.
        if (QFileInfo(dir).permissions() & others)
            found << dir;
        return found;
    }
    // Passes args and any extra environment variables to the tool. The result carries code, out
    // and err, which the slots compare.
    static AdminRun admin(const QStringList& args, const QMap<QString, QString>& variables = {})
    {
        return AdminRun::run(QStringLiteral(KESTREL_ADMIN), args, variables);
    }
};

void TestAdminInit::initLaysOutHomeAndDatabase()
{
    TestHome home;
    // --demo supplies the company type and id (JCZ and 0000000000, checked below), so init needs
    // no other input. --sqlite puts the database in a file under Data.
    const AdminRun r = admin({"init", "--home", home.path(), "--sqlite", "--demo"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Each directory name doubles as the failure message, so a failed run says which directory is
    // missing.
    for (const char* dir : {"Config", "LogFiles", "AlarmSound", "Image", "Report", "Temp", "Lib", "Data"})
        QVERIFY2(QDir(home.file(QLatin1String(dir))).exists(), dir);
    QVERIFY(QFile::exists(home.file(QStringLiteral("Data/kestrel.db"))));
    // DBConn names the database path relative to the home, Data/kestrel.db.
    QVERIFY(home.read(QStringLiteral("Config/Config.ini")).contains("DBConn=Driver=QSQLITE;Database=Data/kestrel.db"));
    QVERIFY(home.read(QStringLiteral("Config/ZdryType.ini")).contains("ZDRY_05=05"));
    const QByteArray install = home.read(QStringLiteral("Config/Install.ini"));
    QVERIFY(install.contains("CompanyType=JCZ"));
    QVERIFY(install.contains("CompanyId=0000000000"));
    // Install.ini holds ConfigKey, so it must be readable and writable by the owner alone, mode
    // 0600.
    QCOMPARE(QFile::permissions(home.file(QStringLiteral("Config/Install.ini"))),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // A demo home shows every built screen's button: shift change and lock among them.
    const QList<std::pair<const char*, QString>> switches = {
        {"S0027", "YYNYY"}, {"S0040", "YN"}, {"S0044", "65|05"}, {"S0039", "Y"}, {"S0042", "1"}};
    // "config get" prints each value followed by exactly one newline, so every expected value gets
    // a '\n' appended.
    for (const auto& [item, value] : switches)
        QCOMPARE(admin({"config", "get", item, "--home", home.path()}).out, value + QLatin1Char('\n'));
}

void TestAdminInit::initRefusesExistingDatabaseWithoutForce()
{
    TestHome home;
    QCOMPARE(admin({"init", "--home", home.path(), "--demo"}).code, 0);
    // A value set after the first init marks this database, so the checks below can tell whether a
    // later init wiped it.
    QVERIFY(admin({"config", "set", "S0007", "400-000-0000", "--home", home.path()}).code == 0);

    // A second init without --force stops with code 1, and its message points to both --force and
    // join.
    const AdminRun refused = admin({"init", "--home", home.path(), "--demo"});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("--force")), qPrintable(refused.err));
    QVERIFY(refused.err.contains(QStringLiteral("join")));
    // The marker still reads back, so the refused init left the database as it was.
    QCOMPARE(admin({"config", "get", "S0007", "--home", home.path()}).out, QStringLiteral("400-000-0000\n"));

    // --force names what it deletes and, without a terminal to confirm on, needs --yes.
    const AdminRun unconfirmed = admin({"init", "--home", home.path(), "--demo", "--force"});
    QCOMPARE(unconfirmed.code, 1);
    // The demo home holds generated registrations and no alarms yet.
    QVERIFY2(unconfirmed.err.contains(QStringLiteral("登记记录")), qPrintable(unconfirmed.err));
    QVERIFY2(unconfirmed.err.contains(QStringLiteral("报警记录0条")), qPrintable(unconfirmed.err));
    QVERIFY(unconfirmed.err.contains(QStringLiteral("--yes")));
    QCOMPARE(admin({"config", "get", "S0007", "--home", home.path()}).out, QStringLiteral("400-000-0000\n"));

    // Only --force and --yes together rebuild the database.
    QCOMPARE(admin({"init", "--home", home.path(), "--demo", "--force", "--yes"}).code, 0);
    // After the forced rebuild S0007 prints an empty line, which shows the old value really went
    // with the old database.
    QCOMPARE(admin({"config", "get", "S0007", "--home", home.path()}).out, QStringLiteral("\n"));
}

void TestAdminInit::configKeyComesFromTheEnvironmentNotTheCommandLine()
{
    TestHome home;
    // Giving --config-key on the command line ends with code 2. That is apart from the code 1 that
    // the other refusals in this file return.
    QCOMPARE(admin({"init", "--home", home.path(), "--company-type", "JCZ", "--company-id", "0000000001",
                    "--config-key", "Secret12"})
                 .code,
             2);
    // The key and the admin password reach the tool only through the environment, and --admin-name
    // names the account.
    const AdminRun r = AdminRun::run(
        QStringLiteral(KESTREL_ADMIN),
        {"init", "--home", home.path(), "--company-type", "JCZ", "--company-id", "0000000001", "--admin-name", "admin"},
        {{"KESTREL_CONFIG_KEY", "Secret12"}, {"KESTREL_ADMIN_PASSWORD", "Admin1"}});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The key taken from the environment is the one Install.ini stores.
    QVERIFY(home.read(QStringLiteral("Config/Install.ini")).contains("ConfigKey=Secret12"));
    // The items are enciphered with that key and read back with it.
    QCOMPARE(admin({"config", "set", "S0007", "400-111-2222", "--home", home.path()}).code, 0);
    QCOMPARE(admin({"config", "get", "S0007", "--home", home.path()}).out, QStringLiteral("400-111-2222\n"));
}

void TestAdminInit::initNeedsATerminalNumberOfThirteen()
{
    TestHome home;
    // A company id of three digits is refused, and the error text must mention 13.
    const AdminRun r = admin({"init", "--home", home.path(), "--company-type", "JCZ", "--company-id", "123"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("13")), qPrintable(r.err));
    // Config.ini is absent afterwards, so the check runs before anything is written into the home.
    QVERIFY(!QFile::exists(home.file(QStringLiteral("Config/Config.ini"))));
}

void TestAdminInit::configSetWritesStoredFormAndGetDecodes()
{
    TestHome home;
    QCOMPARE(admin({"init", "--home", home.path(), "--demo"}).code, 0);
    // C0003 is stored in an encoded form, and "get" must decode it back to the plain value.
    QCOMPARE(admin({"config", "set", "C0003", "20240101", "--home", home.path()}).code, 0);
    QCOMPARE(admin({"config", "get", "C0003", "--home", home.path()}).out, QStringLiteral("20240101\n"));
    // An item that is neither stored nor known makes "get" exit with code 1.
    const AdminRun missing = admin({"config", "get", "Z0000", "--home", home.path()});
    QCOMPARE(missing.code, 1);
}

void TestAdminInit::configSetChecksTheValue_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // empty: stored exactly
    QTest::newRow("integer") << QStringList{"S0024", "300"} << "";
    QTest::newRow("integer with letters") << QStringList{"S0024", "3O0"} << "配置项S0024的值'3O0'不是有效的整数";
    // S0030 accepts an empty value, while an empty S0016 is refused as not an integer.
    QTest::newRow("empty integer with a default") << QStringList{"S0030", ""} << "";
    QTest::newRow("empty integer without one") << QStringList{"S0016", ""} << "配置项S0016的值''不是有效的整数";
    QTest::newRow("switch") << QStringList{"S0027", "YNYNY"} << "";
    // A switch string must have exactly as many Y/N characters as its item needs: five for S0027
    // and three for S0041.
    QTest::newRow("switch too short") << QStringList{"S0027", "YYN"} << "应为5个Y或N组成的开关串";
    QTest::newRow("switch with another letter") << QStringList{"S0041", "YYX"} << "应为3个Y或N组成的开关串";
    QTest::newRow("date") << QStringList{"C0001", "202405201230"} << "";
    // 20240230 has the right shape, but February has no 30th, so the check goes beyond the format
    // to the calendar.
    QTest::newRow("no such day") << QStringList{"C0003", "20240230"} << "配置项C0003的值'20240230'不是有效的时间";
    QTest::newRow("list of five") << QStringList{"S0050", "u,p,110101198001010053,张三,一科"} << "";
    // S0050 needs five comma-separated parts, and the error gives both the expected count and the
    // actual one.
    QTest::newRow("list of two") << QStringList{"S0050", "u,p"} << "应有5部分,实有2部分";
    QTest::newRow("unknown item") << QStringList{"Z0001", "1"} << "未知的配置项 Z0001";
    // With --force after the value, an unknown item is stored anyway.
    QTest::newRow("unknown item, forced") << QStringList{"Z0001", "1", "--force"} << "";
    // Control characters such as a newline inside a value are refused.
    QTest::newRow("line break") << QStringList{"S0007", "400\n500"} << "配置项S0007的值含有换行符等控制字符";
    // Beyond GBK: kept, not turned into "?".
    QTest::newRow("characters beyond GBK") << QStringList{"S0007", "客服𠀾한😀"} << "";
}

void TestAdminInit::configSetChecksTheValue()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    // One home for all rows: each row sets its own value and reads it back.
    static TestHome home;
    // The static initialiser runs init only on the first row. Later rows reuse the home and only
    // re-check the flag.
    static const bool installed = admin({"init", "--home", home.path(), "--demo"}).code == 0;
    QVERIFY(installed);
    // --force may follow the value, so in every row args[0] is the item and args[1] the value.
    const AdminRun set = admin(QStringList{"config", "set"} + args + QStringList{"--home", home.path()});
    const AdminRun get = admin({"config", "get", args[0], "--home", home.path()});
    if (error.isEmpty()) {
        QVERIFY2(set.code == 0, qPrintable(set.err));
        QCOMPARE(get.out, args[1] + QStringLiteral("\n"));
    } else {
        QCOMPARE(set.code, 1);
        QVERIFY2(set.err.contains(error), qPrintable(set.err));
        // A refused value must not be what "get" prints afterwards.
        QVERIFY(get.out != args[1] + QStringLiteral("\n"));
    }
}

void TestAdminInit::homeIsPrivate()
{
    TestHome home;
    QCOMPARE(admin({"init", "--home", home.path(), "--demo"}).code, 0);
    // Adding a user and placing a card write more into the home, so the privacy check below covers
    // what these commands write as well as what init wrote.
    QCOMPARE(
        admin({"user", "add", "--job-num", "2001", "--name", "值班员", "--phone", "13800000000", "--home", home.path()},
              {{"KESTREL_USER_PASSWORD", "Pass2001x"}})
            .code,
        0);
    const QStringList card{"--name",      "张三",
                           "--sex",       "男",
                           "--nation",    "汉",
                           "--birth",     "1985-03-07",
                           "--id",        "440524198503070016",
                           "--address",   "北京市东城区",
                           "--authority", "北京市公安局",
                           "--valid",     "2015.01.01-2035.01.01"};
    QCOMPARE(admin(QStringList{"card", "place", "--home", home.path()} + card).code, 0);
    // No entry under the home, and not the home itself, may carry a group or other bit.
    QCOMPARE(exposed(home.path()), QStringList());
    // The database file is 0600 as well.
    QCOMPARE(QFileInfo(home.file(QStringLiteral("Data/kestrel.db"))).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

void TestAdminInit::fixModesMendsAnExposedHome()
{
    TestHome home;
    QCOMPARE(admin({"init", "--home", home.path(), "--demo"}).code, 0);
    // Adds ReadOther on top of the current mode of two files and one directory.
    for (const char* file : {"Config/Install.ini", "Data/kestrel.db", "Image"})
        QVERIFY(QFile::setPermissions(home.file(QLatin1String(file)),
                                      QFile::permissions(home.file(QLatin1String(file))) | QFile::ReadOther));
    // Exactly these three are reported, so nothing else in the fresh home was open to others.
    QCOMPARE(exposed(home.path()).size(), 3);

    const AdminRun r = admin({"init", "--home", home.path(), "--fix-modes"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // After the run with --fix-modes, no entry is open to group or other any more.
    QCOMPARE(exposed(home.path()), QStringList());
    // The owner's execute bit must survive on the Image directory, or the owner could no longer
    // enter it.
    QVERIFY(QFileInfo(home.file(QStringLiteral("Image"))).isExecutable());
}

QTEST_GUILESS_MAIN(TestAdminInit)
#include "test_admininit.moc"
