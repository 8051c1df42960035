/*
 * Drives the main window TFrm_Main end to end against a SQLite test database and the home folder
 * that comes with it. Every screen the window opens comes from a TMainScreens set of factories,
 * and those factories record what was asked of them. Prompts, sounds and program launches are
 * scripted or recorded the same way. For each test, init builds fresh data modules and resets the
 * configuration items; start() then creates the window, arms a timer that answers the modal login,
 * and waits for the logged-in label. cleanup stops the window's workers before the window is
 * destroyed, deletes any pop-ups left over, fails the test if a scripted prompt answer went
 * unused, and releases the data modules last.
 */
#include "Clock.h"
#include "CollectWorker.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "FixedClock.h"
#include "Main.h"
#include "MainDataModule.h"
#include "MessageChannel.h"
#include "PasswordHash.h"
#include "PersonCollect.h"
#include "ReadIDThread.h"
#include "ReaderSpool.h"
#include "RecordingLauncher.h"
#include "RecordingSoundPlayer.h"
#include "SampleCard.h"
#include "ScriptedPrompt.h"
#include "TestDatabase.h"
#include "TestLog.h"
#include "UserOper.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <stdexcept>

namespace {
const QString AdminName = QStringLiteral("admin");
const QString AdminPassword = QStringLiteral("Admin123");
// This matches the JobNum and UserName given to the user that initTestCase adds, joined by a
// hyphen as typed into the login's user list.
const QString OperatorAccount = QStringLiteral("1001-演示操作员");
const QString OperatorPassword = QStringLiteral("Oper123");

// The collection screen's place: records the main window's messages.
class FakeCollect : public QWidget, public TMessageTarget
{
public:
    // Registering itself as DM_Main->CollectWindowHandle makes the window's messages to the
    // collection screen arrive in WndProc, where their codes are kept in arrival order.
    explicit FakeCollect(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("FakeCollect"));
        DM_Main->CollectWindowHandle = this;
    }
    void WndProc(TMessage& message) override { messages.append(message.Msg); }
    // Tests compare the whole list, so a test clears it first when messages from the start-up do
    // not concern it.
    QList<WindowMessage> messages;
};

// A control-list pop-up counts itself when shown, as the real one does when it found its alarm.
class FakePopup : public QWidget
{
public:
    // The 480 x 320 size is the pop-up size the placement rule is tested with, so the geometries
    // seen here can be compared with that rule.
    FakePopup(const QString& type, bool findsAlarm)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), alarmType(type), m_findsAlarm(findsAlarm)
    {
        resize(480, 320);
    }
    const QString alarmType;

protected:
    // PopupStackCount goes up on every show, but OpenAlarmPopups only when m_findsAlarm is set.
    // noSoundWithoutAPopupShowingTheAlarm shows that no sound plays without the second count.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        ++DM_Main->PopupStackCount;
        if (m_findsAlarm)
            ++DM_Main->OpenAlarmPopups;
    }

private:
    bool m_findsAlarm;
};

// ManualDesk's listening end on a thread of its own (the main window's answer is a blocking send).
class ManualDeskServer : public QThread
{
public:
    class Receiver : public QObject, public TMessageTarget
    {
    public:
        explicit Receiver(ManualDeskServer* owner) : m_owner(owner) {}
        // This runs on the server's thread while the test thread reads through received(), so both
        // sides hold m_mutex.
        void WndProc(TMessage& message) override
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_received.append(message);
        }

    private:
        ManualDeskServer* m_owner;
    };

    // It returns a copy taken under the lock, so the caller can read it while more messages
    // arrive.
    QList<TMessage> received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    // This is an atomic flag so that the test thread can poll it with QTRY_VERIFY while run() is
    // still setting up.
    bool listening() const { return m_listening; }

protected:
    // The receiver and the server live on this thread's stack, so they are served by exec() here
    // and not by the test thread, which is blocked in the window's send. The thread must be quit
    // and waited for before the object is destroyed. The server listens only for
    // SignalValueToManualDesk under the ManualDesk server name, and m_listening stays false if
    // Listen fails.
    void run() override
    {
        Receiver receiver(this);
        TMessageServer server(&receiver, {WindowMessage::SignalValueToManualDesk});
        m_listening = server.Listen(TMessageChannel::ServerName(QStringLiteral("ManualDesk")));
        exec();
    }

private:
    mutable QMutex m_mutex;
    QList<TMessage> m_received;
    std::atomic<bool> m_listening{false};
};

// isVisibleTo(&window) makes the answer independent of whether the window itself is shown. Sorting
// makes the comparison ignore layout order. Every name in ArrangeOrder must exist as a
// QToolButton, since the lookup is dereferenced without a check.
QStringList visibleButtons(const TFrm_Main& window)
{
    QStringList names;
    for (const QString& name : TFrm_Main::ArrangeOrder()) {
        if (window.findChild<QToolButton*>(name)->isVisibleTo(&window))
            names << name;
    }
    names.sort();
    return names;
}
} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startUpThroughSplashAndLogin();
    void missingDbConnEndsStartUp();
    void buttonVisibility_data();
    void buttonVisibility();
    void buttonWithoutItsScreenStaysHidden();
    void buttonsAreLaidOutBeforeTheLogin();
    void buttonsAreLaidOutFromTheRight();
    void administratorThenOperator();
    void userManagementButtonCoversNoOtherAfterShiftChange();
    void lockHidesTheTravellerAndUnlockRestartsReading();
    void buttonsOpenTheirScreens_data();
    void buttonsOpenTheirScreens();
    void repairTool();
    void cancelledLoginEndsTheProgram();
    void controlListAlarm_data();
    void controlListAlarm();
    void controlListPopupsStack();
    void noSoundWithoutAPopupShowingTheAlarm();
    void messageHandlerLogsWhatItCatches();
    void highRiskAlarm_data();
    void highRiskAlarm();
    void manualDeskRegistration();
    void outsideProgramsThroughKestrelAdmin();
    void exitAnsweredNoChangesNothing();
    void exitAnsweredYesEndsTheProgram();
    void exitDuringAReadStopsReadingBeforeTheDataModulesGo();
    void healthMarksFollowTheReaderTheDatabaseAndTheLists();

