/*
 * Tests TUserOper, the user account store, against a live database: main runs the same slots once
 * on SQLite and once on PostgreSQL. initTestCase pins the clock, opens the test database, writes a
 * known admin password hash into the installation values, and creates the two data modules whose
 * DM_Main and DM_Config the tests read. init then empties T_USER, resets the current user and
 * deletes the log file before every test. Rows come either from Func_AddUserInfo, which takes a
 * typed password, or from insertAccount, which writes a ready hash directly. Each test checks the
 * returned value, the current user left in DM_Config, the log, or the stored row values.
 */
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FixedClock.h"
#include "MainDataModule.h"
#include "PasswordHash.h"
#include "TestDatabase.h"
#include "TestLog.h"
#include "UserOper.h"

#include <QDir>
#include <QGuiApplication>
#include <QSqlRecord>
#include <QTest>

#include <memory>

namespace {
// Builds an account with the given identifier and job number and a fixed phone, with UserPass and
// IsAdmin left as TUserInfo constructs them; tests hand it to Func_AddUserInfo or insertAccount.
TUserInfo account(const QString& id, const QString& jobNum, const QString& name = QStringLiteral("张三"))
{
    TUserInfo user;
    user.UserId = id;
    user.UserName = name;
    user.UserPhone = QStringLiteral("13800000000");
    user.JobNum = jobNum;
    return user;
}

// Compares every field the tests set or read, the password hash included, so
// failedLoginLeavesCurrentUser can show that no part of the current user changed.
bool sameUser(const TUserInfo& a, const TUserInfo& b)
{
    return a.IsAdmin == b.IsAdmin && a.UserId == b.UserId && a.UserName == b.UserName && a.UserPass == b.UserPass &&
           a.UserPhone == b.UserPhone && a.JobNum == b.JobNum;
}
} // namespace

// The user store against a real database; one subclass per backend.
class UserOperTest : public QObject
{
    Q_OBJECT

public:
    // The backend chosen here is only used in initTestCase, when m_db opens the database.
    explicit UserOperTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Each _data slot supplies rows that the slot of the same name reads with QFETCH; the test
    // body runs once per row, with init before each run.
    void newUserIdSequence_data();
    void newUserIdSequence();
    void newUserIdOfNonNumberIsEmptyAndLogged();
    void addStoresHashAndStampsTime();
    void loginFindsQuotesAsTyped_data();
    void loginFindsQuotesAsTyped();
    void loginRefusesOtherLetterCase_data();
    void loginRefusesOtherLetterCase();
    void loginFillsCurrentUserAsOperator();
    void failedLoginLeavesCurrentUser();
    void databaseErrorLooksLikeWrongPasswordAndIsLogged();
    void sharedJobNumberFindsTheAccountWhosePasswordMatches();
    void modifyKeepsPasswordUnlessNewOneGiven();
    void modifyUserPassReplacesHash();
    void deleteOfMissingIdentifierSucceeds();
    void listsInBothOrdersWithoutHashes();
    void jobNumExistsExcludesTheEditedAccount();
    void noStoredValueEqualsATypedPassword();
    void adminLoginNeedsExactNameAndPassword();
    void adminPasswordChangeRewritesTheHash();
    void adminPasswordChangeFailureIsReported();
    void lockPasswordFollowsTheLogin();

private:
    // Empties T_USER; init calls it so identifiers, counts and job numbers always start from an
    // empty table.
    void clearUsers();
    // A row written directly, for tests about anything but the password.
    void insertAccount(const TUserInfo& user, const QString& hash = QString());
    // Every column of every row as text, used to search the stored data for typed passwords.
    QStringList storedValues();

    TestDatabase::Backend m_backend;
    // Created in initTestCase and destroyed in cleanupTestCase in reverse order of creation, after
    // the modules that use the connection.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    // Used by insertAccount whenever no other hash is passed.
    QString m_hash;     // of "pw"
    QString m_operHash; // of "Oper123"
};

