/*
 * The control-list alarm query fills the shared query dialog with two radio groups, one for alarm
 * type and one for handling state, plus a handling button and seven columns. The id of the checked
 * button indexes AlarmTypes or DealStates to give the filter value. Rows become texts here, with
 * the region name looked up through DM_Config. After the detail window or the handling dialog
 * reports Dealt, the list query runs again from page 1.
 */
#include "AlarmQuery.h"

#include "AlarmPersonInfo.h"
#include "ConfigDataModule.h"
#include "DealAlarm.h"
#include "TrainPublic.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {
// Indexed by button id: id 0 (全部) gives an empty string, ids 1 to 3 give "01" to "03".
const QStringList AlarmTypes{QString(), QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")};
// Id 1 (已处理) gives "1" and id 2 (未处理) gives "0".
const QStringList DealStates{QString(), QStringLiteral("1"), QStringLiteral("0")};
} // namespace

TFrm_AlarmQuery::TFrm_AlarmQuery(QWidget* parent)
    : TAlarmQueryBase(TAlarmQueryOper::Table::ControlList, QStringLiteral("预警信息查询"), QSize(984, 602), parent)
{
    setObjectName(QStringLiteral("Frm_AlarmQuery"));
    // The ids passed to addChoice must match the indexes of AlarmTypes and DealStates. addChoice
    // checks the first button added to each group.
    m_types = addChoiceGroup(QStringLiteral("预警类型"));
    addChoice(m_types, QStringLiteral("Rbt_AllAlarm"), QStringLiteral("全部"), 0);
    addChoice(m_types, QStringLiteral("Rbt_ZtryAlarm"), QStringLiteral("在逃预警"), 1);
    addChoice(m_types, QStringLiteral("Rbt_BkryAlarm"), QStringLiteral("布控预警"), 2);
    addChoice(m_types, QStringLiteral("Rbt_LKRYAlarm"), QStringLiteral("本地临控"), 3);
    m_deal = addChoiceGroup(QStringLiteral("是否处理"));
    addChoice(m_deal, QStringLiteral("Rbt_All"), QStringLiteral("全部"), 0);
    addChoice(m_deal, QStringLiteral("Rbt_Yes"), QStringLiteral("已处理"), 1);
    addChoice(m_deal, QStringLiteral("Rbt_Not"), QStringLiteral("未处理"), 2);
    Btn_DealAlarm = addButton(QStringLiteral("Btn_DealAlarm"), QStringLiteral("处理警情"));
    connect(Btn_DealAlarm, &QPushButton::clicked, this, &TFrm_AlarmQuery::Btn_DealAlarmClick);
    setColumns({QStringLiteral("人员姓名"), QStringLiteral("证件号码"), QStringLiteral("性别"),
                QStringLiteral("户籍地区"), QStringLiteral("预警类型"), QStringLiteral("预警时间"),
                QStringLiteral("处理时间")});
}

QStringList TFrm_AlarmQuery::rowTexts(const TAlarmRow& row) const
{
    // A region name appears only when DM_Config exists and the row has a region code; otherwise
    // the column stays blank.
    const QString region = DM_Config && !row.Region.isEmpty() ? DM_Config->GetRegionNameEx(row.Region) : QString();
    return {row.Name,
            row.CardNum,
            AlarmDisplay::SexName(row.Sex),
            region,
            AlarmDisplay::AlarmTypeName(row.AlarmType, row.ZdryType),
            AlarmDisplay::Time(row.AlarmTime),
            row.IsDeal != QLatin1String("0") && !row.IsDeal.isEmpty() ? AlarmDisplay::Time(row.DealTime)
                                                                      : QStringLiteral("未处理")};
}

QColor TFrm_AlarmQuery::typeColour(const QString& typeText) const
{
    // Only the exact text "在逃" is red; every other type text is blue.
    return typeText == QStringLiteral("在逃") ? QColor(Qt::red) : QColor(Qt::blue);
}

void TFrm_AlarmQuery::fillFilter(TAlarmFilter& filter) const
{
    // QList::value gives an empty QString for an out-of-range id, such as -1 when no button is
    // checked.
    filter.AlarmType = AlarmTypes.value(m_types->checkedId());
    filter.IsDeal = DealStates.value(m_deal->checkedId());
}

void TFrm_AlarmQuery::clearChoices()
{
    // Id 0 is the 全部 button of each group, as added in the constructor.
    m_types->button(0)->setChecked(true);
    m_deal->button(0)->setChecked(true);
}

void TFrm_AlarmQuery::openDetail(const QString& alarmId)
{
    // The dialog is modal. The list is read again, from page 1 with filters rebuilt from the
    // controls, only if the detail window reports a handling.
    TFrm_AlarmPersonInfo detail(alarmId, this);
    detail.exec();
    if (detail.Dealt)
        QueryAlarmList();
}

void TFrm_AlarmQuery::Btn_DealAlarmClick()
{
    // The checks run in order: empty grid, then an already handled row, then no row or no alarm
    // number. currentRow gives null for an out-of-range row.
    const TAlarmRow* row = currentRow();
    if (DBGrid_Info->rowCount() == 0) {
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"),
                              QStringLiteral("没有要处理的预警信息"));
        return;
    }
    if (row && row->IsDeal == QLatin1String("1")) {
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), QStringLiteral("该警情已经处理"));
        return;
    }
    if (!row || row->AlarmId.isEmpty()) {
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"),
                              QStringLiteral("请选择要处理的预警信息"));
        return;
    }
    // A refresh also follows here only when the dialog sets Dealt.
    TFrm_DealAlarm deal(row->AlarmId, this);
    deal.exec();
    if (deal.Dealt)
        QueryAlarmList();
}
