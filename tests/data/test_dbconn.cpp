/*
 * Checks the parsing and configuration logic that needs no running database server: DBConn strings
 * turned into DbConnSettings, the dialect kept by DbSession across reconfigurations, TDM_Main
 * reading its connection and install settings, TDM_Config reading reader-port settings, and the
 * splitting of delimited text and SQL scripts. Most tests build a TestHome first so that ini
 * files, logs and relative paths land in a private directory. Settings are written with the static
 * writers before the data module is constructed, because the module reads them afterwards and
 * TDM_Config reads them in its constructor. Failures are checked through the line they leave in
 * today's log.
 */
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "DesCipher.h"
#include "FileOper.h"
#include "HomeInstaller.h"
#include "MainDataModule.h"
#include "SqlDialect.h"
#include "TestHome.h"
#include "TestLog.h"

#include <QFile>
#include <QTest>

// DBConn, the delimited-text rule and the script splitter: no database needed.
class TestDbConn : public QObject
{
    Q_OBJECT

private slots:
    void parseDBConn_data();
    void parseDBConn();
    void relativeSqlitePathIsTakenFromAppDir();
    void dialectOutlivesAnotherConfiguration();
    void getConnectionDbWithTwoPlaceholdersFailsWithLogLine();
    void getConnectionDbWithoutDbConnFailsSilently();
    void getConnectionDbWithoutPlaceholderConnects();
    void installInfoDefaultsAndTerminalNum();
    void installInfoWithShortTerminalNumFails();
    void readerPortNotANumberIsLogged();
    void splitDelimitedText_data();
    void splitDelimitedText();
    void splitScript();
};

void TestDbConn::parseDBConn_data()
{
    // Input is the DBConn text and the password substituted for its placeholder; the remaining
    // columns are the expected outcome, and they are only compared when parsing is expected to
    // succeed.
    QTest::addColumn<QString>("dbConn");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("passwordSet");

    const QString pg = QStringLiteral("Driver=QPSQL;Host=db;Port=5432;Database=kestrel;User=gate;");
    QTest::newRow("one placeholder") << pg + "Password=%s"
                                     << "pw" << true << "QPSQL"
                                     << "gate"
                                     << "pw";
    QTest::newRow("no placeholder") << pg + "Password=fixed"
                                    << "pw" << true << "QPSQL"
                                    << "gate"
                                    << "fixed";
    // More than one %s placeholder is rejected outright rather than filling only the first.
    QTest::newRow("two placeholders") << pg + "Password=%s;Options=%s"
                                      << "pw" << false << ""
                                      << ""
                                      << "";
    // The password is placed after the string is split on ';' and '=', so its own separators do
    // not create extra keys.
    QTest::newRow("password holding separators stays one value") << pg + "Password=%s"
                                                                 << "a;b=c" << true << "QPSQL"
                                                                 << "gate"
                                                                 << "a;b=c";
    // Key names match in any case, and the driver value comes back as "QPSQL" even when written in
    // lower case.
    QTest::newRow("keys without regard to case") << "driver=qpsql;DATABASE=k;user=u;password=%s"
                                                 << "x" << true << "QPSQL"
                                                 << "u"
                                                 << "x";
    // An unrecognised key fails the whole string instead of being ignored.
    QTest::newRow("unknown key") << pg + "Provider=OraOLEDB"
                                 << "" << false << ""
                                 << ""
                                 << "";
    QTest::newRow("unsupported driver") << "Driver=QOCI;Database=x"
                                        << "" << false << ""
                                        << ""
                                        << "";
    QTest::newRow("missing database") << "Driver=QSQLITE"
                                      << "" << false << ""
                                      << ""
                                      << "";
    QTest::newRow("part without =") << pg + "Password"
                                    << "" << false << ""
                                    << ""
                                    << "";
    // A Port value that is not a number is an error, not a silent zero.
    QTest::newRow("bad port") << "Driver=QPSQL;Database=k;Port=http"
                              << "" << false << ""
                              << ""
                              << "";
}

void TestDbConn::parseDBConn()
{
    QFETCH(QString, dbConn);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    DbConnSettings settings;
    QString error;
    QCOMPARE(DbSession::parseDBConn(dbConn, password, settings, error), ok);
    if (!ok) {
        // Every failure must explain itself, but the message may not echo the password, so a bad
        // DBConn never leaks it into a log.
        QVERIFY(!error.isEmpty());
        if (!password.isEmpty())
            QVERIFY(!error.contains(password));
        return;
    }
    QTEST(settings.driver, "driver");
    QTEST(settings.user, "user");
    QTEST(settings.password, "passwordSet");
}

