#pragma once

#include "MainScreens.h"
#include "StationHealth.h"
#include "WindowMessage.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QThread;
class QTimer;
class QToolButton;
class TMessageServer;

// "Kestrel": GateStation's main window. The title bar holds the logo and the sixteen buttons,
// the client area the collection screen (or, for the super administrator, three red notes),
// the bottom bar the current user. It runs start-up (FormCreate, then FormShow when shown),
// the logins and their role rules, the periodic history clean-up, the satellite programs and
// the messages of the alarm watcher and of other programs.
class TFrm_Main : public QWidget, public TMessageTarget
{
    Q_OBJECT

public:
    static inline const QString ProgramName = QStringLiteral("GateStation");
    static inline const QString ApplicationTitle = QStringLiteral("Kestrel");
    // The maker's repair tool in the program directory.
    static inline const QString RepairToolName = QStringLiteral("SoftWareRepair");
    static constexpr QSize ButtonSize{73, 57};
    static constexpr int TitleHeight = 63;
    static constexpr int LogoWidth = 300;

    explicit TFrm_Main(TMainScreens screens = {}, QWidget* parent = nullptr);
    // FormDestroy: stops the satellites as configured.
    ~TFrm_Main() override;

    // Formats, splash, configuration, buttons, logo. False: the program ends.
    bool FormCreate();
    // Listens for the other programs' messages (4024, 4027, 7024, 7026); call while holding
    // the program's instance lock.
    bool StartMessageServer();
    // StopFlag, then waits for the alarm watcher and the clean-up while still answering their
    // messages. Call once the event loop has ended.
    void StopWorkers();

    void WndProc(TMessage& message) override;

    // The pause between stopping a sound and looping the alarm sound (500 ms by default).
    void setAlarmSoundPause(int ms) { m_alarmSoundPause = ms; }
    // The splash's delay before it starts the initialisation (1 s by default).
    void setInitStartDelay(int ms) { m_initStartDelay = ms; }
    // Whether start-up or a login ended the program.
    bool Terminated() const { return m_terminated; }

    QString AlarmSoundFile;

    // The status line's health marks by part: "Lb_HealthReader", "Lb_HealthDatabase",
    // "Lb_HealthRemote", "Lb_HealthLists".
    static QString HealthMarkName(TStationHealth::Part part);

    // The button names from right to left, in the order ArrangeButtons places them.
    static const QStringList& ArrangeOrder();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    QToolButton* addButton(const QString& name, const QString& caption);
    QToolButton* button(const QString& name) const;

    void SetDateFormat();
    bool InitSystem();
    bool GetConnectionDB();
    void SetButtonState();
    void LoadLogo();
    void FormShow();
    bool LoginSystem();
    void ApplyUserRole();
    void ArrangeButtons();
    void placeButtons();
    void ShowCollectForm();
    void ClearDataBase();
    void ClearDataFinished();
    void Timer_ClearTimer();
    bool ShowPopupAlarm(const QString& alarmType);
    void ShowNationAlarm(const QString& alarmType);
    void OnControlListAlarm(qint64 wParam);
    void OnManualDeskRegister();
    void BringToFront();
    void TerminateApplication();
    void ShowLoginUser();
    void pause(int ms);

    void StartManualClient();
    void StartQueryClient();
    void CloseAlarmClient(const QString& name);

    // Shows a part's mark as the board has it: hidden until reported, its colour and tooltip.
    void ShowHealth(TStationHealth::Part part);
    void logMessageFailure(const TMessage& message, const QString& error);
    void coverCollection(bool covered);

    void buttonClicked(const QString& name);
    void openDialog(const QString& name);
    void Sbt_LoginClick();
    void Sbt_LockClick();
    void Sbt_SoftWareRepairClick();
    // Whether a button's action is there (its screen given, or built in).
    bool available(const QString& name) const;

    TMainScreens m_screens;
    int m_alarmSoundPause = 500;
    int m_initStartDelay = 1000;
    bool m_formShown = false;
    bool m_terminated = false;
    bool m_closing = false;
    QHash<QString, int> m_rightOffsets;
    QPointer<QThread> m_clearThread;
    QPointer<QThread> m_alarmWatcher;
    QList<QPointer<QWidget>> m_alarmPopups; // the control-list pop-ups placed so far
    TMessageServer* m_server = nullptr;

    QWidget* Pnl_Title;
    QLabel* Img_Logo;
    QLabel* Img_Title;
    QWidget* Pnl_Client;
    QWidget* Pnl_Main;
    QWidget* Pnl_Cover; // blank, over the collection panel while the screen is locked
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label2;
    QWidget* Pnl_Login;
    QLabel* Lb_Login;
    QLabel* Lb_Upload;
    QLabel* Lb_Maker;
    QTimer* Timer_Clear;
    QTimer* Timer_Health; // the lists' age as time passes
    QHash<TStationHealth::Part, QLabel*> m_healthMarks;
    QHash<QString, QToolButton*> m_buttons;
};
