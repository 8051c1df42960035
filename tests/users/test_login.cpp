/*
 * Drives the login dialog offscreen as an operator would, by keys, mouse clicks, hover events and
 * direct field edits, and checks LoginOk, the dialog's result, the current user in DM_Config and
 * the prompts captured by ScriptedPrompt. initTestCase adds two operators so that their insertion
 * order differs from the list's order by job number. init clears the current user and the prompts
 * before each test, so every test starts with nobody logged in. Data-driven tests pair a _data
 * slot that lists rows with a slot that fetches each row's columns and runs once per row.
 */
#include "FocusKeys.h"
#include "Login.h"
#include "TestLog.h"
#include "UsersHome.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

// The login dialog driven as an operator uses it, offscreen.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void formAsDesigned();
    void listsAccountsByJobNumberAndFocusesTheList();
    void keyboardOnlyLogin_data();
    void keyboardOnlyLogin();
    void operatorLogin_data();
    void operatorLogin();
    void wrongOperatorLoginEmptiesPasswordOnly();
    void arrowsChooseSuperAdministrator();
    void adminLogin_data();
    void adminLogin();
    void wrongAdminLoginKeepsTheFields();
    void failedLoginLeavesCurrentUser();
    void cancelLeavesLoginOkFalse();
    void escapeDoesNotCancel();
    void pictureButtonsSwapOnHover();
    void missingPicturesAreIgnored();
    void modalLoginReturnsAccepted();

private:
    // Pointers to the dialog's controls found by object name; any of them is null when its name is
    // not found, which formAsDesigned checks before the other tests use them.
    struct Form
    {
        QComboBox* list;
        QLineEdit* pass;
        QRadioButton* yes;
        QRadioButton* no;
        // The login and cancel buttons are picture labels: they react to mouse clicks and swap
        // pictures on hover.
        QLabel* login;
        QLabel* cancel;
    };
    static Form controls(TFrm_Login& dlg);

    std::unique_ptr<UsersHome> m_home;
};

// Looked up again for every dialog, since each test builds its own.
TestLogin::Form TestLogin::controls(TFrm_Login& dlg)
{
    return {dlg.findChild<QComboBox*>(QStringLiteral("Cb_UserList")),
            dlg.findChild<QLineEdit*>(QStringLiteral("Ed_UserPass")),
            dlg.findChild<QRadioButton*>(QStringLiteral("Rbt_Yes")),
            dlg.findChild<QRadioButton*>(QStringLiteral("Rbt_No")),
            dlg.findChild<QLabel*>(QStringLiteral("Img_DL")),
            dlg.findChild<QLabel*>(QStringLiteral("Img_QX"))};
}

void TestLogin::initTestCase()
{
    m_home = std::make_unique<UsersHome>();
    QVERIFY2(m_home->isReady(), qPrintable(m_home->errorText()));
    // Job number 2002 is inserted first and gets identifier 0001, so 1001 gets 0002 and comes
    // first in the list sorted by job number.
    QCOMPARE(m_home->addOperator(QStringLiteral("2002"), QStringLiteral("李四"), QStringLiteral("Pass22")),
             QStringLiteral("0001"));
    QCOMPARE(m_home->addOperator(QStringLiteral("1001"), QStringLiteral("演示操作员"), QStringLiteral("Oper123")),
             QStringLiteral("0002"));
}

void TestLogin::init()
{
    // Empties the current user left by the previous test, so the checks on CurrentUser see only
    // this test's login.
    DM_Config->CurrentUser = TUserInfo();
    m_home->prompt().clear();
}

void TestLogin::cleanupTestCase()
{
    m_home.reset();
}

void TestLogin::formAsDesigned()
{
    TFrm_Login dlg;
    const Form f = controls(dlg);
    QVERIFY(f.list && f.pass && f.yes && f.no && f.login && f.cancel);
    QVERIFY(dlg.findChild<QLabel*>(QStringLiteral("Img_Login")));
    QCOMPARE(dlg.size(), QSize(552, 374));
    QVERIFY(dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The list is editable so that any name can be typed, as the administrator login and the
    // trimmed rows need.
    QVERIFY(f.list->isEditable());
    QCOMPARE(f.list->font().pixelSize(), 19);
    QCOMPARE(f.pass->echoMode(), QLineEdit::Password);
    QCOMPARE(f.yes->text(), QStringLiteral("是"));
    QCOMPARE(f.no->text(), QStringLiteral("否"));
    // The operator login is the default choice; checking Rbt_Yes selects the super administrator
    // instead.
    QVERIFY(f.no->isChecked());
    QVERIFY(!dlg.LoginOk);
    // The large login picture is loaded from the Image folder copied in by UsersHome.
    QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("Img_Login"))->pixmap().isNull());
}

