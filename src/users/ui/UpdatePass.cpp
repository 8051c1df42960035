/*
 * A dialog that changes the password of the login held in DM_Config->CurrentUser. Btn_OkClick runs
 * its checks in a fixed order: old password present, old password correct (checkOldPassword), new
 * password present, and both new fields equal. Only when all four pass does it call
 * changePassword. The super administrator goes through TUserOper's static calls; an operator goes
 * through the owned m_userOper instance. Each explicit show clears the three fields and puts the
 * focus on the old password.
 */
#include "UpdatePass.h"

#include "ConfigDataModule.h"
#include "EditKeys.h"
#include "FileOper.h"
#include "PasswordHash.h"
#include "TrainPublic.h"
#include "UserOper.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Builds one masked field; all three password fields go through here, so they share the echo mode,
// the input limit and the focus highlight.
QLineEdit* passwordField(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    // No context menu: nothing is pasted into a password through it.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    TEditKeys::LettersAndDigits(edit, TPasswordHash::MaxLength);
    TEditKeys::HighlightFocus(edit);
    return edit;
}
} // namespace

TFrm_UpdatePass::TFrm_UpdatePass(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_userOper(std::make_unique<TUserOper>())
{
    setObjectName(QStringLiteral("Frm_UpdatePass"));
    setWindowTitle(QStringLiteral("修改密码"));

    Ed_OldPass = passwordField(this, "Ed_OldPass");
    Ed_NewPass = passwordField(this, "Ed_NewPass");
    Ed_NewPass1 = passwordField(this, "Ed_NewPass1");
    Btn_Ok = new QPushButton(QStringLiteral("确  定"), this);
    Btn_Ok->setObjectName(QStringLiteral("Btn_Ok"));
    Btn_Cancel = new QPushButton(QStringLiteral("取  消"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    connect(Btn_Ok, &QPushButton::clicked, this, &TFrm_UpdatePass::Btn_OkClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("旧  密  码"), this), 0, 0);
    fields->addWidget(Ed_OldPass, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("新  密  码"), this), 1, 0);
    fields->addWidget(Ed_NewPass, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("确认新密码"), this), 2, 0);
    fields->addWidget(Ed_NewPass1, 2, 1);
    auto* note = new QLabel(QStringLiteral("注意：密码只能输入数字和英文字母"), this);
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(notePalette);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Ok);
    buttons->addWidget(Btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(note);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    TEditKeys::ChainEnter({Ed_OldPass, Ed_NewPass, Ed_NewPass1}, Btn_Ok);
    setTabOrder(Ed_OldPass, Ed_NewPass);
    setTabOrder(Ed_NewPass, Ed_NewPass1);
    setTabOrder(Ed_NewPass1, Btn_Ok);
    setTabOrder(Btn_Ok, Btn_Cancel);
}

TFrm_UpdatePass::~TFrm_UpdatePass() = default;

void TFrm_UpdatePass::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Returning early keeps that from wiping what was already typed; only an explicit
    // show() starts the dialog with empty fields.
    if (event->spontaneous())
        return;
    Ed_OldPass->clear();
    Ed_NewPass->clear();
    Ed_NewPass1->clear();
    Ed_OldPass->setFocus(Qt::OtherFocusReason);
}

void TFrm_UpdatePass::Btn_OkClick()
{
    // All three entries are trimmed, so leading and trailing spaces never count: " abc1 " is
    // checked and stored as "abc1".
    const QString oldPassword = Ed_OldPass->text().trimmed();
    const QString newPassword = Ed_NewPass->text().trimmed();
    const QString confirmation = Ed_NewPass1->text().trimmed();
    if (oldPassword.isEmpty()) {
        TTrainPublic::ShowError(QStringLiteral("旧密码不能为空"));
        Ed_OldPass->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The old password is checked before the new ones are looked at, so a wrong old password is
    // reported even when the new fields are also empty or differ.
    if (!checkOldPassword(oldPassword)) {
        TTrainPublic::ShowError(QStringLiteral("旧密码不正确,请重新输入"));
        Ed_OldPass->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The "empty" message appears only when both new fields are empty. If only one is empty they
    // differ, and the mismatch branch below reports it instead.
    if (newPassword.isEmpty() && confirmation.isEmpty()) {
        TTrainPublic::ShowError(QStringLiteral("新密码不能为空"));
        Ed_NewPass->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (newPassword != confirmation) {
        TTrainPublic::ShowError(QStringLiteral("两次输入的新密码不一致,请重新输入"));
        Ed_NewPass->clear();
        Ed_NewPass1->clear();
        Ed_NewPass->setFocus(Qt::OtherFocusReason);
        return;
    }
    changePassword(newPassword);
}

bool TFrm_UpdatePass::checkOldPassword(const QString& oldPassword)
{
    // With no config module, every old password is refused. This also means changePassword, which
    // dereferences DM_Config without a check, is only reached when the module exists.
    if (!DM_Config)
        return false;
    const TUserInfo& user = DM_Config->CurrentUser;
    if (user.IsAdmin) {
        if (TUserOper::VerifyCurrentPassword(oldPassword))
            return true;
        // Only the administrator path clears the field on failure; after a failed operator check
        // the field keeps what was typed.
        Ed_OldPass->clear();
        return false;
    }
    // Also refreshes CurrentUser from T_USER.
    return m_userOper->Func_ValidateUserInfo(user.JobNum.trimmed(), oldPassword);
}

// Runs only after Btn_OkClick has accepted the old password. The log line names the account by
// role and UserName, whether the change succeeds or fails.
void TFrm_UpdatePass::changePassword(const QString& newPassword)
{
    TUserInfo& user = DM_Config->CurrentUser;
    const QString who = user.IsAdmin ? QStringLiteral("超级管理员【") : QStringLiteral("用户【");
    bool changed = false;
    if (user.IsAdmin) {
        changed = TUserOper::Func_ModifyAdminPass(newPassword);
    } else {
        QString hash;
        // The new hash is written back into CurrentUser only on success, so the in-memory login
        // matches what was stored and a later old-password check compares against the new one.
        changed = m_userOper->Func_ModifyUserPass(user.UserId, newPassword, &hash);
        if (changed)
            user.UserPass = hash;
    }
    if (!changed) {
        TTrainPublic::ShowError(QStringLiteral("密码修改失败"));
        TFileOper::WriteLog(who + user.UserName + QStringLiteral("】修改密码失败"));
        return;
    }
    TTrainPublic::ShowInfo(QStringLiteral("密码修改成功"));
    TFileOper::WriteLog(who + user.UserName + QStringLiteral("】修改密码成功"));
    // The fields are not cleared after a success. For the administrator the focus moves to
    // Btn_Cancel; for an operator it stays where it was.
    if (user.IsAdmin)
        Btn_Cancel->setFocus(Qt::OtherFocusReason);
}
