/*
 * Tests the two alarm pop-ups, TFrm_PopupAlarm and TFrm_NationAlarm, shown offscreen, once on
 * SQLite and once on PostgreSQL through the two subclasses at the end. A typical test seeds a
 * control-list entry through CompareFixture, runs TPersonCompare so that an alarm row is written,
 * builds a pop-up for an alarm type code, and checks its labels, picture pixels, the F_IsShow flag
 * and the DM_Main pop-up counters. initTestCase builds the fixture once and installs the pictures,
 * a sound file and the red head and blue scene photos. init clears the lists, the log and the
 * counters and installs a fresh RecordingSoundPlayer. cleanup deletes any pop-ups still alive and
 * removes the detail-window callbacks.
 */
#include "CompareFixture.h"
#include "PersonCompare.h"
#include "PopupAlarm.h"
#include "PopupNationAlarm.h"
#include "RecordingSoundPlayer.h"
#include "TestLog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>

namespace {
// The card number shared by every list entry and person in these tests, so each comparison hits
// the list entry seeded for that test.
const QString Listed = QStringLiteral("110101199003071234");

// Samples the pixel at the horizontal middle, 20 pixels above the bottom edge; a label without a
// picture gives an invalid QColor.
QColor centreColour(const QLabel* label)
{
    const QImage image = label->pixmap().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() - 20);
}
} // namespace

// The two alarm pop-ups offscreen, loading alarms that the comparison wrote; one subclass per
// backend. The main window's part (placing, the sound loop) is played by the test.
class AlarmPopupsTest : public QObject
{
    Q_OBJECT

public:
    explicit AlarmPopupsTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fugitivePopupShowsAlarmAndMarksItShown();
    void surveillancePopupIsYellowWithCategoryHeadline();
    void localControlPopupShowsCategoryAndOwnUnit();
    void clientTerminalAlarmNamesTheClient();
    void headPhotoWhenNoScenePhotoAndEmptyWithNeither();
    void closingOneOfTwoKeepsSoundSecondStopsIt();
    void emptyPopupClosing_data();
    void emptyPopupClosing();
    void caseTextReadsWithoutScrolling_data();
    void caseTextReadsWithoutScrolling();
    void highRiskPopupCountsDownAndClosesSilently();
    void labelDragsWindowAndCloseButtonHovers();
    void detailLinkOpensDetailWindowWhenInstalled();
    void howTheHitWasFound_data();
    void howTheHitWasFound();

private:
    // A missing control is named in the test output through qWarning, and a null pointer is
    // returned.
    template <typename T> static T* child(QWidget* popup, const char* name)
    {
        T* widget = popup->findChild<T*>(QLatin1String(name));
        if (!widget)
            qWarning("no control %s", name);
        return widget;
    }
    static QString text(QWidget* popup, const char* name) { return child<QLabel>(popup, name)->text(); }
    QString compareOne(const TLPersonInfo& person, const QString& scene = QString());
    QWidget* showPopup(QWidget* popup);

    TestDatabase::Backend m_backend;
    std::unique_ptr<CompareFixture> m_f;
    std::unique_ptr<RecordingSoundPlayer> m_sounds;
    // QPointer turns null when a pop-up deletes itself on closing, so cleanup only deletes the
    // pop-ups still alive (deleting a null pointer does nothing).
    QList<QPointer<QWidget>> m_popups;
    QString m_head;
    QString m_scene;
};

