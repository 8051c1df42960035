/*
 * Drives the user management window offscreen against one UsersHome database, which init resets
 * before every test to two operators: job 2002 with identifier 0001, then job 1001 with identifier
 * 0002. Tests find the window's controls by object name through controls. They press toolbar
 * buttons through click and read the four edits through fields, in the order name, password, job
 * number, phone. Message boxes go to m_home->prompt() instead of the screen. It records each box's
 * text and kind, and it answers questions with a preset answer, so a test can check exactly what
 * the window asked or told. Changes are also checked in the database, through TUserOper logins and
 * DM_Main row counts on T_USER.
 */
#include "FocusKeys.h"
#include "TestLog.h"
#include "UserManager.h"
#include "UsersHome.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

// The user management window, offscreen.
class TestUserManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void browseModeAsDesigned();
    void gridNeverShowsAStoredPassword();
    void firstAccountGetsIdentifier0001();
    void saveChecks_data();
    void saveChecks();
    void duplicateJobNumberRefused();
    void editWithoutChangingJobNumberKeepsPassword();
    void editWithNewPasswordReplacesIt();
    void editToAnotherAccountsJobNumberRefused();
    void cancelRestoresTheCurrentRow_data();
    void cancelRestoresTheCurrentRow();
    void deleteAnsweredNoKeepsTheAccount();
    void deleteOfTheLastAccountEmptiesTheFields();
    void jobNumberAndPasswordTakeOnlyLettersAndDigits();
    void enterMovesToTheNextField();
    void wheelMovesTheCurrentRow();
    void escapeCloses();

private:
    // Non-owning pointers into the dialog's children. They are valid only while that dialog
    // exists.
    struct Form
    {
        QLineEdit* name;
        QLineEdit* pass;
        QLineEdit* job;
        QLineEdit* phone;
        QTableView* grid;
    };
    static Form controls(TFrm_UserManager& dlg);
    static void click(TFrm_UserManager& dlg, const char* button);
    static void fill(const Form& f, const QString& name, const QString& pass, const QString& job, const QString& phone);
    static QStringList fields(const Form& f);

    std::unique_ptr<UsersHome> m_home;
};

// findChild returns null when no child has the name, so a renamed control shows up as a null
// pointer here.
TestUserManager::Form TestUserManager::controls(TFrm_UserManager& dlg)
{
    return {dlg.findChild<QLineEdit*>(QStringLiteral("Ed_UserName")),
            dlg.findChild<QLineEdit*>(QStringLiteral("Ed_UserPass")),
            dlg.findChild<QLineEdit*>(QStringLiteral("Ed_JobNum")),
            dlg.findChild<QLineEdit*>(QStringLiteral("Ed_UserPhone")),
            dlg.findChild<QTableView*>(QStringLiteral("DBGrid_List"))};
}

