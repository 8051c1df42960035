/*
 * Runs Qt Test cases for the gate time-slot configuration, the two alarm sounds and the fixed
 * open-time switch, once per database backend through two subclasses that differ only in the
 * backend they pass to the shared base. initTestCase builds the test data modules once. init runs
 * before every case and resets the gateway table, the gate list file, the sound files and the
 * C0004, C0005 and C0008 settings, both stored and in DM_Config, so each case starts from the same
 * state. Cases either call TDoorConfigOper and TSystemConfigOper directly or drive
 * TFrm_SystemConfig widgets found by object name, while ScriptedPrompt records and answers its
 * messages and RecordingSoundPlayer captures what is played.
 */
#include "DoorConfig.h"
#include "Gbk.h"
#include "RecordingSoundPlayer.h"
#include "ScriptedPrompt.h"
#include "SystemConfig.h"
#include "SystemConfigOper.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

// The gates' time slots, the alarm sounds and the fixed open-time switch, on real databases.
class SystemConfigTest : public QObject
{
    Q_OBJECT

public:
    // Only keeps the backend; nothing touches a database until initTestCase builds the modules.
    explicit SystemConfigTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void typedSetting_data();
    void typedSetting();
    void slotsAreCheckedAgainstTheDatabase_data();
    void slotsAreCheckedAgainstTheDatabase();
    void screenSavesListsAndDeletes();
    void soundNeverReplacesTheOtherAlarmsSound();
    void soundsInTheFolderAreOnlyNamed();
    void switchAsksAndStores();
    void switchThatCannotBeStoredSaysSo();

private:
    // Reads a setting back through GetLocalConfig, so a check sees the stored value rather than
    // the DM_Config field, which several cases compare separately.
    QString item(const QString& id) { return DM_Config->GetLocalConfig(id); }
    // Builds the absolute path of a file in the test home's AlarmSound folder, the form in which
    // the screen shows and saves sound paths.
    QString sound(const QString& name)
    {
        return m_modules->database().home().file(QStringLiteral("AlarmSound/") + name);
    }

    TestDatabase::Backend m_backend;
    // Null until initTestCase and released in cleanupTestCase; the helpers and every case assume
    // initTestCase succeeded.
    std::unique_ptr<TestDataModules> m_modules;
};

void SystemConfigTest::initTestCase()
{
    m_modules = std::make_unique<TestDataModules>(m_backend);
    // A failure here stops every case of the class, and errorText says why the backend could not
    // be prepared.
    QVERIFY2(m_modules->isReady(), qPrintable(m_modules->errorText()));
}

void SystemConfigTest::init()
{
    // Removes slots saved by earlier cases or rows, so counts such as the single saved row in
    // screenSavesListsAndDeletes start from zero.
    QVERIFY(SqlCall().exec(QStringLiteral("DELETE FROM T_GATEWAY_CONFIG")));
    const TestHome& home = m_modules->database().home();
    // Two GBK-encoded lines with CRLF endings; the screen's gate combo box is expected to list
    // exactly these two.
    home.write(QStringLiteral("Config/ZJList.txt"), Gbk::encode(QStringLiteral("01-东门闸机\r\n02-西门闸机\r\n")));
    // Alarm_2.wav is created by soundNeverReplacesTheOtherAlarmsSound; removing it keeps the
    // folder at the two files that soundsInTheFolderAreOnlyNamed counts.
    QFile::remove(home.file(QStringLiteral("AlarmSound/Alarm_2.wav")));
    // Distinct contents let a read tell which sound file ended up where.
    home.write(QStringLiteral("AlarmSound/ZTAlarm.wav"), "RIFF-fugitive");
    home.write(QStringLiteral("AlarmSound/Alarm.wav"), "RIFF-other");
    // Each setting is written both to storage and to the in-memory DM_Config field, because cases
    // check both.
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("C0004"), QStringLiteral("ZTAlarm.wav")));
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("C0005"), QStringLiteral("Alarm.wav")));
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("C0008"), QStringLiteral("N")));
    DM_Config->C0004 = QStringLiteral("ZTAlarm.wav");
    DM_Config->C0005 = QStringLiteral("Alarm.wav");
    DM_Config->C0008 = QStringLiteral("N");
}

