#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TAlarmPersonPanel;

// "预警详情": a high-risk alarm's registered person and the condition of the scheme entry
// that raised it.
class TFrm_NationAlarmInfo : public QDialog
{
    Q_OBJECT

public:
    TFrm_NationAlarmInfo(const QString& alarmId, QWidget* parent = nullptr);

    void LoadAlarmInfo();
    void ShowCompareCondition(const QString& entry);

    const QString AlarmId;

private:
    TAlarmPersonPanel* m_person = nullptr;
    QPlainTextEdit* Me_Note = nullptr;
    QPushButton* Btn_Close = nullptr;
};
