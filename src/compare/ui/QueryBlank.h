#pragma once

#include "BlankInfo.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "查询信息": the search of the local control list. exec() is Accepted after "查 询".
class TFrm_QueryBlank : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_QueryBlank(QWidget* parent = nullptr);
    ~TFrm_QueryBlank() override;

    // The conditions as typed; a date that is not a real date takes no part.
    TBlankFilter Filter() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Btn_ClearClick();

    QLineEdit* Ed_Name;
    QLineEdit* Ed_CardNum;
    QComboBox* Cb_PersonType;
    QRadioButton* Rbt_SexAll;
    QRadioButton* Rbt_Nan;
    QRadioButton* Rbt_Nv;
    QLineEdit* MEd_StartDate;
    QLineEdit* MEd_EndDate;
    QDateEdit* Dtp_StartDate;
    QDateEdit* Dtp_EndDate;
    QPushButton* Btn_Query;
    QPushButton* Btn_Clear;
    QPushButton* Btn_Cancel;
};