private:
    // Each dialog factory names its QDialog after its button plus " screen", so a test can tell
    // which one opened. The other factories append to the lists kept below.
    TMainScreens screens();
    // FormCreate, show and the login; the window is left in m_window.
    bool start(bool admin);
    void answerLogin(bool admin, const QString& account, const QString& password);
    void answerLock(const QString& password);
    void setItem(const char* item, const QString& value);
    // The stand-in reader in the home, plugged and empty.
    void installReader();
    QToolButton* button(const char* name) const;
    FakeCollect* collect() const;

    // The data modules are owned here, but the code reaches them through DM_Main and DM_Config, so
    // they must exist before any window is made.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<RecordingSoundPlayer> m_sound;
    std::unique_ptr<RecordingLauncher::Scope> m_launcher;
    std::unique_ptr<TFrm_Main> m_window;
    // Alarm types appear here in the order the pop-up factory was called.
    QStringList m_popups;
    // This is read when each pop-up is created, so changing it mid-test affects only later
    // pop-ups.
    bool m_popupsFindAlarms = true;
    // Guarded pointers go null if the window deletes a pop-up. cleanup deletes the rest, and
    // deleting a null pointer does nothing.
    QList<QPointer<QWidget>> m_popupWindows;
    QStringList m_nationPopups;
    QStringList m_watchers;
    // This goes null when the window destroys the collection form, which is what
    // cancelledLoginEndsTheProgram and the exit test rely on.
    QPointer<QWidget> m_collect;
};

void MainWindowTest::initTestCase()
{
    // The database and home are created once for the whole test case, so anything a test writes
    // there outlives it unless the test removes it.
    m_db = std::make_unique<TestDatabase>(TestDatabase::Backend::Sqlite);
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    // The admin password is stored only as a hash, so the login later compares against
    // TPasswordHash::Hash(AdminPassword).
    QVERIFY(TDM_Main::WriteInstallValue(QStringLiteral("AdminPasswordHash"), TPasswordHash::Hash(AdminPassword)));
    // The alarm sounds are copied from the source tree into the home's AlarmSound folder, where
    // the window builds its sound paths.
    for (const char* sound : {"ZTAlarm.wav", "Alarm.wav"}) {
        QFile source(TestHome::sourceDir() + QStringLiteral("/resources/sounds/") + QLatin1String(sound));
        QVERIFY(source.open(QIODevice::ReadOnly));
        m_db->home().write(QStringLiteral("AlarmSound/") + QLatin1String(sound), source.readAll());
    }
    // A TDM_Main is needed for ReadInstallInfo and for TUserOper to add the operator. It is
    // released at the end so that each test's init builds a fresh one.
    m_main = std::make_unique<TDM_Main>();
    QVERIFY(DM_Main->ReadInstallInfo());
    TUserInfo user;
    user.UserId = QStringLiteral("0001");
    user.JobNum = QStringLiteral("1001");
    user.UserName = QStringLiteral("演示操作员");
    TUserOper oper;
    QVERIFY(oper.Func_AddUserInfo(user, OperatorPassword));
    m_main.reset();
}

// Data modules are built before the prompt, sound and launcher objects, and cleanup tears them
// down in the reverse order.
void MainWindowTest::init()
{
    m_main = std::make_unique<TDM_Main>();
    m_config = std::make_unique<TDM_Config>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_sound = std::make_unique<RecordingSoundPlayer>();
    m_launcher = std::make_unique<RecordingLauncher::Scope>();
    m_popups.clear();
    m_popupsFindAlarms = true;
    m_popupWindows.clear();
    m_nationPopups.clear();
    m_watchers.clear();
    // These are the values the "defaults" row of buttonVisibility lists. Later tests change them
    // with setItem and rely on this reset.
    setItem("S0027", QStringLiteral("YYNNN"));
    setItem("S0040", QStringLiteral("NN"));
    setItem("S0044", QString());
    setItem("S0039", QStringLiteral("N"));
    setItem("S0037", QStringLiteral("N"));
    setItem("S0038", QStringLiteral("N"));
    setItem("S0042", QStringLiteral("0"));
    // Removing the log file keeps lines from an earlier test out of the log checks.
    QFile::remove(TFileOper::LogFilePath());
}

void MainWindowTest::cleanup()
{
    // Workers are stopped while the window and the data modules still exist, so a reading or
    // saving thread never outlives them.
    if (m_window)
        m_window->StopWorkers();
    m_window.reset();
    for (const QPointer<QWidget>& popup : std::as_const(m_popupWindows))
        delete popup.data();
    // This fails the test if it scripted a prompt answer that nothing asked for.
    QCOMPARE(m_prompt->unanswered(), 0);
    m_launcher.reset();
    m_sound.reset();
    m_prompt.reset();
    m_config.reset();
    m_main.reset();
}

void MainWindowTest::cleanupTestCase()
{
    m_db.reset();
}

// QVERIFY2 inside this void helper only returns from the helper, so a failure is reported but the
// calling test goes on.
void MainWindowTest::setItem(const char* item, const QString& value)
{
    QString error;
    QVERIFY2(TDM_Config::UpdateConfigItem(QLatin1String(item), value, error), qPrintable(error));
}

// The reader is installed into the home, marked plugged, and left without a card, so each test
// decides when a card arrives.
void MainWindowTest::installReader()
{
    const QString home = m_db->home().path();
    QString error;
    QVERIFY2(ReaderSim::installInto(home, &error), qPrintable(error));
    QVERIFY(ReaderSim::setPlugged(home, true));
    QVERIFY(ReaderSim::removeCard(home));
}

TMainScreens MainWindowTest::screens()
{
    TMainScreens s;
    for (const char* name : {"Sbt_SysConjfig", "Sbt_LogQuery", "Sbt_BlankManage", "Sbt_OtherAlarm", "Sbt_AlarmQuery",
                             "Sbt_QueryInfo", "Sbt_StatPerson", "Sbt_About"})
        s.Dialogs.insert(QLatin1String(name), [name] {
            auto dialog = std::make_unique<QDialog>();
            dialog->setObjectName(QLatin1String(name) + QStringLiteral(" screen"));
            return dialog;
        });
    // The form is created as a child of the window and tracked through m_collect, so collect() can
    // reach it.
    s.CollectForm = [this](QWidget* parent) {
        auto* form = new FakeCollect(parent);
        m_collect = form;
        return form;
    };
    s.PopupAlarm = [this](const QString& type) {
        m_popups << type;
        auto* popup = new FakePopup(type, m_popupsFindAlarms);
        m_popupWindows << popup;
        return popup;
    };
    s.NationAlarm = [this](const QString& type) {
        m_nationPopups << type;
        auto* popup = new QWidget;
        m_popupWindows << popup;
        return popup;
    };
    // Only the terminal is recorded. Returning nullptr means no watcher thread exists, so alarms
    // reach the window only through the tests' own messages.
    s.AlarmWatcher = [this](const QString& terminal) -> QThread* {
        m_watchers << terminal;
        return nullptr;
    };
    return s;
}

