#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The login at start-up and at a shift change. Operators log in with "job number-name"
// from the list (or typed) and their password; with "是" checked, the super administrator
// types the installation's AdminName. Show modally; read LoginOk afterwards (a cancelled
// login leaves it false and the caller ends the program).
class TFrm_Login : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_Login(QWidget* parent = nullptr);
    ~TFrm_Login() override;

    bool LoginOk = false;

    // The form's size and the places of its controls; the background picture carries the
    // field labels beside them.
    static constexpr QSize FormSize{552, 374};
    static constexpr QRect UserListRect{200, 148, 230, 30};
    static constexpr QRect UserPassRect{200, 196, 230, 30};
    static constexpr QRect YesRect{200, 244, 60, 26};
    static constexpr QRect NoRect{270, 244, 60, 26};
    static constexpr QRect LoginButtonRect{150, 296, 110, 40};
    static constexpr QRect CancelButtonRect{292, 296, 110, 40};

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Image_MemuMouseEnter(QObject* sender);
    void Image_MemuMouseLeave(QObject* sender);
    void Img_DLClick();
    void Img_QXClick();
    void setPicture(QLabel* label, const QString& fileName);

    QLabel* Img_Login;
    QComboBox* Cb_UserList;
    QLineEdit* Ed_UserPass;
    QRadioButton* Rbt_Yes;
    QRadioButton* Rbt_No;
    QLabel* Img_DL;
    QLabel* Img_QX;
};
