/*
 * Runs one end-to-end path per backend: TFrm_BlankManage imports the spreadsheet, ReaderSim places
 * the card of one imported person, and TFrm_PersonCollect registers and compares it through the
 * installed hook. A TDetectAlarmThread then shows the local-list pop-up. Settings, reader and hook
 * are installed first, and each window is scoped so it closes before the next step starts. The
 * slot ends by stopping the watcher and undoing the hook, the stop flag and the working directory,
 * since the second backend runs in the same process.
 */
#include "BlankManage.h"
#include "CompareFixture.h"
#include "DetectAlarmThread.h"
#include "Gbk.h"
#include "LPersonOper.h"
#include "Main.h"
#include "PersonCollect.h"
#include "PersonCompare.h"
#include "PopupAlarm.h"
#include "ReadIDThread.h"
#include "ReaderSimControl.h"
#include "RecordingSoundPlayer.h"
#include "ScriptedPrompt.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

// From a spreadsheet to the local-list pop-up, offscreen: the management window imports the
// sheet, the stand-in reader reads the card of an imported person, the collection screen
// registers and compares it, the watcher pops the alarm up. One subclass per backend.
class ImportRoadTest : public QObject
{
    Q_OBJECT

public:
    explicit ImportRoadTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void importedPersonsCardPopsUpTheLocalListAlarm();

private:
    TestDatabase::Backend m_backend;
};

void ImportRoadTest::importedPersonsCardPopsUpTheLocalListAlarm()
{
    // The run changes the current directory; it is restored at the end.
    const QString workingDir = QDir::currentPath();
    CompareFixture f(m_backend);
    QVERIFY2(f.isReady(), qPrintable(f.errorText()));
    ScriptedPrompt prompt;
    RecordingSoundPlayer sounds;
    // Local config is loaded first, so the fields set below override it.
    QVERIFY(DM_Config->Func_GetLocalConfigInfo());
    f.home().write(QStringLiteral("Config/PersonType.txt"), Gbk::encode(QStringLiteral("涉稳人员\r\n")));
    f.home().write(QStringLiteral("AlarmSound/Alarm.wav"), "RIFF");
    DM_Config->S0040 = QStringLiteral("YYY");
    DM_Config->ReaderPort = 1001;
    DM_Config->ReaderBaud = 115200;
    DM_Config->S0024 = 100;
    DM_Config->S0030 = 3600000;
    DM_Config->CurrentUser.UserName = QStringLiteral("演示操作员");
    CompareFixture::clearListsAndAlarms();
    QString error;
    // ReaderSim is installed into the home before any screen opens the reader.
    QVERIFY2(ReaderSim::installInto(f.home().path(), &error), qPrintable(error));
    TPersonCompare::InstallCompareHook();

    {
        TFrm_BlankManage manage;
        manage.SetFileChooser([](QWidget*) { return QStringLiteral(KESTREL_IMPORT_FIXTURES "/import_people.xlsx"); });
        manage.show();
        // Queued before the click because the import asks whether to overwrite; the answer given
        // is no.
        prompt.answer(false); // no overwrite
        QTest::mouseClick(manage.findChild<QToolButton*>(QStringLiteral("Tbt_ImportExcel")), Qt::LeftButton);
        // Of 8 sheet rows, 4 are imported, matching the row count checked next.
        QVERIFY2(prompt.texts().last().startsWith(QStringLiteral("本次共导入【8】条临控人员\r导入成功【4】条")),
                 qPrintable(prompt.texts().join(QLatin1Char('|'))));
    }
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), 4);

    TMainScreens screens;
    // The main window builds its pop-ups through this factory.
    screens.PopupAlarm = [](const QString& type) { return new TFrm_PopupAlarm(type); };
    TFrm_Main mainWindow(screens);
    mainWindow.setAlarmSoundPause(0);
    DM_Main->MainWindowHandle = &mainWindow;
    {
        TFrm_PersonCollect screen;
        screen.show();
        const ReaderSim::CardFace card{QStringLiteral("张三"),
                                       QStringLiteral("男"),
                                       QStringLiteral("汉"),
                                       QStringLiteral("1990-03-07"),
                                       QStringLiteral("北京市东城区一号"),
                                       QStringLiteral("110101199003070011"),
                                       QStringLiteral("北京市公安局东城分局"),
                                       QStringLiteral("2015.01.01-2035.01.01"),
                                       QImage()};
        QVERIFY2(ReaderSim::placeCard(f.home().path(), card, &error), qPrintable(error));
        // Waits up to 30 seconds for the card to be read, registered and compared.
        QTRY_COMPARE_WITH_TIMEOUT(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), 1, 30000);
        // The reader thread is stopped before the collection screen is destroyed.
        TReadIDThread::StopAndWait();
    }
    // Type 03, with the name and category copied into T_AlarmLKRY.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_AlarmType FROM T_AlarmInfo")), QStringLiteral("03"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Name || F_RYLB FROM T_AlarmLKRY")),
             QStringLiteral("张三涉稳人员"));

    // The QPointer turns null when the watcher deletes itself, which the wait below relies on.
    QPointer<TDetectAlarmThread> watcher = new TDetectAlarmThread(f.terminalNum());
    QTRY_COMPARE(watcher->Cycles(), 1);
    TFrm_PopupAlarm* popup = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<TFrm_PopupAlarm*>(widget); p && p->isVisible())
            popup = p;
    }
    QVERIFY(popup);
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("Lb_Title"))->text(), QStringLiteral("发现本地临控人员,请处理!"));
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("Lb_Name"))->text(), QStringLiteral("张三"));

    // The watcher is stopped and awaited before the pop-up is deleted. The hook and the stop flag
    // are then cleared, so the other backend's run starts clean.
    DM_Main->StopFlag = true;
    watcher->Wake();
    QTRY_VERIFY(watcher.isNull());
    delete popup;
    TLPersonOper::SetCompareHook({});
    DM_Main->StopFlag = false;
    QDir::setCurrent(workingDir);
}

class SqliteImportRoad : public ImportRoadTest
{
    Q_OBJECT
public:
    SqliteImportRoad() : ImportRoadTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresImportRoad : public ImportRoadTest
{
    Q_OBJECT
public:
    PostgresImportRoad() : ImportRoadTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return runOnBothBackends<SqliteImportRoad, PostgresImportRoad>(argc, argv);
}

#include "test_importroad.moc"
