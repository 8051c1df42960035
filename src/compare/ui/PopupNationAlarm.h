#pragma once

#include "AlarmPopupBase.h"

class QTimer;

// "民族或地区报警": the pop-up of a high-risk alarm (T_AlarmGWRY: nation "01", region and
// nation "11"), centred on the screen, silent, closing itself after its countdown. It loads
// the oldest unshown alarm of its type for this workstation and marks it shown.
class TFrm_NationAlarm : public TAlarmPopupBase
{
    Q_OBJECT

public:
    explicit TFrm_NationAlarm(const QString& alarmType = QString(), QWidget* parent = nullptr);
    ~TFrm_NationAlarm() override;

    // The high-risk alarm detail window (TFrm_NationAlarmInfo), installed by the program.
    static void SetDetailWindow(DetailWindow window);

    int CloseCountdown = 6;

    // One second of the countdown: shows the seconds left, closes at 0.
    void Timer_CloseTimer();

protected:
    void showEvent(QShowEvent* event) override;
    DetailWindow detailWindow() const override;

private:
    void FormShow();

    QLabel* Lb_Title;
    QLabel* Lb_Time;
    QPlainTextEdit* Me_Region;
    QTimer* Timer_Close;
    bool m_formShown = false;
};