void UserOperTest::initTestCase()
{
    // The fixed clock makes the add time predictable; addStoresHashAndStampsTime expects that
    // instant as year, month, day, hour and minute with the seconds dropped.
    Clock::setInstance(new FixedClock(QDateTime(QDate(2024, 5, 20), QTime(9, 30, 15))));
    m_db = std::make_unique<TestDatabase>(m_backend);
    // The database's own error text is shown when a backend cannot be reached, so that backend's
    // run fails with a reason.
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    m_main = std::make_unique<TDM_Main>();
    // Written before ReadInstallInfo so that InstallInfo picks up a known admin password; every
    // admin login below relies on it.
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("AdminPasswordHash"), TPasswordHash::Hash("Admin123")));
    QVERIFY(DM_Main->ReadInstallInfo());
    QVERIFY(DM_Main->GetConnectionDB());
    QCOMPARE(DM_Main->InstallInfo.AdminName, QStringLiteral("admin"));
    // Created after the main module; the current user that logins fill lives here.
    m_config = std::make_unique<TDM_Config>();
    m_hash = TPasswordHash::Hash(QStringLiteral("pw"));
    m_operHash = TPasswordHash::Hash(QStringLiteral("Oper123"));
}

void UserOperTest::init()
{
    clearUsers();
    // Clears whatever a previous test's login left, admin flag included.
    DM_Config->CurrentUser = TUserInfo();
    // Removing the log means todaysLog shows only what this test wrote.
    QFile::remove(TFileOper::LogFilePath());
}

void UserOperTest::cleanupTestCase()
{
    m_config.reset();
    m_main.reset();
    m_db.reset();
    // The clock goes last, after every object that might still read it has been destroyed.
    Clock::setInstance(nullptr);
}

void UserOperTest::clearUsers()
{
    // A failing QVERIFY in a helper only returns from the helper; the failure is recorded, but the
    // calling test carries on.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_USER")));
}

void UserOperTest::insertAccount(const TUserInfo& user, const QString& hash)
{
    // Parameters are bound, so quotes in test data reach the table unchanged; an empty hash falls
    // back to m_hash, and the add time is a fixed value unrelated to the clock.
    QVERIFY(DM_Main->ExecuteInfo(
        QStringLiteral("INSERT INTO T_USER(F_UserId,F_UserName,F_UserPass,F_UserPhone,F_AddTime,F_JobNum) "
                       "VALUES(?,?,?,?,?,?)"),
        {user.UserId, user.UserName, hash.isEmpty() ? m_hash : hash, user.UserPhone, QStringLiteral("202401010000"),
         user.JobNum}));
}

QStringList UserOperTest::storedValues()
{
    QStringList values;
    SqlCall call;
    // On failure the only element is the error text, so the size check in
    // noStoredValueEqualsATypedPassword fails and prints it.
    if (!call.exec(QStringLiteral("SELECT * FROM T_USER")))
        return {QStringLiteral("query failed: ") + call.errorText()};
    while (call.next()) {
        for (int i = 0; i < call.record().count(); ++i)
            values << call.value(i).toString();
    }
    return values;
}

// The next identifier is the numeric maximum plus one, padded to four digits: for 0003, 0009 and
// 0001 the maximum is 9, which gives 0010. With 9999 and 10000 the result is 10001, which shows
// the maximum is numeric, because as text "9999" sorts above "10000".
void UserOperTest::newUserIdSequence_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty table") << QStringList() << QStringLiteral("0001");
    QTest::newRow("one") << QStringList{"0001"} << QStringLiteral("0002");
    QTest::newRow("0009 to 0010") << QStringList{"0003", "0009", "0001"} << QStringLiteral("0010");
    QTest::newRow("gap kept") << QStringList{"0001", "0042"} << QStringLiteral("0043");
    QTest::newRow("past 9999") << QStringList{"9999"} << QStringLiteral("10000");
    QTest::newRow("five digits sort above four") << QStringList{"9999", "10000"} << QStringLiteral("10001");
}

void UserOperTest::newUserIdSequence()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    TUserOper oper;
    for (const QString& id : existing)
        insertAccount(account(id, QStringLiteral("J") + id));
    QCOMPARE(oper.Func_GetNewUserId(), expected);
}