void AlarmPopupsTest::initTestCase()
{
    // Built once for each backend's test run; every test shares this database and these files.
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
    // The installation's pictures, as kestrel-admin init copies them.
    for (const char* name :
         {"Alarm_Yellaw.jpg", "Alarm_Close_Yellaw1.jpg", "Alarm_Close_Yellaw2.jpg", "Alarm_Blue.jpg",
          "Alarm_Close_Blue1.jpg", "Alarm_Close_Blue2.jpg", "Alarm_Close_Red1.jpg", "Alarm_Close_Red2.jpg"}) {
        QFile picture(TestHome::sourceDir() + QStringLiteral("/resources/Image/") + QLatin1String(name));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        m_f->home().write(QStringLiteral("Image/") + QLatin1String(name), picture.readAll());
    }
    // The sound file only needs to exist under its name; its content is four bytes. The loop
    // itself is recorded by the RecordingSoundPlayer created in init.
    m_f->home().write(QStringLiteral("AlarmSound/ZTAlarm.wav"), QByteArray("RIFF"));
    m_head = m_f->home().file(QStringLiteral("Temp/Head.jpg"));
    m_scene = m_f->home().file(QStringLiteral("Temp/Scene.jpg"));
    // The head photo is red and the scene photo blue, so a pixel check shows which photo a pop-up
    // loaded.
    m_f->home().write(QStringLiteral("Temp/Head.jpg"), CompareFixture::jpeg(Qt::red));
    m_f->home().write(QStringLiteral("Temp/Scene.jpg"), CompareFixture::jpeg(Qt::blue));
}

void AlarmPopupsTest::init()
{
    CompareFixture::clearListsAndAlarms();
    QFile::remove(TFileOper::LogFilePath());
    DM_Config->S0044.clear();
    // The pop-ups update these counters as they open and close, so they are reset for every test.
    DM_Main->OpenAlarmPopups = 0;
    DM_Main->PopupStackCount = 0;
    // A new recorder for each test, so stops() and looped() count from zero.
    m_sounds = std::make_unique<RecordingSoundPlayer>();
}

void AlarmPopupsTest::cleanup()
{
    for (const QPointer<QWidget>& popup : std::as_const(m_popups))
        delete popup.data();
    m_popups.clear();
    // Removes any callback a test installed, including one that captures a local list, so it
    // cannot fire after that test ends.
    TFrm_PopupAlarm::SetDetailWindow({});
    TFrm_NationAlarm::SetDetailWindow({});
    m_sounds.reset();
}

void AlarmPopupsTest::cleanupTestCase()
{
    m_f.reset();
}

QString AlarmPopupsTest::compareOne(const TLPersonInfo& person, const QString& scene)
{
    TPersonCompare compare;
    // The head photo is always passed and the scene photo only when given. The highest F_AlarmId
    // is taken as the alarm just written.
    compare.Func_CompareAlarmAPI(person, m_head, scene);
    return CompareFixture::value(QStringLiteral("SELECT MAX(F_AlarmId) FROM T_AlarmInfo"));
}

QWidget* AlarmPopupsTest::showPopup(QWidget* popup)
{
    // The pop-up is recorded before it is shown, so cleanup deletes it even if a check below
    // fails.
    m_popups << popup;
    popup->show();
    return popup;
}

