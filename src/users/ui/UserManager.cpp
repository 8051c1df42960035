/*
 * A dialog that maintains the operator accounts. It keeps m_users and the grid model ADOQuery_Info
 * in step, so model row i always shows m_users[i]. A Mode state machine gates everything else:
 * Browse enables the grid and Add/Edit/Delete with read-only fields, while Add and Edit make the
 * fields writable and enable only Save and Cancel. Save checks the fields with CheckFields, writes
 * through m_userOper, returns to Browse and reloads the list with the saved account made current.
 * Each explicit show reloads from the database.
 */
#include "UserManager.h"

#include "EditKeys.h"
#include "FileOper.h"
#include "PasswordHash.h"
#include "TrainPublic.h"
#include "UserOper.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// Common setup for the four account fields; the callers add the letters-and-digits restriction
// only to the password and job-number fields.
QLineEdit* field(QWidget* parent, const char* name, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    TEditKeys::HighlightFocus(edit);
    return edit;
}
} // namespace

TFrm_UserManager::TFrm_UserManager(QWidget* parent) : QDialog(parent), m_userOper(std::make_unique<TUserOper>())
{
    setObjectName(QStringLiteral("Frm_UserManager"));
    setWindowTitle(QStringLiteral("用户信息管理"));

    auto* toolbar = new QToolBar(this);
    Tbt_Add = toolButton("Tbt_Add", QStringLiteral(" 新 增 "));
    Tbt_Edit = toolButton("Tbt_Edit", QStringLiteral(" 编 辑 "));
    Tbt_Delete = toolButton("Tbt_Delete", QStringLiteral(" 删 除 "));
    Tbt_Save = toolButton("Tbt_Save", QStringLiteral(" 保 存 "));
    Tbt_Cancel = toolButton("Tbt_Cancel", QStringLiteral(" 撤 消 "));
    Tbt_Close = toolButton("Tbt_Close", QStringLiteral(" 退 出 "));
    for (QToolButton* button : {Tbt_Add, Tbt_Edit, Tbt_Delete, Tbt_Save, Tbt_Cancel, Tbt_Close})
        toolbar->addWidget(button);
    connect(Tbt_Add, &QToolButton::clicked, this, &TFrm_UserManager::Tbt_AddClick);
    connect(Tbt_Edit, &QToolButton::clicked, this, &TFrm_UserManager::Tbt_EditClick);
    connect(Tbt_Delete, &QToolButton::clicked, this, &TFrm_UserManager::Tbt_DeleteClick);
    connect(Tbt_Save, &QToolButton::clicked, this, &TFrm_UserManager::Tbt_SaveClick);
    connect(Tbt_Cancel, &QToolButton::clicked, this, &TFrm_UserManager::Tbt_CancelClick);
    connect(Tbt_Close, &QToolButton::clicked, this, &QDialog::reject);

    // Real names are limited to 15 characters; the phone field below allows 20.
    Ed_UserName = field(this, "Ed_UserName", 15);
    Ed_UserPass = field(this, "Ed_UserPass", TPasswordHash::MaxLength);
    TEditKeys::LettersAndDigits(Ed_UserPass, TPasswordHash::MaxLength);
    // The job number takes the same length limit and character restriction as the password field.
    Ed_JobNum = field(this, "Ed_JobNum", TPasswordHash::MaxLength);
    TEditKeys::LettersAndDigits(Ed_JobNum, TPasswordHash::MaxLength);
    Ed_UserPhone = field(this, "Ed_UserPhone", 20);
    TEditKeys::ChainEnter({Ed_UserName, Ed_UserPass, Ed_JobNum, Ed_UserPhone}, Ed_UserName);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("真实姓名"), this), 0, 0);
    fields->addWidget(Ed_UserName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("用户密码"), this), 0, 2);
    fields->addWidget(Ed_UserPass, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("用户工号"), this), 1, 0);
    fields->addWidget(Ed_JobNum, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("联系电话"), this), 1, 2);
    fields->addWidget(Ed_UserPhone, 1, 3);

    // The model's column order (job number, name, phone, password) differs from the field grid
    // above. The password column only ever holds PasswordMask, never a stored value.
    ADOQuery_Info = new QStandardItemModel(0, 4, this);
    ADOQuery_Info->setObjectName(QStringLiteral("ADOQuery_Info"));
    ADOQuery_Info->setHorizontalHeaderLabels({QStringLiteral("用户工号"), QStringLiteral("真实姓名"),
                                              QStringLiteral("联系电话"), QStringLiteral("用户密码")});
    DBGrid_List = new QTableView(this);
    DBGrid_List->setObjectName(QStringLiteral("DBGrid_List"));
    DBGrid_List->setModel(ADOQuery_Info);
    DBGrid_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_List->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_List->verticalHeader()->hide();
    const int widths[] = {107, 181, 150, 121};
    for (int column = 0; column < 4; ++column)
        DBGrid_List->setColumnWidth(column, widths[column]);
    // The filter goes on the viewport because wheel events are delivered to the viewport, not to
    // the QTableView itself.
    DBGrid_List->viewport()->installEventFilter(this);
    // The form fields follow the grid only in Browse, so a programmatic change of the current row
    // during Add or Edit never overwrites typed text.
    connect(DBGrid_List->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_mode == Mode::Browse)
            ShowCurrentRow();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addLayout(fields);
    layout->addWidget(DBGrid_List, 1);
    resize(600, 420);
    setTabOrder(Ed_UserName, Ed_UserPass);
    setTabOrder(Ed_UserPass, Ed_JobNum);
    setTabOrder(Ed_JobNum, Ed_UserPhone);
}