// The login is modal and opens inside show(), so this timer is armed beforehand and fires from
// within the login's own event loop every 5 ms. Other modal widgets are ignored until the one
// named Frm_Login is active. The lambda captures by value because it runs after this function has
// returned.
void MainWindowTest::answerLogin(bool admin, const QString& account, const QString& password)
{
    auto* timer = new QTimer(this);
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, this, [=] {
        QWidget* login = QApplication::activeModalWidget();
        if (!login || login->objectName() != QLatin1String("Frm_Login"))
            return;
        timer->stop();
        timer->deleteLater();
        login->findChild<QRadioButton*>(admin ? QStringLiteral("Rbt_Yes") : QStringLiteral("Rbt_No"))->setChecked(true);
        login->findChild<QComboBox*>(QStringLiteral("Cb_UserList"))->setEditText(account);
        auto* pass = login->findChild<QLineEdit*>(QStringLiteral("Ed_UserPass"));
        // An empty account clicks Img_QX instead of submitting, which is how
        // cancelledLoginEndsTheProgram abandons the login.
        if (account.isEmpty()) {
            QTest::mouseClick(login->findChild<QLabel*>(QStringLiteral("Img_QX")), Qt::LeftButton);
            return;
        }
        pass->setText(password);
        QTest::keyClick(pass, Qt::Key_Return);
    });
    timer->start();
}

// This works like answerLogin but for the lock screen, which must be armed before the click that
// opens it.
void MainWindowTest::answerLock(const QString& password)
{
    auto* timer = new QTimer(this);
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, this, [=] {
        QWidget* lock = QApplication::activeModalWidget();
        if (!lock || lock->objectName() != QLatin1String("Frm_LockScreen"))
            return;
        timer->stop();
        timer->deleteLater();
        auto* pass = lock->findChild<QLineEdit*>(QStringLiteral("Ed_Pass"));
        pass->setText(password);
        QTest::keyClick(pass, Qt::Key_Return);
    });
    timer->start();
}

bool MainWindowTest::start(bool admin)
{
    // Zero delays keep start-up and the pause between alarm sounds from slowing the test.
    m_window = std::make_unique<TFrm_Main>(screens());
    m_window->setInitStartDelay(0);
    m_window->setAlarmSoundPause(0);
    // When FormCreate fails, no login timer is armed, so nothing is left waiting for a login that
    // never comes.
    if (!m_window->FormCreate())
        return false;
    answerLogin(admin, admin ? AdminName : OperatorAccount, admin ? AdminPassword : OperatorPassword);
    m_window->show();
    auto* login = m_window->findChild<QLabel*>(QStringLiteral("Lb_Login"));
    // The loop waits at most 2000 x 5 ms = 10 s and stops early if the window ends the program.
    // Only a filled-in logged-in label counts as success.
    for (int i = 0; i < 2000 && login->text().isEmpty() && !m_window->Terminated(); ++i)
        QTest::qWait(5);
    return !login->text().isEmpty();
}

QToolButton* MainWindowTest::button(const char* name) const
{
    return m_window->findChild<QToolButton*>(QLatin1String(name));
}

FakeCollect* MainWindowTest::collect() const
{
    // The cast yields null both when no form exists and when a test's factory made a
    // TFrm_PersonCollect instead.
    return dynamic_cast<FakeCollect*>(m_collect.data());
}

void MainWindowTest::startUpThroughSplashAndLogin()
{
    // A 12 x 7 logo is unlike any built-in one, so a matching pixmap size proves the file in
    // Image/ was loaded.
    QImage logo(12, 7, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    QVERIFY(logo.save(m_db->home().file(QStringLiteral("Image/Logo.bmp")), "BMP"));
    QVERIFY(start(false));
    // The installation's logo replaces the built-in one; the glyphs are built in.
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Img_Logo"))->pixmap().size(), logo.size());
    QVERIFY(!m_window->findChild<QLabel*>(QStringLiteral("Img_Title"))->pixmap().isNull());
    for (const QString& name : TFrm_Main::ArrangeOrder())
        QVERIFY2(!m_window->findChild<QToolButton*>(name)->icon().isNull(), qPrintable(name));
    // The logo is removed straight away so that later tests see the built-in one.
    QFile::remove(m_db->home().file(QStringLiteral("Image/Logo.bmp")));
    QCOMPARE(m_window->windowTitle(),
             QStringLiteral("Kestrel(V ") + DM_Main->Version + QStringLiteral(")--演示检查站【0000000000】"));
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Lb_Login"))->text(),
             QStringLiteral("当前用户:【演示操作员】"));
    QCOMPARE(DM_Main->MainWindowHandle.data(), m_window.get());
    QVERIFY(m_window->findChild<QWidget*>(QStringLiteral("Pnl_Main"))->isVisible());
    QVERIFY(collect());
    QVERIFY(collect()->isVisible());
    QCOMPARE(m_watchers, QStringList({QStringLiteral("JCZ0000000000")}));
    // The clear timer's interval is 2 hours in milliseconds, 2 x 3600000.
    QCOMPARE(m_window->findChild<QTimer*>(QStringLiteral("Timer_Clear"))->interval(), 2 * 3600000);
    QVERIFY(!m_window->Terminated());
    // On failure, the texts of any unexpected prompts are printed, joined by '|'.
    QVERIFY2(m_prompt->boxes().isEmpty(), qPrintable(m_prompt->texts().join(QLatin1Char('|'))));
}

void MainWindowTest::missingDbConnEndsStartUp()
{
    const QString ini = TDM_Main::ConfigIniPath();
    const QString dbConn = TFileOper::ReadIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("DBConn"));
    // The ini value is restored before any assertion, so a failing check cannot leave the shared
    // configuration without a database connection.
    QVERIFY(TFileOper::WriteIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("DBConn"), QString()));
    m_window = std::make_unique<TFrm_Main>(screens());
    m_window->setInitStartDelay(0);
    const bool created = m_window->FormCreate();
    QVERIFY(TFileOper::WriteIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("DBConn"), dbConn));
    QVERIFY(!created);
    QVERIFY(m_window->Terminated());
    QCOMPARE(m_prompt->boxes().size(), 1);
    QVERIFY(m_prompt->texts().first().startsWith(QStringLiteral("连接数据库失败,请配置数据库连接")));
    // The launcher's only opened file is the ini itself, after the one error prompt.
    QCOMPARE(m_launcher->log->opened, QStringList({ini}));
}