void AlarmPopupsTest::fugitivePopupShowsAlarmAndMarksItShown()
{
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, Listed, QStringLiteral("持刀抢劫")));
    const QString alarmId = compareOne(m_f->person(Listed), m_scene);
    auto* popup = new TFrm_PopupAlarm(QStringLiteral("01"));
    QCOMPARE(popup->size(), QSize(480, 320));
    QVERIFY(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(popup->windowTitle(), QStringLiteral("预警信息"));
    showPopup(popup);

    QCOMPARE(popup->AlarmId, alarmId);
    QCOMPARE(text(popup, "Lb_Title"), QStringLiteral("发现在逃人员，请处理！"));
    QCOMPARE(text(popup, "Label7"), QStringLiteral("发现警情"));
    QCOMPARE(text(popup, "Lb_CardNum"), Listed);
    QCOMPARE(text(popup, "Lb_Name"), QStringLiteral("张三"));
    QCOMPARE(text(popup, "Lb_Sex"), QStringLiteral("男性"));
    QCOMPARE(text(popup, "Lb_PersonType"), QStringLiteral("人员民族:"));
    QCOMPARE(text(popup, "Lb_Nation"), QStringLiteral("汉族"));
    QCOMPARE(
        child<QPlainTextEdit>(popup, "Me_Note")->toPlainText(),
        QStringLiteral("主办单位[市公安局刑侦支队];主办人[王警官];主办联系方式[010-12345678];\n案情简介:持刀抢劫"));
    // A blue pixel means the scene photo was chosen over the red head photo.
    QVERIFY(qBlue(child<QLabel>(popup, "Img_Head")->pixmap().toImage().pixel(5, 5)) > 200);
    // Fugitives keep the built-in red background.
    const QColor back = centreColour(child<QLabel>(popup, "Img_Back"));
    QVERIFY2(back.red() > 230 && back.green() < 215 && back.blue() < 210, qPrintable(back.name()));
    // Showing the alarm sets F_IsShow to "1", so the next pop-up of this type skips it. Later
    // tests reset the flag to "0" to load the same alarm again.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_IsShow FROM T_AlarmInfo WHERE F_AlarmId=?"), {alarmId}),
             QStringLiteral("1"));
    QCOMPARE(DM_Main->OpenAlarmPopups, 1);
    QCOMPARE(DM_Main->PopupStackCount, 1);
    // A successful show writes nothing to today's log.
    QCOMPARE(todaysLog(), QString());
}

void AlarmPopupsTest::surveillancePopupIsYellowWithCategoryHeadline()
{
    QVERIFY(CompareFixture::addSurveillance(QStringLiteral("B1"), Listed, QStringLiteral("4")));
    compareOne(m_f->person(Listed));
    QWidget* popup = showPopup(new TFrm_PopupAlarm(QStringLiteral("02")));
    QCOMPARE(text(popup, "Lb_Title"), QStringLiteral("发现涉毒人员"));
    QCOMPARE(child<QPlainTextEdit>(popup, "Me_Note")->toPlainText(),
             QStringLiteral("主办单位[ORG1];主办人[李警官];主办联系方式[13800000000];\n案情简介:涉嫌贩毒"));
    const QColor back = centreColour(child<QLabel>(popup, "Img_Back"));
    QVERIFY2(back.red() > 230 && back.green() > 215 && back.blue() < 180, qPrintable(back.name()));
}

void AlarmPopupsTest::localControlPopupShowsCategoryAndOwnUnit()
{
    QVERIFY(CompareFixture::addLocal(QStringLiteral("L1"), Listed, QStringLiteral("涉稳人员"),
                                     QStringLiteral("多次聚集上访")));
    compareOne(m_f->person(Listed));
    QWidget* popup = showPopup(new TFrm_PopupAlarm(QStringLiteral("03")));
    QCOMPARE(text(popup, "Lb_Title"), QStringLiteral("发现本地临控人员,请处理!"));
    QCOMPARE(text(popup, "Lb_PersonType"), QStringLiteral("人员类别:"));
    QCOMPARE(text(popup, "Lb_Nation"), QStringLiteral("涉稳人员"));
    QCOMPARE(child<QPlainTextEdit>(popup, "Me_Note")->toPlainText(),
             QStringLiteral("主办单位[演示公安分局];主办人[本单位临控];主办联系方式[无];\n案情简介:多次聚集上访"));
}

void AlarmPopupsTest::clientTerminalAlarmNamesTheClient()
{
    // The alarm row is inserted directly with collect type '2', client id 17 and no photo rows,
    // which is why the head picture stays empty.
    QVERIFY(CompareFixture::exec(QStringLiteral("INSERT INTO T_AlarmInfo(F_AlarmId,F_AlarmType,F_TerminalNum,"
                                                "F_AlarmTime,F_IsShow,F_IsDeal,F_CollectType,F_ClientId,F_Sex,"
                                                "F_CardNum) VALUES('C1','01',?,'20240520093000','0','0','2','17',"
                                                "'2','110101199003071221')"),
                                 {m_f->terminalNum()}));
    QWidget* popup = showPopup(new TFrm_PopupAlarm(QStringLiteral("01")));
    QCOMPARE(text(popup, "Label7"), QStringLiteral("17号终端发现警情"));
    QCOMPARE(text(popup, "Lb_Sex"), QStringLiteral("女性"));
    QVERIFY(child<QLabel>(popup, "Img_Head")->pixmap().isNull());
}

