#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class TUserOper;

// Changes the password of the current login: an operator's in T_USER, the super
// administrator's hash in Config/Install.ini. Stays open after a change; Btn_Cancel or
// Escape closes it. Show modally; nothing is read back.
class TFrm_UpdatePass : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_UpdatePass(QWidget* parent = nullptr);
    ~TFrm_UpdatePass() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Btn_OkClick();
    bool checkOldPassword(const QString& oldPassword);
    void changePassword(const QString& newPassword);

    std::unique_ptr<TUserOper> m_userOper;
    QLineEdit* Ed_OldPass;
    QLineEdit* Ed_NewPass;
    QLineEdit* Ed_NewPass1;
    QPushButton* Btn_Ok;
    QPushButton* Btn_Cancel;
};