void TestDbConn::relativeSqlitePathIsTakenFromAppDir()
{
    // TestHome is the application directory here, so a relative SQLite path resolves to a file
    // inside it.
    TestHome home;
    DbConnSettings settings;
    QString error;
    QVERIFY(
        DbSession::parseDBConn(QStringLiteral("Driver=QSQLITE;Database=Data/kestrel.db"), QString(), settings, error));
    QCOMPARE(settings.database, home.file(QStringLiteral("Data/kestrel.db")));
}

// Statements keep a reference to the dialect while another thread may configure again.
void TestDbConn::dialectOutlivesAnotherConfiguration()
{
    DbConnSettings postgres;
    postgres.driver = QStringLiteral("QPSQL");
    postgres.database = QStringLiteral("kestrel");
    DbSession::configure(postgres);
    // The reference is taken while PostgreSQL is configured and is still used after two more
    // configure calls.
    const SqlDialect& held = DbSession::dialect();
    DbConnSettings sqlite;
    sqlite.driver = QStringLiteral("QSQLITE");
    sqlite.database = QStringLiteral("/nonexistent/kestrel.db");
    DbSession::configure(sqlite);
    DbSession::configure(postgres);
    // The held dialect keeps answering as PostgreSQL, so configuring again does not destroy or
    // overwrite a dialect already handed out.
    QCOMPARE(held.driver(), QStringLiteral("QPSQL"));
    QCOMPARE(DbSession::dialect().driver(), QStringLiteral("QPSQL"));
    DbSession::configure(sqlite);
    QCOMPARE(DbSession::dialect().driver(), QStringLiteral("QSQLITE"));
    // Even with SQLite now current, the held object still produces PostgreSQL's ALTER COLUMN ...
    // TYPE syntax.
    QCOMPARE(held.modifyColumnSql(QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("VARCHAR(9)")),
             QStringLiteral("ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(9)"));
}

void TestDbConn::getConnectionDbWithTwoPlaceholdersFailsWithLogLine()
{
    TestHome home;
    // Database is a placeholder as well as Password, which gives two placeholders, so
    // GetConnectionDB must fail and write its error line.
    TDM_Main::WriteConfigIni(QStringLiteral("SysInfo"), QStringLiteral("DBConn"),
                             QStringLiteral("Driver=QPSQL;Database=%s;Password=%s"));
    TDM_Main dm;
    QVERIFY(!dm.GetConnectionDB());
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("数据库连接失败,DM_Main->GetConnectionDB中错误:")), qPrintable(log));
}

void TestDbConn::getConnectionDbWithoutDbConnFailsSilently()
{
    // With no DBConn written at all, GetConnectionDB fails without logging anything, so today's
    // log stays empty.
    TestHome home;
    TDM_Main dm;
    QVERIFY(!dm.GetConnectionDB());
    QCOMPARE(todaysLog(), QString());
}

void TestDbConn::getConnectionDbWithoutPlaceholderConnects()
{
    TestHome home;
    // An empty file is enough for SQLite to open as a database.
    home.write(QStringLiteral("Data/kestrel.db"), QByteArray());
    TDM_Main::WriteConfigIni(QStringLiteral("SysInfo"), QStringLiteral("DBConn"),
                             QStringLiteral("Driver=QSQLITE;Database=Data/kestrel.db"));
    TDM_Main dm;
    // The DBConn has no %s, so this password is never used, and the connection must still succeed.
    dm.InstallInfo.DbPassword = QStringLiteral("unused");
    QVERIFY(dm.GetConnectionDB());
    QCOMPARE(dm.GetScalarValue(QStringLiteral("SELECT 7")), QStringLiteral("7"));
    // Closing the main session keeps this connection from being reused by later tests in the same
    // process.
    DbSession::close(DbSession::Main);
}