// Fails the test if the button is missing or disabled. A press on a greyed-out button is therefore
// reported as a failure instead of passing silently.
void TestUserManager::click(TFrm_UserManager& dlg, const char* button)
{
    auto* b = dlg.findChild<QToolButton*>(QLatin1String(button));
    QVERIFY2(b, button);
    QVERIFY2(b->isEnabled(), button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Uses setText, which QLineEdit does not run through a validator. This lets tests type values such
// as "x1" that keyboard input could not produce.
void TestUserManager::fill(const Form& f, const QString& name, const QString& pass, const QString& job,
                           const QString& phone)
{
    f.name->setText(name);
    f.pass->setText(pass);
    f.job->setText(job);
    f.phone->setText(phone);
}

QStringList TestUserManager::fields(const Form& f)
{
    return {f.name->text(), f.pass->text(), f.job->text(), f.phone->text()};
}

// One database serves the whole run. If it is not ready, every test fails with its error text.
void TestUserManager::initTestCase()
{
    m_home = std::make_unique<UsersHome>();
    QVERIFY2(m_home->isReady(), qPrintable(m_home->errorText()));
}

// Identifiers follow the order of insertion, so job 2002 gets 0001. Because the grid is listed by
// identifier, 2002 is row 0. The prompt is cleared last so each test sees only its own boxes.
void TestUserManager::init()
{
    m_home->removeUsers();
    QCOMPARE(m_home->addOperator(QStringLiteral("2002"), QStringLiteral("李四"), QStringLiteral("Pass22")),
             QStringLiteral("0001"));
    QCOMPARE(m_home->addOperator(QStringLiteral("1001"), QStringLiteral("演示操作员"), QStringLiteral("Oper123")),
             QStringLiteral("0002"));
    m_home->prompt().clear();
}

void TestUserManager::cleanupTestCase()
{
    m_home.reset();
}

// In browse mode the edits are read-only and painted with the tooltip base colour. The password
// edit echoes normally but stays empty. Only Save and Cancel are disabled, and focus starts on the
// grid.
void TestUserManager::browseModeAsDesigned()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("用户信息管理"));
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Browse);
    const QList<QPair<const char*, const char*>> buttons = {{"Tbt_Add", " 新 增 "},    {"Tbt_Edit", " 编 辑 "},
                                                            {"Tbt_Delete", " 删 除 "}, {"Tbt_Save", " 保 存 "},
                                                            {"Tbt_Cancel", " 撤 消 "}, {"Tbt_Close", " 退 出 "}};
    for (const auto& [name, text] : buttons)
        QCOMPARE(dlg.findChild<QToolButton*>(QLatin1String(name))->text(), QString::fromUtf8(text));
    for (const char* name : {"Tbt_Add", "Tbt_Edit", "Tbt_Delete", "Tbt_Close"})
        QVERIFY2(dlg.findChild<QToolButton*>(QLatin1String(name))->isEnabled(), name);
    for (const char* name : {"Tbt_Save", "Tbt_Cancel"})
        QVERIFY2(!dlg.findChild<QToolButton*>(QLatin1String(name))->isEnabled(), name);
    for (QLineEdit* edit : {f.name, f.pass, f.job, f.phone}) {
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::ToolTipBase));
    }
    QCOMPARE(f.name->maxLength(), 15);
    QCOMPARE(f.pass->maxLength(), 10);
    QCOMPARE(f.job->maxLength(), 10);
    QCOMPARE(f.phone->maxLength(), 20);
    QCOMPARE(f.pass->echoMode(), QLineEdit::Normal);
    QVERIFY(f.grid->isEnabled());
    QCOMPARE(dlg.focusWidget(), f.grid);
    QCOMPARE(f.grid->selectionBehavior(), QAbstractItemView::SelectRows);
    const QList<QPair<QString, int>> columns = {
        {"用户工号", 107}, {"真实姓名", 181}, {"联系电话", 150}, {"用户密码", 121}};
    for (int c = 0; c < columns.size(); ++c) {
        QCOMPARE(f.grid->model()->headerData(c, Qt::Horizontal).toString(), columns[c].first);
        QCOMPARE(f.grid->columnWidth(c), columns[c].second);
    }
    // Listed by identifier; the first row is shown.
    QCOMPARE(f.grid->model()->rowCount(), 2);
    QCOMPARE(f.grid->model()->index(0, 0).data().toString(), QStringLiteral("2002"));
    QCOMPARE(fields(f), QStringList({"李四", "", "2002", "13800000000"}));
    // Moving the current index, even on column 2, reloads all four edits from that row.
    f.grid->setCurrentIndex(f.grid->model()->index(1, 2));
    QCOMPARE(fields(f), QStringList({"演示操作员", "", "1001", "13800000000"}));
}

// The password column shows PasswordMask for every row. No cell may hold a stored hash or either
// test password.
void TestUserManager::gridNeverShowsAStoredPassword()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    QAbstractItemModel* model = f.grid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QCOMPARE(model->index(row, 3).data().toString(), TFrm_UserManager::PasswordMask);
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString shown = model->index(row, column).data().toString();
            QVERIFY(!shown.contains(QLatin1String("argon2")));
            QVERIFY(!shown.contains(QLatin1String("Pass22")) && !shown.contains(QLatin1String("Oper123")));
        }
    }
}

