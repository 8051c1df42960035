/*
 * Drives the password change dialog offscreen for an operator and for the super administrator,
 * checking field limits, focus moves, the order in which entries are checked, prompts, log entries
 * and where the new password is stored. init deletes every user, adds operator 1001 with Oper123
 * again as identifier 0001 and logs it in, so a password changed by one test does not carry into
 * the next. Some tests confirm a change through TUserOper, the lock screen or the installation
 * file, and others make the database or that file refuse the write to see how failures are
 * reported.
 */
#include "FocusKeys.h"
#include "LockScreen.h"
#include "TestLog.h"
#include "UpdatePass.h"
#include "UsersHome.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The password change dialog, offscreen.
class TestUpdatePass : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void formAsDesigned();
    void onlyLettersAndDigitsUpToTenCanBeTyped();
    void enterMovesThroughTheFieldsToOk();
    void focusedFieldIsAqua();
    void checkOrder_data();
    void checkOrder();
    void adminWrongOldPasswordEmptiesIt();
    void operatorChangeThenLockAcceptsOnlyTheNewPassword();
    void operatorChangeFailureKeepsCurrentUser();
    void adminChangeRewritesTheInstalledHash();
    void adminChangeFailureIsReported();
    void cancelAndEscapeClose();

private:
    struct Form
    {
        QLineEdit* oldPass;
        QLineEdit* newPass;
        QLineEdit* newPass1;
        QPushButton* ok;
        QPushButton* cancel;
    };
    static Form controls(TFrm_UpdatePass& dlg);
    // Sets the three fields directly rather than typing them, so each test controls their exact
    // contents.
    static void fill(const Form& f, const QString& oldPass, const QString& newPass, const QString& newPass1);
    void loginOperator(const QString& password);

    std::unique_ptr<UsersHome> m_home;
};

TestUpdatePass::Form TestUpdatePass::controls(TFrm_UpdatePass& dlg)
{
    return {dlg.findChild<QLineEdit*>(QStringLiteral("Ed_OldPass")),
            dlg.findChild<QLineEdit*>(QStringLiteral("Ed_NewPass")),
            dlg.findChild<QLineEdit*>(QStringLiteral("Ed_NewPass1")),
            dlg.findChild<QPushButton*>(QStringLiteral("Btn_Ok")),
            dlg.findChild<QPushButton*>(QStringLiteral("Btn_Cancel"))};
}

void TestUpdatePass::fill(const Form& f, const QString& oldPass, const QString& newPass, const QString& newPass1)
{
    f.oldPass->setText(oldPass);
    f.newPass->setText(newPass);
    f.newPass1->setText(newPass1);
}

void TestUpdatePass::initTestCase()
{
    m_home = std::make_unique<UsersHome>();
    QVERIFY2(m_home->isReady(), qPrintable(m_home->errorText()));
}

void TestUpdatePass::init()
{
    // Deleting every user keeps the new operator's identifier at 0001 and drops any password
    // changed by the previous test.
    m_home->removeUsers();
    QCOMPARE(m_home->addOperator(QStringLiteral("1001"), QStringLiteral("演示操作员"), QStringLiteral("Oper123")),
             QStringLiteral("0001"));
    loginOperator(QStringLiteral("Oper123"));
    m_home->prompt().clear();
    // Deleting the log file keeps earlier tests' entries out of this test's log checks.
    QFile::remove(TFileOper::LogFilePath());
}

void TestUpdatePass::cleanupTestCase()
{
    m_home.reset();
}

void TestUpdatePass::loginOperator(const QString& password)
{
    TUserOper userOper;
    // On failure QVERIFY returns only from this helper; QTest still records the failure against
    // the running test.
    QVERIFY(userOper.Func_ValidateUserInfo(QStringLiteral("1001"), password));
}

void TestUpdatePass::formAsDesigned()
{
    TFrm_UpdatePass dlg;
    const Form f = controls(dlg);
    QVERIFY(f.oldPass && f.newPass && f.newPass1 && f.ok && f.cancel);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("修改密码"));
    for (QLineEdit* edit : {f.oldPass, f.newPass, f.newPass1}) {
        // Each field holds at most 10 characters, hides them and offers no context menu.
        QCOMPARE(edit->maxLength(), 10);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->contextMenuPolicy(), Qt::NoContextMenu);
    }
    QCOMPARE(f.ok->text(), QStringLiteral("确  定"));
    QCOMPARE(f.cancel->text(), QStringLiteral("取  消"));
    QStringList labels;
    for (const QLabel* label : dlg.findChildren<QLabel*>())
        labels << label->text();
    // The labels are matched by their text among all of the dialog's labels, not by object name.
    for (const char* text : {"旧  密  码", "新  密  码", "确认新密码", "注意：密码只能输入数字和英文字母"})
        QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
}

