/*
 * Runs the station's main window from start-up to exit. FormCreate runs before the window shows:
 * it runs the initialisation splash and loads the local configuration, and it ends the program if
 * either fails. The first show then defers FormShow, which does the following in order: logs the
 * user in, applies the user's role, embeds the collection form, starts the periodic database
 * clean-up, starts or closes the satellite programs and creates the alarm watcher. Messages from
 * the message server reach WndProc and lead to alarm pop-ups, looping sounds or messages to the
 * collection window. The visibility of the button bar follows configuration flags, and its places
 * are kept as offsets from the right edge.
 */
#include "Main.h"

#include "ClearDataThread.h"
#include "Clock.h"
#include "ConfigDataModule.h"
#include "FileOper.h"
#include "InitInfo.h"
#include "LockScreen.h"
#include "Login.h"
#include "MainDataModule.h"
#include "MainRules.h"
#include "MessageChannel.h"
#include "ProcessLauncher.h"
#include "SatelliteClients.h"
#include "SoundPlayer.h"
#include "TrainPublic.h"
#include "UpdatePass.h"
#include "UserManager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <limits>

#include <exception>
#include <limits>

using namespace TMainRules;

namespace {
// Buttons whose action the main window has itself; the others open a screen of TMainScreens.
bool isBuiltIn(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("Sbt_TimeQuery"),      QStringLiteral("Sbt_Manual"), QStringLiteral("Sbt_UserInfo"),
        QStringLiteral("Sbt_SoftWareRepair"), QStringLiteral("Sbt_Login"),  QStringLiteral("Sbt_Lock"),
        QStringLiteral("Sbt_MidfiyPwd"),      QStringLiteral("Sbt_Exit"),
    };
    // Names are matched exactly; buttonClicked handles each of these itself instead of looking up
    // a dialog factory.
    return names.contains(name);
}

