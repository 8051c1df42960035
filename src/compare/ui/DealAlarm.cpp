/*
 * Records how one alarm was handled: the result (caught or not), the time and a note, written
 * through TAlarmQueryOper::DealAlarmInfo with the current user's name. The time can be typed into
 * a masked line edit or picked in a date-time editor, which overwrites the typed text; only the
 * line edit's text is saved. Dealt becomes true when the alarm ends up handled, here or elsewhere,
 * so the caller knows to refresh.
 */
#include "DealAlarm.h"

#include "AlarmQueryOper.h"
#include "Clock.h"
#include "ConfigDataModule.h"
#include "TrainPublic.h"

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Matches the line edit's input mask, so text filled from the picker fits the mask and parses
// back.
const QString MaskFormat = QStringLiteral("yyyy-MM-dd HH:mm");

void warn(const QString& text)
{
    TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), text);
}
} // namespace

TFrm_DealAlarm::TFrm_DealAlarm(const QString& alarmId, QWidget* parent) : QDialog(parent), AlarmId(alarmId)
{
    setObjectName(QStringLiteral("Frm_DealAlarm"));
    setWindowTitle(QStringLiteral("处理预警信息"));
    resize(473, 294);
    auto* form = new QFormLayout(this);
    auto* results = new QGroupBox(this);
    auto* resultRow = new QHBoxLayout(results);
    Rbt_Not = new QRadioButton(QStringLiteral("未抓获"), results);
    Rbt_Not->setObjectName(QStringLiteral("Rbt_Not"));
    Rbt_Yes = new QRadioButton(QStringLiteral("已抓获"), results);
    Rbt_Yes->setObjectName(QStringLiteral("Rbt_Yes"));
    resultRow->addWidget(Rbt_Not);
    resultRow->addWidget(Rbt_Yes);
    form->addRow(QStringLiteral("处理结果"), results);

    // Both editors start at the same current time.
    const QDateTime now = Clock::now();
    MEd_DealTime = new QLineEdit(this);
    MEd_DealTime->setObjectName(QStringLiteral("MEd_DealTime"));
    MEd_DealTime->setInputMask(QStringLiteral("9999-99-99 99:99"));
    MEd_DealTime->setText(now.toString(MaskFormat));
    Dtp_DealTime = new QDateTimeEdit(now, this);
    Dtp_DealTime->setObjectName(QStringLiteral("Dtp_DealTime"));
    Dtp_DealTime->setCalendarPopup(true);
    // Only the picker updates the text; typing does not move the picker.
    connect(Dtp_DealTime, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& value) { MEd_DealTime->setText(value.toString(MaskFormat)); });
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(MEd_DealTime);
    timeRow->addWidget(Dtp_DealTime);
    form->addRow(QStringLiteral("处理时间"), timeRow);

    Me_DealNote = new QPlainTextEdit(this);
    Me_DealNote->setObjectName(QStringLiteral("Me_DealNote"));
    form->addRow(QStringLiteral("处理说明"), Me_DealNote);

    Btn_Deal = new QPushButton(QStringLiteral("处 理"), this);
    Btn_Deal->setObjectName(QStringLiteral("Btn_Deal"));
    Btn_Cancel = new QPushButton(QStringLiteral("取 消"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Deal);
    buttons->addWidget(Btn_Cancel);
    form->addRow(buttons);
    connect(Btn_Deal, &QPushButton::clicked, this, &TFrm_DealAlarm::Btn_DealClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks result, time and note in that order, then writes the handling.
void TFrm_DealAlarm::Btn_DealClick()
{
    if (!Rbt_Not->isChecked() && !Rbt_Yes->isChecked()) {
        warn(QStringLiteral("请选择【处理结果】"));
        return;
    }
    // An incompletely filled mask does not parse, so the result is invalid and the operator is
    // asked for the time.
    const QDateTime time = QDateTime::fromString(MEd_DealTime->text(), MaskFormat);
    if (!time.isValid()) {
        warn(QStringLiteral("请填写【处理时间】"));
        MEd_DealTime->setFocus();
        return;
    }
    const QString note = Me_DealNote->toPlainText().trimmed();
    // The limit applies after trimming, so surrounding blanks do not count against it.
    if (note.size() > MaxNoteLength) {
        warn(QStringLiteral("【处理意见】不能超过250个字符"));
        Me_DealNote->setFocus();
        return;
    }
    TAlarmQueryOper oper;
    const QString user = DM_Config ? DM_Config->CurrentUser.UserName : QString();
    switch (oper.DealAlarmInfo(AlarmId, Rbt_Yes->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                               time.toString(QStringLiteral("yyyyMMddHHmm")) + QStringLiteral("00"), note, user)) {
    case TAlarmQueryOper::DealOutcome::Done:
        TTrainPublic::ShowInfo(QStringLiteral("处理成功"));
        Dealt = true;
        accept();
        break;
    case TAlarmQueryOper::DealOutcome::AlreadyDealt:
        // Handled meanwhile at another workstation: its handling stays, and the lists refresh.
        warn(QStringLiteral("已处理"));
        Dealt = true;
        reject();
        break;
    // Stays open so the operator can try again.
    case TAlarmQueryOper::DealOutcome::Failed:
        warn(QStringLiteral("处理失败"));
        break;
    }
}
