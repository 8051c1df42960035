/*
 * Drives the lock screen dialog offscreen: each test builds a fresh TFrm_LockScreen, types or
 * clicks into it, and checks its Unlocked and ForcedQuit flags, its visibility, the prompts held
 * by ScriptedPrompt and the log. initTestCase adds the single operator 1001 with password Oper123,
 * and init logs that operator in again before every test, so a test that makes the administrator
 * current affects only itself. QTest runs the slots in declaration order, which is why the forced
 * quit, which ends the application's event loop, is declared last.
 */
#include "FocusKeys.h"
#include "LockScreen.h"
#include "TestLog.h"
#include "UsersHome.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The screen lock, offscreen.
class TestLockScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void formAsDesigned();
    void promptNamesTheLogin();
    void wrongPasswordOnlyEmptiesTheField();
    void rightPasswordUnlocksAtOnce();
    void adminUnlocksWithTheAdministratorsPassword();
    void escapeAndCloseDoNotUnlock();
    void forceQuitAnsweredNoReturnsToTheLock();
    void modalLockReturnsAccepted();
    // Last: ends the application's event loop, as the forced quit does.
    void forceQuitLogsAndEndsTheApplication();

private:
    // The field is found by object name on each call rather than kept, since every test builds its
    // own dialog.
    static QLineEdit* pass(TFrm_LockScreen& dlg) { return dlg.findChild<QLineEdit*>(QStringLiteral("Ed_Pass")); }
    void loginOperator();

    // Created once for the run and destroyed in cleanupTestCase, so the database and data modules
    // outlive every dialog.
    std::unique_ptr<UsersHome> m_home;
};

void TestLockScreen::initTestCase()
{
    m_home = std::make_unique<UsersHome>();
    QVERIFY2(m_home->isReady(), qPrintable(m_home->errorText()));
    // The table is empty when the home is created, so the first operator's identifier is 0001,
    // which the prompt text and the CurrentUser check rely on.
    QCOMPARE(m_home->addOperator(QStringLiteral("1001"), QStringLiteral("演示操作员"), QStringLiteral("Oper123")),
             QStringLiteral("0001"));
}

void TestLockScreen::init()
{
    // Makes the operator current again, undoing any administrator login made by the previous test.
    loginOperator();
    m_home->prompt().clear();
    // Deleting the log file keeps earlier tests' entries out of this test's log checks.
    QFile::remove(TFileOper::LogFilePath());
}

void TestLockScreen::cleanupTestCase()
{
    m_home.reset();
}

void TestLockScreen::loginOperator()
{
    TUserOper userOper;
    // On failure QVERIFY returns only from this helper; QTest still records the failure against
    // the running test.
    QVERIFY(userOper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Oper123")));
}

void TestLockScreen::formAsDesigned()
{
    TFrm_LockScreen dlg;
    QCOMPARE(dlg.size(), QSize(312, 98));
    QVERIFY(dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("当前程序已经被锁定,请输入登录密码解锁"));
    auto* info = dlg.findChild<QLabel*>(QStringLiteral("Lb_Info"));
    QVERIFY(info);
    QVERIFY(info->wordWrap());
    QCOMPARE(info->font().pixelSize(), 16);
    QCOMPARE(info->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(pass(dlg)->echoMode(), QLineEdit::Password);
    QCOMPARE(pass(dlg)->palette().color(QPalette::Base), QColor(0, 255, 255));
    auto* close = dlg.findChild<QPushButton*>(QStringLiteral("Bt_Close"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("强行退出"));
    QVERIFY(!dlg.Unlocked);
}

void TestLockScreen::promptNamesTheLogin()
{
    {
        TFrm_LockScreen dlg;
        QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("Lb_Info"))->text(),
                 QStringLiteral("请输入[0001-演示操作员]的登录密码回车(Enter)键确认解锁:"));
    }
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), UsersHome::AdminPassword));
    TFrm_LockScreen dlg;
    QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("Lb_Info"))->text(),
             QStringLiteral("请输入[admin-超级管理员]的登录密码回车(Enter)键确认解锁:"));
}

void TestLockScreen::wrongPasswordOnlyEmptiesTheField()
{
    TFrm_LockScreen dlg;
    dlg.show();
    QVERIFY(FocusKeys::activate(&dlg));
    QCOMPARE(QApplication::focusWidget(), pass(dlg));
    // Four refused entries: the password in other case, the administrator's password while the
    // operator is current, an empty entry and one character too many. Each leaves the lock up,
    // empties the field, keeps focus in it and opens no message box.
    for (const char* typed : {"oper123", "Admin123", "", "Oper1234"}) {
        FocusKeys::type(QLatin1String(typed));
        QVERIFY(FocusKeys::press(Qt::Key_Return));
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.Unlocked);
        QCOMPARE(pass(dlg)->text(), QString());
        QCOMPARE(dlg.focusWidget(), pass(dlg));
    }
    QCOMPARE(m_home->prompt().boxes().size(), 0);
    QCOMPARE(DM_Config->CurrentUser.UserId, QStringLiteral("0001"));
}