void UserOperTest::newUserIdOfNonNumberIsEmptyAndLogged()
{
    TUserOper oper;
    // A non-numeric identifier makes Func_GetNewUserId return an empty string and write the log
    // line the test matches.
    insertAccount(account(QStringLiteral("00AB"), QStringLiteral("1")));
    QCOMPARE(oper.Func_GetNewUserId(), QString());
    QVERIFY(todaysLog().contains(QStringLiteral("获取新用户编号失败,UserOper->Func_GetNewUserId中错误:")));
}

void UserOperTest::addStoresHashAndStampsTime()
{
    TUserOper oper;
    QVERIFY(oper.Func_AddUserInfo(account(QStringLiteral("0001"), QStringLiteral("1001")), QStringLiteral("Oper123")));
    SqlCall call;
    QVERIFY(call.exec(QStringLiteral("SELECT F_UserPass, F_AddTime FROM T_USER WHERE F_UserId = ?"), {"0001"}));
    QVERIFY(call.next());
    // The stored value must be an argon2id hash string, never the typed text; it is printed if the
    // check fails.
    QVERIFY2(call.value(0).toString().startsWith(QLatin1String("$argon2id$")), qPrintable(call.value(0).toString()));
    // The add time is the fixed clock's minute in the form yyyyMMddhhmm.
    QCOMPARE(call.value(1).toString(), QStringLiteral("202405200930"));
}

// Quotes must be matched literally. A stored quote is found when typed the same way, SQL-like
// input in either field finds nothing, and a doubled quote does not match a single one, so the
// input is not escaped by hand.
void UserOperTest::loginFindsQuotesAsTyped_data()
{
    QTest::addColumn<QString>("jobNum");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typedJobNum");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<bool>("found");
    QTest::newRow("quote in both") << "O'Neil"
                                   << "it's"
                                   << "O'Neil"
                                   << "it's" << true;
    QTest::newRow("quote in password, other password") << "1001"
                                                       << "it's"
                                                       << "1001"
                                                       << "it" << false;
    QTest::newRow("injection as job number") << "1001"
                                             << "x"
                                             << "' OR '1'='1"
                                             << "x" << false;
    QTest::newRow("injection as password") << "1001"
                                           << "x"
                                           << "1001"
                                           << "' OR '1'='1" << false;
    QTest::newRow("doubled quote is not one") << "a'b"
                                              << "x"
                                              << "a''b"
                                              << "x" << false;
}

void UserOperTest::loginFindsQuotesAsTyped()
{
    QFETCH(QString, jobNum);
    QFETCH(QString, password);
    QFETCH(QString, typedJobNum);
    QFETCH(QString, typedPassword);
    QFETCH(bool, found);
    TUserOper oper;
    QVERIFY(oper.Func_AddUserInfo(account(QStringLiteral("0001"), jobNum), password));
    QCOMPARE(oper.Func_ValidateUserInfo(typedJobNum, typedPassword), found);
    // The current user's job number is filled only on success; otherwise it stays empty from init.
    QCOMPARE(DM_Config->CurrentUser.JobNum, found ? jobNum : QString());
    // No statement broke: nothing was logged and the table is as it was.
    QCOMPARE(todaysLog(), QString());
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_UserId FROM T_USER")), 1);
}

// Both the job number and the password are compared case-sensitively, and an empty password is
// refused.
void UserOperTest::loginRefusesOtherLetterCase_data()
{
    QTest::addColumn<QString>("typedJobNum");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<bool>("found");
    QTest::newRow("exact") << "Ab1001"
                           << "Oper123" << true;
    QTest::newRow("password lower case") << "Ab1001"
                                         << "oper123" << false;
    QTest::newRow("password upper case") << "Ab1001"
                                         << "OPER123" << false;
    QTest::newRow("job number other case") << "AB1001"
                                           << "Oper123" << false;
    QTest::newRow("empty password") << "Ab1001"
                                    << "" << false;
}

