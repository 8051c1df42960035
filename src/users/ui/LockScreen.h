#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct TUserInfo;

// The screen lock: stays up until the password of the current login is typed (Unlocked)
// or the user confirms the forced quit, which logs it and ends the application's event
// loop (ForcedQuit). Escape and closing the window do nothing. Show modally.
class TFrm_LockScreen : public QDialog
{
    Q_OBJECT

public:
    // Caption and prompt are set from DM_Config->CurrentUser and DM_Main's AdminName.
    explicit TFrm_LockScreen(QWidget* parent = nullptr);
    ~TFrm_LockScreen() override;

    bool Unlocked = false;
    bool ForcedQuit = false;

    // "请输入[…]的登录密码回车(Enter)键确认解锁:" for the user (or the super administrator).
    static QString PromptText(const TUserInfo& user, const QString& adminName);

public slots:
    // Only an unlock or a forced quit ends the lock.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Ed_PassEnter();
    void Bt_CloseClick();

    QLabel* Lb_Info;
    QLineEdit* Ed_Pass;
    QPushButton* Bt_Close;
};
