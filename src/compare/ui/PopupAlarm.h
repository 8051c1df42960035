#pragma once

#include "AlarmPopupBase.h"

// "预警信息": the pop-up of a control-list alarm (T_AlarmInfo: fugitive "01", surveillance
// "02", local control "03"). Created by the main window for the type of the alarm the watcher
// found; on showing it loads the oldest unshown alarm of that type for this workstation, marks
// it shown and counts itself among the open pop-ups. Closing the last one stops the looping
// alarm sound.
class TFrm_PopupAlarm : public TAlarmPopupBase
{
    Q_OBJECT

public:
    explicit TFrm_PopupAlarm(const QString& alarmType = QString(), QWidget* parent = nullptr);
    ~TFrm_PopupAlarm() override;

    // The alarm detail window (TFrm_AlarmPersonInfo), installed by the program.
    static void SetDetailWindow(DetailWindow window);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    DetailWindow detailWindow() const override;

private:
    void FormShow();
    bool LoadAlarmInfo();
    void LoadAlarmImages();

    QLabel* Label7;
    QLabel* Lb_Title;
    QPlainTextEdit* Me_Note;
    bool m_formShown = false;
    bool m_counted = false; // counted in DM_Main->OpenAlarmPopups
};