TFrm_UserManager::~TFrm_UserManager() = default;

QToolButton* TFrm_UserManager::toolButton(const char* name, const QString& text)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

void TFrm_UserManager::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The mode is set to Browse before the reload, so the currentRowChanged handler refreshes the
    // fields while GetUserList moves the current row. ShowCurrentRow afterwards covers the case
    // where the row did not change.
    m_mode = Mode::Browse;
    GetUserList();
    SetMode(Mode::Browse);
    ShowCurrentRow();
}

bool TFrm_UserManager::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel steps through the accounts instead of scrolling the view.
    if (watched == DBGrid_List->viewport() && event->type() == QEvent::Wheel) {
        // Each wheel event moves exactly one row, whatever its size. A negative y, meaning the
        // wheel turned toward the user, moves down. The event is consumed even with an empty list,
        // so the view never scrolls by wheel.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (!m_users.isEmpty() && delta != 0)
            moveCurrentRow(delta < 0 ? 1 : -1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_UserManager::GetUserList(const QString& preferredId)
{
    QList<TUserInfo> users;
    bool ok = false;
    m_userOper->Func_GetUesrList(TUserOper::ListOrder::ByUserId, users, &ok,
                                 QStringLiteral("获取用户信息失败,UserManager->GetUserList中错误:"));
    // If loading fails, m_users and the grid keep their previous contents.
    if (!ok)
        return;
    // The id to keep must be read from the old m_users before it is replaced. With no preferredId
    // given it is the current row's id. For example, after deleting the current account its id is
    // no longer in the new list, so the first row becomes current.
    const QString keep = preferredId.isEmpty() && currentRow() >= 0 ? m_users[currentRow()].UserId : preferredId;
    m_users = users;
    ADOQuery_Info->removeRows(0, ADOQuery_Info->rowCount());
    // The first row is the default; an empty list leaves no current index, and currentRow then
    // returns -1.
    int current = m_users.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < m_users.size(); ++i) {
        const TUserInfo& user = m_users[i];
        ADOQuery_Info->appendRow({new QStandardItem(user.JobNum), new QStandardItem(user.UserName),
                                  new QStandardItem(user.UserPhone), new QStandardItem(PasswordMask)});
        if (user.UserId == keep)
            current = int(i);
    }
    if (current >= 0)
        DBGrid_List->setCurrentIndex(ADOQuery_Info->index(current, 0));
}

int TFrm_UserManager::currentRow() const
{
    const int row = DBGrid_List->currentIndex().row();
    // The index is checked against m_users, not just the model, so a row of -1 or an out-of-range
    // row never indexes m_users.
    return row >= 0 && row < m_users.size() ? row : -1;
}

void TFrm_UserManager::moveCurrentRow(int step)
{
    // The new row is clamped to the list. For example, with 3 users, row 2 + 1 gives 2, and with
    // no current row (-1) a step of -1 gives 0. The list must not be empty, since the upper bound
    // would then fall below 0; eventFilter checks this before calling.
    const int row = std::clamp(currentRow() + step, 0, int(m_users.size()) - 1);
    DBGrid_List->setCurrentIndex(ADOQuery_Info->index(row, 0));
}

void TFrm_UserManager::ShowCurrentRow()
{
    const int row = currentRow();
    if (row < 0) {
        for (QLineEdit* edit : {Ed_UserName, Ed_UserPass, Ed_JobNum, Ed_UserPhone})
            edit->clear();
        return;
    }
    const TUserInfo& user = m_users[row];
    Ed_UserName->setText(user.UserName);
    // The stored password is never shown; the field is only ever filled by the user.
    Ed_UserPass->clear();
    Ed_UserPhone->setText(user.UserPhone);
    Ed_JobNum->setText(user.JobNum);
}

void TFrm_UserManager::SetMode(Mode mode)
{
    m_mode = mode;
    const bool browse = mode == Mode::Browse;
    // Add starts from empty fields, while Edit keeps the values of the selected account so they
    // can be changed in place.
    for (QLineEdit* edit : {Ed_UserName, Ed_UserPass, Ed_JobNum, Ed_UserPhone}) {
        edit->setReadOnly(browse);
        if (mode == Mode::Add)
            edit->clear();
        TEditKeys::ApplyRestColour(edit);
    }
    Tbt_Add->setEnabled(browse);
    Tbt_Edit->setEnabled(browse);
    Tbt_Delete->setEnabled(browse);
    Tbt_Save->setEnabled(!browse);
    Tbt_Cancel->setEnabled(!browse);
    // The grid is disabled outside Browse so the current row cannot change during an edit;
    // Tbt_SaveClick uses that row to find which account it is modifying.
    DBGrid_List->setEnabled(browse);
    if (browse)
        DBGrid_List->setFocus(Qt::OtherFocusReason);
}

void TFrm_UserManager::Tbt_AddClick()
{
    // No mode check is needed here, because Tbt_Add is enabled only in Browse.
    SetMode(Mode::Add);
    Ed_UserName->setFocus(Qt::OtherFocusReason);
}

void TFrm_UserManager::Tbt_EditClick()
{
    // Editing needs an account to edit.
    if (m_mode != Mode::Browse || currentRow() < 0)
        return;
    SetMode(Mode::Edit);
    Ed_UserName->setFocus(Qt::OtherFocusReason);
}

void TFrm_UserManager::Tbt_CancelClick()
{
    if (m_mode == Mode::Browse)
        return;
    SetMode(Mode::Browse);
    ShowCurrentRow();
}

void TFrm_UserManager::Tbt_DeleteClick()
{
    const int row = currentRow();
    if (m_mode != Mode::Browse || row < 0)
        return;
    // The && means the delete is only attempted after the user confirms, and the list is reloaded
    // only when the delete succeeds. The reload then looks for the deleted id, does not find it,
    // and falls back to the first row.
    if (TTrainPublic::ShowQuestion(QStringLiteral("确认删除该用户信息？")) &&
        m_userOper->Func_DeleteUserInfo(m_users[row].UserId))
        GetUserList();
    // The fields are refreshed whether or not anything was deleted.
    ShowCurrentRow();
}

bool TFrm_UserManager::CheckFields()
{
    // Shows the warning, puts the focus on the offending field and returns false, so each check
    // can simply return its result.
    auto refuse = [](QLineEdit* edit, const QString& text) {
        TTrainPublic::ShowWarning(text);
        edit->setFocus(Qt::OtherFocusReason);
        return false;
    };
    // Checks run in this order: name, phone, job number, job-number uniqueness, and then the
    // password (required only in Add).
    if (Ed_UserName->text().trimmed().isEmpty())
        return refuse(Ed_UserName, QStringLiteral("【用户名称】不能为空"));
    if (Ed_UserPhone->text().trimmed().isEmpty())
        return refuse(Ed_UserPhone, QStringLiteral("【联系电话】不能为空"));
    const QString jobNum = Ed_JobNum->text().trimmed();
    if (jobNum.isEmpty())
        return refuse(Ed_JobNum, QStringLiteral("【用户工号】不能为空"));
    const int row = currentRow();
    // In Edit, the account's own id is excluded from the uniqueness check, so saving without
    // changing the job number does not count it as a duplicate. In Add the excluded id is empty.
    const QString exceptId = m_mode == Mode::Edit && row >= 0 ? m_users[row].UserId.trimmed() : QString();
    bool checked = false;
    const bool used = m_userOper->Func_JobNumExists(jobNum, exceptId, &checked);
    // If the uniqueness check could not run, saving is refused without a warning from this form.
    if (!checked)
        return false;
    if (used)
        return refuse(Ed_JobNum, QStringLiteral("【用户工号】已存在,不能重复添加"));
    // An edit may leave the password empty: the account keeps the one it has.
    if (m_mode == Mode::Add && Ed_UserPass->text().trimmed().isEmpty())
        return refuse(Ed_UserPass, QStringLiteral("【用户密码】不能为空"));
    return true;
}

void TFrm_UserManager::Tbt_SaveClick()
{
    // Nothing is read until the fields pass, so a refused save leaves the form in Add or Edit with
    // the typed values intact.
    if (m_mode == Mode::Browse || !CheckFields())
        return;
    TUserInfo user;
    user.UserName = Ed_UserName->text().trimmed();
    user.UserPhone = Ed_UserPhone->text().trimmed();
    user.JobNum = Ed_JobNum->text().trimmed();
    const QString password = Ed_UserPass->text().trimmed();
    if (m_mode == Mode::Add) {
        // Add asks for a new id first; an empty id stops the save with a log entry and an error
        // message, and nothing is inserted.
        user.UserId = m_userOper->Func_GetNewUserId();
        if (user.UserId.isEmpty()) {
            TFileOper::WriteLog(QStringLiteral("添加用户信息失败,UserManager->AddUserInfo中错误:") +
                                QStringLiteral("无法取得新用户编号"));
            TTrainPublic::ShowError(QStringLiteral("保存用户信息失败"));
            return;
        }
        if (!m_userOper->Func_AddUserInfo(user, password)) {
            TTrainPublic::ShowError(QStringLiteral("保存用户信息失败"));
            return;
        }
        TTrainPublic::ShowInfo(QStringLiteral("保存用户信息成功"));
    } else {
        const int row = currentRow();
        // With no current row the edit cannot be saved, so the form silently stays in Edit.
        if (row < 0)
            return;
        user.UserId = m_users[row].UserId;
        if (!m_userOper->Func_ModifyUserInfo(user, password)) {
            TTrainPublic::ShowError(QStringLiteral("修改用户信息失败"));
            return;
        }
        TTrainPublic::ShowInfo(QStringLiteral("修改用户信息成功"));
    }
    // Browse is set before the reload so the currentRowChanged handler, which acts only in Browse,
    // refills the fields. Passing the saved id makes the new or edited account the current row.
    SetMode(Mode::Browse);
    GetUserList(user.UserId);
    ShowCurrentRow();
}