void SystemConfigTest::cleanupTestCase()
{
    m_modules.reset();
}

void SystemConfigTest::typedSetting_data()
{
    QTest::addColumn<QString>("gate");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("partTime");
    QTest::addColumn<QString>("openTime");
    // One refusal text covers values below 1 s, above 10 s, and a lone dot that is no number at
    // all.
    const QString tooShortOrLong = QStringLiteral("【开门时长】不能小于1秒或大于10秒!");
    // Accepted rows store PartTime as start and end without colons, e.g. 08:00 and 09:00 become
    // 0800-0900, and OpenTime as milliseconds, e.g. 2.5 s becomes 2500; refused rows leave both
    // empty.
    QTest::newRow("0.5 s") << "01-东门闸机"
                           << "08:00"
                           << "09:00"
                           << "0.5" << tooShortOrLong << ""
                           << "";
    QTest::newRow("1 s") << "01-东门闸机"
                         << "08:00"
                         << "09:00"
                         << "1"
                         << ""
                         << "0800-0900"
                         << "1000";
    QTest::newRow("2.5 s") << "01-东门闸机"
                           << "08:00"
                           << "09:00"
                           << "2.5"
                           << ""
                           << "0800-0900"
                           << "2500";
    QTest::newRow("10 s") << "01-东门闸机"
                          << "08:00"
                          << "09:00"
                          << "10"
                          << ""
                          << "0800-0900"
                          << "10000";
    QTest::newRow("10.5 s") << "01-东门闸机"
                            << "08:00"
                            << "09:00"
                            << "10.5" << tooShortOrLong << ""
                            << "";
    QTest::newRow("dot only") << "01-东门闸机"
                              << "08:00"
                              << "09:00"
                              << "." << tooShortOrLong << ""
                              << "";
    // Equal start and end are refused, while one minute later is the smallest accepted span.
    QTest::newRow("08:00-08:00") << "01-东门闸机"
                                 << "08:00"
                                 << "08:00"
                                 << "3"
                                 << "【时间段】中[开始时间]不能大于或等[结束时间]"
                                 << ""
                                 << "";
    QTest::newRow("08:00-08:01") << "01-东门闸机"
                                 << "08:00"
                                 << "08:01"
                                 << "3"
                                 << ""
                                 << "0800-0801"
                                 << "3000";
    QTest::newRow("no gate") << ""
                             << "08:00"
                             << "09:00"
                             << "3"
                             << "请选择本设置的【终端】"
                             << ""
                             << "";
    QTest::newRow("bad start") << "01-东门闸机"
                               << "25:00"
                               << "09:00"
                               << "3"
                               << "【时间段】开始时间填写不正确"
                               << ""
                               << "";
    // A partly typed end time, as a masked field can hold, is refused like an out-of-range hour.
    QTest::newRow("half end") << "01-东门闸机"
                              << "08:00"
                              << "0_:00"
                              << "3"
                              << "【时间段】结束时间填写不正确"
                              << ""
                              << "";
    QTest::newRow("no open time") << "01-东门闸机"
                                  << "08:00"
                                  << "09:00"
                                  << ""
                                  << "【开门时长】不能为空!"
                                  << ""
                                  << "";
}

void SystemConfigTest::typedSetting()
{
    QFETCH(QString, gate);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, seconds);
    TGateWayInfo info;
    // The returned refusal is compared with the column; an empty string means the input was
    // accepted.
    QTEST(TDoorConfigOper::CheckTyped(gate, start, end, seconds, info), "refusal");
    QTEST(info.PartTime, "partTime");
    QTEST(info.OpenTime, "openTime");
    // Only accepted rows fill the info, taking the client id "01" from the gate text "01-东门闸机" and
    // the terminal number from the installation info.
    if (!info.PartTime.isEmpty()) {
        QCOMPARE(info.ClientId, QStringLiteral("01"));
        QCOMPARE(info.TerminalNum, DM_Main->InstallInfo.TerminalNum());
    }
}