void UserOperTest::loginRefusesOtherLetterCase()
{
    QFETCH(QString, typedJobNum);
    QFETCH(QString, typedPassword);
    QFETCH(bool, found);
    TUserOper oper;
    // The row carries the hash of the password these rows type.
    insertAccount(account(QStringLiteral("0001"), QStringLiteral("Ab1001")), m_operHash);
    QCOMPARE(oper.Func_ValidateUserInfo(typedJobNum, typedPassword), found);
}

void UserOperTest::loginFillsCurrentUserAsOperator()
{
    TUserOper oper;
    TUserInfo user = account(QStringLiteral("0007"), QStringLiteral("1001"), QStringLiteral("李四"));
    insertAccount(user, m_operHash);
    // The current user is first made to look like the admin, to show that an operator login clears
    // IsAdmin and replaces the name.
    DM_Config->CurrentUser.IsAdmin = true;
    DM_Config->CurrentUser.UserName = TUserOper::AdminUserName;
    QVERIFY(oper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Oper123")));
    const TUserInfo& current = DM_Config->CurrentUser;
    QCOMPARE(current.IsAdmin, false);
    QCOMPARE(current.UserId, QStringLiteral("0007"));
    QCOMPARE(current.UserName, QStringLiteral("李四"));
    QCOMPARE(current.UserPhone, QStringLiteral("13800000000"));
    QCOMPARE(current.JobNum, QStringLiteral("1001"));
    // UserPass holds the stored hash, which verifies against the typed password but is not equal
    // to it.
    QVERIFY(TPasswordHash::Verify(current.UserPass, QStringLiteral("Oper123")));
    QVERIFY(current.UserPass != QStringLiteral("Oper123"));
}

void UserOperTest::failedLoginLeavesCurrentUser()
{
    TUserOper oper;
    insertAccount(account(QStringLiteral("0001"), QStringLiteral("1001")), m_operHash);
    // An admin login first gives the current user a state that is easy to tell apart; the three
    // failures below must not change it.
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("Admin123")));
    const TUserInfo before = DM_Config->CurrentUser;
    QVERIFY(before.IsAdmin);
    // Wrong password, unknown job number, and an admin password in the wrong case each leave the
    // current user as it was.
    QVERIFY(!oper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("wrong")));
    QVERIFY(!oper.Func_ValidateUserInfo(QStringLiteral("9999"), QStringLiteral("Oper123")));
    QVERIFY(!TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("admin123")));
    QVERIFY(sameUser(DM_Config->CurrentUser, before));
}

void UserOperTest::databaseErrorLooksLikeWrongPasswordAndIsLogged()
{
    TUserOper oper;
    insertAccount(account(QStringLiteral("0001"), QStringLiteral("1001")), m_operHash);
    DM_Config->CurrentUser.UserName = QStringLiteral("before");
    // Renaming the table makes the next two calls fail inside the database; the table is renamed
    // back before any assertion, so a failed check cannot leave it missing for later tests.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("ALTER TABLE T_USER RENAME TO T_USER_AWAY")));
    const bool valid = oper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Oper123"));
    // Starts true so the test can see the list call set it to false.
    bool ok = true;
    QList<TUserInfo> users;
    const int count = oper.Func_GetUesrList(TUserOper::ListOrder::ByJobNum, users, &ok);
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("ALTER TABLE T_USER_AWAY RENAME TO T_USER")));
    QVERIFY(!valid);
    QCOMPARE(DM_Config->CurrentUser.UserName, QStringLiteral("before"));
    QCOMPARE(count, 0);
    QVERIFY(!ok);
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("验证用户登录信息错误UserOper->Func_ValidateUserInfo中错误:")),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("获取用户列表失败,TUserOper->Func_GetUesrList中错误:")));
    // The log must not contain the typed password.
    QVERIFY(!log.contains(QStringLiteral("Oper123")));
}

