#pragma once

#include "UserInfo.h"

#include <QDialog>
#include <QList>

#include <memory>

class QLineEdit;
class QStandardItemModel;
class QTableView;
class QToolButton;
class TUserOper;

// The operator accounts of T_USER: browse them in the grid, add, edit and delete.
// Stored passwords are never shown: the password field stays empty in browse mode, the
// grid shows a mask, and an edit keeps the password unless a new one is typed.
// Opened modally by the super administrator.
class TFrm_UserManager : public QDialog
{
    Q_OBJECT

public:
    enum class Mode
    {
        Browse,
        Add,
        Edit
    };

    explicit TFrm_UserManager(QWidget* parent = nullptr);
    ~TFrm_UserManager() override;

    Mode mode() const { return m_mode; }
    static inline const QString PasswordMask = QStringLiteral("******");

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tbt_AddClick();
    void Tbt_EditClick();
    void Tbt_DeleteClick();
    void Tbt_SaveClick();
    void Tbt_CancelClick();

    // Reloads the list and makes the row of preferredId current (else the first row).
    void GetUserList(const QString& preferredId = QString());
    void SetMode(Mode mode);
    void ShowCurrentRow();
    bool CheckFields();
    int currentRow() const;
    void moveCurrentRow(int step);
    QToolButton* toolButton(const char* name, const QString& text);

    std::unique_ptr<TUserOper> m_userOper;
    Mode m_mode = Mode::Browse;
    QList<TUserInfo> m_users;

    QLineEdit* Ed_UserName;
    QLineEdit* Ed_UserPass;
    QLineEdit* Ed_JobNum;
    QLineEdit* Ed_UserPhone;
    QToolButton* Tbt_Add;
    QToolButton* Tbt_Edit;
    QToolButton* Tbt_Delete;
    QToolButton* Tbt_Save;
    QToolButton* Tbt_Cancel;
    QToolButton* Tbt_Close;
    QTableView* DBGrid_List;
    QStandardItemModel* ADOQuery_Info;
};