void TestUpdatePass::onlyLettersAndDigitsUpToTenCanBeTyped()
{
    TFrm_UpdatePass dlg;
    dlg.show();
    const Form f = controls(dlg);
    // Characters other than ASCII letters and digits are dropped as they are typed: 'a-b c!1_Z'
    // leaves 'abc1Z', and inserting a Chinese character adds nothing.
    QTest::keyClicks(f.oldPass, QStringLiteral("a-b c!1_Z"));
    f.oldPass->insert(QStringLiteral("中"));
    QCOMPARE(f.oldPass->text(), QStringLiteral("abc1Z"));
    QTest::keyClick(f.oldPass, Qt::Key_Backspace);
    QCOMPARE(f.oldPass->text(), QStringLiteral("abc1"));
    // Typing 12 letters keeps the first 10.
    QTest::keyClicks(f.newPass, QStringLiteral("abcdefghijKL"));
    QCOMPARE(f.newPass->text(), QStringLiteral("abcdefghij"));
    // An insert holding a refused character is rejected whole rather than filtered, so 'x'y'
    // leaves the field empty.
    f.newPass1->insert(QStringLiteral("x'y"));
    QCOMPARE(f.newPass1->text(), QString());
}

void TestUpdatePass::enterMovesThroughTheFieldsToOk()
{
    TFrm_UpdatePass dlg;
    dlg.show();
    QVERIFY(FocusKeys::activate(&dlg));
    const Form f = controls(dlg);
    QCOMPARE(QApplication::focusWidget(), f.oldPass);
    // Return moves focus field by field and then onto OK without pressing it.
    for (QWidget* next :
         {static_cast<QWidget*>(f.newPass), static_cast<QWidget*>(f.newPass1), static_cast<QWidget*>(f.ok)}) {
        QVERIFY(FocusKeys::press(Qt::Key_Return));
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // No check ran on the way.
    QCOMPARE(m_home->prompt().boxes().size(), 0);
}

void TestUpdatePass::focusedFieldIsAqua()
{
    TFrm_UpdatePass dlg;
    dlg.show();
    // Focus only lands in the dialog once it is the active window, so the test waits for
    // activation before reading palettes.
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    const Form f = controls(dlg);
    const QColor aqua(0, 255, 255);
    // An unfocused field must show the default Base color that the application palette gives a
    // line edit.
    const QColor window = QApplication::palette(f.oldPass).color(QPalette::Base);
    QCOMPARE(f.oldPass->palette().color(QPalette::Base), aqua);
    QCOMPARE(f.newPass->palette().color(QPalette::Base), window);
    // The colors follow focus at once: the field losing focus returns to the default and the newly
    // focused one turns aqua.
    f.newPass->setFocus();
    QCOMPARE(f.oldPass->palette().color(QPalette::Base), window);
    QCOMPARE(f.newPass->palette().color(QPalette::Base), aqua);
}

void TestUpdatePass::checkOrder_data()
{
    // Each row gives the entries, the single error prompt expected, the field that then has focus,
    // and the texts of the old and new password fields afterwards.
    QTest::addColumn<QString>("oldPass");
    QTest::addColumn<QString>("newPass");
    QTest::addColumn<QString>("newPass1");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("afterOld");
    QTest::addColumn<QString>("afterNew");
    QTest::newRow("old empty") << ""
                               << "New1"
                               << "New1"
                               << "旧密码不能为空"
                               << "Ed_OldPass"
                               << ""
                               << "New1";
    // The old password is checked first, so a wrong one is reported even when both new fields are
    // empty; for an operator the wrong entry is kept.
    QTest::newRow("old wrong comes before new empty") << "Oper12"
                                                      << ""
                                                      << ""
                                                      << "旧密码不正确,请重新输入"
                                                      << "Ed_OldPass"
                                                      << "Oper12"
                                                      << "";
    // The old password compares case-sensitively.
    QTest::newRow("old in other case") << "oper123"
                                       << "New1"
                                       << "New1"
                                       << "旧密码不正确,请重新输入"
                                       << "Ed_OldPass"
                                       << "oper123"
                                       << "New1";
    QTest::newRow("both new empty") << "Oper123"
                                    << ""
                                    << ""
                                    << "新密码不能为空"
                                    << "Ed_NewPass"
                                    << "Oper123"
                                    << "";
    // An empty new password with a filled confirmation is reported as a mismatch; the
    // empty-password message needs both new fields empty.
    QTest::newRow("new empty, confirmation not") << "Oper123"
                                                 << ""
                                                 << "New1"
                                                 << "两次输入的新密码不一致,请重新输入"
                                                 << "Ed_NewPass"
                                                 << "Oper123"
                                                 << "";
    // On a mismatch the new password field is emptied and takes focus.
    QTest::newRow("different") << "Oper123"
                               << "New1"
                               << "New2"
                               << "两次输入的新密码不一致,请重新输入"
                               << "Ed_NewPass"
                               << "Oper123"
                               << "";
}

void TestUpdatePass::checkOrder()
{
    QFETCH(QString, oldPass);
    QFETCH(QString, newPass);
    QFETCH(QString, newPass1);
    QFETCH(QString, prompt);
    QFETCH(QString, focus);
    QFETCH(QString, afterOld);
    QFETCH(QString, afterNew);
    TFrm_UpdatePass dlg;
    dlg.show();
    const Form f = controls(dlg);
    fill(f, oldPass, newPass, newPass1);
    QTest::mouseClick(f.ok, Qt::LeftButton);
    QCOMPARE(m_home->prompt().texts(), QStringList{prompt});
    // Every refusal here is an error box that leaves the dialog open.
    QCOMPARE(m_home->prompt().boxes().first().kind, PromptSink::Kind::Error);
    QCOMPARE(dlg.focusWidget()->objectName(), focus);
    QCOMPARE(f.oldPass->text(), afterOld);
    QCOMPARE(f.newPass->text(), afterNew);
    QVERIFY(dlg.isVisible());
    // Nothing changed: the old password still logs in.
    loginOperator(QStringLiteral("Oper123"));
}

void TestUpdatePass::adminWrongOldPasswordEmptiesIt()
{
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), UsersHome::AdminPassword));
    TFrm_UpdatePass dlg;
    dlg.show();
    const Form f = controls(dlg);
    fill(f, QStringLiteral("Oper123"), QStringLiteral("New1"), QStringLiteral("New1"));
    QTest::mouseClick(f.ok, Qt::LeftButton);
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("旧密码不正确,请重新输入")});
    // With the administrator current, a wrong old password is emptied and focused, whereas an
    // operator's wrong entry is kept.
    QCOMPARE(f.oldPass->text(), QString());
    QCOMPARE(dlg.focusWidget(), f.oldPass);
}

