/*
 * Drives the high-risk alarm pop-up. The constructor starts a one-second timer straight away. The
 * first show centres the window, loads the alarm of its type for this workstation, fills the
 * inherited labels and marks the alarm shown. Each tick then counts CloseCountdown down until the
 * window closes itself. Unlike the control-list pop-up, it never touches DM_Main's pop-up counters
 * or the sound player, and its detail window lives in a static slot of its own, wrapped so that
 * the countdown pauses around it.
 */
#include "PopupNationAlarm.h"

#include "ConfigDataModule.h"
#include "MainDataModule.h"
#include "PopupAlarmOper.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

namespace {
TAlarmPopupBase::DetailWindow& detail()
{
    static TAlarmPopupBase::DetailWindow window;
    return window;
}
} // namespace

TFrm_NationAlarm::TFrm_NationAlarm(const QString& alarmType, QWidget* parent)
    : TAlarmPopupBase(QStringLiteral("民族或地区报警"), QStringLiteral("Alarm_Blue.jpg"), QStringLiteral("Blue"),
                      parent)
{
    setObjectName(QStringLiteral("Frm_NationAlarm"));
    AlarmType = alarmType;

    Lb_Title = addDragBand(QStringLiteral("Lb_Title"), QStringLiteral("预警方案"));
    Lb_Time = addLabel(QStringLiteral("Lb_Time"), QStringLiteral("5"), QRect(400, 92, 60, 80),
                       QStringLiteral("color: #144ea0; font-weight: bold; font-size: 48px;"), Qt::AlignCenter);
    Me_Region = finishLayout(QStringLiteral("户籍地区:"), QStringLiteral("Me_Region"));

    Timer_Close = new QTimer(this);
    Timer_Close->setObjectName(QStringLiteral("Timer_Close"));
    Timer_Close->setInterval(1000);
    connect(Timer_Close, &QTimer::timeout, this, &TFrm_NationAlarm::Timer_CloseTimer);
    Timer_Close->start();
}

TFrm_NationAlarm::~TFrm_NationAlarm() = default;

void TFrm_NationAlarm::SetDetailWindow(DetailWindow window)
{
    detail() = std::move(window);
}

TAlarmPopupBase::DetailWindow TFrm_NationAlarm::detailWindow() const
{
    // The countdown waits while the detail window is open: closing the pop-up under its
    // modal child would take the child with it.
    const DetailWindow window = detail();
    if (!window)
        return {};
    // The wrapper captures this, so it is valid only while this pop-up lives; on return the
    // countdown resumes from where it stopped rather than starting over.
    return [this, window](QWidget* parent, const QString& alarmId) {
        Timer_Close->stop();
        window(parent, alarmId);
        Timer_Close->start();
    };
}

void TFrm_NationAlarm::showEvent(QShowEvent* event)
{
    TAlarmPopupBase::showEvent(event);
    if (m_formShown)
        return;
    m_formShown = true;
    // rect() is in the widget's own coordinates, so subtracting its centre puts the window's
    // middle on the centre of the screen's available area; this is done once, on the first show.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TFrm_NationAlarm::FormShow()
{
    Lb_ViewPerson->setVisible(bool(detail()));
    // Resets the count, which the constructor's timer may already have lowered; with no alarm
    // found the labels keep their defaults, but the pop-up still closes on time.
    CloseCountdown = 6;
    TPopupAlarmInfo info;
    if (TPopupAlarmOper::LoadAlarm(TPopupAlarmOper::Table::HighRisk, AlarmType, DM_Main->InstallInfo.TerminalNum(),
                                   info)) {
        AlarmId = info.AlarmId;
        Lb_CardNum->setText(info.CardNum);
        Lb_Name->setText(info.Name);
        Lb_Sex->setText(SexText(info.Sex));
        Lb_Nation->setText(DM_Config->Func_GetNameByCode(QStringLiteral("002"), info.Nation));
        Me_Region->setPlainText(DM_Config->GetRegionNameEx(info.Region));
        showFoundBy(info);
        loadPhoto();
        loadColour(QStringLiteral("Blue"));
        TPopupAlarmOper::MarkShown(TPopupAlarmOper::Table::HighRisk, AlarmId);
        Lb_Title->setText(AlarmType == QLatin1String("01") ? QStringLiteral("预警方案:民族为预警条件")
                                                           : QStringLiteral("预警方案:民族和户籍地为预警条件"));
    }
}

void TFrm_NationAlarm::Timer_CloseTimer()
{
    --CloseCountdown;
    // Starting from 6, the ticks show 5, 4, 3, 2 and 1, and the sixth tick, at 0, closes the
    // window.
    if (CloseCountdown > 0) {
        Lb_Time->setText(QString::number(CloseCountdown));
        return;
    }
    Timer_Close->stop();
    close();
}
