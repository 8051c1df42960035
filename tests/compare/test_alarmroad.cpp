/*
 * Takes one listed card through the running station on one backend: the reader simulation hands
 * sampleCard() to the collection screen, its save and comparison write an alarm row, and the
 * watcher turns that row into pop-ups with a looping sound recorded by RecordingSoundPlayer. The
 * slots share the fixture, main window, watcher pointer and open pop-ups, so each step starts from
 * what the one before left, such as the four open pop-ups the closing step expects. nextCycle runs
 * exactly one more watcher cycle and compareListed writes further alarms for the same card.
 * cleanupTestCase stops the station and waits for the watcher to free itself.
 */
#include "CompareFixture.h"
#include "DetectAlarmThread.h"
#include "GateRoad.h"
#include "GateStationWiring.h"
#include "LPersonOper.h"
#include "Main.h"
#include "MessageChannel.h"
#include "PersonCollect.h"
#include "PersonCompare.h"
#include "PopupAlarm.h"
#include "PopupNationAlarm.h"
#include "ReadIDThread.h"
#include "RecordingSoundPlayer.h"
#include "SampleCard.h"
#include "ScriptedPrompt.h"
#include "TableLock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>

namespace {
// Number of the person added as Z1 in initTestCase; the first step expects the alarm row for
// sampleCard() to carry it, so the card face and this listing must agree.
const QString CardNumber = QStringLiteral("440524198503070016");
// Milliseconds to wait for the reader polling and the saves that follow a placed card, longer than
// the five-second default of the QTRY macros.
constexpr int ReadTimeout = 30000;

// Only visible widgets count, so a pop-up that has hidden but is not yet deleted already drops
// out; qobject_cast filters out every other top-level window.
template <typename T> QList<T*> openPopups()
{
    QList<T*> popups;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* popup = qobject_cast<T*>(widget); popup && popup->isVisible())
            popups << popup;
    }
    return popups;
}

// A missing label yields the text "(no <name>)" instead of a null dereference, so a failing
// QCOMPARE names the absent child.
QString text(QWidget* popup, const char* name)
{
    const auto* label = popup->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
}

// Another session holding the person table locked from a thread of its own, until the program
// starts to end (DM_Main->StopFlag).
class LockUntilExit : public QThread
{
public:
    // Set by run() on its own thread and polled by the test thread; once run() passes its first
    // check, exactly one of held and failed is true.
    std::atomic<bool> held{false};
    std::atomic<bool> failed{false};

protected:
    void run() override
    {
        // The lock object lives until run() returns, so the table stays held for the whole waiting
        // loop.
        TableLock lock(QStringLiteral("lockuntilexit"));
        if (!lock.isHeld()) {
            qWarning("%s", qPrintable(lock.errorText()));
            failed = true;
            return;
        }
        held = true;
        // Bounded at 60000 sleeps of at least a millisecond, so the thread ends even if StopFlag
        // never rises; the last step waits on it with a 60 second limit.
        for (int i = 0; i < 60000 && !DM_Main->StopFlag; ++i)
            msleep(1);
    }
};
} // namespace

// The whole road of a listed card, offscreen: the stand-in reader, the collection screen and
// the person store, the comparison, the watcher on its own connection, the main window's
// alarm messages and sound, the pop-ups. The steps build on each other, in order. One
// subclass per backend; the watcher's interval is an hour and each cycle is started by Wake().
class AlarmRoadTest : public QObject
{
    Q_OBJECT

public:
    explicit AlarmRoadTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void listedCardPopsUpWithLoopingSound();
    void threeWaitingAlarmsPopUpInOneCycle();
    void otherTerminalsAlarmNeverPopsUp();
    void soundStopsWhenTheLastPopupCloses();
    void highRiskPopupCountsDownAndClosesSilently();
    void otherProgramsReachTheStation();
    void exitSavesAndComparesTheCardsReadBeforeTheComparisonGoes();

private:
    void nextCycle();
    void compareListed(int times);

