#pragma once

#include "AlarmQueryBase.h"

class QButtonGroup;

// "预警信息查询": the control-list alarms (T_AlarmInfo) by name, number, time, type and
// handling; opens the detail window and the handling dialog for the current row.
class TFrm_AlarmQuery : public TAlarmQueryBase
{
    Q_OBJECT

public:
    explicit TFrm_AlarmQuery(QWidget* parent = nullptr);

    void Btn_DealAlarmClick();

protected:
    QStringList rowTexts(const TAlarmRow& row) const override;
    QColor typeColour(const QString& typeText) const override;
    int typeColumn() const override { return 4; }
    void fillFilter(TAlarmFilter& filter) const override;
    void clearChoices() override;
    void openDetail(const QString& alarmId) override;

private:
    QButtonGroup* m_types = nullptr;
    QButtonGroup* m_deal = nullptr;
    QPushButton* Btn_DealAlarm = nullptr;
};