// With the table empty, Add leaves browse mode: the name edit gets focus, becomes writable and
// takes the normal base colour, and the grid is disabled until Save or Cancel. The name " 王五 " is
// stored trimmed, and the first account gets 0001.
void TestUserManager::firstAccountGetsIdentifier0001()
{
    m_home->removeUsers();
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    QCOMPARE(fields(f), QStringList({"", "", "", ""}));
    click(dlg, "Tbt_Add");
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Add);
    QCOMPARE(dlg.focusWidget(), f.name);
    QVERIFY(!f.name->isReadOnly());
    QCOMPARE(f.name->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    QVERIFY(!f.grid->isEnabled());
    fill(f, QStringLiteral(" 王五 "), QStringLiteral("Wang5"), QStringLiteral("3003"), QStringLiteral("110"));
    click(dlg, "Tbt_Save");
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("保存用户信息成功")});
    QCOMPARE(m_home->prompt().boxes().first().kind, PromptSink::Kind::Info);
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Browse);
    // After saving, the password edit is cleared again, as it is for every row shown in browse
    // mode.
    QCOMPARE(fields(f), QStringList({"王五", "", "3003", "110"}));
    TUserOper userOper;
    QVERIFY(userOper.Func_ValidateUserInfo(QStringLiteral("3003"), QStringLiteral("Wang5")));
    QCOMPARE(DM_Config->CurrentUser.UserId, QStringLiteral("0001"));
    QCOMPARE(DM_Config->CurrentUser.UserName, QStringLiteral("王五"));
}

void TestUserManager::saveChecks_data()
{
    // Each row fills just enough for the earlier checks to pass, so the order is name, phone, job
    // number empty, job number taken, then password. A name or phone made only of spaces counts as
    // empty.
    QTest::addColumn<QStringList>("typed"); // name, password, job number, phone
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("focus");
    QTest::newRow("name empty") << QStringList{"  ", "", "", ""} << "【用户名称】不能为空"
                                << "Ed_UserName";
    QTest::newRow("phone empty") << QStringList{"王五", "", "", " "} << "【联系电话】不能为空"
                                 << "Ed_UserPhone";
    QTest::newRow("job number empty") << QStringList{"王五", "", "", "110"} << "【用户工号】不能为空"
                                      << "Ed_JobNum";
    QTest::newRow("job number used") << QStringList{"王五", "", "1001", "110"} << "【用户工号】已存在,不能重复添加"
                                     << "Ed_JobNum";
    QTest::newRow("password empty") << QStringList{"王五", "", "3003", "110"} << "【用户密码】不能为空"
                                    << "Ed_UserPass";
}

// A failed check shows one warning, moves focus to the faulty edit, stays in Add mode and adds no
// row.
void TestUserManager::saveChecks()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, prompt);
    QFETCH(QString, focus);
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    click(dlg, "Tbt_Add");
    fill(f, typed[0], typed[1], typed[2], typed[3]);
    click(dlg, "Tbt_Save");
    QCOMPARE(m_home->prompt().texts(), QStringList{prompt});
    QCOMPARE(m_home->prompt().boxes().first().kind, PromptSink::Kind::Warning);
    QCOMPARE(dlg.focusWidget()->objectName(), focus);
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Add);
    QCOMPARE(f.grid->model()->rowCount(), 2);
}

// After the refusal the window keeps Add mode and the typed values, so changing only the job
// number and saving again succeeds, and the grid grows to 3 rows.
void TestUserManager::duplicateJobNumberRefused()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    click(dlg, "Tbt_Add");
    fill(f, QStringLiteral("王五"), QStringLiteral("Wang5"), QStringLiteral("2002"), QStringLiteral("110"));
    click(dlg, "Tbt_Save");
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("【用户工号】已存在,不能重复添加")});
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Add);
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_UserId FROM T_USER")), 2);
    // A job number of another letter case is another job number.
    m_home->prompt().clear();
    f.job->setText(QStringLiteral("3003a"));
    click(dlg, "Tbt_Save");
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("保存用户信息成功")});
    QCOMPARE(f.grid->model()->rowCount(), 3);
}

