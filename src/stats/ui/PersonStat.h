#pragma once

#include "PersonStatOper.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "人员信息采集统计": counts of the collections by kind over a range of days.
class TFrm_PersonStat : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_PersonStat(QWidget* parent = nullptr);

    QComboBox* Cb_TypeList = nullptr;
    QLineEdit* MEd_StartDate = nullptr;
    QLineEdit* MEd_EndDate = nullptr;
    QPushButton* Btn_Stat = nullptr;
    QPushButton* Btn_Clear = nullptr;
    QPushButton* Btn_Close = nullptr;
    QTableWidget* SG_Person = nullptr;

signals:
    // A run has been shown (tests wait for it).
    void Counted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Btn_StatClick();
    void Btn_ClearClick();
    void ShowResult(const TStatResult& result);
};