void TestLogin::listsAccountsByJobNumberAndFocusesTheList()
{
    TFrm_Login dlg;
    dlg.show();
    const Form f = controls(dlg);
    QStringList items;
    for (int i = 0; i < f.list->count(); ++i)
        items << f.list->itemText(i);
    // Items read job number, '-', name, and are sorted by job number rather than by identifier.
    QCOMPARE(items, QStringList({"1001-演示操作员", "2002-李四"}));
    // On showing, focus goes to the list rather than to the password field.
    QCOMPARE(dlg.focusWidget(), f.list);
}

void TestLogin::keyboardOnlyLogin_data()
{
    // Keys pressed in the list before Enter: Down moves from the first item, 1001, to the second,
    // 2002.
    QTest::addColumn<QList<int>>("keysInList"); // before Enter
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::newRow("first account, Enter") << QList<int>() << "Oper123" << true;
    QTest::newRow("second account picked with Down") << QList<int>({Qt::Key_Down}) << "Pass22" << true;
    // Pass22 belongs to 2002, so it is refused for the first account.
    QTest::newRow("wrong password") << QList<int>() << "Pass22" << false;
}

// Enter, type, Enter: the password goes into the password field, never into the visible list.
void TestLogin::keyboardOnlyLogin()
{
    QFETCH(QList<int>, keysInList);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    TFrm_Login dlg;
    dlg.show();
    QVERIFY(FocusKeys::activate(&dlg));
    const Form f = controls(dlg);
    QCOMPARE(QApplication::focusWidget(), f.list);
    for (int key : keysInList)
        QVERIFY(FocusKeys::press(Qt::Key(key)));
    // Return in the list moves focus to the password field; the later checks on the list's text
    // and count would catch a password typed into the list instead.
    QVERIFY(FocusKeys::press(Qt::Key_Return));
    QCOMPARE(QApplication::focusWidget(), f.pass);
    QVERIFY(FocusKeys::type(password));
    QVERIFY(FocusKeys::press(Qt::Key_Return));
    QCOMPARE(dlg.LoginOk, ok);
    QVERIFY(!f.list->currentText().contains(password));
    QCOMPARE(f.list->count(), 2);
    // A failed login shows exactly one error message, a successful one none.
    QCOMPARE(m_home->prompt().texts(), ok ? QStringList() : QStringList({QStringLiteral("用户名或密码错误!")}));
}

void TestLogin::operatorLogin_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::newRow("from the list") << "1001-演示操作员"
                                   << "Oper123" << true;
    // Only the part before '-' identifies the account and both parts are trimmed, so ' 1001 -
    // anything ' logs in 1001; the password ' Oper123 ' is trimmed as well.
    QTest::newRow("typed with another name") << " 1001 - anything "
                                             << " Oper123 " << true;
    QTest::newRow("wrong password") << "1001-演示操作员"
                                    << "Oper12" << false;
    // Passwords compare case-sensitively.
    QTest::newRow("password in other case") << "1001-演示操作员"
                                            << "oper123" << false;
    // A job number without '-' is refused even with the right password.
    QTest::newRow("bare job number without -") << "1001"
                                               << "Oper123" << false;
    QTest::newRow("another account's password") << "1001-演示操作员"
                                                << "Pass22" << false;
}

void TestLogin::operatorLogin()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    TFrm_Login dlg;
    dlg.show();
    const Form f = controls(dlg);
    // setEditText puts the account into the list's edit field directly, as typing a name would.
    f.list->setEditText(account);
    QTest::keyClicks(f.pass, password);
    QTest::keyClick(f.pass, Qt::Key_Return);
    QCOMPARE(dlg.LoginOk, ok);
    // A successful login hides the dialog; a failed one keeps it open.
    QCOMPARE(dlg.isVisible(), !ok);
    if (ok) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(m_home->prompt().boxes().size(), 0);
        // 1001 was inserted second, so its identifier is 0002.
        QCOMPARE(DM_Config->CurrentUser.UserId, QStringLiteral("0002"));
        QCOMPARE(DM_Config->CurrentUser.UserName, QStringLiteral("演示操作员"));
        QVERIFY(!DM_Config->CurrentUser.IsAdmin);
    } else {
        QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("用户名或密码错误!")});
        QCOMPARE(m_home->prompt().boxes().first().kind, PromptSink::Kind::Error);
    }
}

void TestLogin::wrongOperatorLoginEmptiesPasswordOnly()
{
    TFrm_Login dlg;
    dlg.show();
    const Form f = controls(dlg);
    f.list->setEditText(QStringLiteral("1001-演示操作员"));
    f.pass->setText(QStringLiteral("nope"));
    // Clicking the login picture submits as Return does.
    QTest::mouseClick(f.login, Qt::LeftButton);
    QVERIFY(!dlg.LoginOk);
    // After a failed operator login only the password is emptied and focus goes back to it; the
    // chosen account stays.
    QCOMPARE(f.pass->text(), QString());
    QCOMPARE(f.list->currentText(), QStringLiteral("1001-演示操作员"));
    QCOMPARE(dlg.focusWidget(), f.pass);
}