void UserOperTest::sharedJobNumberFindsTheAccountWhosePasswordMatches()
{
    // Uniqueness is the management screen's rule; rows written around it must not confuse a login.
    TUserOper oper;
    // Two accounts share a job number. A login with the second account's password must pick
    // identifier 0002, so every candidate row's hash is tried, not just the first row found.
    QVERIFY(oper.Func_AddUserInfo(account(QStringLiteral("0001"), QStringLiteral("1001"), "甲"), "First1"));
    QVERIFY(oper.Func_AddUserInfo(account(QStringLiteral("0002"), QStringLiteral("1001"), "乙"), "Second2"));
    QVERIFY(oper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Second2")));
    QCOMPARE(DM_Config->CurrentUser.UserId, QStringLiteral("0002"));
}

void UserOperTest::modifyKeepsPasswordUnlessNewOneGiven()
{
    TUserOper oper;
    QVERIFY(oper.Func_AddUserInfo(account(QStringLiteral("0001"), QStringLiteral("1001")), QStringLiteral("Old1")));
    TUserInfo changed = account(QStringLiteral("0001"), QStringLiteral("2002"), QStringLiteral("王五"));
    changed.UserPhone = QStringLiteral("110");
    // No new password is given, so the stored hash is kept while the job number, name and phone
    // change; the old job number then no longer logs in.
    QVERIFY(oper.Func_ModifyUserInfo(changed));
    QVERIFY(oper.Func_ValidateUserInfo(QStringLiteral("2002"), QStringLiteral("Old1")));
    QCOMPARE(DM_Config->CurrentUser.UserName, QStringLiteral("王五"));
    QCOMPARE(DM_Config->CurrentUser.UserPhone, QStringLiteral("110"));
    QVERIFY(!oper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Old1")));

    // With a new password the hash is replaced and the old password stops working.
    QVERIFY(oper.Func_ModifyUserInfo(changed, QStringLiteral("New2")));
    QVERIFY(oper.Func_ValidateUserInfo(QStringLiteral("2002"), QStringLiteral("New2")));
    QVERIFY(!oper.Func_ValidateUserInfo(QStringLiteral("2002"), QStringLiteral("Old1")));
}

void UserOperTest::modifyUserPassReplacesHash()
{
    TUserOper oper;
    QVERIFY(oper.Func_AddUserInfo(account(QStringLiteral("0001"), QStringLiteral("1001")), QStringLiteral("Old1")));
    QString hash;
    // The new hash is also returned through the pointer; the login below must put exactly that
    // hash into the current user.
    QVERIFY(oper.Func_ModifyUserPass(QStringLiteral("0001"), QStringLiteral("New2"), &hash));
    QVERIFY(TPasswordHash::Verify(hash, QStringLiteral("New2")));
    QVERIFY(oper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("New2")));
    QCOMPARE(DM_Config->CurrentUser.UserPass, hash);
    QVERIFY(!oper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Old1")));
}

void UserOperTest::deleteOfMissingIdentifierSucceeds()
{
    TUserOper oper;
    insertAccount(account(QStringLiteral("0001"), QStringLiteral("1001")));
    // Deleting an identifier that matches no row still reports success, and a quoted SQL-like
    // identifier deletes nothing, as the count of one shows.
    QVERIFY(oper.Func_DeleteUserInfo(QStringLiteral("0002")));
    QVERIFY(oper.Func_DeleteUserInfo(QStringLiteral("0001' OR '1'='1")));
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_UserId FROM T_USER")), 1);
    QVERIFY(oper.Func_DeleteUserInfo(QStringLiteral("0001")));
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_UserId FROM T_USER")), 0);
}

void UserOperTest::listsInBothOrdersWithoutHashes()
{
    TUserOper oper;
    insertAccount(account(QStringLiteral("0001"), QStringLiteral("3003")));
    insertAccount(account(QStringLiteral("0002"), QStringLiteral("1001")));
    insertAccount(account(QStringLiteral("0003"), QStringLiteral("2002")));
    QList<TUserInfo> users;
    bool ok = false;
    // ByJobNum sorts by job number whatever order the rows were inserted in, and listed accounts
    // never carry a password hash.
    QCOMPARE(oper.Func_GetUesrList(TUserOper::ListOrder::ByJobNum, users, &ok), 3);
    QVERIFY(ok);
    QStringList jobs;
    for (const auto& u : users) {
        jobs << u.JobNum;
        QCOMPARE(u.UserPass, QString());
    }
    QCOMPARE(jobs, QStringList({"1001", "2002", "3003"}));
    // The pointer is optional. That ids holds exactly three entries shows the list is refilled
    // rather than appended to.
    QCOMPARE(oper.Func_GetUesrList(TUserOper::ListOrder::ByUserId, users), 3);
    QStringList ids;
    for (const auto& u : users)
        ids << u.UserId;
    QCOMPARE(ids, QStringList({"0001", "0002", "0003"}));
}

void UserOperTest::jobNumExistsExcludesTheEditedAccount()
{
    TUserOper oper;
    insertAccount(account(QStringLiteral("0001"), QStringLiteral("1001")));
    bool ok = false;
    // An empty second argument excludes no account; passing an account's own identifier lets its
    // job number count as free while that account is edited.
    QVERIFY(oper.Func_JobNumExists(QStringLiteral("1001"), QString(), &ok));
    QVERIFY(ok);
    QVERIFY(!oper.Func_JobNumExists(QStringLiteral("1001"), QStringLiteral("0001"), &ok));
    QVERIFY(oper.Func_JobNumExists(QStringLiteral("1001"), QStringLiteral("0002"), &ok));
    QVERIFY(!oper.Func_JobNumExists(QStringLiteral("1002"), QString(), &ok));
    // A quoted SQL-like job number matches nothing and does not break the query, since ok stays
    // true.
    QVERIFY(!oper.Func_JobNumExists(QStringLiteral("' OR '1'='1"), QString(), &ok));
    QVERIFY(ok);
}

void UserOperTest::noStoredValueEqualsATypedPassword()
{
    // Each password goes through a different write path: add, add, modify with a password, and
    // password change.
    const QStringList typed = {"Oper123", "Second2", "Third3", "Fourth4"};
    TUserOper oper;
    QVERIFY(oper.Func_AddUserInfo(account(QStringLiteral("0001"), QStringLiteral("J1")), typed[0]));
    QVERIFY(oper.Func_AddUserInfo(account(QStringLiteral("0002"), QStringLiteral("J2")), typed[1]));
    QVERIFY(oper.Func_ModifyUserInfo(account(QStringLiteral("0002"), QStringLiteral("J2")), typed[2]));
    QVERIFY(oper.Func_ModifyUserPass(QStringLiteral("0001"), typed[3]));
    const QStringList stored = storedValues();
    // Twelve values means two rows of six columns each.
    QCOMPARE(stored.size(), 12);
    for (const QString& value : stored) {
        for (const QString& password : typed)
            QVERIFY2(!value.contains(password), qPrintable(value));
    }
}

void UserOperTest::adminLoginNeedsExactNameAndPassword()
{
    // The admin name and password are both case-sensitive, and empty input is refused.
    QVERIFY(!TUserOper::Func_ValidateAdminInfo(QStringLiteral("Admin"), QStringLiteral("Admin123")));
    QVERIFY(!TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("ADMIN123")));
    QVERIFY(!TUserOper::Func_ValidateAdminInfo(QString(), QString()));
    QCOMPARE(DM_Config->CurrentUser.IsAdmin, false);
    // An operator is put in place first, so the test can show that an admin login replaces the
    // whole current user.
    DM_Config->CurrentUser = account(QStringLiteral("0005"), QStringLiteral("1005"));
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("Admin123")));
    const TUserInfo& current = DM_Config->CurrentUser;
    QVERIFY(current.IsAdmin);
    // On success the name becomes a fixed display name and the identifier, phone and job number
    // are cleared.
    QCOMPARE(current.UserName, QStringLiteral("系统管理员"));
    QCOMPARE(current.UserPhone, QString());
    QCOMPARE(current.UserId, QString());
    QCOMPARE(current.JobNum, QString());
}