void SystemConfigTest::slotsAreCheckedAgainstTheDatabase_data()
{
    QTest::addColumn<QString>("gate");
    QTest::addColumn<QString>("partTime");
    QTest::addColumn<QString>("refusal");
    // Gate 01 holds 08:00-09:00 and 12:00-13:00 (stored by another workstation).
    QTest::newRow("third slot") << "01"
                                << "0900-1000"
                                << "";
    QTest::newRow("same slot") << "01"
                               << "0800-0900"
                               << "该闸机已经配置此【时间段】,同一闸机不能配置相同的时间段";
    QTest::newRow("overlap") << "01"
                             << "0830-0930"
                             << "该闸机的【时间段】与已配置的时间段【08:00-09:00】重叠";
    QTest::newRow("inside") << "01"
                            << "1215-1230"
                            << "该闸机的【时间段】与已配置的时间段【12:00-13:00】重叠";
    // The same span is allowed on gate 02, since slots are compared only within one gate.
    QTest::newRow("other gate") << "02"
                                << "0800-0900"
                                << "";
}

void SystemConfigTest::slotsAreCheckedAgainstTheDatabase()
{
    QFETCH(QString, gate);
    QFETCH(QString, partTime);
    QFETCH(QString, refusal);
    TDoorConfigOper oper;
    // Rows go in through plain SQL with a different terminal number, so the duplicate and overlap
    // checks must read the table, not anything held in memory.
    for (const char* stored : {"0800-0900", "1200-1300"})
        QVERIFY(SqlCall().exec(QStringLiteral("INSERT INTO T_GATEWAY_CONFIG(F_CLIENTID,F_PARTTIME,F_OPENTIME,"
                                              "F_TERMINALNUM) VALUES('01',?,'3000','JCZ0000000099')"),
                               {QString::fromLatin1(stored)}));
    // Func_AddConfigInfo returns an empty string when it stores the row and the refusal text
    // otherwise.
    QCOMPARE(oper.Func_AddConfigInfo({{}, gate, partTime, QStringLiteral("3000"), QStringLiteral("T")}), refusal);
    QList<TGateWayInfo> rows;
    QVERIFY(oper.Func_GetConfigList(rows));
    // Two seeded rows plus one when accepted; a refusal must store nothing.
    QCOMPARE(rows.size(), refusal.isEmpty() ? 3 : 2);
    // After the accepted 0900-1000, gate 01 holds 0800-0900, 1200-1300 and 0900-1000, so 1400-1500
    // would be its fourth and hits the limit of three.
    if (gate == QLatin1String("01") && refusal.isEmpty()) {
        // A fourth slot of the gate is refused.
        QCOMPARE(oper.Func_AddConfigInfo({{}, gate, QStringLiteral("1400-1500"), QStringLiteral("3000"), {}}),
                 QStringLiteral("一个闸机最多只能设置3个时间段"));
    }
}

void SystemConfigTest::screenSavesListsAndDeletes()
{
    // Lives for the whole case, collecting each message the screen shows and supplying queued
    // answers.
    ScriptedPrompt prompt;
    TFrm_SystemConfig screen;
    screen.show();
    auto* gates = screen.findChild<QComboBox*>(QStringLiteral("Cb_ZJList"));
    QCOMPARE(gates->count(), 2);
    // The screen opens with no gate selected.
    QCOMPARE(gates->currentIndex(), -1);
    gates->setCurrentIndex(1);
    screen.findChild<QLineEdit*>(QStringLiteral("MEd_StartTime"))->setText(QStringLiteral("08:00"));
    screen.findChild<QLineEdit*>(QStringLiteral("MEd_EndTime"))->setText(QStringLiteral("08:01"));
    auto* open = screen.findChild<QLineEdit*>(QStringLiteral("Ed_OpenTime"));
    open->clear();
    // Typed key by key, so the field's input filter drops the letter and keeps 2.5.
    QTest::keyClicks(open, QStringLiteral("2a.5"));
    QCOMPARE(open->text(), QStringLiteral("2.5"));
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("Btn_SaveZJ")), Qt::LeftButton);
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("保存配置成功")});
    auto* list = screen.findChild<QTreeWidget*>(QStringLiteral("Lv_ConfigList"));
    QCOMPARE(list->topLevelItemCount(), 1);
    // Columns 0 to 2 joined: gate text, span with colons restored, and seconds as typed.
    QCOMPARE(list->topLevelItem(0)->text(0) + list->topLevelItem(0)->text(1) + list->topLevelItem(0)->text(2),
             QStringLiteral("02-闸机08:00-08:012.5"));
    // A successful save clears the gate selection.
    QCOMPARE(gates->currentIndex(), -1);
    // 2.5 s is stored as 2500 ms.
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT F_OPENTIME FROM T_GATEWAY_CONFIG")),
             QStringLiteral("2500"));

    auto* remove = screen.findChild<QPushButton*>(QStringLiteral("Btn_DeleteConfig"));
    prompt.clear();
    // Without a selected row the delete only shows a message and removes nothing.
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("请选择要删除的配置项")});
    list->setCurrentItem(list->topLevelItem(0));
    // Queues a yes so the delete confirmation is accepted.
    prompt.answer(true);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 0);
    // The delete button is disabled once the list is empty.
    QVERIFY(!remove->isEnabled());
    QCOMPARE(DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM T_GATEWAY_CONFIG")), QStringLiteral("0"));
}