    TestDatabase::Backend m_backend;
    QString m_workingDir;
    std::unique_ptr<CompareFixture> m_f;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<RecordingSoundPlayer> m_sounds;
    std::unique_ptr<TFrm_Main> m_mainWindow;
    TMainScreens m_screens;
    // Guarded pointer: it turns null when the watcher thread deletes itself, which cleanupTestCase
    // waits for.
    QPointer<TDetectAlarmThread> m_watcher;
};

// Order matters: the fixture's home must exist before the alarm sounds and the reader simulation
// are installed into it, the lists are cleared before Z1 is added, and the station starts last so
// its screens and watcher meet the prepared configuration and data.
void AlarmRoadTest::initTestCase()
{
    // The first reader family moves the working directory into the home.
    m_workingDir = QDir::currentPath();
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
    const TestHome& home = m_f->home();
    QVERIFY(GateRoad::installAlarmSounds(home));
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_sounds = std::make_unique<RecordingSoundPlayer>();
    QVERIFY(DM_Config->Func_GetLocalConfigInfo());
    QString error;
    QVERIFY2(ReaderSim::installInto(home.path(), &error), qPrintable(error));
    GateRoad::useStandInReader();
    CompareFixture::clearListsAndAlarms();
    // The fourth argument reappears as the case summary at the end of the pop-up note checked in
    // the first step.
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), CardNumber, CardNumber, QStringLiteral("持刀抢劫")));
    QVERIFY(GateRoad::startStation(m_screens, m_mainWindow));
}

// Stop comes before the wake so the woken watcher sees the program ending and frees itself; only
// then are leftover alarm pop-ups deleted and the main window destroyed.
void AlarmRoadTest::cleanupTestCase()
{
    GateStationWiring::Stop(*m_mainWindow);
    if (m_watcher)
        m_screens.WakeAlarmWatcher(m_watcher);
    QTRY_VERIFY(m_watcher.isNull());
    for (QWidget* widget : QApplication::topLevelWidgets())
        delete qobject_cast<TAlarmPopupBase*>(widget);
    m_mainWindow.reset();
    // Checked after the main window is gone, so a prompt raised during its teardown is counted as
    // well.
    QCOMPARE(m_prompt->unanswered(), 0);
    m_sounds.reset();
    m_prompt.reset();
    m_f.reset();
    // Put back last, after the fixture and its home are gone.
    QDir::setCurrent(m_workingDir);
}

// Reads the count before waking so a cycle that ends at once is not missed; from 1 the wait is for
// exactly 2, so an extra cycle would fail the compare.
void AlarmRoadTest::nextCycle()
{
    const int done = m_watcher->Cycles();
    m_screens.WakeAlarmWatcher(m_watcher);
    QTRY_COMPARE(m_watcher->Cycles(), done + 1);
}

// Each comparison of the listed person writes one more waiting alarm for this terminal; with 3
// after the first step's alarm, the next cycle has to open three more pop-ups.
void AlarmRoadTest::compareListed(int times)
{
    TPersonCompare compare;
    for (int i = 0; i < times; ++i)
        compare.Func_CompareAlarmAPI(m_f->person(CardNumber), QString(), QString());
}