void TestDbConn::installInfoDefaultsAndTerminalNum()
{
    TestHome home;
    TDM_Main::WriteInstallValue(QStringLiteral("CompanyType"), QStringLiteral("JCZ"));
    TDM_Main::WriteInstallValue(QStringLiteral("CompanyId"), QStringLiteral("1234567890"));
    TDM_Main::WriteInstallValue(QStringLiteral("UnitName"), QStringLiteral("某公安分局"));
    TDM_Main::WriteInstallValue(QStringLiteral("DbPassword"), QStringLiteral("secret"));
    TDM_Main dm;
    QVERIFY(dm.ReadInstallInfo());
    // TerminalNum joins CompanyType and CompanyId, for example "JCZ" and "1234567890" give
    // "JCZ1234567890".
    QCOMPARE(dm.InstallInfo.TerminalNum(), QStringLiteral("JCZ1234567890"));
    QCOMPARE(dm.InstallInfo.UnitName, QStringLiteral("某公安分局"));
    QCOMPARE(dm.InstallInfo.DbPassword, QStringLiteral("secret"));
    // The remaining values were never written, so the comparisons from here on check the defaults
    // ReadInstallInfo fills in.
    QCOMPARE(dm.InstallInfo.ZipPassword, QStringLiteral("wplk3857"));
    QCOMPARE(dm.InstallInfo.PopulationServicePassword, QStringLiteral("qmrx##K(T%E&L"));
    QCOMPARE(dm.InstallInfo.ConfigKey.toLatin1(), ZorvdesLib::DefaultConfigKey());
    QCOMPARE(dm.InstallInfo.ReaderDataDir, home.path());
    // Reading the install file must leave it unreadable by group and others, since it holds the
    // database password.
    QCOMPARE(QFile::permissions(TDM_Main::InstallIniPath()) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
}

void TestDbConn::installInfoWithShortTerminalNumFails()
{
    TestHome home;
    TDM_Main::WriteInstallValue(QStringLiteral("CompanyType"), QStringLiteral("JCZ"));
    // A two-digit CompanyId is too short for a terminal number, so reading fails and logs.
    TDM_Main::WriteInstallValue(QStringLiteral("CompanyId"), QStringLiteral("12"));
    TDM_Main dm;
    QVERIFY(!dm.ReadInstallInfo());
    QVERIFY(todaysLog().contains(QStringLiteral("读取安装信息失败,DM_Main->ReadInstallInfo中错误:")));
}

void TestDbConn::readerPortNotANumberIsLogged()
{
    TestHome home;
    // A port name such as "COM1" is not a number; the test expects both port and baud to stay 0
    // even though the baud value is valid.
    TDM_Main::WriteConfigIni(QStringLiteral("IDCard"), QStringLiteral("portnum"), QStringLiteral("COM1"));
    TDM_Main::WriteConfigIni(QStringLiteral("IDCard"), QStringLiteral("combaud"), QStringLiteral("9600"));
    TDM_Config config;
    QCOMPARE(config.ReaderPort, 0);
    QCOMPARE(config.ReaderBaud, 0);
    QVERIFY(todaysLog().contains(QStringLiteral("读取配置文件信息失败,TDM_Config->DataModuleCreate中错误:")));

    // Once the port is numeric, a fresh TDM_Config reads both values, which shows the first
    // failure came only from the port.
    TDM_Main::WriteConfigIni(QStringLiteral("IDCard"), QStringLiteral("portnum"), QStringLiteral("1001"));
    TDM_Config second;
    QCOMPARE(second.ReaderPort, 1001);
    QCOMPARE(second.ReaderBaud, 9600);
}

void TestDbConn::splitDelimitedText_data()
{
    // Each row gives an input text and the list of fields expected from SplitDelimitedText.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("five") << "u,p,110101199001011234,张三,刑侦支队"
                          << QStringList{"u", "p", "110101199001011234", "张三", "刑侦支队"};
    // A blank outside quotes separates fields just as a comma does: "u p,c" gives three fields.
    QTest::newRow("blanks split too") << "u p,c" << QStringList{"u", "p", "c"};
    QTest::newRow("blanks after commas are skipped") << "a, b ,c" << QStringList{"a", "b", "c"};
    QTest::newRow("quotes keep blanks") << R"("a b",c)" << QStringList{"a b", "c"};
    QTest::newRow("doubled quote") << R"("say ""hi""",x)" << QStringList{R"(say "hi")", "x"};
    // Consecutive commas and a trailing comma yield empty fields, while an empty text yields no
    // fields at all.
    QTest::newRow("empty between commas") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("trailing comma") << "a," << QStringList{"a", ""};
}

void TestDbConn::splitDelimitedText()
{
    QFETCH(QString, text);
    QTEST(TDM_Config::SplitDelimitedText(text), "parts");
}

void TestDbConn::splitScript()
{
    // A line holding only ';' (spaces allowed) ends a statement; the chunk that holds only a
    // comment is dropped, and the ';' inside the trigger body does not split it.
    const QString script = QStringLiteral("-- header\n\nCREATE TABLE A (X INT)\n;\n-- only a comment\n;\n"
                                          "CREATE TRIGGER T BEGIN\n  UPDATE A SET X = 1;\nEND\n  ;  \n");
    const QStringList statements = SchemaInstaller::splitScript(script);
    QCOMPARE(statements.size(), 2);
    QVERIFY(statements[0].contains(QStringLiteral("CREATE TABLE A (X INT)")));
    QVERIFY(statements[1].contains(QStringLiteral("UPDATE A SET X = 1;\nEND")));
}

QTEST_GUILESS_MAIN(TestDbConn)
#include "test_dbconn.moc"
