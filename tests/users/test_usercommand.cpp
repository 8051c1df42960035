/*
 * Runs the admin program as a child process against a fresh TestHome for each test, then checks
 * its exit code, its error text and the files and database it leaves behind. When a run has set up
 * a database, the test opens it in this process through Session and open and checks accounts with
 * TUserOper's validation calls. Passwords reach the program only through the
 * KESTREL_ADMIN_PASSWORD and KESTREL_USER_PASSWORD environment variables. secret leaves the
 * variable out entirely, so the program meets the case where it has neither a variable nor a
 * terminal to ask.
 */
#include "AdminRun.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "MainDataModule.h"
#include "PasswordHash.h"
#include "TestHome.h"
#include "UserOper.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <memory>

// kestrel-admin init's accounts and kestrel-admin user, as the installer runs them.
class TestUserCommand : public QObject
{
    Q_OBJECT

private slots:
    void demoInitGivesTheReadmeCredentials();
    void initTakesAdminNameAndPasswordFromTheEnvironment();
    void initWithoutAdminNameOrPasswordFails_data();
    void initWithoutAdminNameOrPasswordFails();
    void userAddAndList();
    void userAddRefusesExistingJobNumber();
    void userAddChecksItsValues_data();
    void userAddChecksItsValues();

private:
    using Result = AdminRun;
    // Runs the program named by the KESTREL_ADMIN macro with args, adding variables to its
    // environment; the result carries the exit code and the captured out and err text.
    static Result admin(const QStringList& args, const QMap<QString, QString>& variables = {})
    {
        return AdminRun::run(QStringLiteral(KESTREL_ADMIN), args, variables);
    }
    // The password variable, left out when password is null.
    static QMap<QString, QString> secret(const char* variable, const QString& password)
    {
        // Only a null QString drops the variable. An empty but non-null string would still set it
        // to "". The data rows pass QString() for their "no password" cases.
        if (password.isNull())
            return {};
        return {{QLatin1String(variable), password}};
    }
    // Opens the home's database in this process, as GateStation does.
    struct Session
    {
        std::unique_ptr<TDM_Main> main;
        std::unique_ptr<TDM_Config> config;
        // Destroys the modules in the reverse of the order open creates them, then closes the Main
        // connection once neither module can use it.
        ~Session()
        {
            config.reset();
            main.reset();
            DbSession::close(DbSession::Main);
        }
    };
    static bool open(Session& session);
};

// Reads the home's install info, then connects to its database. TDM_Config is created only after
// both steps succeed, so a false return leaves config empty.
bool TestUserCommand::open(Session& session)
{
    session.main = std::make_unique<TDM_Main>();
    if (!session.main->ReadInstallInfo() || !session.main->GetConnectionDB())
        return false;
    session.config = std::make_unique<TDM_Config>();
    return true;
}

// With --demo, init must write the admin as an argon2id hash and never as plain text, and it must
// write the window pictures as images QImage can load. It must also create one demo operator whose
// login works.
void TestUserCommand::demoInitGivesTheReadmeCredentials()
{
    TestHome home;
    const Result r = admin({"init", "--home", home.path(), "--sqlite", "--demo"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QByteArray install = home.read(QStringLiteral("Config/Install.ini"));
    QVERIFY(install.contains("AdminName=admin"));
    QVERIFY(install.contains("AdminPasswordHash=$argon2id$"));
    QVERIFY(!install.contains("Admin123"));
    // NotPhoto.jpg stands in for a missing photo in the detail and alarm windows.
    for (const char* picture : {"Login.jpg", "Login1.jpg", "Login2.jpg", "Cancel1.jpg", "Cancel2.jpg", "NotPhoto.jpg"})
        QVERIFY2(!QImage(home.file(QStringLiteral("Image/") + QLatin1String(picture))).isNull(), picture);

    // Opens the database only after init has returned, because init is what writes Install.ini.
    Session session;
    QVERIFY(open(session));
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("Admin123")));
    TUserOper userOper;
    QVERIFY(userOper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Oper123")));
    // A successful operator login fills DM_Config->CurrentUser. The identifier 0001 is separate
    // from the job number 1001 used to log in.
    QCOMPARE(DM_Config->CurrentUser.UserId, QStringLiteral("0001"));
    QCOMPARE(DM_Config->CurrentUser.UserName, QStringLiteral("演示操作员"));
}

// The admin name comes from --admin-name and the password from the environment. The password must
// not appear in Install.ini. The demo admin login must be refused, and no operator accounts may
// exist.
void TestUserCommand::initTakesAdminNameAndPasswordFromTheEnvironment()
{
    TestHome home;
    const Result r = admin({"init", "--home", home.path(), "--sqlite", "--company-type", "JCZ", "--company-id",
                            "0000000001", "--admin-name", "Chief"},
                           {{"KESTREL_ADMIN_PASSWORD", "Secret9"}});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(!home.read(QStringLiteral("Config/Install.ini")).contains("Secret9"));
    Session session;
    QVERIFY(open(session));
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("Chief"), QStringLiteral("Secret9")));
    QVERIFY(!TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("Admin123")));
    // No demo operator without --demo.
    QList<TUserInfo> users;
    TUserOper userOper;
    // Func_GetUesrList returns the number of accounts it listed, here 0.
    QCOMPARE(userOper.Func_GetUesrList(TUserOper::ListOrder::ByUserId, users), 0);
}