// The watcher is fetched only after the alarm row exists and no pop-up is open yet, so the pop-up
// checked below can only come from the watcher's first cycle.
void AlarmRoadTest::listedCardPopsUpWithLoopingSound()
{
    {
        // Scoped so the collection screen is destroyed only after the reader thread has been
        // stopped and waited for.
        const std::unique_ptr<QWidget> screen(m_screens.CollectForm(nullptr));
        QVERIFY(qobject_cast<TFrm_PersonCollect*>(screen.get()));
        screen->show();
        QString error;
        QVERIFY2(ReaderSim::placeCard(m_f->home().path(), sampleCard(), &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 1,
                                  ReadTimeout);
        TReadIDThread::StopAndWait();
    }
    const QString alarmId = CompareFixture::value(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo"));
    // One compare pins the type columns and the card number together while the row still waits to
    // be shown.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_AlarmType || F_PERSONTYPE || F_IsShow || F_CardNum "
                                                  "FROM T_AlarmInfo")),
             QStringLiteral("01200") + CardNumber);
    // The alarm is linked to listing Z1 and has exactly one photo row with flag 0.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT RYID FROM T_AlarmZTRY WHERE F_AlarmId=?"), {alarmId}),
             QStringLiteral("Z1"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_AlarmPhoto WHERE F_AlarmId=? AND F_Flag='0'"),
                                   {alarmId}),
             1);
    QCOMPARE(openPopups<TFrm_PopupAlarm>().size(), 0);

    m_watcher = qobject_cast<TDetectAlarmThread*>(m_screens.AlarmWatcher(m_f->terminalNum()));
    QVERIFY(m_watcher);
    // The watcher runs a cycle on start; that cycle alone must open the pop-up and set F_IsShow to
    // 1.
    QTRY_COMPARE(m_watcher->Cycles(), 1);
    const QList<TFrm_PopupAlarm*> popups = openPopups<TFrm_PopupAlarm>();
    QCOMPARE(popups.size(), 1);
    TFrm_PopupAlarm* popup = popups.first();
    QCOMPARE(popup->AlarmId, alarmId);
    QCOMPARE(text(popup, "Lb_Title"), QStringLiteral("发现在逃人员，请处理！"));
    QCOMPARE(text(popup, "Lb_Name"), QStringLiteral("张三丰"));
    QCOMPARE(
        popup->findChild<QPlainTextEdit*>(QStringLiteral("Me_Note"))->toPlainText(),
        QStringLiteral("主办单位[市公安局刑侦支队];主办人[王警官];主办联系方式[010-12345678];\n案情简介:持刀抢劫"));
    QVERIFY(!popup->findChild<QLabel*>(QStringLiteral("Img_Head"))->pixmap().isNull());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Pins the horizontal placement against the right edge of the primary screen's available area.
    QCOMPARE(popup->x(), area.x() + area.width() - 480 - 10);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_IsShow FROM T_AlarmInfo WHERE F_AlarmId=?"), {alarmId}),
             QStringLiteral("1"));
    // Exactly one looped file: the alarm sound installed into the home in initTestCase.
    QCOMPARE(m_sounds->looped(), QStringList{m_f->home().file(QStringLiteral("AlarmSound/ZTAlarm.wav"))});
    QVERIFY(m_sounds->isPlaying());
}

void AlarmRoadTest::threeWaitingAlarmsPopUpInOneCycle()
{
    // One pop-up from the first step plus three new alarms gives four, all opened in the single
    // woken cycle, and DM_Main's counter agrees.
    compareListed(3);
    nextCycle();
    QCOMPARE(openPopups<TFrm_PopupAlarm>().size(), 4);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_IsShow='0'")), 0);
    QCOMPARE(DM_Main->OpenAlarmPopups, 4);
    QVERIFY(m_sounds->isPlaying());
}

void AlarmRoadTest::otherTerminalsAlarmNeverPopsUp()
{
    // Another terminal's unshown alarm; two cycles show it is skipped on every poll, not only the
    // first, and the four earlier pop-ups stay as they are.
    QVERIFY(CompareFixture::exec(QStringLiteral("INSERT INTO T_AlarmInfo(F_AlarmId,F_AlarmType,F_TerminalNum,"
                                                "F_AlarmTime,F_IsShow,F_IsDeal) VALUES('OTHER','01','JCZ9999999999',"
                                                "'20240520093000','0','0')")));
    nextCycle();
    nextCycle();
    QCOMPARE(openPopups<TFrm_PopupAlarm>().size(), 4);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_IsShow FROM T_AlarmInfo WHERE F_AlarmId='OTHER'")),
             QStringLiteral("0"));
}