void UserOperTest::adminPasswordChangeRewritesTheHash()
{
    const QString before = DM_Main->InstallInfo.AdminPasswordHash;
    // Changing the password updates the in-memory hash as well as the file.
    QVERIFY(TUserOper::Func_ModifyAdminPass(QStringLiteral("Fresh99")));
    const QString after = DM_Main->InstallInfo.AdminPasswordHash;
    QVERIFY(after != before);
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("Fresh99")));
    QVERIFY(!TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("Admin123")));
    const QByteArray file = m_db->home().read(QStringLiteral("Config/Install.ini"));
    // The file holds the new hash and never the typed password.
    QVERIFY(file.contains(after.toLatin1()));
    QVERIFY(!file.contains("Fresh99"));
    // The group and other read and write bits must all be clear on the installation file.
    const auto others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFileInfo(m_db->home().file(QStringLiteral("Config/Install.ini"))).permissions() & others,
             QFileDevice::Permissions());
    // A fresh start reads the new hash.
    QVERIFY(DM_Main->ReadInstallInfo());
    QCOMPARE(DM_Main->InstallInfo.AdminPasswordHash, after);
    // Restores the password that later tests log in with.
    QVERIFY(TUserOper::Func_ModifyAdminPass(QStringLiteral("Admin123")));
}