void SystemConfigTest::soundNeverReplacesTheOtherAlarmsSound()
{
    ScriptedPrompt prompt;
    RecordingSoundPlayer player;
    // A fugitive sound from elsewhere that has the other alarm's file name.
    m_modules->database().home().write(QStringLiteral("chosen/Alarm.wav"), "RIFF-new-fugitive");
    const QString chosen = m_modules->database().home().file(QStringLiteral("chosen/Alarm.wav"));
    TFrm_SystemConfig screen;
    // The stub returns the prepared path only for the music-file dialog title and an empty path
    // for any other title.
    screen.SetFileChooser([&chosen](QWidget*, const QString& title, const QString&) {
        return title == QStringLiteral("请您选择一个音乐文件...") ? chosen : QString();
    });
    screen.show();
    auto* fugitive = screen.findChild<QLineEdit*>(QStringLiteral("Ed_ZtrySound"));
    QCOMPARE(fugitive->text(), sound(QStringLiteral("ZTAlarm.wav")));
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("Btn_ViewZtrySound")), Qt::LeftButton);
    QCOMPARE(fugitive->text(), chosen);
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("Btn_Save")), Qt::LeftButton);
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("保存信息成功")});
    // The other alarm's file is untouched and the new sound is copied in as Alarm_2.wav, which
    // C0004 now names while C0005 keeps Alarm.wav.
    QCOMPARE(m_modules->database().home().read(QStringLiteral("AlarmSound/Alarm.wav")), QByteArray("RIFF-other"));
    QCOMPARE(m_modules->database().home().read(QStringLiteral("AlarmSound/Alarm_2.wav")),
             QByteArray("RIFF-new-fugitive"));
    QCOMPARE(item(QStringLiteral("C0004")), QStringLiteral("Alarm_2.wav"));
    QCOMPARE(item(QStringLiteral("C0005")), QStringLiteral("Alarm.wav"));
    QCOMPARE(DM_Config->C0004, QStringLiteral("Alarm_2.wav"));

    // The play button plays the chosen file once and stops when asked.
    auto* play = screen.findChild<QToolButton*>(QStringLiteral("Sbt_PlayZtrySound"));
    QVERIFY(play->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton);
    // The player records the bytes played, here the new sound once.
    QCOMPARE(player.played(), QList<QByteArray>{QByteArray("RIFF-new-fugitive")});
    // While one sound plays the other play button is disabled; finish ends playback and
    // QTRY_VERIFY spins the event loop until it is enabled again.
    QVERIFY(!screen.findChild<QToolButton*>(QStringLiteral("Sbt_PlayOtherSound"))->isEnabled());
    player.finish();
    QTRY_VERIFY(screen.findChild<QToolButton*>(QStringLiteral("Sbt_PlayOtherSound"))->isEnabled());
}