void AlarmPopupsTest::headPhotoWhenNoScenePhotoAndEmptyWithNeither()
{
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, Listed));
    compareOne(m_f->person(Listed));
    QWidget* popup = showPopup(new TFrm_PopupAlarm(QStringLiteral("01")));
    QVERIFY(qRed(child<QLabel>(popup, "Img_Head")->pixmap().toImage().pixel(5, 5)) > 200);
    QVERIFY(CompareFixture::exec(QStringLiteral("DELETE FROM T_AlarmPhoto")));
    // With the photos deleted and the alarm unshown again, the second pop-up loads the same alarm
    // and has neither photo to show.
    QVERIFY(CompareFixture::exec(QStringLiteral("UPDATE T_AlarmInfo SET F_IsShow='0'")));
    popup = showPopup(new TFrm_PopupAlarm(QStringLiteral("01")));
    QVERIFY(child<QLabel>(popup, "Img_Head")->pixmap().isNull());
}

void AlarmPopupsTest::closingOneOfTwoKeepsSoundSecondStopsIt()
{
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, Listed));
    compareOne(m_f->person(Listed));
    compareOne(m_f->person(Listed));
    QPointer<QWidget> first = showPopup(new TFrm_PopupAlarm(QStringLiteral("01")));
    QPointer<QWidget> second = showPopup(new TFrm_PopupAlarm(QStringLiteral("01")));
    // The test starts the sound loop itself, as the main window would.
    QVERIFY(SoundPlayer::instance()->playLoop(m_f->home().file(QStringLiteral("AlarmSound/ZTAlarm.wav")), nullptr));
    QCOMPARE(DM_Main->OpenAlarmPopups, 2);
    QCOMPARE(DM_Main->PopupStackCount, 2);

    // Closing the first pop-up leaves one alarm open, so the loop keeps playing and the stack
    // count stays at 2. Both counters drop to 0 only once the second pop-up is closed.
    QTest::mouseClick(child<QLabel>(first, "Lb_Close"), Qt::LeftButton);
    QTRY_VERIFY(first.isNull());
    QVERIFY(m_sounds->isPlaying());
    QCOMPARE(m_sounds->stops(), 0);
    QCOMPARE(DM_Main->PopupStackCount, 2);

    QTest::mouseClick(child<QLabel>(second, "Lb_Close"), Qt::LeftButton);
    QTRY_VERIFY(second.isNull());
    QVERIFY(!m_sounds->isPlaying());
    QCOMPARE(m_sounds->stops(), 1);
    QCOMPARE(DM_Main->OpenAlarmPopups, 0);
    QCOMPARE(DM_Main->PopupStackCount, 0);
}

void AlarmPopupsTest::emptyPopupClosing_data()
{
    QTest::addColumn<bool>("besideAShownOne");
    QTest::addColumn<bool>("soundGoesOn");
    QTest::newRow("beside a pop-up showing an alarm") << true << true;
    // Nothing else could ever stop the loop.
    QTest::newRow("alone") << false << false;
}

