/*
 * Shows one high-risk alarm. The constructor lays out a person panel above a read-only note box
 * and a close button, then calls LoadAlarmInfo at once. That call fills the panel from the alarm's
 * row and passes the row's F_COMPARETYPE to ShowCompareCondition, which writes the note.
 */
#include "NationAlarmInfo.h"

#include "AlarmPersonPanel.h"
#include "AlarmQueryOper.h"
#include "ConfigDataModule.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrm_NationAlarmInfo::TFrm_NationAlarmInfo(const QString& alarmId, QWidget* parent) : QDialog(parent), AlarmId(alarmId)
{
    setObjectName(QStringLiteral("Frm_NationAlarmInfo"));
    setWindowTitle(QStringLiteral("预警详情"));
    resize(848, 454);
    auto* root = new QVBoxLayout(this);
    m_person = new TAlarmPersonPanel(this);
    root->addWidget(m_person);
    auto* box = new QGroupBox(QStringLiteral("预警条件说明"), this);
    auto* boxLayout = new QVBoxLayout(box);
    Me_Note = new QPlainTextEdit(box);
    Me_Note->setObjectName(QStringLiteral("Me_Note"));
    Me_Note->setReadOnly(true);
    boxLayout->addWidget(Me_Note);
    root->addWidget(box, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Btn_Close = new QPushButton(QStringLiteral("关 闭"), this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    buttons->addWidget(Btn_Close);
    root->addLayout(buttons);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    LoadAlarmInfo();
}

void TFrm_NationAlarmInfo::LoadAlarmInfo()
{
    TAlarmQueryOper oper(TAlarmQueryOper::Table::HighRisk);
    QVariantMap row;
    // When the alarm row cannot be loaded, the panel and the note stay empty, but the dialog still
    // opens.
    if (!oper.LoadAlarm(AlarmId, row))
        return;
    m_person->Fill(row, AlarmId);
    ShowCompareCondition(row.value(QStringLiteral("F_COMPARETYPE")).toString());
}

void TFrm_NationAlarmInfo::ShowCompareCondition(const QString& entry)
{
    // Both lookups give an empty name while DM_Config is null, so the note can still be built
    // before the configuration module exists.
    const auto region = [](const QString& code) { return DM_Config ? DM_Config->GetRegionNameEx(code) : QString(); };
    const auto nation = [](const QString& code) {
        return DM_Config ? DM_Config->Func_GetNameByCode(QStringLiteral("002"), code) : QString();
    };
    Me_Note->setPlainText(AlarmDisplay::CompareCondition(entry, region, nation));
}