void SystemConfigTest::soundsInTheFolderAreOnlyNamed()
{
    ScriptedPrompt prompt;
    // Both paths already lie in AlarmSound, so only the names are stored and no copy is made: the
    // first goes to C0004 and the second to C0005, and the folder still holds two files.
    QCOMPARE(TSystemConfigOper::SaveSounds(sound(QStringLiteral("Alarm.wav")), sound(QStringLiteral("ZTAlarm.wav"))),
             QString());
    QCOMPARE(item(QStringLiteral("C0004")), QStringLiteral("Alarm.wav"));
    QCOMPARE(item(QStringLiteral("C0005")), QStringLiteral("ZTAlarm.wav"));
    QCOMPARE(QDir(m_modules->database().home().file(QStringLiteral("AlarmSound"))).entryList(QDir::Files).size(), 2);
    // A missing first file is refused with the fugitive-sound message and an empty return is not
    // given.
    QCOMPARE(TSystemConfigOper::SaveSounds(sound(QStringLiteral("none.wav")), sound(QStringLiteral("Alarm.wav"))),
             QStringLiteral("在逃报警声音文件不存在,请选择文件路径"));
    // A deleted sound shows an empty field and a disabled play button.
    QFile::remove(sound(QStringLiteral("ZTAlarm.wav")));
    TFrm_SystemConfig screen;
    QVERIFY(screen.findChild<QLineEdit*>(QStringLiteral("Ed_OtherSound"))->text().isEmpty());
    QVERIFY(!screen.findChild<QToolButton*>(QStringLiteral("Sbt_PlayOtherSound"))->isEnabled());
}

void SystemConfigTest::switchAsksAndStores()
{
    ScriptedPrompt prompt;
    TFrm_SystemConfig screen;
    screen.show();
    auto* fixed = screen.findChild<QCheckBox*>(QStringLiteral("Cb_IsStart"));
    QVERIFY(!fixed->isChecked());
    // Queues a no, so the click leaves the box unchecked and C0008 stays N.
    prompt.answer(false);
    QTest::mouseClick(fixed, Qt::LeftButton);
    QVERIFY(!fixed->isChecked());
    QCOMPARE(item(QStringLiteral("C0008")), QStringLiteral("N"));
    prompt.answer(true);
    QTest::mouseClick(fixed, Qt::LeftButton);
    QVERIFY(fixed->isChecked());
    QCOMPARE(item(QStringLiteral("C0008")), QStringLiteral("Y"));
    QCOMPARE(DM_Config->C0008, QStringLiteral("Y"));
    // One confirmation per click, and the first had No as its default button.
    QCOMPARE(prompt.boxes().size(), 2);
    QVERIFY(prompt.boxes().at(0).noIsDefault);
}

void SystemConfigTest::switchThatCannotBeStoredSaysSo()
{
    ScriptedPrompt prompt;
    // Without the C0008 row storing the switch fails, which this case relies on.
    QVERIFY(SqlCall().exec(QStringLiteral("DELETE FROM T_SysConfig WHERE F_ItemId='C0008'")));
    TFrm_SystemConfig screen;
    screen.show();
    auto* fixed = screen.findChild<QCheckBox*>(QStringLiteral("Cb_IsStart"));
    prompt.answer(true);
    QTest::mouseClick(fixed, Qt::LeftButton);
    // The failed store reverts the box, shows a failure message and leaves DM_Config->C0008 at N.
    QVERIFY(!fixed->isChecked());
    QCOMPARE(prompt.texts().last(), QStringLiteral("保存【开启配置】失败"));
    QCOMPARE(DM_Config->C0008, QStringLiteral("N"));
    // Re-adds the row so later cases' init can set C0008 again.
    QVERIFY(DM_Config->AddLocalConfig(QStringLiteral("C0008"), QStringLiteral("N"), QStringLiteral("闸机开门"),
                                      QStringLiteral("1")));
}

class SqliteSystemConfig : public SystemConfigTest
{
    Q_OBJECT
public:
    SqliteSystemConfig() : SystemConfigTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresSystemConfig : public SystemConfigTest
{
    Q_OBJECT
public:
    PostgresSystemConfig() : SystemConfigTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // The screen cases need widgets, so a QApplication must exist before either backend's cases
    // run.
    QApplication app(argc, argv);
    return runOnBothBackends<SqliteSystemConfig, PostgresSystemConfig>(argc, argv);
}

#include "test_systemconfig.moc"