QRect workArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024×768 area at the origin is used.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Waits for a worker while the user-interface thread keeps answering its synchronous calls.
void waitAnswering(QPointer<QThread>& thread)
{
    // Waits in 20 ms slices and runs pending non-input events between them; a worker blocked on a
    // synchronous call into this thread can then still finish. A deleted or null thread ends the
    // loop at once.
    while (thread && !thread->wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

TFrm_Main::TFrm_Main(TMainScreens screens, QWidget* parent) : QWidget(parent), m_screens(std::move(screens))
{
    buildLayout();
}

TFrm_Main::~TFrm_Main()
{
    // FormDestroy.
    if (m_formShown && DM_Config) {
        if (IsYes(DM_Config->S0038))
            CloseAlarmClient(TSatelliteClients::ManualDesk);
        if (StopsLiveMonitor(DM_Config->S0042))
            CloseAlarmClient(TSatelliteClients::LiveMonitor);
    }
    // The handle is cleared only while it still points at this window.
    if (DM_Main && DM_Main->MainWindowHandle == this)
        DM_Main->MainWindowHandle = nullptr;
}

QString TFrm_Main::HealthMarkName(TStationHealth::Part part)
{
    switch (part) {
    case TStationHealth::Part::Reader:
        return QStringLiteral("Lb_HealthReader");
    case TStationHealth::Part::Database:
        return QStringLiteral("Lb_HealthDatabase");
    case TStationHealth::Part::RemoteCheck:
        return QStringLiteral("Lb_HealthRemote");
    case TStationHealth::Part::Lists:
        return QStringLiteral("Lb_HealthLists");
    }
    // A value outside the four parts gives an empty name.
    return {};
}

void TFrm_Main::ShowHealth(TStationHealth::Part part)
{
    // A part without a mark label is ignored.
    QLabel* mark = m_healthMarks.value(part);
    if (!mark)
        return;
    const TStationHealth::Mark health = TStationHealth::Instance().mark(part);
    // An Unknown state hides the mark instead of giving it a colour.
    if (health.state == TStationHealth::State::Unknown) {
        mark->hide();
        return;
    }
    // Good is green, Warning is orange and any other state is red; the tooltip carries the health
    // text.
    const char* colour = health.state == TStationHealth::State::Good      ? "#1e9e1e"
                         : health.state == TStationHealth::State::Warning ? "#e07000"
                                                                          : "#d00000";
    mark->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(QLatin1String(colour)));
    mark->setToolTip(health.text);
    mark->show();
}

bool TFrm_Main::FormCreate()
{
    SetDateFormat();
    // The steps run in order: locale, then the splash's initialisation, then the local
    // configuration. Each failure asks the application to quit and returns false, so the caller
    // must not go on to show the window.
    if (!InitSystem()) {
        TerminateApplication();
        return false;
    }
    if (!GetConnectionDB()) {
        TerminateApplication();
        return false;
    }
    if (DM_Main)
        TStationHealth::Instance().SetSlowMs(DM_Main->InstallInfo.DbSlowLimitMs);
    SetButtonState();
    // Laid out before the login shows over the window, or the buttons would lie piled on the
    // logo until then; FormShow lays them out again for the login.
    ArrangeButtons();
    LoadLogo();
    return true;
}

bool TFrm_Main::StartMessageServer()
{
    // Repeated calls reuse the server that already exists.
    if (m_server)
        return true;
    m_server = new TMessageServer(this,
                                  {WindowMessage::OutsideSignal, WindowMessage::ControlListsChanged,
                                   WindowMessage::ManualDeskRegister, WindowMessage::BringToFront},
                                  this);
    QString error;
    // Outside programs of another account (a list feed) may signal when their group is named.
    const QString group = DM_Main ? DM_Main->InstallInfo.SignalGroup : QString();
    // An invalid group is only logged, and listening goes ahead anyway.
    if (!group.isEmpty() &&
        !m_server->AllowGroup(group, {WindowMessage::OutsideSignal, WindowMessage::ControlListsChanged}, &error))
        TFileOper::WriteLog(QStringLiteral("Config/Install.ini中的SignalGroup无效,只接受本用户的消息:") + error);
    // The result depends only on Listen; its error is logged.
    if (m_server->Listen(TMessageChannel::ServerName(ProgramName), &error))
        return true;
    TFileOper::WriteLog(QStringLiteral("启动消息服务失败,错误:") + error);
    return false;
}

void TFrm_Main::StopWorkers()
{
    if (DM_Main)
        DM_Main->StopFlag = true;
    // The reading thread is waited for while the screen it reports to still stands, and its
    // port is closed before the data modules go.
    if (m_screens.StopReading)
        m_screens.StopReading();
    // The cards read so far are stored and compared before anything else goes.
    if (m_screens.StopSaving)
        m_screens.StopSaving();
    // The alarm watcher is woken through the screens' hook, when there is one, before it is waited
    // for.
    if (m_alarmWatcher && m_screens.WakeAlarmWatcher)
        m_screens.WakeAlarmWatcher(m_alarmWatcher.data());
    // Both waits keep answering events (see waitAnswering).
    waitAnswering(m_alarmWatcher);
    waitAnswering(m_clearThread);
}

void TFrm_Main::SetDateFormat()
{
    // Dates and times are formatted with explicit patterns (TDateOper: "yyyy-MM-dd",
    // "hh:mm:ss"); the locale only decides what widgets show by themselves.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

bool TFrm_Main::InitSystem()
{
    TFrm_InitInfo splash;
    // The splash runs modally on the stack with the configured start delay; its InitOk is the
    // whole result.
    splash.setStartDelay(m_initStartDelay);
    splash.exec();
    return splash.InitOk;
}

bool TFrm_Main::GetConnectionDB()
{
    // Success needs both a configuration module and a successful read of the local configuration.
    if (DM_Config && DM_Config->Func_GetLocalConfigInfo())
        return true;
    // The item and its value, as the log has them: the administrator can mend it at once.
    const QString cause = DM_Config ? DM_Config->LoadErrorText() : QString();
    // An empty cause adds nothing; otherwise it follows the message on a new line.
    TTrainPublic::ShowError(QStringLiteral("获取系统配置信息失败,无法登录系统") +
                            (cause.isEmpty() ? QString() : QStringLiteral("\n") + cause));
    return false;
}

bool TFrm_Main::available(const QString& name) const
{
    // A satellite's button is there when its program or its backup archive is.
    if (name == QLatin1String("Sbt_Manual"))
        return TSatelliteClients::IsInstalled(TSatelliteClients::ManualDesk);
    if (name == QLatin1String("Sbt_TimeQuery"))
        return TSatelliteClients::IsInstalled(TSatelliteClients::LiveMonitor);
    // Every other button is available when it is built in or when TMainScreens has a dialog
    // factory under its name.
    return isBuiltIn(name) || m_screens.Dialogs.contains(name);
}

void TFrm_Main::SetButtonState()
{
    const QString s0027 = DM_Config->S0027;
    const auto show = [this](const QString& name, bool visible) {
        // A rule can only hide a button: it shows when both the rule and available() allow it.
        button(name)->setVisible(visible && available(name));
    };
    // Buttons without a rule of their own are shown when their screen is there.
    for (const QString& name : ArrangeOrder())
        show(name, true);
    // These calls override the first pass. For example, Sbt_Lock ends up visible only when flag 5
    // of S0027 is set and the button is available.
    show(QStringLiteral("Sbt_Manual"), IsYes(DM_Config->S0039));
    show(QStringLiteral("Sbt_QueryInfo"), Flag(s0027, 1));
    show(QStringLiteral("Sbt_StatPerson"), Flag(s0027, 2));
    show(QStringLiteral("Sbt_SoftWareRepair"), Flag(s0027, 3));
    show(QStringLiteral("Sbt_Login"), Flag(s0027, 4));
    show(QStringLiteral("Sbt_Lock"), Flag(s0027, 5));
    show(QStringLiteral("Sbt_BlankManage"), Flag(DM_Config->S0040, 1));
    // Sbt_OtherAlarm shows whenever S0044 is not empty.
    show(QStringLiteral("Sbt_OtherAlarm"), !DM_Config->S0044.isEmpty());
    // The super administrator's button shows once the login says who works here.
    show(QStringLiteral("Sbt_UserInfo"), false);
}

void TFrm_Main::LoadLogo()
{
    QPixmap logo;
    // A missing or unreadable logo leaves the label unchanged.
    if (logo.load(DM_Main->AppDir + QStringLiteral("Image/Logo.bmp")))
        Img_Logo->setPixmap(logo);
}

void TFrm_Main::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_formShown makes FormShow run only on the first show; later shows, including BringToFront,
    // skip it.
    if (!m_formShown) {
        m_formShown = true;
        // After the window is up, so that the login appears over it.
        QTimer::singleShot(0, this, &TFrm_Main::FormShow);
    }
}

void TFrm_Main::FormShow()
{
    DM_Main->MainWindowHandle = this;
    setWindowTitle(ApplicationTitle + QStringLiteral("(V ") + DM_Main->Version + QStringLiteral(")") +
                   QStringLiteral("--") + DM_Main->InstallInfo.CompanyName + QStringLiteral("【") +
                   DM_Main->InstallInfo.CompanyId + QStringLiteral("】"));
    // A login that does not succeed asks the application to quit and skips the rest of the
    // start-up.
    if (!LoginSystem()) {
        TerminateApplication();
        ArrangeButtons();
        return;
    }
    // Out-of-range values are replaced: S0023 outside 30..120 becomes 60, and S0020 outside 1..12
    // becomes 2.
    if (DM_Config->S0023 < 30 || DM_Config->S0023 > 120)
        DM_Config->S0023 = 60;
    if (DM_Config->S0020 < 1 || DM_Config->S0020 > 12)
        DM_Config->S0020 = 2;
    // S0020 counts hours: the default 2 gives 2 × 3 600 000 = 7 200 000 ms, and the largest, 12,
    // gives 43 200 000, which still fits an int.
    Timer_Clear->setInterval(DM_Config->S0020 * 3600000);
    ShowCollectForm();
    // The first clean-up starts at once; the timer only takes over after that run finishes.
    ClearDataBase();
    if (IsYes(DM_Config->S0039) && !DM_Config->CurrentUser.IsAdmin) {
        // The login may have started ManualDesk already: a fresh one takes its place.
        CloseAlarmClient(TSatelliteClients::ManualDesk);
        if (IsYes(DM_Config->S0037))
            StartManualClient();
    }
    // The button's state is set here to match whether the configuration starts LiveMonitor with
    // the window.
    if (StartsLiveMonitor(DM_Config->S0042)) {
        StartQueryClient();
        button(QStringLiteral("Sbt_TimeQuery"))->setVisible(available(QStringLiteral("Sbt_TimeQuery")));
    } else {
        button(QStringLiteral("Sbt_TimeQuery"))->hide();
    }
    ArrangeButtons();
    if (m_screens.AlarmWatcher)
        m_alarmWatcher = m_screens.AlarmWatcher(DM_Main->InstallInfo.TerminalNum());
}

void TFrm_Main::ShowLoginUser()
{
    Lb_Login->setText(QStringLiteral("当前用户:【") + DM_Config->CurrentUser.UserName + QStringLiteral("】"));
}

bool TFrm_Main::LoginSystem()
{
    TFrm_Login login;
    login.exec();
    // The user and role are applied only after a successful login.
    if (!login.LoginOk)
        return false;
    ShowLoginUser();
    ApplyUserRole();
    return true;
}

void TFrm_Main::ApplyUserRole()
{
    const bool admin = DM_Config->CurrentUser.IsAdmin;
    button(QStringLiteral("Sbt_UserInfo"))->setVisible(admin);
    Pnl_Main->setVisible(!admin);
    for (QLabel* note : {Label1, Label3, Label2})
        note->setVisible(admin);
    // An administrator gets the user-management button and the three notes, but no collection
    // panel, no lock and no card reading. The early return also skips the manual client and the
    // start of reading.
    if (admin) {
        button(QStringLiteral("Sbt_Lock"))->hide();
        DM_Main->ReadingEnabled = false;
        return;
    }
    button(QStringLiteral("Sbt_Lock"))->setVisible(Flag(DM_Config->S0027, 5));
    if (IsYes(DM_Config->S0039) && IsYes(DM_Config->S0037))
        StartManualClient();
    // Any other user's login tells the collection window to start reading.
    SendMessage(DM_Main->CollectWindowHandle.data(), WindowMessage::StartReading);
}

void TFrm_Main::ArrangeButtons()
{
    const QString s0027 = DM_Config->S0027;
    // visible reads the state that SetButtonState or ApplyUserRole set, even before the window is
    // shown, while always asks only whether the button exists at all.
    const auto visible = [this](const char* name) { return button(QLatin1String(name))->isVisibleTo(this); };
    const auto always = [this](const char* name) { return available(QLatin1String(name)); };
    const QHash<QString, bool> shown = {
        {QStringLiteral("Sbt_Exit"), true},
        {QStringLiteral("Sbt_About"), always("Sbt_About")},
        {QStringLiteral("Sbt_MidfiyPwd"), true},
        {QStringLiteral("Sbt_Lock"), Flag(s0027, 5)},
        {QStringLiteral("Sbt_Login"), Flag(s0027, 4)},
        {QStringLiteral("Sbt_SoftWareRepair"), visible("Sbt_SoftWareRepair")},
        {QStringLiteral("Sbt_StatPerson"), Flag(s0027, 2) && always("Sbt_StatPerson")},
        {QStringLiteral("Sbt_QueryInfo"), Flag(s0027, 1) && always("Sbt_QueryInfo")},
        {QStringLiteral("Sbt_AlarmQuery"), visible("Sbt_AlarmQuery")},
        {QStringLiteral("Sbt_OtherAlarm"), visible("Sbt_OtherAlarm")},
        {QStringLiteral("Sbt_BlankManage"), visible("Sbt_BlankManage")},
        {QStringLiteral("Sbt_UserInfo"), visible("Sbt_UserInfo")},
        {QStringLiteral("Sbt_Manual"), IsYes(DM_Config->S0039) && always("Sbt_Manual")},
        {QStringLiteral("Sbt_TimeQuery"), StopsLiveMonitor(DM_Config->S0042) && always("Sbt_TimeQuery")},
        {QStringLiteral("Sbt_LogQuery"), always("Sbt_LogQuery")},
        {QStringLiteral("Sbt_SysConjfig"), always("Sbt_SysConjfig")},
    };
    QList<TButtonSlot> buttons;
    for (const QString& name : ArrangeOrder())
        buttons.append({ButtonSize.width(), shown.value(name)});
    const int rightEdge = Img_Title->width() + Img_Logo->width();
    // The right edge is the title image's width plus the logo's width.
    const QList<int> lefts = ArrangeLefts(rightEdge, buttons);
    // Kept as distances from the right edge, so the bar stays in place when the window resizes
    // (also before the window is first laid out).
    m_rightOffsets.clear();
    for (qsizetype i = 0; i < lefts.size(); ++i)
        m_rightOffsets.insert(ArrangeOrder().at(i), rightEdge - lefts.at(i));
    placeButtons();
}

bool TFrm_Main::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the title panel places the buttons again from the stored offsets; the event is
    // never consumed.
    if (watched == Pnl_Title && event->type() == QEvent::Resize)
        placeButtons();
    return QWidget::eventFilter(watched, event);
}