// The operator's way to the super administrator: name, Enter, password, Tab, Left, back, Enter.
void TestLogin::arrowsChooseSuperAdministrator()
{
    TFrm_Login dlg;
    dlg.show();
    QVERIFY(FocusKeys::activate(&dlg));
    const Form f = controls(dlg);
    QCOMPARE(QApplication::focusWidget(), f.list);
    // The edit field shows the first account when the dialog opens, so it is emptied before the
    // name is typed.
    f.list->setEditText(QString());
    QVERIFY(FocusKeys::type(QStringLiteral("admin")));
    QVERIFY(FocusKeys::press(Qt::Key_Return));
    QVERIFY(FocusKeys::type(QStringLiteral("Admin123")));
    // Tab from the password reaches the radio buttons; Left checks Rbt_Yes and moves focus onto
    // it, Right and Up move the choice back and forth, and Backtab returns to the password before
    // Return submits.
    QVERIFY(FocusKeys::press(Qt::Key_Tab));
    QVERIFY(FocusKeys::press(Qt::Key_Left));
    QVERIFY(f.yes->isChecked());
    QVERIFY(!f.no->isChecked());
    QCOMPARE(QApplication::focusWidget(), f.yes);
    QVERIFY(FocusKeys::press(Qt::Key_Right));
    QVERIFY(f.no->isChecked());
    QCOMPARE(QApplication::focusWidget(), f.no);
    QVERIFY(FocusKeys::press(Qt::Key_Up));
    QVERIFY(f.yes->isChecked());
    QVERIFY(FocusKeys::press(Qt::Key_Backtab));
    QCOMPARE(QApplication::focusWidget(), f.pass);
    QVERIFY(FocusKeys::press(Qt::Key_Return));
    QVERIFY(dlg.LoginOk);
    QVERIFY(DM_Config->CurrentUser.IsAdmin);
    QCOMPARE(m_home->prompt().texts(), QStringList());
}

void TestLogin::adminLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    // The administrator's name and password compare case-sensitively, spaces around either are
    // trimmed, and operator accounts are refused while the administrator is chosen.
    QTest::newRow("right") << "admin"
                           << "Admin123" << true;
    QTest::newRow("trimmed") << " admin "
                             << "Admin123 " << true;
    QTest::newRow("name in other case") << "Admin"
                                        << "Admin123" << false;
    QTest::newRow("password in other case") << "admin"
                                            << "admin123" << false;
    QTest::newRow("operator from the list") << "1001-演示操作员"
                                            << "Oper123" << false;
    QTest::newRow("operator's job number") << "1001"
                                           << "Oper123" << false;
}

void TestLogin::adminLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    TFrm_Login dlg;
    dlg.show();
    const Form f = controls(dlg);
    // The super administrator is chosen by clicking before the fields are filled.
    QTest::mouseClick(f.yes, Qt::LeftButton);
    QVERIFY(f.yes->isChecked());
    f.list->setEditText(name);
    QTest::keyClicks(f.pass, password);
    QTest::mouseClick(f.login, Qt::LeftButton);
    QCOMPARE(dlg.LoginOk, ok);
    QCOMPARE(DM_Config->CurrentUser.IsAdmin, ok);
    if (ok) {
        // The administrator's user record has a fixed name and no phone.
        QCOMPARE(DM_Config->CurrentUser.UserName, QStringLiteral("系统管理员"));
        QCOMPARE(DM_Config->CurrentUser.UserPhone, QString());
    } else {
        QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("用户名或密码错误!")});
    }
}

void TestLogin::wrongAdminLoginKeepsTheFields()
{
    TFrm_Login dlg;
    dlg.show();
    const Form f = controls(dlg);
    f.yes->setChecked(true);
    f.list->setEditText(QStringLiteral("admin"));
    f.pass->setText(QStringLiteral("wrong"));
    // Unlike a failed operator login, a failed administrator login keeps both fields as they were.
    QTest::keyClick(f.pass, Qt::Key_Enter);
    QVERIFY(dlg.isVisible());
    QCOMPARE(f.list->currentText(), QStringLiteral("admin"));
    QCOMPARE(f.pass->text(), QStringLiteral("wrong"));
}

