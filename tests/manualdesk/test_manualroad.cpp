/*
 * Runs the whole path from the gate window to an alarm popup, once per backend. It sets up a
 * CompareFixture home with alarm sounds and the built manual-entry program, lists one fugitive and
 * builds TFrm_Main with popup factories and a running message server. It clicks the manual button
 * under a RecordingLauncher to capture the command line, then starts TFrm_Manual itself from
 * exactly those arguments. After the number is typed and saved, it checks the T_AlarmInfo row and
 * runs one cycle of TDetectAlarmThread. The teardown stops the watcher, deletes the popups, stops
 * the window and clears the compare hook.
 */
#include "DetectAlarmThread.h"
#include "LPersonOper.h"
#include "Main.h"
#include "ManualFixture.h"
#include "PopupAlarm.h"
#include "PopupNationAlarm.h"
#include "RecordingLauncher.h"
#include "RecordingSoundPlayer.h"
#include "SatelliteClients.h"

#include <QAbstractButton>
#include <QFile>
#include <QInputMethodEvent>
#include <QPointer>

// The road of a typed traveller, offscreen: GateStation's 手工录入 starts ManualDesk (the
// launcher records the command line, and ManualDesk is started here from exactly that), which
// registers with GateStation, the operator types a listed person and saves, the person store
// compares, and GateStation's alarm watcher pops the alarm up. One subclass per backend.
class ManualRoadTest : public QObject
{
    Q_OBJECT

public:
    // The subclass's backend decides which database CompareFixture creates for the test.
    explicit ManualRoadTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void listedPersonTypedInManualDeskPopsUpInGateStation();

private:
    TestDatabase::Backend m_backend;
};

namespace {
// Collects the visible top-level widgets of type T; hidden or closed popups are not counted.
template <typename T> QList<T*> openPopups()
{
    QList<T*> popups;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* popup = qobject_cast<T*>(widget); popup && popup->isVisible())
            popups << popup;
    }
    return popups;
}
} // namespace