void UserOperTest::adminPasswordChangeFailureIsReported()
{
    // Installation file unwritable: its place is taken by a directory.
    const QString path = m_db->home().file(QStringLiteral("Config/Install.ini"));
    const QString moved = path + QStringLiteral(".away");
    // The real file is moved aside and a directory is created at its path, so the write fails;
    // both steps are undone before any assertion.
    QVERIFY(QFile::rename(path, moved));
    QVERIFY(QDir().mkpath(path));
    const QString before = DM_Main->InstallInfo.AdminPasswordHash;
    const bool changed = TUserOper::Func_ModifyAdminPass(QStringLiteral("Lost1"));
    QVERIFY(QDir(path).removeRecursively());
    QVERIFY(QFile::rename(moved, path));
    QVERIFY(!changed);
    // A failed change leaves the in-memory hash as it was, so the old password still works, and
    // the attempted password is never logged.
    QCOMPARE(DM_Main->InstallInfo.AdminPasswordHash, before);
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("Admin123")));
    QVERIFY(!todaysLog().contains(QStringLiteral("Lost1")));
}

void UserOperTest::lockPasswordFollowsTheLogin()
{
    TUserOper oper;
    insertAccount(account(QStringLiteral("0001"), QStringLiteral("1001")), m_operHash);
    // With nobody logged in there is no hash to check, so even an empty password is refused.
    QVERIFY(!TUserOper::VerifyCurrentPassword(QString()));
    QVERIFY(oper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Oper123")));
    // The check follows whoever logged in last: the operator's hash here, the admin's after the
    // admin login.
    QVERIFY(TUserOper::VerifyCurrentPassword(QStringLiteral("Oper123")));
    QVERIFY(!TUserOper::VerifyCurrentPassword(QStringLiteral("Admin123")));
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), QStringLiteral("Admin123")));
    QVERIFY(TUserOper::VerifyCurrentPassword(QStringLiteral("Admin123")));
    QVERIFY(!TUserOper::VerifyCurrentPassword(QStringLiteral("Oper123")));
}

// Each backend has its own Q_OBJECT subclass, so the test output names which backend ran.
class SqliteUserOper : public UserOperTest
{
    Q_OBJECT
public:
    SqliteUserOper() : UserOperTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresUserOper : public UserOperTest
{
    Q_OBJECT
public:
    PostgresUserOper() : UserOperTest(TestDatabase::Backend::Postgres) {}
};

// QGuiApplication is created before any test object. Each object lives in its own block, so one
// backend's modules and connection are gone before the next backend starts.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    int status = 0;
    {
        SqliteUserOper sqlite;
        // qExec returns the failure count; ORing the two counts gives a nonzero exit if either
        // backend failed.
        status |= QTest::qExec(&sqlite, argc, argv);
    }
    {
        PostgresUserOper postgres;
        status |= QTest::qExec(&postgres, argc, argv);
    }
    return status;
}

#include "test_useroper.moc"