void TestLockScreen::rightPasswordUnlocksAtOnce()
{
    TFrm_LockScreen dlg;
    dlg.show();
    QVERIFY(FocusKeys::activate(&dlg));
    // The spaces around the password are accepted, so the entry is trimmed before it is checked;
    // keypad Enter works as Return does.
    QVERIFY(FocusKeys::type(QStringLiteral(" Oper123 ")));
    QVERIFY(FocusKeys::press(Qt::Key_Enter));
    QVERIFY(dlg.Unlocked);
    QVERIFY(!dlg.isVisible());
    // Unlocking accepts the dialog, which is what a caller of exec() sees.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(m_home->prompt().boxes().size(), 0);
}

void TestLockScreen::adminUnlocksWithTheAdministratorsPassword()
{
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), UsersHome::AdminPassword));
    TFrm_LockScreen dlg;
    dlg.show();
    // With the administrator current, the operator's password is refused and only the
    // administrator's unlocks.
    QTest::keyClicks(pass(dlg), QStringLiteral("Oper123"));
    QTest::keyClick(pass(dlg), Qt::Key_Return);
    QVERIFY(!dlg.Unlocked);
    QTest::keyClicks(pass(dlg), UsersHome::AdminPassword);
    QTest::keyClick(pass(dlg), Qt::Key_Return);
    QVERIFY(dlg.Unlocked);
}

void TestLockScreen::escapeAndCloseDoNotUnlock()
{
    TFrm_LockScreen dlg;
    dlg.show();
    // Escape does not reject the lock, and close() returns false because the close is refused.
    QTest::keyClick(pass(dlg), Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.close());
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.Unlocked);
}

void TestLockScreen::forceQuitAnsweredNoReturnsToTheLock()
{
    TFrm_LockScreen dlg;
    dlg.show();
    // The next question is answered with no.
    m_home->prompt().answer(false);
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("Bt_Close")), Qt::LeftButton);
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.ForcedQuit);
    const auto boxes = m_home->prompt().boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, PromptSink::Kind::WarningQuestion);
    QCOMPARE(boxes[0].caption, QStringLiteral("提示"));
    QCOMPARE(boxes[0].text, QStringLiteral("确实要退出吗?"));
    QVERIFY(!todaysLog().contains(QStringLiteral("锁屏后强行退出系统")));
}

void TestLockScreen::modalLockReturnsAccepted()
{
    TFrm_LockScreen dlg;
    // exec() blocks in its own loop, so the typing is queued with a zero delay to run once that
    // loop has started.
    QTimer::singleShot(0, &dlg, [&dlg] {
        QTest::keyClicks(pass(dlg), QStringLiteral("Oper123"));
        QTest::keyClick(pass(dlg), Qt::Key_Return);
        // Still locked means the test failed: end the lock so that nothing waits.
        if (dlg.isVisible())
            dlg.done(QDialog::Rejected);
    });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QVERIFY(dlg.Unlocked);
}

void TestLockScreen::forceQuitLogsAndEndsTheApplication()
{
    TFrm_LockScreen dlg;
    bool forced = false;
    m_home->prompt().answer(true);
    // Runs inside QCoreApplication::exec below: it opens the lock modally, and the inner single
    // shot clicks the forced-quit button from within that modal loop, with the question answered
    // yes.
    QTimer::singleShot(0, &dlg, [&] {
        QTimer::singleShot(0, &dlg, [&dlg] {
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("Bt_Close")), Qt::LeftButton);
            // Still locked means the test failed: end the lock so that nothing waits.
            if (dlg.isVisible())
                dlg.done(QDialog::Rejected);
        });
        dlg.exec();
        forced = dlg.ForcedQuit;
        // Reached only when the forced quit did not end the application's loop.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(3); });
    });
    // exec returns the code passed to exit: 0 when the forced quit ended the loop, 3 when only the
    // fallback did.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(forced);
    QVERIFY(!dlg.Unlocked);
    QVERIFY(todaysLog().contains(QStringLiteral("用户: 演示操作员 锁屏后强行退出系统")));
}

QTEST_MAIN(TestLockScreen)
#include "test_lockscreen.moc"
