/*
 * Builds a fixed-size, frameless lock dialog with only two ways out: the current login's password
 * or a confirmed forced quit. Enter in the password field runs Ed_PassEnter, which asks
 * TUserOper::VerifyCurrentPassword and accepts the dialog on success. The quit button logs the
 * quit and ends the event loop. reject is overridden to do nothing, so Escape and close requests
 * leave the dialog up.
 */
#include "LockScreen.h"

#include "ConfigDataModule.h"
#include "EditKeys.h"
#include "FileOper.h"
#include "MainDataModule.h"
#include "TrainPublic.h"
#include "UserOper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TFrm_LockScreen::TFrm_LockScreen(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Frm_LockScreen"));
    setWindowTitle(QStringLiteral("当前程序已经被锁定,请输入登录密码解锁"));
    setFixedSize(312, 98);

    Lb_Info = new QLabel(this);
    Lb_Info->setObjectName(QStringLiteral("Lb_Info"));
    Lb_Info->setGeometry(8, 4, 296, 46);
    Lb_Info->setWordWrap(true);
    QFont infoFont = Lb_Info->font();
    infoFont.setPixelSize(16);
    Lb_Info->setFont(infoFont);
    QPalette infoPalette = Lb_Info->palette();
    infoPalette.setColor(QPalette::WindowText, Qt::red);
    Lb_Info->setPalette(infoPalette);
    // Without DM_Config the prompt stays empty.
    if (DM_Config)
        Lb_Info->setText(PromptText(DM_Config->CurrentUser, DM_Main ? DM_Main->InstallInfo.AdminName : QString()));

    Ed_Pass = new QLineEdit(this);
    Ed_Pass->setObjectName(QStringLiteral("Ed_Pass"));
    Ed_Pass->setEchoMode(QLineEdit::Password);
    Ed_Pass->setGeometry(8, 60, 200, 28);
    QPalette passPalette = Ed_Pass->palette();
    // The field always shows the focus colour, since it is the dialog's only input.
    passPalette.setColor(QPalette::Base, TEditKeys::FocusColour());
    Ed_Pass->setPalette(passPalette);
    TEditKeys::OnEnter(Ed_Pass, [this] { Ed_PassEnter(); });

    Bt_Close = new QPushButton(QStringLiteral("强行退出"), this);
    Bt_Close->setObjectName(QStringLiteral("Bt_Close"));
    Bt_Close->setGeometry(216, 58, 88, 32);
    // Never the default button: Enter belongs to the password.
    Bt_Close->setAutoDefault(false);
    connect(Bt_Close, &QPushButton::clicked, this, &TFrm_LockScreen::Bt_CloseClick);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrm_LockScreen::~TFrm_LockScreen() = default;

QString TFrm_LockScreen::PromptText(const TUserInfo& user, const QString& adminName)
{
    const QString who =
        user.IsAdmin ? adminName + QStringLiteral("-超级管理员") : user.UserId + QLatin1Char('-') + user.UserName;
    return QStringLiteral("请输入[") + who + QStringLiteral("]的登录密码回车(Enter)键确认解锁:");
}

void TFrm_LockScreen::reject() {}

void TFrm_LockScreen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The focus goes to the password on each show, so typing can start at once.
    Ed_Pass->setFocus(Qt::OtherFocusReason);
}

void TFrm_LockScreen::Ed_PassEnter()
{
    if (TUserOper::VerifyCurrentPassword(Ed_Pass->text().trimmed())) {
        Unlocked = true;
        accept();
        return;
    }
    // A wrong password clears the field and keeps the dialog up; attempts are not counted.
    Ed_Pass->clear();
    Ed_Pass->setFocus(Qt::OtherFocusReason);
}

void TFrm_LockScreen::Bt_CloseClick()
{
    if (!TTrainPublic::AskBox(PromptSink::Kind::WarningQuestion, QStringLiteral("提示"),
                              QStringLiteral("确实要退出吗?")))
        return;
    TFileOper::WriteLog(QStringLiteral("用户: ") + (DM_Config ? DM_Config->CurrentUser.UserName : QString()) +
                        QStringLiteral(" 锁屏后强行退出系统"));
    ForcedQuit = true;
    // done is called directly because the overridden reject would ignore the request. exit then
    // ends the application's event loop with code 0.
    done(QDialog::Rejected);
    QCoreApplication::exit(0);
}
