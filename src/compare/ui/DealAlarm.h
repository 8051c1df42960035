#pragma once

#include <QDialog>

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// "处理预警信息": records whether the person of a control-list alarm was caught, when, and
// a note of at most 250 characters. Refuses an alarm handled meanwhile elsewhere.
class TFrm_DealAlarm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MaxNoteLength = 250;

    TFrm_DealAlarm(const QString& alarmId, QWidget* parent = nullptr);

    void Btn_DealClick();

    const QString AlarmId;
    bool Dealt = false;

private:
    QRadioButton* Rbt_Not = nullptr;
    QRadioButton* Rbt_Yes = nullptr;
    QLineEdit* MEd_DealTime = nullptr;
    QDateTimeEdit* Dtp_DealTime = nullptr;
    QPlainTextEdit* Me_DealNote = nullptr;
    QPushButton* Btn_Deal = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};