void TFrm_Main::ShowCollectForm()
{
    // A missing factory or a null form leaves Pnl_Main empty; otherwise the form joins its layout.
    if (!m_screens.CollectForm)
        return;
    QWidget* form = m_screens.CollectForm(Pnl_Main);
    if (!form)
        return;
    Pnl_Main->layout()->addWidget(form);
    form->show();
}

void TFrm_Main::ClearDataBase()
{
    // The timer is stopped during a run, so runs never overlap and the next one is timed from the
    // end of this one.
    Timer_Clear->stop();
    auto* thread = new TClearDataThread(TClearDataSettings::FromConfig());
    connect(thread, &QThread::finished, this, &TFrm_Main::ClearDataFinished);
    // Kept in a QPointer, so StopWorkers can wait for whichever clean-up run is current.
    m_clearThread = thread;
    thread->start();
}

void TFrm_Main::ClearDataFinished()
{
    // After StopFlag the timer stays off, so no new run begins during shutdown.
    if (!DM_Main->StopFlag)
        Timer_Clear->start();
}

void TFrm_Main::Timer_ClearTimer()
{
    // Each timeout starts another clean-up thread.
    ClearDataBase();
}

void TFrm_Main::WndProc(TMessage& message)
{
    // Whatever goes wrong while handling a message stays here.
    try {
        switch (message.Msg) {
        case WindowMessage::OutsideSignal:
            // Only messages with OutsideSignalKey count. A value that does not fit an int, for
            // example 3000000000, which is above 2147483647, is logged and dropped; otherwise the
            // time is recorded and the value stored.
            if (message.WParam == OutsideSignalKey && (message.LParam < std::numeric_limits<int>::min() ||
                                                       message.LParam > std::numeric_limits<int>::max())) {
                TFileOper::WriteLog(QStringLiteral("外部程序信号值超出范围,已忽略:") + QString::number(message.LParam));
            } else if (message.WParam == OutsideSignalKey) {
                DM_Main->LastSignalTime = Clock::now();
                if (DM_Main->LastSignalValue != message.LParam)
                    DM_Main->LastSignalValue = int(message.LParam);
            }
            break;
        case WindowMessage::ControlListAlarm:
            OnControlListAlarm(message.WParam);
            break;
        case WindowMessage::ControlListsChanged:
            SendMessage(DM_Main->CollectWindowHandle.data(), WindowMessage::RefreshListStatus);
            break;
        case WindowMessage::HighRiskAlarm: {
            const QString type = NationAlarmType(message.WParam);
            // A signal that NationAlarmType maps to an empty type shows nothing.
            if (!type.isEmpty())
                ShowNationAlarm(type);
            break;
        }
        case WindowMessage::ManualDeskRegister:
            // Registration is accepted only with the matching key.
            if (message.WParam == ManualDeskRegisterKey)
                OnManualDeskRegister();
            break;
        case WindowMessage::BringToFront:
            BringToFront();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // The exception is logged with the message number and not rethrown, so the window goes on
        // handling later messages.
        logMessageFailure(message, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logMessageFailure(message, QStringLiteral("未知错误"));
    }
}

void TFrm_Main::logMessageFailure(const TMessage& message, const QString& error)
{
    TFileOper::WriteLog(QStringLiteral("主窗体处理消息") + QString::number(int(message.Msg)) +
                        QStringLiteral("时失败,错误:") + error);
}

void TFrm_Main::OnControlListAlarm(qint64 wParam)
{
    // Without a pop-up that shows the alarm nothing could ever stop the loop: no sound then.
    const int showing = DM_Main->OpenAlarmPopups;
    // The pop-up must both open and raise OpenAlarmPopups. For example, a count of 2 before and
    // still 2 after means no sound.
    if (!ShowPopupAlarm(PopupAlarmType(wParam)) || DM_Main->OpenAlarmPopups <= showing)
        return;
    // The sound file is chosen from the application folder, the alarm value, C0004 and C0005, and
    // is kept in AlarmSoundFile.
    AlarmSoundFile = TMainRules::AlarmSoundFile(DM_Main->AppDir, wParam, DM_Config->C0004, DM_Config->C0005);
    SoundPlayer* player = SoundPlayer::instance();
    if (!player)
        return;
    player->stop();
    // Any sound still playing is stopped, and after a pause of m_alarmSoundPause ms the new one
    // loops; without a player there is no sound.
    pause(m_alarmSoundPause);
    QString error;
    if (!player->playLoop(AlarmSoundFile, &error))
        TFileOper::WriteLog(QStringLiteral("播放报警声音失败,错误:") + error);
}

void TFrm_Main::pause(int ms)
{
    // A zero or negative pause returns at once.
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // The local loop skips user input, so clicks wait until the pause ends, while timers and other
    // events still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool TFrm_Main::ShowPopupAlarm(const QString& alarmType)
{
    const QString failed = QStringLiteral("打开报警弹出窗体时失败,错误原因:");
    QWidget* popup = m_screens.PopupAlarm ? m_screens.PopupAlarm(alarmType) : nullptr;
    if (!popup) {
        TFileOper::WriteLog(failed + QStringLiteral("预警弹出窗体不可用,预警类型") + alarmType);
        return false;
    }
    popup->setAttribute(Qt::WA_DeleteOnClose);
    QList<QRect> open;
    // Closed pop-ups delete themselves (WA_DeleteOnClose) and their QPointers become null;
    // removing those leaves only live pop-ups to dereference.
    m_alarmPopups.removeAll(nullptr);
    for (const QPointer<QWidget>& shown : std::as_const(m_alarmPopups)) {
        if (shown->isVisible())
            open << shown->frameGeometry();
    }
    // Pop-ups stay on top: over the title bar they would hide the lock and exit buttons.
    QRect area = workArea();
    if (isVisible())
        area.setTop(qMax(area.top(), Pnl_Title->mapToGlobal(QPoint(0, Pnl_Title->height())).y()));
    // NextPopupPlace picks a position inside the area for this size, given the frames of the
    // visible pop-ups.
    popup->move(NextPopupPlace(area, popup->frameGeometry().size(), open));
    m_alarmPopups << popup;
    popup->show();
    return true;
}

void TFrm_Main::ShowNationAlarm(const QString& alarmType)
{
    QWidget* popup = m_screens.NationAlarm ? m_screens.NationAlarm(alarmType) : nullptr;
    if (popup) {
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->show();
    } else {
        TFileOper::WriteLog(QStringLiteral("打开民族预警弹出窗体时失败,错误原因:") +
                            QStringLiteral("预警弹出窗体不可用,预警类型") + alarmType);
    }
    // The collection window refreshes its count whether or not the pop-up opened.
    SendMessage(DM_Main->CollectWindowHandle.data(), WindowMessage::RefreshHighRiskCount);
}

void TFrm_Main::OnManualDeskRegister()
{
    const QString name = TMessageChannel::ServerName(TSatelliteClients::ManualDesk);
    if (DM_Main->ManualWindowHandle != name)
        DM_Main->ManualWindowHandle = name;
    // Answered after this handler returns: ManualDesk is still waiting for it to return.
    QTimer::singleShot(0, this, [] {
        // DM_Main and the name are checked again when the deferred call runs, since the shutdown
        // may have begun by then.
        if (DM_Main && !DM_Main->ManualWindowHandle.isEmpty())
            TMessageChannel::Send(DM_Main->ManualWindowHandle, WindowMessage::SignalValueToManualDesk, SignalValueKey,
                                  DM_Main->LastSignalValue, nullptr, nullptr, 1000);
    });
}

void TFrm_Main::BringToFront()
{
    // Before start-up has shown the window there is nothing to bring forward yet.
    if (!m_formShown)
        return;
    // The window is shown maximized, raised and activated in that order.
    showMaximized();
    raise();
    activateWindow();
}

void TFrm_Main::TerminateApplication()
{
    // The flag is set before quitting, so the close that follows is accepted without the exit
    // question.
    m_terminated = true;
    QCoreApplication::quit();
}

void TFrm_Main::closeEvent(QCloseEvent* event)
{
    // FormClose.
    if (m_closing || m_terminated) {
        event->accept();
        return;
    }
    // The close is ignored unless the user confirms; a "no" leaves everything running.
    event->ignore();
    if (!TTrainPublic::ShowQuestion(QStringLiteral("是否确认退出本系统?")))
        return;
    // StopFlag is raised and m_closing set before quitting, so the clean-up timer stays off and a
    // second close passes straight through.
    DM_Main->StopFlag = true;
    m_closing = true;
    TFileOper::WriteLog(QStringLiteral(" 用户 ") + DM_Config->CurrentUser.UserName + QStringLiteral(" 退出系统！"));
    event->accept();
    TerminateApplication();
}

void TFrm_Main::StartManualClient()
{
    // Configured but not installed: a box at every login would only say the files are damaged.
    if (!available(QStringLiteral("Sbt_Manual"))) {
        TFileOper::WriteLog(QStringLiteral("手工录入终端未安装,未启动:") + DM_Main->AppDir +
                            TSatelliteClients::ManualDesk);
        return;
    }
    // ManualDesk gets the name this window's server listens on, or the name it would use when no
    // server was made.
    TSatelliteClients::StartManualClient(m_server ? m_server->serverName() : TMessageChannel::ServerName(ProgramName));
}

void TFrm_Main::StartQueryClient()
{
    if (!available(QStringLiteral("Sbt_TimeQuery"))) {
        TFileOper::WriteLog(QStringLiteral("实时查询终端未安装,未启动:") + DM_Main->AppDir +
                            TSatelliteClients::LiveMonitor);
        return;
    }
    TSatelliteClients::StartQueryClient();
}

void TFrm_Main::CloseAlarmClient(const QString& name)
{
    TSatelliteClients::CloseAlarmClient(name);
}

void TFrm_Main::buttonClicked(const QString& name)
{
    if (name == QLatin1String("Sbt_TimeQuery")) {
        StartQueryClient();
    } else if (name == QLatin1String("Sbt_Manual")) {
        StartManualClient();
    } else if (name == QLatin1String("Sbt_UserInfo")) {
        TFrm_UserManager screen;
        screen.exec();
    } else if (name == QLatin1String("Sbt_MidfiyPwd")) {
        TFrm_UpdatePass screen;
        screen.exec();
    } else if (name == QLatin1String("Sbt_SoftWareRepair")) {
        Sbt_SoftWareRepairClick();
    } else if (name == QLatin1String("Sbt_Login")) {
        Sbt_LoginClick();
    } else if (name == QLatin1String("Sbt_Lock")) {
        Sbt_LockClick();
    } else if (name == QLatin1String("Sbt_Exit")) {
        close();
    } else {
        // Every name not handled above goes to the dialog factories of TMainScreens.
        openDialog(name);
    }
}

void TFrm_Main::openDialog(const QString& name)
{
    const auto factory = m_screens.Dialogs.value(name);
    if (!factory)
        return;
    // A missing factory or a null dialog does nothing; otherwise the dialog runs modally and is
    // deleted afterwards.
    if (std::unique_ptr<QDialog> screen = factory())
        screen->exec();
}

void TFrm_Main::Sbt_LoginClick()
{
    TFrm_Login login;
    // Reading is turned off and ManualDesk closed before the login, and the cover hides the
    // collection panel while the login runs.
    DM_Main->ReadingEnabled = false;
    if (IsYes(DM_Config->S0039))
        CloseAlarmClient(TSatelliteClients::ManualDesk);
    coverCollection(true);
    login.exec();
    coverCollection(false);
    if (!login.LoginOk) {
        // The previous login is over: there is no way back to it.
        TerminateApplication();
        return;
    }
    ShowLoginUser();
    // A successful login applies the new user's role, which restarts reading and ManualDesk where
    // that role allows.
    ApplyUserRole();
    // The role may have shown a button that had no room when the bar was laid out.
    ArrangeButtons();
}

void TFrm_Main::Sbt_LockClick()
{
    TFrm_LockScreen lock;
    DM_Main->ReadingEnabled = false;
    if (IsYes(DM_Config->S0039))
        CloseAlarmClient(TSatelliteClients::ManualDesk);
    coverCollection(true);
    lock.exec();
    // A lock screen left without unlocking returns with the cover still up and reading off.
    if (!lock.Unlocked)
        return;
    coverCollection(false);
    SendMessage(DM_Main->CollectWindowHandle.data(), WindowMessage::StartReading);
    if (IsYes(DM_Config->S0039) && IsYes(DM_Config->S0037))
        StartManualClient();
}

void TFrm_Main::coverCollection(bool covered)
{
    // Whoever stands at the locked workstation must not read the last traveller's data.
    Pnl_Cover->setVisible(covered);
    // raise puts the cover above the collection form and every other sibling.
    if (covered)
        Pnl_Cover->raise();
}

void TFrm_Main::Sbt_SoftWareRepairClick()
{
    ProcessLauncher& launcher = ProcessLauncher::instance();
    // The repair tool is started detached from the application folder with no arguments; a failure
    // is logged and shown.
    if (launcher.startDetached(DM_Main->AppDir + RepairToolName, {}))
        return;
    TFileOper::WriteLog(QStringLiteral("打开软件报修系统失败,错误:") + launcher.errorString());
    TTrainPublic::ShowError(QStringLiteral("打开软件报修系统失败"));
}