void AlarmPopupsTest::emptyPopupClosing()
{
    QFETCH(bool, besideAShownOne);
    QFETCH(bool, soundGoesOn);
    if (besideAShownOne) {
        QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, Listed));
        compareOne(m_f->person(Listed));
        showPopup(new TFrm_PopupAlarm(QStringLiteral("01")));
    }
    QVERIFY(SoundPlayer::instance()->playLoop(m_f->home().file(QStringLiteral("AlarmSound/ZTAlarm.wav")), nullptr));
    // Nothing left to show: this one stays empty and is not counted.
    QPointer<QWidget> empty = showPopup(new TFrm_PopupAlarm(QStringLiteral("01")));
    QCOMPARE(static_cast<TFrm_PopupAlarm*>(empty.data())->AlarmId, QString());
    QCOMPARE(DM_Main->OpenAlarmPopups, besideAShownOne ? 1 : 0);
    QTest::mouseClick(child<QLabel>(empty, "Lb_Close"), Qt::LeftButton);
    QTRY_VERIFY(empty.isNull());
    // The empty pop-up stops the loop only when it is alone; beside a pop-up showing an alarm the
    // sound goes on.
    QCOMPARE(m_sounds->isPlaying(), soundGoesOn);
    QCOMPARE(DM_Main->OpenAlarmPopups, besideAShownOne ? 1 : 0);
}

void AlarmPopupsTest::caseTextReadsWithoutScrolling_data()
{
    QTest::addColumn<bool>("highRisk");
    QTest::newRow("control list") << false;
    QTest::newRow("high risk") << true;
}

// The case text (unit, officer, contact, brief) of ordinary length reads without scrolling,
// in a memo that nothing else on the pop-up covers.
void AlarmPopupsTest::caseTextReadsWithoutScrolling()
{
    QFETCH(bool, highRisk);
    QWidget* popup = showPopup(highRisk ? static_cast<QWidget*>(new TFrm_NationAlarm(QStringLiteral("01")))
                                        : new TFrm_PopupAlarm(QStringLiteral("01")));
    auto* memo = popup->findChild<QPlainTextEdit*>();
    QVERIFY(memo);
    // Five lines of typical length, written directly into the memo, with no alarm loaded.
    memo->setPlainText(QStringLiteral("主办单位[市公安局刑侦支队]\n主办人[王警官]\n主办联系方式[010-12345678]\n"
                                      "案情简介:持刀抢劫\n另有同伙一人"));
    QVERIFY(popup->rect().contains(memo->geometry()));
    // The visible area must be at least five line spacings tall, and the scroll bar's maximum must
    // be 0, meaning no scrolling is needed.
    QVERIFY2(memo->viewport()->height() >= 5 * memo->fontMetrics().lineSpacing(),
             qPrintable(QString::number(memo->viewport()->height())));
    QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    for (const QWidget* other : popup->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Img_Back is the background under every control and hidden widgets cannot cover anything,
        // so both are skipped in the overlap check.
        if (other == memo || other->objectName() == QLatin1String("Img_Back") || !other->isVisible())
            continue;
        QVERIFY2(!other->geometry().intersects(memo->geometry()), qPrintable(other->objectName()));
    }
}

void AlarmPopupsTest::highRiskPopupCountsDownAndClosesSilently()
{
    // This S0044 value, together with the person's nation and region below, leads the comparison
    // to write a T_AlarmGWRY row, which the high-risk pop-up loads.
    DM_Config->S0044 = QStringLiteral("65|01");
    compareOne(m_f->person(Listed, QStringLiteral("01"), QStringLiteral("650102")), m_scene);
    const QString alarmId = CompareFixture::value(QStringLiteral("SELECT F_AlarmId FROM T_AlarmGWRY"));
    auto* popup = new TFrm_NationAlarm(QStringLiteral("11"));
    QPointer<QWidget> guard = popup;
    QCOMPARE(popup->windowTitle(), QStringLiteral("民族或地区报警"));
    QCOMPARE(text(popup, "Lb_Time"), QStringLiteral("5"));
    showPopup(popup);
    QCOMPARE(popup->AlarmId, alarmId);
    QCOMPARE(text(popup, "Lb_Title"), QStringLiteral("预警方案:民族和户籍地为预警条件"));
    QCOMPARE(text(popup, "Lb_Nation"), QStringLiteral("汉族"));
    QCOMPARE(child<QPlainTextEdit>(popup, "Me_Region")->toPlainText(),
             QStringLiteral("新疆维吾尔自治区乌鲁木齐市天山区"));
    QVERIFY(qBlue(child<QLabel>(popup, "Img_Head")->pixmap().toImage().pixel(5, 5)) > 200);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_IsShow FROM T_AlarmGWRY")), QStringLiteral("1"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The high-risk pop-up is centred on the primary screen's available area.
    QCOMPARE(popup->geometry().center(), area.center());

    QStringList shown;
    // The close timer is ticked directly instead of waiting. Five ticks read 5 down to 1 with the
    // pop-up still visible, and the sixth tick closes it.
    for (int tick = 0; tick < 5; ++tick) {
        popup->Timer_CloseTimer();
        shown << text(popup, "Lb_Time");
    }
    QCOMPARE(shown, (QStringList{"5", "4", "3", "2", "1"}));
    QVERIFY(popup->isVisible());
    popup->Timer_CloseTimer();
    QTRY_VERIFY(guard.isNull());
    // Nothing was looped or stopped, and both counters end at zero, so the high-risk pop-up never
    // touches the alarm sound.
    QCOMPARE(m_sounds->looped(), QStringList());
    QCOMPARE(m_sounds->stops(), 0);
    QCOMPARE(DM_Main->PopupStackCount + DM_Main->OpenAlarmPopups, 0);
}