void MainWindowTest::buttonVisibility_data()
{
    // Each row's items text is split on '|' into exactly five values, taken in the column
    // comment's order by buttonVisibility.
    QTest::addColumn<QStringList>("items"); // S0027, S0040, S0044, S0039, S0042
    QTest::addColumn<QStringList>("files"); // in the program directory
    QTest::addColumn<QStringList>("shown");
    const QStringList always = {"Sbt_About",    "Sbt_AlarmQuery", "Sbt_Exit",
                                "Sbt_LogQuery", "Sbt_MidfiyPwd",  "Sbt_SysConjfig"};
    const QStringList queryAndStat = always + QStringList({"Sbt_QueryInfo", "Sbt_StatPerson"});
    const QStringList everything =
        always + QStringList({"Sbt_SoftWareRepair", "Sbt_Login", "Sbt_Lock", "Sbt_BlankManage", "Sbt_OtherAlarm",
                              "Sbt_Manual", "Sbt_TimeQuery"});
    const QStringList programs = {"ManualDesk", "LiveMonitor"};
    // row() always installs both satellite programs, while filesRow lets a row choose which files
    // exist in the program directory.
    const auto filesRow = [](const char* name, const QString& items, const QStringList& shown,
                             const QStringList& files) {
        QTest::newRow(name) << items.split(QLatin1Char('|')) << files << shown;
    };
    const auto row = [&](const char* name, const QString& items, const QStringList& shown) {
        filesRow(name, items, shown, programs);
    };
    row("defaults", "YYNNN|NN||N|0", queryAndStat);
    // An empty S0027 and the two-character "NY" show the same buttons as the default "YYNNN".
    row("S0027 empty behaves as YYNNN", "|NN||N|0", queryAndStat);
    row("S0027 short behaves as YYNNN", "NY|NN||N|0", queryAndStat);
    row("S0027 six characters", "NNNNNY|NN||N|0", always);
    row("everything on", "NNYYY|YN|510100|Y|1", everything);
    row("S0040 second character only", "YYNNN|NY||N|0", queryAndStat);
    row("S0042 negative", "YYNNN|NN||N|-1", queryAndStat);
    // A satellite button shows only when its program can be started.
    filesRow("satellites on, not installed", "NNYYY|YN|510100|Y|1",
             always + QStringList({"Sbt_SoftWareRepair", "Sbt_Login", "Sbt_Lock", "Sbt_BlankManage", "Sbt_OtherAlarm"}),
             {});
    filesRow("satellites on, backup archives only", "NNYYY|YN|510100|Y|1", everything,
             {"ManualDesk.zip", "LiveMonitor.zip"});
}

// The order of names must match the order of the items in each row.
void MainWindowTest::buttonVisibility()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, files);
    QFETCH(QStringList, shown);
    const char* names[] = {"S0027", "S0040", "S0044", "S0039", "S0042"};
    for (int i = 0; i < 5; ++i)
        setItem(names[i], items.at(i));
    for (const QString& file : std::as_const(files))
        m_db->home().write(file, "program");
    // The scope guard removes the written files even when a check below fails, so later rows and
    // tests do not see them.
    const auto removeFiles = qScopeGuard([&] {
        for (const QString& file : std::as_const(files))
            QFile::remove(m_db->home().file(file));
    });
    QVERIFY(start(false));
    shown.sort();
    QCOMPARE(visibleButtons(*m_window), shown);
    // LiveMonitor starts with the window exactly when its button shows.
    if (files.isEmpty() || files.contains(QStringLiteral("LiveMonitor")))
        QCOMPARE(m_launcher->log->started.size(), shown.contains(QStringLiteral("Sbt_TimeQuery")) ? 1 : 0);
}

void MainWindowTest::buttonWithoutItsScreenStaysHidden()
{
    // Without TMainScreens, no screen factory exists. start() cannot be used because it always
    // passes screens(), so the login is driven here directly.
    m_window = std::make_unique<TFrm_Main>();
    m_window->setInitStartDelay(0);
    QVERIFY(m_window->FormCreate());
    answerLogin(false, OperatorAccount, OperatorPassword);
    m_window->show();
    QTRY_VERIFY(!m_window->findChild<QLabel*>(QStringLiteral("Lb_Login"))->text().isEmpty());
    QCOMPARE(visibleButtons(*m_window), QStringList({"Sbt_Exit", "Sbt_MidfiyPwd"}));
    // Hidden for want of a screen, they take no room either.
    QCOMPARE(button("Sbt_MidfiyPwd")->x(), button("Sbt_Exit")->x() - 74);
}

// While the login shows over the window, the bar is already laid out: no button lies on the
// logo or on another.
void MainWindowTest::buttonsAreLaidOutBeforeTheLogin()
{
    // Few enough buttons for the small offscreen screen to hold them beside the logo.
    setItem("S0027", QStringLiteral("NNNNN"));
    // The timer's lambda captures locals by reference, so the timer is deleted before they go out
    // of scope.
    m_window = std::make_unique<TFrm_Main>(screens());
    m_window->setInitStartDelay(0);
    QVERIFY(m_window->FormCreate());
    QStringList faults;
    bool seen = false;
    auto* timer = new QTimer(this);
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, this, [&] {
        QWidget* login = QApplication::activeModalWidget();
        if (!login || login->objectName() != QLatin1String("Frm_Login"))
            return;
        timer->stop();
        seen = true;
        QSet<int> lefts;
        for (const QString& name : TFrm_Main::ArrangeOrder()) {
            // Hidden buttons are skipped. A visible one fails if it starts within LogoWidth or
            // shares its left edge with another visible button.
            const QToolButton* b = button(name.toLatin1().constData());
            if (!b->isVisible())
                continue;
            if (b->x() < TFrm_Main::LogoWidth || lefts.contains(b->x()))
                faults << name + QStringLiteral(" at ") + QString::number(b->x());
            lefts.insert(b->x());
        }
        QTest::mouseClick(login->findChild<QLabel*>(QStringLiteral("Img_QX")), Qt::LeftButton);
    });
    timer->start();
    m_window->showMaximized();
    // Cancelling the login ends the program, so Terminated() marks the moment the check has run.
    QTRY_VERIFY(m_window->Terminated());
    delete timer;
    QVERIFY(seen);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
}

void MainWindowTest::buttonsAreLaidOutFromTheRight()
{
    // With "YYNYN", shift change, query and statistics are on, while repair and lock are off.
    setItem("S0027", QStringLiteral("YYNYN"));
    QVERIFY(start(false));
    const int right = m_window->findChild<QWidget*>(QStringLiteral("Pnl_Title"))->width();
    // Exit's left is the panel width minus its 73 px width minus 1. Each next button sits 74 px
    // further left.
    const int exit = right - 73 - 1;
    QCOMPARE(button("Sbt_Exit")->x(), exit);
    QCOMPARE(button("Sbt_About")->x(), exit - 74);
    QCOMPARE(button("Sbt_MidfiyPwd")->x(), exit - 2 * 74);
    // Lock off: no room; shift change on; repair hidden: no room.
    QCOMPARE(button("Sbt_Lock")->x(), exit - 2 * 74);
    QCOMPARE(button("Sbt_Login")->x(), exit - 3 * 74);
    QCOMPARE(button("Sbt_StatPerson")->x(), exit - 4 * 74);
    QCOMPARE(button("Sbt_QueryInfo")->x(), exit - 5 * 74);
    QCOMPARE(button("Sbt_AlarmQuery")->x(), exit - 6 * 74);
    // The hidden user-management button takes no room and reports the same left as the query
    // button before it.
    QCOMPARE(button("Sbt_UserInfo")->x(), exit - 6 * 74);
    QCOMPARE(button("Sbt_LogQuery")->x(), exit - 7 * 74);
    QCOMPARE(button("Sbt_SysConjfig")->x(), exit - 8 * 74);
    // The bar keeps to the right edge when the window changes size.
    m_window->resize(m_window->width() + 100, m_window->height());
    // QTRY is needed because the bar is laid out again only once the resize has been handled. Then
    // Exit sits at the new width minus 74.
    QTRY_COMPARE(button("Sbt_Exit")->x(), m_window->findChild<QWidget*>(QStringLiteral("Pnl_Title"))->width() - 74);
}