void TestUpdatePass::operatorChangeThenLockAcceptsOnlyTheNewPassword()
{
    {
        TFrm_UpdatePass dlg;
        dlg.show();
        const Form f = controls(dlg);
        fill(f, QStringLiteral("Oper123"), QStringLiteral("Fresh9"), QStringLiteral("Fresh9"));
        // Return on OK submits; after a successful change the dialog stays open and shows an info
        // prompt.
        QTest::keyClick(f.ok, Qt::Key_Return);
        QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("密码修改成功")});
        QCOMPARE(m_home->prompt().boxes().first().kind, PromptSink::Kind::Info);
        QVERIFY(dlg.isVisible());
        QVERIFY(todaysLog().contains(QStringLiteral("用户【演示操作员】修改密码成功")));
        // The log names the user but never contains the new password.
        QVERIFY(!todaysLog().contains(QStringLiteral("Fresh9")));
    }
    // The current user's stored password now verifies against the new one, so the change reached
    // the logged-in user and not only the table.
    QVERIFY(TPasswordHash::Verify(DM_Config->CurrentUser.UserPass, QStringLiteral("Fresh9")));
    // A lock opened after the change refuses the old password and accepts the new one.
    TFrm_LockScreen lock;
    lock.show();
    auto* pass = lock.findChild<QLineEdit*>(QStringLiteral("Ed_Pass"));
    QTest::keyClicks(pass, QStringLiteral("Oper123"));
    QTest::keyClick(pass, Qt::Key_Return);
    QVERIFY(!lock.Unlocked);
    QTest::keyClicks(pass, QStringLiteral("Fresh9"));
    QTest::keyClick(pass, Qt::Key_Return);
    QVERIFY(lock.Unlocked);
    // And the next login too.
    TUserOper userOper;
    QVERIFY(!userOper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Oper123")));
    QVERIFY(userOper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Fresh9")));
}

void TestUpdatePass::operatorChangeFailureKeepsCurrentUser()
{
    // An SQLite trigger aborts every UPDATE on T_USER, so the password write fails while reads
    // still work; it is dropped once the dialog is destroyed so later tests can write again.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("CREATE TRIGGER T_USER_NoUpdate BEFORE UPDATE ON T_USER "
                                                "BEGIN SELECT RAISE(ABORT, 'read only'); END")));
    // Copied before the attempt so the stored password can be compared afterwards.
    const TUserInfo before = DM_Config->CurrentUser;
    {
        TFrm_UpdatePass dlg;
        dlg.show();
        const Form f = controls(dlg);
        fill(f, QStringLiteral("Oper123"), QStringLiteral("Fresh9"), QStringLiteral("Fresh9"));
        QTest::mouseClick(f.ok, Qt::LeftButton);
    }
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DROP TRIGGER T_USER_NoUpdate")));
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("密码修改失败")});
    QCOMPARE(m_home->prompt().boxes().first().kind, PromptSink::Kind::Error);
    QCOMPARE(DM_Config->CurrentUser.UserPass, before.UserPass);
    const QString log = todaysLog();
    QVERIFY(log.contains(QStringLiteral("用户【演示操作员】修改密码失败")));
    // The failure is logged twice: once for the user and once with the error from
    // Func_ModifyUserPass.
    QVERIFY(log.contains(QStringLiteral("修改用户密码失败,错误UserOper->Func_ModifyUserPass中错误:")));
    // The operator's current password is still the old one.
    QVERIFY(TUserOper::VerifyCurrentPassword(QStringLiteral("Oper123")));
}