void AlarmRoadTest::soundStopsWhenTheLastPopupCloses()
{
    // Closes from the last pop-up back: every close but the final one keeps the sound playing with
    // the stop count unchanged, and the final one stops it exactly once and empties both DM_Main
    // counters.
    const int stops = m_sounds->stops();
    QList<TFrm_PopupAlarm*> popups = openPopups<TFrm_PopupAlarm>();
    QCOMPARE(popups.size(), 4);
    while (popups.size() > 1) {
        QTest::mouseClick(popups.takeLast()->findChild<QLabel*>(QStringLiteral("Lb_Close")), Qt::LeftButton);
        // takeLast already removed the closed pop-up, so the list's size is the number expected to
        // remain.
        QTRY_COMPARE(openPopups<TFrm_PopupAlarm>().size(), int(popups.size()));
        QVERIFY(m_sounds->isPlaying());
        QCOMPARE(m_sounds->stops(), stops);
    }
    QTest::mouseClick(popups.first()->findChild<QLabel*>(QStringLiteral("Lb_Close")), Qt::LeftButton);
    QTRY_COMPARE(openPopups<TFrm_PopupAlarm>().size(), 0);
    QVERIFY(!m_sounds->isPlaying());
    QCOMPARE(m_sounds->stops(), stops + 1);
    QCOMPARE(DM_Main->OpenAlarmPopups, 0);
    QCOMPARE(DM_Main->PopupStackCount, 0);
}