void MainWindowTest::administratorThenOperator()
{
    // Lock is enabled by the fifth S0027 character, so its being hidden for the administrator
    // comes from the login kind. S0039 "Y" with the ManualDesk file present lets the desk program
    // start.
    setItem("S0027", QStringLiteral("YYNYY"));
    setItem("S0039", QStringLiteral("Y"));
    setItem("S0037", QStringLiteral("Y"));
    m_db->home().write(QStringLiteral("ManualDesk"), "program");
    QVERIFY(start(true));
    // The three labels are compared in the order Label1, Label3, Label2.
    const auto notes = [this] {
        return QList<bool>({m_window->findChild<QLabel*>(QStringLiteral("Label1"))->isVisible(),
                            m_window->findChild<QLabel*>(QStringLiteral("Label3"))->isVisible(),
                            m_window->findChild<QLabel*>(QStringLiteral("Label2"))->isVisible()});
    };
    auto* panel = m_window->findChild<QWidget*>(QStringLiteral("Pnl_Main"));
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Lb_Login"))->text(),
             QStringLiteral("当前用户:【系统管理员】"));
    QVERIFY(button("Sbt_UserInfo")->isVisible());
    QVERIFY(!button("Sbt_Lock")->isVisible());
    QVERIFY(!panel->isVisible());
    QCOMPARE(notes(), QList<bool>({true, true, true}));
    // An administrator login neither enables reading nor sends anything to the collection screen
    // nor starts a program.
    QVERIFY(!DM_Main->ReadingEnabled);
    QVERIFY(collect());
    QVERIFY(collect()->messages.isEmpty());
    QVERIFY(m_launcher->log->started.isEmpty());

    // Shift change to an operator: collection back, ManualDesk with the new user, reading.
    answerLogin(false, OperatorAccount, OperatorPassword);
    button("Sbt_Login")->click();
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Lb_Login"))->text(),
             QStringLiteral("当前用户:【演示操作员】"));
    QVERIFY(!button("Sbt_UserInfo")->isVisible());
    QVERIFY(button("Sbt_Lock")->isVisible());
    QVERIFY(panel->isVisible());
    QCOMPARE(notes(), QList<bool>({false, false, false}));
    QCOMPARE(collect()->messages, QList<WindowMessage>({WindowMessage::StartReading}));
    QCOMPARE(m_launcher->log->started.size(), 1);
    // ManualDesk's arguments carry the new user's UserId, JobNum and UserName as set in
    // initTestCase.
    QVERIFY2(m_launcher->log->started.first().contains(QStringLiteral(" 0001 1001 演示操作员 ")),
             qPrintable(m_launcher->log->started.first()));
}

// Laid out for an operator, the user-management button had no room; shown after a shift change
// to the super administrator it must not lie on top of another button.
void MainWindowTest::userManagementButtonCoversNoOtherAfterShiftChange()
{
    setItem("S0027", QStringLiteral("YYNYN"));
    QVERIFY(start(false));
    answerLogin(true, AdminName, AdminPassword);
    button("Sbt_Login")->click();
    QVERIFY(button("Sbt_UserInfo")->isVisible());
    // Left edges are mapped to button names, so a clash reports both of the buttons involved.
    QMap<int, QString> places;
    for (const QString& name : TFrm_Main::ArrangeOrder()) {
        const QToolButton* b = m_window->findChild<QToolButton*>(name);
        if (!b->isVisible())
            continue;
        QVERIFY2(!places.contains(b->x()), qPrintable(name + QStringLiteral(" on ") + places.value(b->x())));
        places.insert(b->x(), name);
    }
}

// While locked, the last traveller's data cannot be read on the window behind the lock.
void MainWindowTest::lockHidesTheTravellerAndUnlockRestartsReading()
{
    setItem("S0027", QStringLiteral("YYNNY"));
    QVERIFY(start(false));
    // Start-up messages are cleared so that only what unlocking sends is compared below.
    collect()->messages.clear();
    DM_Main->ReadingEnabled = true;
    auto* cover = m_window->findChild<QWidget*>(QStringLiteral("Pnl_Cover"));
    QVERIFY(cover && !cover->isVisible());
    bool coveredWhileLocked = false;
    // A zero timer fires at the first event processing after the click, which happens inside the
    // lock's modal loop. That lets it see the cover while the lock is up.
    QTimer::singleShot(0, this, [&] {
        const QRect panel(collect()->mapTo(m_window.get(), QPoint(0, 0)), collect()->size());
        const QRect covered(cover->mapTo(m_window.get(), QPoint(0, 0)), cover->size());
        coveredWhileLocked = cover->isVisible() && covered.contains(panel);
    });
    answerLock(OperatorPassword);
    button("Sbt_Lock")->click();
    QVERIFY(coveredWhileLocked);
    QVERIFY(!cover->isVisible());
    QVERIFY(collect()->isVisible());
    QCOMPARE(collect()->messages, QList<WindowMessage>({WindowMessage::StartReading}));
}

void MainWindowTest::buttonsOpenTheirScreens_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("screen");
    QTest::newRow("password") << false << "Sbt_MidfiyPwd"
                              << "Frm_UpdatePass";
    QTest::newRow("user management") << true << "Sbt_UserInfo"
                                     << "Frm_UserManager";
    QTest::newRow("a screen of another subsystem") << false << "Sbt_QueryInfo"
                                                   << "Sbt_QueryInfo screen";
}

void MainWindowTest::buttonsOpenTheirScreens()
{
    QFETCH(bool, admin);
    QFETCH(QString, button);
    QFETCH(QString, screen);
    QVERIFY(start(admin));
    QString opened;
    // The zero timer fires inside the dialog's modal loop. It records which modal widget opened
    // and rejects it, so that click() returns.
    QTimer::singleShot(0, this, [&opened] {
        QWidget* modal = QApplication::activeModalWidget();
        opened = modal ? modal->objectName() : QString();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
    });
    m_window->findChild<QToolButton*>(button)->click();
    QCOMPARE(opened, screen);
    QVERIFY(!QApplication::activeModalWidget());
}