// Edit loads row 0 with an empty password edit. Saving with the password left empty keeps the
// stored hash, so Pass22 still logs in. The grid cell and the edits both show the new name.
void TestUserManager::editWithoutChangingJobNumberKeepsPassword()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    click(dlg, "Tbt_Edit");
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Edit);
    QCOMPARE(fields(f), QStringList({"李四", "", "2002", "13800000000"}));
    f.name->setText(QStringLiteral("李四四"));
    click(dlg, "Tbt_Save");
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("修改用户信息成功")});
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Browse);
    QCOMPARE(f.grid->model()->index(0, 1).data().toString(), QStringLiteral("李四四"));
    QCOMPARE(fields(f), QStringList({"李四四", "", "2002", "13800000000"}));
    TUserOper userOper;
    QVERIFY(userOper.Func_ValidateUserInfo(QStringLiteral("2002"), QStringLiteral("Pass22")));
    QCOMPARE(DM_Config->CurrentUser.UserName, QStringLiteral("李四四"));
}

void TestUserManager::editWithNewPasswordReplacesIt()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    // Selects 1001 before Edit so the password of the second account is the one changed.
    f.grid->setCurrentIndex(f.grid->model()->index(1, 0));
    click(dlg, "Tbt_Edit");
    f.pass->setText(QStringLiteral("Newer7"));
    click(dlg, "Tbt_Save");
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("修改用户信息成功")});
    // The edited account stays the current row.
    QCOMPARE(fields(f), QStringList({"演示操作员", "", "1001", "13800000000"}));
    TUserOper userOper;
    QVERIFY(!userOper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Oper123")));
    QVERIFY(userOper.Func_ValidateUserInfo(QStringLiteral("1001"), QStringLiteral("Newer7")));
}

// Moving an account to a job number another account holds is refused, and the window stays in Edit
// mode.
void TestUserManager::editToAnotherAccountsJobNumberRefused()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    click(dlg, "Tbt_Edit");
    f.job->setText(QStringLiteral("1001"));
    click(dlg, "Tbt_Save");
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("【用户工号】已存在,不能重复添加")});
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Edit);
}

void TestUserManager::cancelRestoresTheCurrentRow_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("add") << "Tbt_Add";
    QTest::newRow("edit") << "Tbt_Edit";
}

// Whether the form was entered through Add or Edit, Cancel drops what was typed without any box.
// It goes back to row 0's values and read-only edits, and the row count is unchanged.
void TestUserManager::cancelRestoresTheCurrentRow()
{
    QFETCH(QString, button);
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    click(dlg, button.toLatin1().constData());
    fill(f, QStringLiteral("别人"), QStringLiteral("x1"), QStringLiteral("9"), QStringLiteral("1"));
    click(dlg, "Tbt_Cancel");
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Browse);
    QCOMPARE(fields(f), QStringList({"李四", "", "2002", "13800000000"}));
    QVERIFY(f.name->isReadOnly());
    QCOMPARE(f.grid->model()->rowCount(), 2);
    QCOMPARE(m_home->prompt().boxes().size(), 0);
}

void TestUserManager::deleteAnsweredNoKeepsTheAccount()
{
    TFrm_UserManager dlg;
    dlg.show();
    // The answer is set before the click, because the question is asked during the click.
    m_home->prompt().answer(false);
    click(dlg, "Tbt_Delete");
    QCOMPARE(m_home->prompt().texts(), QStringList{QStringLiteral("确认删除该用户信息？")});
    QCOMPARE(m_home->prompt().boxes().first().kind, PromptSink::Kind::Question);
    QCOMPARE(controls(dlg).grid->model()->rowCount(), 2);
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_UserId FROM T_USER")), 2);
}