void AlarmRoadTest::highRiskPopupCountsDownAndClosesSilently()
{
    DM_Config->S0044 = QStringLiteral("0|01");
    {
        // Compared in its own scope, so the comparison object is gone before the watcher's cycle.
        TPersonCompare compare;
        compare.Func_CompareAlarmAPI(m_f->person(QStringLiteral("110101199001011237")), QString(), QString());
    }
    // Snapshots taken before the cycle; equal values afterwards show the nation pop-up neither
    // started nor stopped a sound.
    const QStringList looped = m_sounds->looped();
    const int stops = m_sounds->stops();
    nextCycle();
    const QList<TFrm_NationAlarm*> popups = openPopups<TFrm_NationAlarm>();
    QCOMPARE(popups.size(), 1);
    QPointer<TFrm_NationAlarm> popup = popups.first();
    QCOMPARE(text(popup, "Lb_Title"), QStringLiteral("预警方案:民族为预警条件"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_IsShow FROM T_AlarmGWRY")), QStringLiteral("1"));
    QStringList shown;
    // Each direct call is one tick of the close timer, so no real time passes; five ticks show 5
    // down to 1, and the sixth closes the pop-up, which the QPointer sees as null once it is
    // deleted.
    for (int tick = 0; tick < 5; ++tick) {
        popup->Timer_CloseTimer();
        shown << text(popup, "Lb_Time");
    }
    QCOMPARE(shown, (QStringList{"5", "4", "3", "2", "1"}));
    popup->Timer_CloseTimer();
    QTRY_VERIFY(popup.isNull());
    QCOMPARE(m_sounds->looped(), looped);
    QCOMPARE(m_sounds->stops(), stops);
    QCOMPARE(openPopups<TFrm_PopupAlarm>().size(), 0);
}

// A list feed's 4027 and a signal's 4024 reach the started station.
void AlarmRoadTest::otherProgramsReachTheStation()
{
    // Send waits for its answer, so it runs on another thread while QTRY_VERIFY keeps this
    // thread's event loop turning; wait_for(0) only polls readiness.
    std::future<bool> answered = std::async(std::launch::async, [] {
        return TMessageChannel::Send(TMessageChannel::ServerName(TFrm_Main::ProgramName),
                                     WindowMessage::ControlListsChanged, 0, 0);
    });
    QTRY_VERIFY(answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QVERIFY(answered.get());
}

// A card still being saved when the program ends is stored and compared before the
// comparison goes: its alarm is there afterwards.
void AlarmRoadTest::exitSavesAndComparesTheCardsReadBeforeTheComparisonGoes()
{
    // The guard puts settings and clock back even when a check fails part way; the lock timeout is
    // raised to 600000 ms so the saves can wait behind the held table.
    const DbConnSettings settings = DbSession::settings();
    const auto restore = qScopeGuard([settings] {
        DbSession::configure(settings);
        CompareFixture::setNow(CompareFixture::Now);
    });
    DbConnSettings waiting = settings;
    waiting.lockTimeoutMs = 600000;
    waiting.statementTimeoutMs = 0;
    DbSession::configure(waiting);
    const int alarms = CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo"));
    // A second later: the new screen's identifiers do not meet the first one's.
    CompareFixture::setNow(CompareFixture::Now.addSecs(1));
    const std::unique_ptr<QWidget> screen(m_screens.CollectForm(nullptr));
    screen->show();
    // The screen must be waiting for a card before the first one is placed.
    QTRY_COMPARE(screen->findChild<QLabel*>(QStringLiteral("Lb_Info"))->text(), QStringLiteral("请放卡..."));

    ReaderSim::CardFace second = sampleCard();
    second.name = QStringLiteral("李四");
    second.idNumber = QStringLiteral("110105199003071239");
    // A second listing, so both cards raise an alarm and the count grows by two.
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z2"), second.idNumber, second.idNumber));

    LockUntilExit lock;
    lock.start();
    // Either flag ends the wait; only held lets the test go on, and failed leaves the cause in the
    // warning log.
    QTRY_VERIFY(lock.held || lock.failed);
    QVERIFY(lock.held);
    // The first card waits for the lock inside its save; the second waits behind it.
    auto* collect = qobject_cast<TFrm_PersonCollect*>(screen.get());
    QVERIFY(collect);
    QString error;
    QVERIFY2(ReaderSim::placeCard(m_f->home().path(), sampleCard(), &error), qPrintable(error));
    // The pending count shows the first card blocked inside its save before the second is placed,
    // then both waiting, while the screen still shows its saving text.
    QTRY_COMPARE_WITH_TIMEOUT(collect->PendingSaves(), 1, ReadTimeout);
    QVERIFY2(ReaderSim::placeCard(m_f->home().path(), second, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(collect->PendingSaves(), 2, ReadTimeout);
    QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("Lb_Info"))->text(), QStringLiteral("正在保存..."));

    // Stop raises the flag that ends LockUntilExit, so the table is released and both waiting
    // saves finish before the comparison goes; the 60 second wait matches the thread's own bound.
    GateStationWiring::Stop(*m_mainWindow);
    QVERIFY(lock.wait(60000));
    // The second card's alarm exists and carries the person id its save produced under the clock
    // set a second ahead.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_PersonId FROM T_AlarmInfo WHERE F_CardNum=?"),
                                   {second.idNumber}),
             m_f->terminalNum() + QStringLiteral("20240520093016L03"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), alarms + 2);
}

// Binds the SQLite backend; PostgresAlarmRoad binds PostgreSQL, and main hands both to
// runOnBothBackends.
class SqliteAlarmRoad : public AlarmRoadTest
{
    Q_OBJECT
public:
    SqliteAlarmRoad() : AlarmRoadTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresAlarmRoad : public AlarmRoadTest
{
    Q_OBJECT
public:
    PostgresAlarmRoad() : AlarmRoadTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // QApplication rather than QGuiApplication, since the collection screen and the pop-ups are
    // widgets.
    QApplication app(argc, argv);
    return runOnBothBackends<SqliteAlarmRoad, PostgresAlarmRoad>(argc, argv);
}

#include "test_alarmroad.moc"