void MainWindowTest::repairTool()
{
    // The third S0027 character turns the repair button on.
    setItem("S0027", QStringLiteral("YYYNN"));
    QVERIFY(start(false));
    button("Sbt_SoftWareRepair")->click();
    QCOMPARE(m_launcher->log->started, QStringList({m_db->home().path() + TFrm_Main::RepairToolName}));
    QVERIFY(m_prompt->boxes().isEmpty());

    // With launches set to fail, the window reports the failure in one error box and writes the
    // launcher's error text to the log.
    m_launcher->log->fails = true;
    button("Sbt_SoftWareRepair")->click();
    QCOMPARE(m_prompt->texts(), QStringList({QStringLiteral("打开软件报修系统失败")}));
    QCOMPARE(m_prompt->boxes().first().kind, PromptSink::Kind::Error);
    QVERIFY(todaysLog().contains(QStringLiteral("打开软件报修系统失败,错误:no handler")));
}

void MainWindowTest::cancelledLoginEndsTheProgram()
{
    m_window = std::make_unique<TFrm_Main>(screens());
    m_window->setInitStartDelay(0);
    QVERIFY(m_window->FormCreate());
    // An empty account makes answerLogin cancel the login instead of submitting it.
    answerLogin(false, QString(), QString());
    m_window->show();
    QTRY_VERIFY(m_window->Terminated());
    QVERIFY(m_window->findChild<QLabel*>(QStringLiteral("Lb_Login"))->text().isEmpty());
    // The watcher and the collection form are created only after a successful login, so neither
    // exists here.
    QVERIFY(m_watchers.isEmpty());
    QVERIFY(!collect());
}

void MainWindowTest::controlListAlarm_data()
{
    QTest::addColumn<qint64>("wParam");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("sound");
    QTest::newRow("1 fugitive") << qint64(1) << "01"
                                << "ZTAlarm.wav";
    QTest::newRow("2 surveillance") << qint64(2) << "02"
                                    << "Alarm.wav";
    QTest::newRow("3 local") << qint64(3) << "03"
                             << "Alarm.wav";
    QTest::newRow("0") << qint64(0) << "03"
                       << "Alarm.wav";
    QTest::newRow("99") << qint64(99) << "03"
                        << "Alarm.wav";
}

void MainWindowTest::controlListAlarm()
{
    QFETCH(qint64, wParam);
    QFETCH(QString, type);
    QFETCH(QString, sound);
    QVERIFY(start(false));
    // SendMessage is handled before it returns, so the pop-up, the sound path and the player's
    // calls can be checked straight away.
    SendMessage(m_window.get(), WindowMessage::ControlListAlarm, wParam, 0);
    QCOMPARE(m_popups, QStringList({type}));
    // The expected path is the home path, then AlarmSound/, then the sound file initTestCase
    // copied in. Only wParam 1 picks the fugitive sound.
    const QString file = m_db->home().path() + QStringLiteral("AlarmSound/") + sound;
    QCOMPARE(m_window->AlarmSoundFile, file);
    QCOMPARE(m_sound->looped(), QStringList({file}));
    QCOMPARE(m_sound->stops(), 1);
    QVERIFY(m_popupWindows.first()->isVisible());
}

// As many pop-ups as the screen has room for lie side by side inside the work area, none on
// another (the rule with more room: test_mainrules).
void MainWindowTest::controlListPopupsStack()
{
    QVERIFY(start(false));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // room counts rows of 320 px times columns of 490 px after the 10 px margin, and at least one
    // of each. For example, 1600 x 1000 gives 3 x 3 = 9. At most four pop-ups are opened.
    const int room = qMax(1, area.height() / 320) * qMax(1, (area.width() - 10) / 490);
    QList<QRect> places;
    for (int i = 0; i < qMin(4, room); ++i) {
        SendMessage(m_window.get(), WindowMessage::ControlListAlarm, 3, 0);
        const QRect place = m_popupWindows.last()->geometry();
        QVERIFY(area.contains(place));
        for (const QRect& other : std::as_const(places))
            QVERIFY(!other.intersects(place));
        places << place;
    }
    // The first pop-up's bottom-right corner lies 10 px in from the area's right edge, on its
    // bottom edge.
    QCOMPARE(places.first().bottomRight(), area.bottomRight() - QPoint(10, 0));
    // A closed pop-up's place is taken again.
    m_popupWindows.first()->close();
    SendMessage(m_window.get(), WindowMessage::ControlListAlarm, 3, 0);
    QCOMPARE(m_popupWindows.last()->geometry(), places.first());
}

void MainWindowTest::noSoundWithoutAPopupShowingTheAlarm()
{
    // No pop-up at all.
    m_window = std::make_unique<TFrm_Main>();
    m_window->setInitStartDelay(0);
    m_window->setAlarmSoundPause(0);
    QVERIFY(m_window->FormCreate());
    SendMessage(m_window.get(), WindowMessage::ControlListAlarm, 1, 0);
    QVERIFY(m_sound->looped().isEmpty());
    QVERIFY(todaysLog().contains(QStringLiteral("打开报警弹出窗体时失败,错误原因:")));
    // The window is destroyed before start() creates the next one, so two windows never share the
    // data modules.
    m_window.reset();

    // A pop-up that found nothing to show (its alarm was taken meanwhile).
    QVERIFY(start(false));
    // The pop-up is still created and recorded, but it never raises OpenAlarmPopups, so no sound
    // loops.
    m_popupsFindAlarms = false;
    SendMessage(m_window.get(), WindowMessage::ControlListAlarm, 1, 0);
    QCOMPARE(m_popups.size(), 1);
    QVERIFY(m_sound->looped().isEmpty());
}

void MainWindowTest::messageHandlerLogsWhatItCatches()
{
    TMainScreens failing = screens();
    // The factory throws, and the window's message handler catches the exception and writes its
    // text to the log instead of letting it leave SendMessage.
    failing.PopupAlarm = [](const QString&) -> QWidget* { throw std::runtime_error("no pop-up today"); };
    m_window = std::make_unique<TFrm_Main>(failing);
    m_window->setInitStartDelay(0);
    QVERIFY(m_window->FormCreate());
    SendMessage(m_window.get(), WindowMessage::ControlListAlarm, 1, 0);
    QVERIFY2(todaysLog().contains(QStringLiteral("主窗体处理消息4025时失败,错误:no pop-up today")),
             qPrintable(todaysLog()));
}

void MainWindowTest::highRiskAlarm_data()
{
    QTest::addColumn<qint64>("wParam");
    QTest::addColumn<QStringList>("popups");
    QTest::newRow("1 nation") << qint64(1) << QStringList({"01"});
    QTest::newRow("11 region and nation") << qint64(11) << QStringList({"11"});
    QTest::newRow("2 ignored") << qint64(2) << QStringList();
}

void MainWindowTest::highRiskAlarm()
{
    QFETCH(qint64, wParam);
    QFETCH(QStringList, popups);
    QVERIFY(start(false));
    SendMessage(m_window.get(), WindowMessage::HighRiskAlarm, wParam, 0);
    QCOMPARE(m_nationPopups, popups);
    // Only a type-giving wParam notifies the collection screen, and a high-risk alarm never opens
    // a control-list pop-up or plays a sound.
    QCOMPARE(collect()->messages,
             popups.isEmpty() ? QList<WindowMessage>() : QList<WindowMessage>({WindowMessage::RefreshHighRiskCount}));
    QVERIFY(m_popups.isEmpty());
    QVERIFY(m_sound->looped().isEmpty());
}

