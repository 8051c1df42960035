/*
 * Sets up the shared alarm query window for the high-risk table. It adds a three-way type choice
 * and seven columns, and supplies the overrides that turn a row into column texts, colour the type
 * column, turn the chosen type into a filter and open the nation-alarm detail dialog for a row.
 */
#include "AlarmNationQuery.h"

#include "ConfigDataModule.h"
#include "NationAlarmInfo.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace {
// Indexed by button id: 0 (全部) gives an empty type, 1 gives "01" and 2 gives "11". If no button is
// checked, checkedId() is -1 and value() returns an empty string.
const QStringList AlarmTypes{QString(), QStringLiteral("01"), QStringLiteral("11")};
} // namespace

TFrm_AlarmNationQuery::TFrm_AlarmNationQuery(QWidget* parent)
    : TAlarmQueryBase(TAlarmQueryOper::Table::HighRisk, QStringLiteral("高危人员预警查询"), QSize(982, 602), parent)
{
    setObjectName(QStringLiteral("Frm_AlarmNationQuery"));
    m_types = addChoiceGroup(QStringLiteral("预警类型"));
    addChoice(m_types, QStringLiteral("Rbt_AllAlarm"), QStringLiteral("全部"), 0);
    addChoice(m_types, QStringLiteral("Rbt_Alarm01"), QStringLiteral("民族预警"), 1);
    addChoice(m_types, QStringLiteral("Rbt_Alarm11"), QStringLiteral("民族和地区预警"), 2);
    setColumns({QStringLiteral("人员姓名"), QStringLiteral("证件号码"), QStringLiteral("性别"),
                QStringLiteral("人员民族"), QStringLiteral("户籍地区"), QStringLiteral("预警类型"),
                QStringLiteral("预警时间")});
}

QStringList TFrm_AlarmNationQuery::rowTexts(const TAlarmRow& row) const
{
    // Codes become names only when the configuration module exists and the code is not empty;
    // otherwise the cell stays blank.
    const QString nation = DM_Config && !row.Nation.isEmpty()
                               ? DM_Config->Func_GetNameByCode(QStringLiteral("002"), row.Nation)
                               : QString();
    const QString region = DM_Config && !row.Region.isEmpty() ? DM_Config->GetRegionNameEx(row.Region) : QString();
    return {row.Name,
            row.CardNum,
            AlarmDisplay::SexName(row.Sex),
            nation,
            region,
            AlarmDisplay::NationAlarmTypeName(row.AlarmType),
            AlarmDisplay::Time(row.AlarmTime)};
}

QColor TFrm_AlarmNationQuery::typeColour(const QString& typeText) const
{
    // Compares against the display text that NationAlarmTypeName produced: "民族预警" is blue, and
    // every other text is red.
    return typeText == QStringLiteral("民族预警") ? QColor(Qt::blue) : QColor(Qt::red);
}

void TFrm_AlarmNationQuery::fillFilter(TAlarmFilter& filter) const
{
    filter.AlarmType = AlarmTypes.value(m_types->checkedId());
}

void TFrm_AlarmNationQuery::clearChoices()
{
    // Button id 0 is "全部", so clearing drops the type condition.
    m_types->button(0)->setChecked(true);
}

void TFrm_AlarmNationQuery::openDetail(const QString& alarmId)
{
    // A modal dialog on the stack; it ends before this method returns.
    TFrm_NationAlarmInfo detail(alarmId, this);
    detail.exec();
}