// After the first delete, the remaining account 1001 becomes the current row. After the second,
// the edits are empty and T_USER has no rows.
void TestUserManager::deleteOfTheLastAccountEmptiesTheFields()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    m_home->prompt().answer(true);
    click(dlg, "Tbt_Delete");
    QCOMPARE(f.grid->model()->rowCount(), 1);
    QCOMPARE(fields(f), QStringList({"演示操作员", "", "1001", "13800000000"}));
    m_home->prompt().answer(true);
    click(dlg, "Tbt_Delete");
    QCOMPARE(f.grid->model()->rowCount(), 0);
    QCOMPARE(fields(f), QStringList({"", "", "", ""}));
    QCOMPARE(DM_Main->GetRecordCount(QStringLiteral("SELECT F_UserId FROM T_USER")), 0);
    // Nothing left to delete or edit: no question, no edit mode.
    click(dlg, "Tbt_Delete");
    click(dlg, "Tbt_Edit");
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Browse);
    QCOMPARE(m_home->prompt().boxes().size(), 2);
}

// Typed keys go through the validators: "10-0'1 A" keeps only "1001A", and "p@ss w0rd!" keeps only
// "pssw0rd".
void TestUserManager::jobNumberAndPasswordTakeOnlyLettersAndDigits()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    click(dlg, "Tbt_Add");
    QTest::keyClicks(f.job, QStringLiteral("10-0'1 A"));
    QCOMPARE(f.job->text(), QStringLiteral("1001A"));
    QTest::keyClicks(f.pass, QStringLiteral("p@ss w0rd!"));
    QCOMPARE(f.pass->text(), QStringLiteral("pssw0rd"));
    // insert validates its result, unlike setText, so a non-Latin character is rejected and the
    // text is left as it was.
    f.pass->insert(QStringLiteral("密"));
    QCOMPARE(f.pass->text(), QStringLiteral("pssw0rd"));
}

void TestUserManager::enterMovesToTheNextField()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    // FocusKeys must be active on the dialog before press can deliver keys to it.
    QVERIFY(FocusKeys::activate(&dlg));
    click(dlg, "Tbt_Add");
    QCOMPARE(QApplication::focusWidget(), f.name);
    // Return moves focus from name to password, job number and phone, then wraps back to name. It
    // never saves: the mode stays Add and no box appears.
    for (QLineEdit* next : {f.pass, f.job, f.phone, f.name}) {
        QVERIFY(FocusKeys::press(Qt::Key_Return));
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QCOMPARE(dlg.mode(), TFrm_UserManager::Mode::Add);
    QCOMPARE(m_home->prompt().boxes().size(), 0);
}

void TestUserManager::wheelMovesTheCurrentRow()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    // Sends one wheel step of the given vertical angle delta to the grid's viewport. Negative is a
    // turn toward the user.
    auto turn = [&](int delta) {
        QWheelEvent wheel(QPointF(10, 10), f.grid->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.grid->viewport(), &wheel);
    };
    // A step down from row 0 makes 1001 current. A second step down stays on the last row, and a
    // step up returns to 2002.
    turn(-120);
    QCOMPARE(f.job->text(), QStringLiteral("1001"));
    turn(-120);
    QCOMPARE(f.job->text(), QStringLiteral("1001"));
    turn(120);
    QCOMPARE(f.job->text(), QStringLiteral("2002"));
}

// Escape in an edit hides the window even in Add mode. Shown again, the window is hidden by Close
// as well.
void TestUserManager::escapeCloses()
{
    TFrm_UserManager dlg;
    dlg.show();
    const Form f = controls(dlg);
    click(dlg, "Tbt_Add");
    QTest::keyClick(f.name, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    dlg.show();
    click(dlg, "Tbt_Close");
    QVERIFY(!dlg.isVisible());
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestUserManager)
#include "test_usermanager.moc"