void MainWindowTest::manualDeskRegistration()
{
    QVERIFY(start(false));
    ManualDeskServer manualDesk;
    manualDesk.start();
    // The server's Listen runs on its own thread, so the test waits until it reports success
    // before sending.
    QTRY_VERIFY(manualDesk.listening());
    DM_Main->LastSignalValue = 55;

    // A wrong key in wParam is ignored. processEvents lets anything the window queued run before
    // the check that no handle was kept.
    SendMessage(m_window.get(), WindowMessage::ManualDeskRegister, 1, 4321);
    QCoreApplication::processEvents();
    QVERIFY(DM_Main->ManualWindowHandle.isEmpty());

    // With the right key, the window keeps the desk's server name and answers at once with
    // LastSignalValue, the 55 set above.
    SendMessage(m_window.get(), WindowMessage::ManualDeskRegister, ManualDeskRegisterKey, 4321);
    QCOMPARE(DM_Main->ManualWindowHandle, TMessageChannel::ServerName(QStringLiteral("ManualDesk")));
    // The answer is handled on the server's thread, so the test polls for it.
    QTRY_COMPARE(manualDesk.received().size(), 1);
    const TMessage answer = manualDesk.received().first();
    QCOMPARE(answer.Msg, WindowMessage::SignalValueToManualDesk);
    QCOMPARE(answer.WParam, SignalValueKey);
    QCOMPARE(answer.LParam, qint64(55));
    // The server thread's loop is ended and the test waits for it before the object leaves scope.
    manualDesk.quit();
    manualDesk.wait();
}

void MainWindowTest::outsideProgramsThroughKestrelAdmin()
{
    QVERIFY(start(false));
    QVERIFY(m_window->StartMessageServer());
    const QDateTime at(QDate(2024, 3, 1), QTime(12, 30, 5));
    // The clock is fixed so that the time the window stores with a signal can be compared exactly.
    FixedClockScope clock(at);
    // The admin tool runs as a separate process. Its arguments are a message, a wParam and an
    // lParam for the window's message server, plus the home to find it through. The exit code
    // reports whether the message was accepted.
    const auto signal = [this](const QStringList& args) {
        QProcess admin;
        admin.start(QStringLiteral(KESTREL_ADMIN), QStringList({QStringLiteral("signal")}) + args +
                                                       QStringList({QStringLiteral("--home"), m_db->home().path()}));
        // The answer comes from this thread's event loop.
        for (int i = 0; i < 2000 && admin.state() != QProcess::NotRunning; ++i)
            QTest::qWait(5);
        return admin.exitCode();
    };
    QCOMPARE(signal({QStringLiteral("4024"), QStringLiteral("4026"), QStringLiteral("77")}), 0);
    QCOMPARE(DM_Main->LastSignalValue, 77);
    QCOMPARE(DM_Main->LastSignalTime, at);
    // Another WParam is not the signal.
    QCOMPARE(signal({QStringLiteral("4024"), QStringLiteral("1"), QStringLiteral("88")}), 0);
    QCOMPARE(DM_Main->LastSignalValue, 77);
    // This message is passed on to the collection screen as a list-status refresh.
    QCOMPARE(signal({QStringLiteral("4027"), QStringLiteral("0"), QStringLiteral("0")}), 0);
    QCOMPARE(collect()->messages, QList<WindowMessage>({WindowMessage::RefreshListStatus}));
    // Alarms come from the alarm watcher only.
    QCOMPARE(signal({QStringLiteral("4025"), QStringLiteral("1"), QStringLiteral("0")}), 1);
    QVERIFY(m_popups.isEmpty());
}

void MainWindowTest::exitAnsweredNoChangesNothing()
{
    QVERIFY(start(false));
    // The prompts recorded during start-up are dropped, so only the exit question is compared.
    m_prompt->clear();
    m_prompt->answer(false);
    button("Sbt_Exit")->click();
    QCOMPARE(m_prompt->texts(), QStringList({QStringLiteral("是否确认退出本系统?")}));
    QCOMPARE(m_prompt->boxes().first().caption, QStringLiteral("提示"));
    QVERIFY(m_window->isVisible());
    QVERIFY(!DM_Main->StopFlag);
    QVERIFY(!m_window->Terminated());
    QVERIFY2(!todaysLog().contains(QStringLiteral("退出系统")), qPrintable(todaysLog()));
}

void MainWindowTest::exitAnsweredYesEndsTheProgram()
{
    QVERIFY(start(false));
    m_prompt->answer(true);
    button("Sbt_Exit")->click();
    QVERIFY(!m_window->isVisible());
    QVERIFY(DM_Main->StopFlag);
    QVERIFY(m_window->Terminated());
    // Either form of the exit line is accepted, with or without the prefix before the user's name.
    QVERIFY2(todaysLog().contains(QStringLiteral("-----MAIN:  用户 演示操作员 退出系统！")) ||
                 todaysLog().contains(QStringLiteral(" 用户 演示操作员 退出系统！")),
             qPrintable(todaysLog()));
}

// The program's exit while the reading thread is inside a read: the thread is waited for and
// freed (its destructor closes the reader's port) while the screen and the data modules are
// still there, and the card it was reading is not lost.
void MainWindowTest::exitDuringAReadStopsReadingBeforeTheDataModulesGo()
{
    const QString home = m_db->home().path();
    QString error;
    installReader();
    // The current directory is saved here and put back by the scope guard, because installing the
    // reader changes it.
    const QString workingDir = QDir::currentPath(); // the first family's reader moves it
    const auto restoreDir = qScopeGuard([&] { QDir::setCurrent(workingDir); });
    TMainScreens real = screens();
    QPointer<QWidget> form;
    real.CollectForm = [&form](QWidget* parent) {
        form = new TFrm_PersonCollect(parent);
        return form.data();
    };
    // The real stop functions replace the defaults, so StopWorkers waits for the reading thread
    // and for the screen's save worker.
    real.StopReading = &TReadIDThread::StopAndWait;
    // The card read is saved on the screen's worker: waited for before the count below.
    real.StopSaving = &TCollectWorker::StopAndWait;
    m_window = std::make_unique<TFrm_Main>(real);
    m_window->setInitStartDelay(0);
    QVERIFY(m_window->FormCreate());
    // These settings are made after FormCreate and before the login, while the reading thread has
    // not yet started.
    DM_Config->S0024 = 100;
    DM_Config->ReaderPort = 1001;
    answerLogin(false, OperatorAccount, OperatorPassword);
    m_window->show();
    QTRY_VERIFY(form);
    // The label's text shows that reading has begun before a card is placed.
    QTRY_COMPARE(form->findChild<QLabel*>(QStringLiteral("Lb_Info"))->text(), QStringLiteral("请放卡..."));

    const QString selected = m_db->home().file(ReaderSpool::Folder + ReaderSpool::SelectedFile);
    // The reader writes the selected file once it picks up a card, so an old copy is removed
    // first.
    QFile::remove(selected);
    QVERIFY2(ReaderSim::placeCard(home, sampleCard(), &error), qPrintable(error));
    // Without handling events: once the reader has selected the card, the thread is inside the
    // read, waiting for the screen.
    QDeadlineTimer deadline(10000);
    // This waits by sleeping and does not process events, so the GUI thread never answers. The
    // reading thread stays inside the read until the exit below. The wait is bounded at 10 s.
    while (!QFile::exists(selected) && !deadline.hasExpired())
        QThread::msleep(10);
    QVERIFY(QFile::exists(selected));
    QVERIFY(TReadIDThread::Current());

    m_prompt->answer(true);
    button("Sbt_Exit")->click();
    QVERIFY(m_window->Terminated());
    // StopWorkers waits for the read to end while the window and the data modules still exist.
    // Afterwards no reading thread is current or marked alive.
    m_window->StopWorkers();
    QVERIFY(!TReadIDThread::Current());
    QVERIFY(!DM_Main->ReaderThreadAlive);
    // The card being read when the exit came is saved as one row in T_LPerson.
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM T_LPerson")), QStringLiteral("1"));
    // Destroying the window destroys the real collection form, which also clears the handle kept
    // in DM_Main.
    m_window.reset();
    QVERIFY(!form);
    QVERIFY(!DM_Main->CollectWindowHandle);
}

