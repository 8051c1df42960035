#pragma once

#include "AlarmQueryBase.h"

class QButtonGroup;

// "高危人员预警查询": the high-risk alarms (T_AlarmGWRY) by name, number, time and type;
// they are informational and never handled.
class TFrm_AlarmNationQuery : public TAlarmQueryBase
{
    Q_OBJECT

public:
    explicit TFrm_AlarmNationQuery(QWidget* parent = nullptr);

protected:
    QStringList rowTexts(const TAlarmRow& row) const override;
    QColor typeColour(const QString& typeText) const override;
    int typeColumn() const override { return 5; }
    void fillFilter(TAlarmFilter& filter) const override;
    void clearChoices() override;
    void openDetail(const QString& alarmId) override;

private:
    QButtonGroup* m_types = nullptr;
};