void ManualRoadTest::listedPersonTypedInManualDeskPopsUpInGateStation()
{
    CompareFixture f(m_backend);
    QVERIFY2(f.isReady(), qPrintable(f.errorText()));
    const TestHome& home = f.home();
    // Both sound files are copied into the home's AlarmSound folder, so alarm playback finds them.
    for (const char* name : {"ZTAlarm.wav", "Alarm.wav"}) {
        QFile sound(TestHome::sourceDir() + QStringLiteral("/resources/sounds/") + QLatin1String(name));
        QVERIFY(sound.open(QIODevice::ReadOnly));
        home.write(QStringLiteral("AlarmSound/") + QLatin1String(name), sound.readAll());
    }
    // The built program where GateStation starts it from, as `init --demo` puts it.
    QVERIFY(QFile::copy(QStringLiteral(KESTREL_MANUALDESK_FILE), home.path() + TSatelliteClients::ManualDesk));
    ScriptedPrompt prompt;
    RecordingSoundPlayer sounds;
    // The check character is computed from the 17 digits, so the number passes the entry window's
    // checks.
    const QString listed = ManualFixture::number(QStringLiteral("44052419850307001"));
    CompareFixture::clearListsAndAlarms();
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z9"), listed, listed, QStringLiteral("持刀抢劫")));
    QVERIFY(DM_Config->Func_GetLocalConfigInfo());
    DM_Config->S0030 = 3600000;
    // The same user id, job number and name that ManualFixture::arguments passes.
    DM_Config->CurrentUser.UserId = QStringLiteral("U1");
    DM_Config->CurrentUser.JobNum = QStringLiteral("1001");
    DM_Config->CurrentUser.UserName = QStringLiteral("演示操作员");

    TMainScreens screens;
    // The factories make the gate window create real popup windows, which openPopups can later
    // find among the top-level widgets.
    screens.PopupAlarm = [](const QString& type) { return new TFrm_PopupAlarm(type); };
    screens.NationAlarm = [](const QString& type) { return new TFrm_NationAlarm(type); };
    TFrm_Main gate(screens);
    gate.setAlarmSoundPause(0);
    DM_Main->MainWindowHandle = &gate;
    // The server must be listening before the manual window starts, or its registration below
    // would have nothing to reach.
    QVERIFY(gate.StartMessageServer());

    // 手工录入: GateStation starts the home's ManualDesk with its server and the operator.
    RecordingLauncher::Scope launcher;
    auto* manualButton = gate.findChild<QAbstractButton*>(QStringLiteral("Sbt_Manual"));
    QVERIFY(manualButton);
    manualButton->click();
    QCOMPARE(launcher.log->started.size(), 1);
    // The command line is split on spaces. No argument here contains a space, and the empty tenth
    // argument ends up as the trailing empty entry.
    const QStringList command = launcher.log->started.first().split(QLatin1Char(' '));
    QCOMPARE(command.first(), f.home().path() + TSatelliteClients::ManualDesk);
    const QStringList arguments = command.mid(1);
    QCOMPARE(arguments.size(), 10);
    QCOMPARE(arguments.last(), QString()); // no password on the command line

    ManualFixture manual(f);
    QVERIFY(manual.start(arguments));
    // Comparison is installed before saving, so the save runs the comparison that writes the
    // alarm.
    DM_Manual->InstallComparison();
    // ManualDesk registers its window with GateStation (7024).
    QTRY_COMPARE(DM_Main->ManualWindowHandle, TMessageChannel::ServerName(TSatelliteClients::ManualDesk));

    manual.typeNumber(listed);
    FocusKeys::press(Qt::Key_Return);
    manual.edit("Ed_Name")->setFocus();
    // Chinese comes through the input method, as one committed text.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("张三丰"));
    // The name is sent to the focused widget as one input-method commit.
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
    QVERIFY(manual.save());
    QCOMPARE(manual.text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
    QCOMPARE(prompt.boxes().size(), 0);

    const QString alarmId = CompareFixture::value(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo"));
    QVERIFY(!alarmId.isEmpty());
    // The three columns joined give "010" followed by the card number.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_AlarmType || F_IsShow || F_CardNum FROM T_AlarmInfo")),
             QStringLiteral("010") + listed);
    QVERIFY(CompareFixture::value(QStringLiteral("SELECT F_PersonId FROM T_AlarmInfo")).contains(QLatin1Char('M')));

    // A QPointer is used because the thread object is deleted once it stops; isNull() below waits
    // for exactly that.
    QPointer<TDetectAlarmThread> watcher = new TDetectAlarmThread(f.terminalNum());
    // One completed cycle is enough to find the new alarm and open its popup.
    QTRY_COMPARE(watcher->Cycles(), 1);
    const QList<TFrm_PopupAlarm*> popups = openPopups<TFrm_PopupAlarm>();
    QCOMPARE(popups.size(), 1);
    QCOMPARE(popups.first()->AlarmId, alarmId);
    QCOMPARE(popups.first()->findChild<QLabel*>(QStringLiteral("Lb_Title"))->text(),
             QStringLiteral("发现在逃人员，请处理！"));
    QVERIFY(sounds.isPlaying());

    // StopFlag is set before Wake, so the woken watcher sees it and ends instead of sleeping
    // again.
    DM_Main->StopFlag = true;
    watcher->Wake();
    QTRY_VERIFY(watcher.isNull());
    for (QWidget* widget : QApplication::topLevelWidgets())
        delete qobject_cast<TAlarmPopupBase*>(widget);
    manual.stop();
    // Clears the compare hook so it does not stay in place after this test.
    TLPersonOper::SetCompareHook({});
    QCOMPARE(prompt.unanswered(), 0);
}

class SqliteManualRoad : public ManualRoadTest
{
    Q_OBJECT
public:
    SqliteManualRoad() : ManualRoadTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresManualRoad : public ManualRoadTest
{
    Q_OBJECT
public:
    PostgresManualRoad() : ManualRoadTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // A QApplication is required, because the gate window, the manual window and the popups are
    // widgets.
    QApplication app(argc, argv);
    return runOnBothBackends<SqliteManualRoad, PostgresManualRoad>(argc, argv);
}

#include "test_manualroad.moc"