// The status line's marks, driven through the real collection screen and the stand-in reader.
void MainWindowTest::healthMarksFollowTheReaderTheDatabaseAndTheLists()
{
    // The health state is a singleton, so it is reset to keep marks from earlier tests out of
    // these checks.
    TStationHealth::Instance().Reset();
    const QString home = m_db->home().path();
    QString error;
    installReader();
    const QString workingDir = QDir::currentPath(); // the first family's reader moves it
    const auto restoreDir = qScopeGuard([&] { QDir::setCurrent(workingDir); });
    // The fugitive list was last loaded long ago, the surveillance list today.
    const QDateTime now = QDateTime::currentDateTime();
    // C0001 is set 30 days back, so the lists mark reports the 30 days. C0009, set an hour back,
    // adds no warning.
    setItem("C0001", now.addDays(-30).toString(QStringLiteral("yyyyMMddHHmm")));
    setItem("C0009", now.addSecs(-3600).toString(QStringLiteral("yyyyMMddHHmm")));
    TMainScreens real = screens();
    real.CollectForm = [](QWidget* parent) { return new TFrm_PersonCollect(parent); };
    real.StopReading = &TReadIDThread::StopAndWait;
    real.StopSaving = &TCollectWorker::StopAndWait;
    m_window = std::make_unique<TFrm_Main>(real);
    m_window->setInitStartDelay(0);
    // The marks are looked up before FormCreate, so they already exist once the window is
    // constructed.
    auto* reader = m_window->findChild<QLabel*>(QStringLiteral("Lb_HealthReader"));
    auto* database = m_window->findChild<QLabel*>(QStringLiteral("Lb_HealthDatabase"));
    auto* remote = m_window->findChild<QLabel*>(QStringLiteral("Lb_HealthRemote"));
    auto* lists = m_window->findChild<QLabel*>(QStringLiteral("Lb_HealthLists"));
    QVERIFY(reader && database && remote && lists);
    QVERIFY(m_window->FormCreate());
    DM_Config->S0024 = 100;
    DM_Config->ReaderPort = 1001;
    answerLogin(false, OperatorAccount, OperatorPassword);
    m_window->show();

    // Green #1e9e1e marks a healthy state, orange #e07000 a stale list, and red #d00000 a failure.
    QTRY_COMPARE(reader->toolTip(), QStringLiteral("读卡器就绪"));
    QVERIFY(reader->isVisible());
    QVERIFY(reader->styleSheet().contains(QStringLiteral("#1e9e1e")));
    QTRY_VERIFY2(lists->toolTip().startsWith(QStringLiteral("在逃人员库已30天未更新(")), qPrintable(lists->toolTip()));
    QVERIFY(lists->styleSheet().contains(QStringLiteral("#e07000")));
    // Without the remote check its mark is not shown.
    QVERIFY(!remote->isVisible());

    // The database mark gets its first tooltip only once the first card has been saved.
    QVERIFY2(ReaderSim::placeCard(home, sampleCard(), &error), qPrintable(error));
    QTRY_COMPARE(database->toolTip(), QStringLiteral("中心数据库应答正常"));
    QVERIFY(database->isVisible());

    // The database made unreachable: the next card's save cannot get through.
    const DbConnSettings settings = DbSession::settings();
    // The guard puts the database settings back even if a check fails. They are also restored
    // explicitly once the failure has been seen.
    const auto restore = qScopeGuard([settings] { DbSession::configure(settings); });
    DbConnSettings away = settings;
    // The new database path lies in a folder that does not exist, so the next save cannot connect.
    away.database = m_db->home().file(QStringLiteral("gone/none.db"));
    DbSession::configure(away);
    ReaderSim::CardFace second = sampleCard();
    // The second card differs from the first only in its ID number.
    second.idNumber = QStringLiteral("110105199003071239");
    QVERIFY2(ReaderSim::placeCard(home, second, &error), qPrintable(error));
    QTRY_VERIFY2(database->toolTip().startsWith(QStringLiteral("中心数据库无法连接")), qPrintable(database->toolTip()));
    QVERIFY(database->styleSheet().contains(QStringLiteral("#d00000")));
    DbSession::configure(settings);

    // The reader unplugged.
    QVERIFY(ReaderSim::setPlugged(home, false));
    QTRY_VERIFY2(reader->toolTip().startsWith(QStringLiteral("读卡器连接中断")), qPrintable(reader->toolTip()));
    QVERIFY(reader->styleSheet().contains(QStringLiteral("#d00000")));
    const QString log = todaysLog();
    // Each change of a mark is logged exactly once.
    QCOMPARE(log.count(QStringLiteral("运行状态变化,读卡器:读卡器连接中断")), 1);
    // A healthy start is not logged.
    QCOMPARE(log.count(QStringLiteral("运行状态变化,读卡器:读卡器就绪")), 0);
    QCOMPARE(log.count(QStringLiteral("运行状态变化,中心数据库:中心数据库无法连接")), 1);
    QCOMPARE(log.count(QStringLiteral("运行状态变化,比对库:在逃人员库已30天未更新")), 1);
    // The reader is plugged back in for the tests that follow.
    QVERIFY(ReaderSim::setPlugged(home, true));
}

// A full application object is needed, since the tests show widgets and run modal dialogs.
QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
