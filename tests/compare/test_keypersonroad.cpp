#include "AlarmQuery.h"
#include "CompareFixture.h"
#include "DetectAlarmThread.h"
#include "GateRoad.h"
#include "GateStationWiring.h"
#include "Main.h"
#include "OnlineCheckThread.h"
#include "PersonCollect.h"
#include "PopupAlarm.h"
#include "ReadIDThread.h"
#include "ReaderSimControl.h"
#include "RecordingSoundPlayer.h"
#include "ScriptedPrompt.h"
#include "ServiceStandIn.h"
#include "StationHealth.h"
#include "WhenShown.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {
// Known to the stand-in's demo fixtures with the categories 05 and 07.
const QString KeyPerson = QStringLiteral("110101198001010010");
constexpr int ReadTimeout = 30000;

QList<TFrm_PopupAlarm*> openPopups()
{
    QList<TFrm_PopupAlarm*> popups;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<TFrm_PopupAlarm*>(widget); popup && popup->isVisible())
            popups << popup;
    return popups;
}

template <typename T> T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("no %s", name);
    return found;
}
} // namespace

// The road of a key person's card, offscreen, with GateStation's own wiring: the stand-in
// reader, the collection screen's save, the remote check on its own thread asking the
// services' stand-in, the watcher, the surveillance pop-up and its sound, "查看详情", the
// handling, and the alarm query that finds the alarm handled. One subclass per backend.
class KeyPersonRoadTest : public QObject
{
    Q_OBJECT

public:
    explicit KeyPersonRoadTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void keyPersonCardToHandledAlarmInTheQuery();

private:
    TestDatabase::Backend m_backend;
    QString m_workingDir;
    std::unique_ptr<CompareFixture> m_f;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<RecordingSoundPlayer> m_sounds;
    std::unique_ptr<TServiceStandIn> m_services;
    std::unique_ptr<TFrm_Main> m_mainWindow;
    TMainScreens m_screens;
    QPointer<TDetectAlarmThread> m_watcher;
};

void KeyPersonRoadTest::initTestCase()
{
    // The first reader family moves the working directory into the home.
    m_workingDir = QDir::currentPath();
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
    const TestHome& home = m_f->home();
    QVERIFY(GateRoad::installAlarmSounds(home));
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_sounds = std::make_unique<RecordingSoundPlayer>();
    QVERIFY(TServiceStandIn::WriteDemoFixtures(home.path(), CompareFixture::jpeg(Qt::gray)));
    m_services = std::make_unique<TServiceStandIn>(home.path());
    QVERIFY(m_services->listen(0));

    QVERIFY(DM_Config->Func_GetLocalConfigInfo());
    QString error;
    QVERIFY2(ReaderSim::installInto(home.path(), &error), qPrintable(error));
    GateRoad::useStandInReader();
    DM_Config->S0041 = QStringLiteral("YYY");
    DM_Config->S0049 = QStringLiteral("1");
    DM_Config->S0051 = m_services->url(TServiceStandIn::KeyPersonPath);
    CompareFixture::clearListsAndAlarms();
    QVERIFY(CompareFixture::exec(QStringLiteral("DELETE FROM T_OnlineCheck")));
    // GateStation's own wiring, the remote check's thread with it, as a new process has them.
    TStationHealth::Instance().Reset();
    GateStationWiring::InstallComparison();
    m_screens = GateStationWiring::Screens();
    m_mainWindow = std::make_unique<TFrm_Main>(m_screens);
    m_mainWindow->setAlarmSoundPause(0);
    DM_Main->MainWindowHandle = m_mainWindow.get();
}

void KeyPersonRoadTest::cleanupTestCase()
{
    DM_Main->StopFlag = true;
    if (m_watcher)
        m_screens.WakeAlarmWatcher(m_watcher);
    QTRY_VERIFY(m_watcher.isNull());
    TReadIDThread::StopAndWait();
    for (QWidget* widget : QApplication::topLevelWidgets())
        delete qobject_cast<TAlarmPopupBase*>(widget);
    m_mainWindow.reset();
    GateStationWiring::RemoveComparison();
    TFrm_PopupAlarm::SetDetailWindow({});
    m_services.reset();
    m_sounds.reset();
    m_prompt.reset();
    m_f.reset();
    QDir::setCurrent(m_workingDir);
}