// Each row is missing one thing init needs or gives a password it refuses. message is a piece of
// the error text to look for. "Sec-ret" fails for its '-', and "Secret90123" fails for its 11
// characters, although the 7-character "Secret9" passes in the first row. Both of these rows share
// the "digits and English letters" message.
void TestUserCommand::initWithoutAdminNameOrPasswordFails_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("no admin name") << QStringList() << "Secret9"
                                   << "--admin-name";
    QTest::newRow("no password and no terminal")
        << QStringList{"--admin-name", "Chief"} << QString() << "KESTREL_ADMIN_PASSWORD";
    QTest::newRow("password with a sign") << QStringList{"--admin-name", "Chief"} << "Sec-ret"
                                          << "数字和英文字母";
    QTest::newRow("password too long") << QStringList{"--admin-name", "Chief"} << "Secret90123"
                                       << "数字和英文字母";
}

void TestUserCommand::initWithoutAdminNameOrPasswordFails()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, password);
    QFETCH(QString, message);
    TestHome home;
    const QMap<QString, QString> variables = secret("KESTREL_ADMIN_PASSWORD", password);
    const Result r = admin(
        QStringList{"init", "--home", home.path(), "--sqlite", "--company-type", "JCZ", "--company-id", "0000000001"} +
            extra,
        variables);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // A refused init must leave no admin hash in Install.ini.
    QVERIFY(!home.read(QStringLiteral("Config/Install.ini")).contains("AdminPasswordHash"));
}

// The added account gets identifier 0002 because the demo operator already holds 0001. user list
// prints a tab-separated header and then one line per account, in identifier order.
void TestUserCommand::userAddAndList()
{
    TestHome home;
    QCOMPARE(admin({"init", "--home", home.path(), "--sqlite", "--demo"}).code, 0);
    const Result added =
        admin({"user", "add", "--job-num", "2002", "--name", "李四", "--phone", "110", "--home", home.path()},
              {{"KESTREL_USER_PASSWORD", "Pass22"}});
    QVERIFY2(added.code == 0, qPrintable(added.err));
    const Result listed = admin({"user", "list", "--home", home.path()});
    QCOMPARE(listed.code, 0);
    QCOMPARE(listed.out, QStringLiteral("用户编号\t用户工号\t真实姓名\t联系电话\n"
                                        "0001\t1001\t演示操作员\t13800000000\n"
                                        "0002\t2002\t李四\t110\n"));
    Session session;
    QVERIFY(open(session));
    TUserOper userOper;
    QVERIFY(userOper.Func_ValidateUserInfo(QStringLiteral("2002"), QStringLiteral("Pass22")));
}

// Adding a job number that already exists fails with exit code 1 and an "already exists" message.
// The demo operator's password stays unchanged, and T_USER still holds one row.
void TestUserCommand::userAddRefusesExistingJobNumber()
{
    TestHome home;
    QCOMPARE(admin({"init", "--home", home.path(), "--sqlite", "--demo"}).code, 0);
    const Result r =
        admin({"user", "add", "--job-num", "1001", "--name", "重复", "--phone", "1", "--home", home.path()},
              {{"KESTREL_USER_PASSWORD", "Other1"}});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("已存在")), qPrintable(r.err));
    Session session;
    QVERIFY(open(session));
    TUserOper userOper;
    QVERIFY(!userOper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Other1")));
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_UserId FROM T_USER")), 1);
}

// good is a complete set of arguments; the password rows change only the password. The "unknown
// option" row shows that a password given on the command line is refused and is not taken as the
// password.
void TestUserCommand::userAddChecksItsValues_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QStringList good{"--job-num", "3003", "--name", "王五", "--phone", "110"};
    QTest::newRow("job number with a sign")
        << QStringList{"--job-num", "30-3", "--name", "王五", "--phone", "1"} << "Pass33"
        << "--job-num";
    QTest::newRow("no name") << QStringList{"--job-num", "3003", "--phone", "1"} << "Pass33"
                             << "--name";
    QTest::newRow("no phone") << QStringList{"--job-num", "3003", "--name", "王五"} << "Pass33"
                              << "--phone";
    QTest::newRow("no password and no terminal") << good << QString() << "KESTREL_USER_PASSWORD";
    QTest::newRow("password with a quote") << good << "Pa'ss"
                                           << "数字和英文字母";
    QTest::newRow("unknown option") << good + QStringList{"--password", "x"} << "Pass33"
                                    << "--password";
}

void TestUserCommand::userAddChecksItsValues()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(QString, message);
    TestHome home;
    const QMap<QString, QString> variables = secret("KESTREL_USER_PASSWORD", password);
    // No database is needed to refuse these.
    const Result r = admin(QStringList{"user", "add"} + args + QStringList{"--home", home.path()}, variables);
    // user add refuses these with exit code 2, unlike the 1 it returns for a duplicate job number.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

// Runs under QCoreApplication; the child processes do the actual work.
QTEST_GUILESS_MAIN(TestUserCommand)
#include "test_usercommand.moc"