void TestUpdatePass::adminChangeRewritesTheInstalledHash()
{
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), UsersHome::AdminPassword));
    TFrm_UpdatePass dlg;
    dlg.show();
    const Form f = controls(dlg);
    fill(f, UsersHome::AdminPassword, QStringLiteral("Root42"), QStringLiteral("Root42"));
    QTest::mouseClick(f.ok, Qt::LeftButton);
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("密码修改成功")});
    // After a successful administrator change focus moves to Cancel.
    QCOMPARE(dlg.focusWidget(), f.cancel);
    QVERIFY(todaysLog().contains(QStringLiteral("超级管理员【系统管理员】修改密码成功")));
    // The new administrator hash is written to Config/Install.ini and matches the one held in
    // InstallInfo, while the new password itself never appears in the file.
    const QByteArray installed = m_home->home().read(QStringLiteral("Config/Install.ini"));
    QVERIFY(installed.contains(DM_Main->InstallInfo.AdminPasswordHash.toLatin1()));
    QVERIFY(!installed.contains("Root42"));
    QVERIFY(TUserOper::VerifyCurrentPassword(QStringLiteral("Root42")));
    // The old password no longer works; Func_ModifyAdminPass then restores Admin123, since
    // UsersHome installs that hash only once per run and later tests log in with it.
    QVERIFY(!TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), UsersHome::AdminPassword));
    QVERIFY(TUserOper::Func_ModifyAdminPass(UsersHome::AdminPassword));
}

void TestUpdatePass::adminChangeFailureIsReported()
{
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), UsersHome::AdminPassword));
    const QString path = m_home->home().file(QStringLiteral("Config/Install.ini"));
    // Install.ini is moved aside and a directory of the same name takes its place, so writing the
    // installation values fails; both are undone after the dialog is destroyed.
    QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
    QVERIFY(QDir().mkpath(path));
    {
        TFrm_UpdatePass dlg;
        dlg.show();
        const Form f = controls(dlg);
        fill(f, UsersHome::AdminPassword, QStringLiteral("Root42"), QStringLiteral("Root42"));
        QTest::mouseClick(f.ok, Qt::LeftButton);
    }
    QVERIFY(QDir(path).removeRecursively());
    QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("密码修改失败")});
    QVERIFY(todaysLog().contains(QStringLiteral("超级管理员【系统管理员】修改密码失败")));
    // The administrator's current password is still the old one after the failed write.
    QVERIFY(TUserOper::VerifyCurrentPassword(UsersHome::AdminPassword));
}

void TestUpdatePass::cancelAndEscapeClose()
{
    TFrm_UpdatePass dlg;
    dlg.show();
    const Form f = controls(dlg);
    // Cancel hides the dialog; shown again, Escape in a field hides it as well, and neither way
    // opens a prompt.
    QTest::mouseClick(f.cancel, Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    dlg.show();
    QTest::keyClick(f.newPass, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(m_home->prompt().boxes().size(), 0);
}

QTEST_MAIN(TestUpdatePass)
#include "test_updatepass.moc"