void TestLogin::failedLoginLeavesCurrentUser()
{
    // The administrator is made current first, so the checks show that a failed operator login
    // leaves that user in place rather than clearing it.
    QVERIFY(TUserOper::Func_ValidateAdminInfo(QStringLiteral("admin"), UsersHome::AdminPassword));
    TFrm_Login dlg;
    dlg.show();
    const Form f = controls(dlg);
    f.list->setEditText(QStringLiteral("1001-演示操作员"));
    f.pass->setText(QStringLiteral("wrong"));
    QTest::keyClick(f.pass, Qt::Key_Return);
    QVERIFY(DM_Config->CurrentUser.IsAdmin);
    QCOMPARE(DM_Config->CurrentUser.UserName, QStringLiteral("系统管理员"));
}

void TestLogin::cancelLeavesLoginOkFalse()
{
    TFrm_Login dlg;
    dlg.show();
    const Form f = controls(dlg);
    f.list->setEditText(QStringLiteral("1001-演示操作员"));
    f.pass->setText(QStringLiteral("Oper123"));
    // Cancel rejects the dialog even with valid entries filled in, and logs nobody in.
    QTest::mouseClick(f.cancel, Qt::LeftButton);
    QVERIFY(!dlg.LoginOk);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(DM_Config->CurrentUser.UserId, QString());
}

void TestLogin::escapeDoesNotCancel()
{
    TFrm_Login dlg;
    dlg.show();
    // Escape, which rejects a QDialog by default, keeps the login open.
    QTest::keyClick(controls(dlg).pass, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
}

void TestLogin::pictureButtonsSwapOnHover()
{
    TFrm_Login dlg;
    dlg.show();
    const Form f = controls(dlg);
    const QString dir = m_home->home().file(QStringLiteral("Image/"));
    // Compares the label's pixmap with the picture file converted to the pixmap's image format, so
    // that a mere difference of format does not fail the check.
    auto shows = [](QLabel* label, const QString& file) {
        return label->pixmap().toImage() == QImage(file).convertToFormat(label->pixmap().toImage().format());
    };
    // At rest each label shows its picture ending in 1; hovering one shows its picture ending in 2
    // until the mouse leaves, and leaves the other label as it was.
    QVERIFY(shows(f.login, dir + QStringLiteral("Login1.jpg")));
    QVERIFY(shows(f.cancel, dir + QStringLiteral("Cancel1.jpg")));
    // Enter and leave events are sent straight to the labels, since no real pointer moves
    // offscreen.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.login, &enter);
    QVERIFY(shows(f.login, dir + QStringLiteral("Login2.jpg")));
    QVERIFY(shows(f.cancel, dir + QStringLiteral("Cancel1.jpg")));
    QApplication::sendEvent(f.login, &leave);
    QVERIFY(shows(f.login, dir + QStringLiteral("Login1.jpg")));
    QApplication::sendEvent(f.cancel, &enter);
    QVERIFY(shows(f.cancel, dir + QStringLiteral("Cancel2.jpg")));
    QApplication::sendEvent(f.cancel, &leave);
    QVERIFY(shows(f.cancel, dir + QStringLiteral("Cancel1.jpg")));
}

void TestLogin::missingPicturesAreIgnored()
{
    QDir images(m_home->home().file(QStringLiteral("Image")));
    // The Image folder is renamed away so that the dialog finds no pictures, and renamed back at
    // the end of the test.
    QVERIFY(images.rename(images.absolutePath(), images.absolutePath() + QStringLiteral("_away")));
    {
        TFrm_Login dlg;
        dlg.show();
        const Form f = controls(dlg);
        // Without pictures the labels stay empty, hovering loads nothing, and clicking the empty
        // label still logs in.
        QVERIFY(f.login->pixmap().isNull());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(f.login, &enter);
        QVERIFY(f.login->pixmap().isNull());
        f.list->setEditText(QStringLiteral("1001-演示操作员"));
        f.pass->setText(QStringLiteral("Oper123"));
        QTest::mouseClick(f.login, Qt::LeftButton);
        QVERIFY(dlg.LoginOk);
    }
    QVERIFY(images.rename(images.absolutePath() + QStringLiteral("_away"), images.absolutePath()));
}

void TestLogin::modalLoginReturnsAccepted()
{
    TFrm_Login dlg;
    // Queued with a zero delay so that it runs inside the modal loop of exec() below.
    QTimer::singleShot(0, &dlg, [&dlg] {
        const Form f = controls(dlg);
        f.list->setEditText(QStringLiteral("2002-李四"));
        QTest::keyClicks(f.pass, QStringLiteral("Pass22"));
        QTest::keyClick(f.pass, Qt::Key_Return);
        // Still open after a failure: close it so that the test never waits.
        if (dlg.isVisible())
            dlg.reject();
    });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QVERIFY(dlg.LoginOk);
    // JobNum comes from the account typed into the list.
    QCOMPARE(DM_Config->CurrentUser.JobNum, QStringLiteral("2002"));
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