void KeyPersonRoadTest::keyPersonCardToHandledAlarmInTheQuery()
{
    // Configured, its thread running rounds, but never asked yet: nothing is known about the
    // service, so the status line shows no mark for it.
    TOnlineCheckThread* thread = GateStationWiring::OnlineCheck();
    QVERIFY(thread);
    QSignalSpy rounds(thread, &TOnlineCheckThread::roundDone);
    thread->Wake();
    QTRY_VERIFY(!rounds.isEmpty());
    auto* remote = child<QLabel>(m_mainWindow.get(), "Lb_HealthRemote");
    QVERIFY(remote);
    QCoreApplication::processEvents();
    QVERIFY(remote->isHidden());
    QCOMPARE(TStationHealth::Instance().mark(TStationHealth::Part::RemoteCheck).state, TStationHealth::State::Unknown);

    // The card on the stand-in reader; the screen saves it and the remote check, on its own
    // thread, finds the key person with two categories.
    {
        const std::unique_ptr<QWidget> screen(m_screens.CollectForm(nullptr));
        QVERIFY(qobject_cast<TFrm_PersonCollect*>(screen.get()));
        screen->show();
        const ReaderSim::CardFace card{QStringLiteral("赵重点"),
                                       QStringLiteral("男"),
                                       QStringLiteral("汉"),
                                       QStringLiteral("1980-01-01"),
                                       QStringLiteral("北京市东城区东华门大街1号"),
                                       KeyPerson,
                                       QStringLiteral("北京市公安局东城分局"),
                                       QStringLiteral("2015.01.01-2035.01.01"),
                                       QImage()};
        QString error;
        QVERIFY2(ReaderSim::placeCard(m_f->home().path(), card, &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(
            CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_AlarmType='02'")), 2,
            ReadTimeout);
        TReadIDThread::StopAndWait();
    }
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_PersonId FROM T_OnlineCheck")), 0);
    QCOMPARE(m_services->requests().size(), 1);
    // Asked once: now its mark shows the answer.
    QTRY_COMPARE(remote->toolTip(), QStringLiteral("重点人员远程比对服务应答正常,待比对0人"));
    QVERIFY(!remote->isHidden());
    QVERIFY(m_services->requests().first().formFields().value(QStringLiteral("params")).contains(KeyPerson));

    // The watcher shows both alarms as surveillance pop-ups, with the alarm sound.
    m_watcher = qobject_cast<TDetectAlarmThread*>(m_screens.AlarmWatcher(m_f->terminalNum()));
    QVERIFY(m_watcher);
    QTRY_COMPARE(m_watcher->Cycles(), 1);
    const QList<TFrm_PopupAlarm*> popups = openPopups();
    QCOMPARE(popups.size(), 2);
    // One pop-up per category the service named (05 and 07).
    QStringList titles;
    for (TFrm_PopupAlarm* shown : popups) {
        titles << child<QLabel>(shown, "Lb_Title")->text();
        QCOMPARE(child<QLabel>(shown, "Lb_Name")->text(), QStringLiteral("赵重点"));
    }
    titles.sort();
    QCOMPARE(titles, (QStringList{QStringLiteral("发现在逃关注人员"), QStringLiteral("发现涉毒人员")}));
    TFrm_PopupAlarm* popup = popups.first();
    QCOMPARE(m_sounds->looped(), QStringList(2, m_f->home().file(QStringLiteral("AlarmSound/Alarm.wav"))));
    QVERIFY(m_sounds->isPlaying());
    const QString alarmId = popup->AlarmId;

    // "查看详情" opens the detail window the program installs; "处理警情" records the handling.
    bool detailSeen = false;
    whenShown("Frm_AlarmPersonInfo", [&](QWidget* detail) {
        detailSeen = true;
        QCOMPARE(child<QLineEdit>(detail, "Ed_PCardNum")->text(), KeyPerson);
        whenShown("Frm_DealAlarm", [](QWidget* deal) {
            child<QRadioButton>(deal, "Rbt_Yes")->setChecked(true);
            child<QPlainTextEdit>(deal, "Me_DealNote")->setPlainText(QStringLiteral("已移交'派出所' 100%"));
            QTest::mouseClick(child<QPushButton>(deal, "Btn_Deal"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(detail, "Btn_DealAlarm"), Qt::LeftButton);
        QCOMPARE(child<QPushButton>(detail, "Btn_DealAlarm")->text(), QStringLiteral("已处理"));
        QCOMPARE(child<QLineEdit>(detail, "Ed_DealResult")->text(), QStringLiteral("已抓获"));
        detail->close();
    });
    QTest::mouseClick(child<QLabel>(popup, "Lb_ViewPerson"), Qt::LeftButton);
    QVERIFY(detailSeen);
    QVERIFY(m_prompt->texts().contains(QStringLiteral("处理成功")));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_DealNote FROM T_AlarmInfo WHERE F_AlarmId=?"), {alarmId}),
             QStringLiteral("已移交'派出所' 100%"));

    // The alarm query of the main window finds it among the handled alarms, the other not.
    const std::unique_ptr<QDialog> query = m_screens.Dialogs.value(QStringLiteral("Sbt_AlarmQuery"))();
    auto* alarms = qobject_cast<TFrm_AlarmQuery*>(query.get());
    QVERIFY(alarms);
    alarms->show();
    child<QRadioButton>(alarms, "Rbt_Yes")->setChecked(true);
    child<QLineEdit>(alarms, "Ed_CardNum")->setText(KeyPerson);
    QTest::mouseClick(child<QPushButton>(alarms, "Btn_QueryAlarm"), Qt::LeftButton);
    QTRY_VERIFY(!alarms->Busy());
    QCOMPARE(alarms->TotalCount(), 1);
    QCOMPARE(alarms->CurrentAlarmId(), alarmId);
    QCOMPARE(child<QTableWidget>(alarms, "DBGrid_Info")->item(0, 6)->text(), QStringLiteral("2024-05-20 09:30:00"));
}

class SqliteKeyPersonRoad : public KeyPersonRoadTest
{
    Q_OBJECT
public:
    SqliteKeyPersonRoad() : KeyPersonRoadTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresKeyPersonRoad : public KeyPersonRoadTest
{
    Q_OBJECT
public:
    PostgresKeyPersonRoad() : KeyPersonRoadTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return runOnBothBackends<SqliteKeyPersonRoad, PostgresKeyPersonRoad>(argc, argv);
}

#include "test_keypersonroad.moc"