void AlarmPopupsTest::labelDragsWindowAndCloseButtonHovers()
{
    QWidget* popup = showPopup(new TFrm_PopupAlarm(QStringLiteral("02")));
    // The press at (20, 10) and the release 50 by 30 pixels further on must move the window by the
    // same offset, from (100, 100) to (150, 130).
    popup->move(100, 100);
    QLabel* handle = child<QLabel>(popup, "Label7");
    const QPoint grab = handle->mapToGlobal(QPoint(20, 10));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), QPointF(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent drag(QEvent::MouseMove, QPointF(70, 40), QPointF(grab + QPoint(50, 30)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(70, 40), QPointF(grab + QPoint(50, 30)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    QCOMPARE(popup->pos(), QPoint(150, 130));

    QLabel* closePicture = child<QLabel>(popup, "Img_Close");
    const QImage normal = closePicture->pixmap().toImage();
    // Hovering over Lb_Close swaps the picture under it, and leaving restores the original
    // exactly.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(child<QLabel>(popup, "Lb_Close"), &enter);
    QVERIFY(closePicture->pixmap().toImage() != normal);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(child<QLabel>(popup, "Lb_Close"), &leave);
    QCOMPARE(closePicture->pixmap().toImage(), normal);

    QLabel* head = child<QLabel>(popup, "Img_Head");
    QVERIFY(head->hasScaledContents());
    // A click on the head photo turns off scaling, which shows it at its own size.
    QTest::mouseClick(head, Qt::LeftButton);
    QVERIFY(!head->hasScaledContents());
}

void AlarmPopupsTest::detailLinkOpensDetailWindowWhenInstalled()
{
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, Listed));
    const QString alarmId = compareOne(m_f->person(Listed));
    QWidget* bare = showPopup(new TFrm_PopupAlarm(QStringLiteral("01")));
    // With no detail window installed, the link stays hidden.
    QVERIFY(!child<QLabel>(bare, "Lb_ViewPerson")->isVisible());

    QStringList opened;
    // The callback records "alarm id@parent's object name", so the comparison checks both the id
    // and that the pop-up itself is the parent.
    TFrm_PopupAlarm::SetDetailWindow(
        [&opened](QWidget* parent, const QString& id) { opened << id + QLatin1Char('@') + parent->objectName(); });
    QVERIFY(CompareFixture::exec(QStringLiteral("UPDATE T_AlarmInfo SET F_IsShow='0'")));
    QWidget* popup = showPopup(new TFrm_PopupAlarm(QStringLiteral("01")));
    QLabel* link = child<QLabel>(popup, "Lb_ViewPerson");
    QVERIFY(link->isVisible());
    QCOMPARE(link->text(), QStringLiteral("查看详情"));
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(opened, QStringList{alarmId + QStringLiteral("@Frm_PopupAlarm")});
}

// Each subclass pins one backend, so the same slots run once per database.
class SqliteAlarmPopups : public AlarmPopupsTest
{
    Q_OBJECT
public:
    SqliteAlarmPopups() : AlarmPopupsTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresAlarmPopups : public AlarmPopupsTest
{
    Q_OBJECT
public:
    PostgresAlarmPopups() : AlarmPopupsTest(TestDatabase::Backend::Postgres) {}
};

void AlarmPopupsTest::howTheHitWasFound_data()
{
    QTest::addColumn<bool>("highRisk");
    QTest::addColumn<QString>("foundBy");
    QTest::addColumn<QString>("shown"); // empty: the mark is hidden
    // %1 is replaced with the terminal number at the comparison below; the times match the
    // fixture's Now to the minute.
    const QString hindsight = QStringLiteral("回溯比对发现\n经过 2024-05-20 09:30\n终端 ") + QStringLiteral("%1");
    const QString late = QStringLiteral("暂存后补比对\n登记 2024-05-20 09:30");
    QTest::newRow("control list at the card") << false << AlarmFoundBy::AtCard << QString();
    QTest::newRow("control list in hindsight") << false << AlarmFoundBy::Hindsight << hindsight;
    QTest::newRow("control list compared late") << false << AlarmFoundBy::Late << late;
    QTest::newRow("high risk at the card") << true << AlarmFoundBy::AtCard << QString();
    QTest::newRow("high risk compared late") << true << AlarmFoundBy::Late << late;
}

// An alarm not found at the card says how it was found and when and where the person passed.
void AlarmPopupsTest::howTheHitWasFound()
{
    QFETCH(bool, highRisk);
    QFETCH(QString, foundBy);
    QFETCH(QString, shown);
    QVERIFY(CompareFixture::addFugitive(QStringLiteral("Z1"), Listed, Listed));
    DM_Config->S0044 = QStringLiteral("0|01");
    TPersonCompare compare;
    // FoundBy is set before the comparison so the written alarm carries how it was found; AtCard
    // leaves the mark hidden.
    compare.FoundBy = foundBy;
    compare.Func_CompareAlarmAPI(m_f->person(Listed), m_head, QString());
    // As the program has them: with the detail link, under which the mark goes.
    TFrm_PopupAlarm::SetDetailWindow([](QWidget*, const QString&) {});
    TFrm_NationAlarm::SetDetailWindow([](QWidget*, const QString&) {});
    QWidget* popup = showPopup(highRisk ? static_cast<QWidget*>(new TFrm_NationAlarm(QStringLiteral("01")))
                                        : new TFrm_PopupAlarm(QStringLiteral("01")));
    QCOMPARE(text(popup, "Lb_CardNum"), Listed);
    const QLabel* mark = child<QLabel>(popup, "Lb_FoundBy");
    QCOMPARE(mark->isVisible(), !shown.isEmpty());
    QCOMPARE(mark->text(), shown.contains(QLatin1String("%1")) ? shown.arg(m_f->terminalNum()) : shown);
    // Every line of it readable between the link and the window's edge.
    const QRect link = child<QLabel>(popup, "Lb_ViewPerson")->geometry();
    QVERIFY(link.isValid() && child<QLabel>(popup, "Lb_ViewPerson")->isVisible());
    // The mark must sit below the link, end inside the window, and be tall enough for its wrapped
    // text at its current width.
    QVERIFY(mark->geometry().top() > link.bottom());
    QVERIFY(mark->geometry().bottom() < popup->height());
    QVERIFY(mark->heightForWidth(mark->width()) <= mark->height());
}

int main(int argc, char* argv[])
{
    // The QApplication must exist before any pop-up is built; runOnBothBackends then runs both
    // subclasses with the same arguments.
    QApplication app(argc, argv);
    return runOnBothBackends<SqliteAlarmPopups, PostgresAlarmPopups>(argc, argv);
}

#include "test_alarmpopups.moc"
