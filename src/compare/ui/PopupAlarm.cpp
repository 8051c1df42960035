/*
 * Drives the control-list alarm pop-up through one pass. Its first show loads the alarm of its
 * type for this workstation, fills the inherited labels, photo and colour, and marks the alarm
 * shown; only when an alarm was loaded does it add itself to DM_Main->OpenAlarmPopups. closeEvent
 * takes it off that count, and when the count reaches zero it resets both pop-up counters and
 * stops the shared sound player. The detail window sits in one static slot shared by every pop-up
 * of this class.
 */
#include "PopupAlarm.h"

#include "ConfigDataModule.h"
#include "MainDataModule.h"
#include "PopupAlarmOper.h"
#include "SoundPlayer.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace {
// This slot is separate from the one of the same name in the high-risk pop-up's file, so
// installing one detail window does not change the other.
TAlarmPopupBase::DetailWindow& detail()
{
    static TAlarmPopupBase::DetailWindow window;
    return window;
}
} // namespace

TFrm_PopupAlarm::TFrm_PopupAlarm(const QString& alarmType, QWidget* parent)
    : TAlarmPopupBase(QStringLiteral("预警信息"), QStringLiteral("Alarm_Red.jpg"), QStringLiteral("Red"), parent)
{
    setObjectName(QStringLiteral("Frm_PopupAlarm"));
    AlarmType = alarmType;

    Label7 = addDragBand(QStringLiteral("Label7"), QStringLiteral("发现警情"));
    Lb_Title = addLabel(QStringLiteral("Lb_Title"), QString(), QRect(10, 42, 460, 38),
                        QStringLiteral("color: red; font-weight: bold; font-size: 20px;"), Qt::AlignCenter);
    Me_Note = finishLayout(QStringLiteral("案情简介:"), QStringLiteral("Me_Note"));
}

TFrm_PopupAlarm::~TFrm_PopupAlarm() = default;

void TFrm_PopupAlarm::SetDetailWindow(DetailWindow window)
{
    detail() = std::move(window);
}

TAlarmPopupBase::DetailWindow TFrm_PopupAlarm::detailWindow() const
{
    return detail();
}

void TFrm_PopupAlarm::showEvent(QShowEvent* event)
{
    TAlarmPopupBase::showEvent(event);
    // A pop-up that is hidden and shown again keeps its alarm and is not counted a second time.
    if (m_formShown)
        return;
    m_formShown = true;
    FormShow();
}

void TFrm_PopupAlarm::FormShow()
{
    Lb_ViewPerson->setVisible(bool(detail()));
    // Counted on every first show, even when no alarm is found, unlike OpenAlarmPopups below.
    ++DM_Main->PopupStackCount;
    if (LoadAlarmInfo()) {
        LoadAlarmImages();
        // AlarmId has just been set by LoadAlarmInfo, so this marks the alarm now on screen.
        TPopupAlarmOper::MarkShown(TPopupAlarmOper::Table::ControlList, AlarmId);
        // Type 02 gets no fixed title here because LoadAlarmInfo has already set it from the
        // alarm's own type.
        if (AlarmType == QLatin1String("01"))
            Lb_Title->setText(QStringLiteral("发现在逃人员，请处理！"));
        else if (AlarmType == QLatin1String("03"))
            Lb_Title->setText(QStringLiteral("发现本地临控人员,请处理!"));
        else if (AlarmType != QLatin1String("02"))
            Lb_Title->setText(QStringLiteral("发现可疑人员，请处理！"));
        ++DM_Main->OpenAlarmPopups;
        m_counted = true;
    }
}

bool TFrm_PopupAlarm::LoadAlarmInfo()
{
    TPopupAlarmInfo info;
    if (!TPopupAlarmOper::LoadAlarm(TPopupAlarmOper::Table::ControlList, AlarmType, DM_Main->InstallInfo.TerminalNum(),
                                    info))
        return false;
    if (info.CollectType == QLatin1String("2"))
        Label7->setText(info.ClientId + QStringLiteral("号终端发现警情"));
    AlarmId = info.AlarmId;
    Lb_CardNum->setText(info.CardNum);
    Lb_Name->setText(info.Name);
    Lb_Sex->setText(SexText(info.Sex));
    // For type 03 the nation label is reused to show the local category.
    if (AlarmType == QLatin1String("03")) {
        Lb_PersonType->setText(QStringLiteral("人员类别:"));
        Lb_Nation->setText(TPopupAlarmOper::LocalCategory(AlarmId));
    } else {
        Lb_Nation->setText(DM_Config->Func_GetNameByCode(QStringLiteral("002"), info.Nation));
    }
    if (AlarmType == QLatin1String("02"))
        Lb_Title->setText(QStringLiteral("发现") + DM_Main->GetAlarmZdryType(AlarmId));
    Me_Note->setPlainText(DM_Main->GetAlarmCaseInfo(AlarmId, AlarmType));
    showFoundBy(info);
    loadPhoto();
    return true;
}

void TFrm_PopupAlarm::LoadAlarmImages()
{
    // Fugitives keep the red pictures; every other alarm is yellow.
    loadColour(AlarmType == QLatin1String("01") ? QStringLiteral("Red") : QStringLiteral("Yellaw"));
}

void TFrm_PopupAlarm::closeEvent(QCloseEvent* event)
{
    // Only a pop-up that showed an alarm counts; an empty one must not end the sound of the
    // others when it goes.
    if (m_counted) {
        // Cleared before the decrement so that a second close event cannot take this pop-up off
        // the count twice.
        m_counted = false;
        --DM_Main->OpenAlarmPopups;
    }
    // Once no open pop-up shows an alarm nothing may loop on, whichever one closed last.
    if (DM_Main->OpenAlarmPopups <= 0) {
        DM_Main->OpenAlarmPopups = 0;
        DM_Main->PopupStackCount = 0;
        if (SoundPlayer* player = SoundPlayer::instance())
            player->stop();
    }
    TAlarmPopupBase::closeEvent(event);
}
