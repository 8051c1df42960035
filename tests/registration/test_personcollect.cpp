/*
 * Drives the person-collection screen against a simulated card reader and a real database, once
 * per backend through the two subclasses at the end. initTestCase builds the shared pieces once: a
 * fixed clock, the test database, the main and configuration data modules, the simulated reader
 * and a background image. init then empties the tables the tests touch and resets reader,
 * configuration and operator. Each test opens the screen with showScreen, which moves the clock
 * one second on, puts a card on the reader with place, and polls labels and stored rows with QTRY
 * checks. cleanup deletes the screen, waits for the reading thread to end and requires every
 * scripted prompt answer to have been used.
 */
#include "ConfigDataModule.h"
#include "FixedClock.h"
#include "FocusKeys.h"
#include "MainDataModule.h"
#include "MessageChannel.h"
#include "PersonCollect.h"
#include "ReadIDThread.h"
#include "ReaderSpool.h"
#include "RecordingSoundPlayer.h"
#include "SampleCard.h"
#include "ScriptedPrompt.h"
#include "StationHealth.h"
#include "TableLock.h"
#include "TestDatabase.h"
#include "TestLog.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>

namespace {
// Prefix of every stored F_PersonId; storedCards cuts off exactly this many characters to leave
// the time-and-sequence part.
const QString Terminal = QStringLiteral("JCZ0000000000");
// Start time of the fixed clock; Day below is the same date as yyyyMMdd, the form used for
// F_CollectDate and alarm times.
const QDateTime Created(QDate(2024, 5, 20), QTime(9, 30, 15));
const QString Day = QStringLiteral("20240520");

// A second, different person built from sampleCard: the other sex, so Rbt_LNv is checked, and a
// birth date equal to digits 7 to 14 of its number.
ReaderSim::CardFace secondCard()
{
    ReaderSim::CardFace card = sampleCard();
    card.name = QStringLiteral("李四");
    card.sex = QStringLiteral("女");
    card.birth = QStringLiteral("1990-03-07");
    card.idNumber = QStringLiteral("110105199003071239");
    card.address = QStringLiteral("北京市朝阳区某街1号");
    return card;
}
} // namespace

// The collection screen fed by the stand-in reader, on a real database; one subclass per backend.
class PersonCollectTest : public QObject
{
    Q_OBJECT

public:
    // Only stores the backend; the database itself is built from it in initTestCase.
    explicit PersonCollectTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    // Qt Test calls initTestCase once, init and cleanup around every test function, and
    // cleanupTestCase at the end.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void placedCardIsShownStoredCountedAndSounded();
    void twoCardsInOneSecondGetL01AndL02();
    void failedSaveKeepsTheCardOnScreenAndReusesTheIdentifier();
    void failedSaveSaysItsCauseAndIsSavedAgainWithOneButton();
    // Each *_data slot adds rows; Qt Test runs the matching test once per row, read back with
    // QFETCH.
    void lockedDatabaseLeavesTheScreenAnswering_data();
    void lockedDatabaseLeavesTheScreenAnswering();
    void cardFailingTheNumberCheckIsRegisteredAndFlagged_data();
    void cardFailingTheNumberCheckIsRegisteredAndFlagged();
    void remoteCheckNoteLeavesTheSaveFailureReadable();
    void cardBirthDateShowsAsStored_data();
    void cardBirthDateShowsAsStored();
    void unpluggedReaderShowsRestartButtonThatRestartsReading_data();
    void unpluggedReaderShowsRestartButtonThatRestartsReading();
    void requestedStopShowsNoReaderError();
    void superAdministratorDoesNotReadUntilStartReadingMessage();
    void startWhileThreadIsStoppingRestartsOnceItHasEnded();
    void listStatusAndHighRiskCounts();
    void closingWhileReadInProgressLosesNothing();
    void enterInNumberFieldFillsFromTheNumber();

private:
    // Opens a new collection screen and advances the clock before showing it.
    TFrm_PersonCollect* showScreen();
    // Puts a card face on the simulated reader in the test home, failing the test with the
    // simulator's error text.
    void place(const ReaderSim::CardFace& card);
    // Looks up a control of the current screen by object name; null, with a warning naming it,
    // when no screen is open or no such control exists.
    template <typename T> T* child(const char* name) const
    {
        T* widget = m_screen ? m_screen->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!widget)
            qWarning("no control %s", name);
        return widget;
    }
    // Text of a named label on the screen.
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    // First value of a query through DM_Main, as a string, so counts compare as "0", "1" and so
    // on.
    static QString scalar(const QString& sql, const QVariantList& values = {})
    {
        return DM_Main->GetScalarValue(sql, values);
    }
    // Bytes a successful save should play: the configured success sound, or the built-in resource
    // when none is configured.
    QByteArray successSound() const;
    // Identifier (after the terminal) and document number of each stored registration, in order.
    static QStringList storedCards();

    // Chooses the database engine; set by the subclass constructor.
    TestDatabase::Backend m_backend;
    // Saved in initTestCase and restored in cleanup, since a reader may change the current
    // directory.
    QString m_workingDir;
    // Installed as the clock instance in initTestCase; init resets it to Created and showScreen
    // moves it one second on.
    FixedClock* m_clock = nullptr;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    // Prompt and sound recorders are recreated in init and dropped in cleanup, so each test sees
    // only its own prompts and sounds.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<RecordingSoundPlayer> m_sounds;
    // Becomes null by itself when a test deletes the screen, so cleanup's delete of data() is then
    // a delete of null.
    QPointer<TFrm_PersonCollect> m_screen;
};

void PersonCollectTest::initTestCase()
{
    // The first family's reader moves the working directory into the home.
    m_workingDir = QDir::currentPath();
    // The clock goes in before any module is created, so every time the code reads derives from
    // Created.
    m_clock = new FixedClock(Created);
    Clock::setInstance(m_clock);
    m_db = std::make_unique<TestDatabase>(m_backend);
    // Without a ready database no test can run; the whole case stops with the database's error
    // text.
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    m_main = std::make_unique<TDM_Main>();
    // Order matters: install info and connection come first, then the configuration module reads
    // local settings over that connection.
    QVERIFY(DM_Main->ReadInstallInfo());
    QVERIFY(DM_Main->GetConnectionDB());
    m_config = std::make_unique<TDM_Config>();
    QVERIFY(DM_Config->Func_GetLocalConfigInfo());
    // The tests assume reader model "1" by default; only the unplugged-reader test switches it for
    // a row.
    QCOMPARE(DM_Main->InstallInfo.ReaderModel, QStringLiteral("1"));
    QString error;
    QVERIFY2(ReaderSim::installInto(m_db->home().path(), &error), qPrintable(error));
    // Copies the background image into the test home so the screen's Img_Back gets a pixmap,
    // checked in the first test.
    QFile card(TestHome::sourceDir() + QStringLiteral("/resources/Image/RdzBack.jpg"));
    QVERIFY(card.open(QIODevice::ReadOnly));
    m_db->home().write(QStringLiteral("Image/RdzBack.jpg"), card.readAll());
}

void PersonCollectTest::init()
{
    // showScreen moved the clock during the last test; every test starts again from Created.
    m_clock->set(Created);
    // Removing the log file leaves todaysLog with only this test's lines.
    QFile::remove(TFileOper::LogFilePath());
    // Empties every table the tests count, so identifiers restart at L01 and counts start at zero.
    for (const char* table :
         {"T_LPerson", "T_PersonPhoto", "T_PersonStat", "T_AlarmGWRY", "T_BKRY_JBXX", "T_ZTRY_JBXX"})
        QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM ") + QLatin1String(table)));
    // No card on the reader and the reader plugged in, whatever the last test left.
    QVERIFY(ReaderSim::removeCard(m_db->home().path()));
    QVERIFY(ReaderSim::setPlugged(m_db->home().path(), true));
    DM_Config->ReaderPort = 1001;
    DM_Config->ReaderBaud = 115200;
    DM_Config->S0024 = 100;
    // Empty S0044 keeps the high-risk count line hidden, as listStatusAndHighRiskCounts checks.
    DM_Config->S0044.clear();
    // A fresh user clears IsAdmin and any over-long name a test set.
    DM_Config->CurrentUser = TUserInfo();
    DM_Config->CurrentUser.UserName = QStringLiteral("演示操作员");
    DM_Config->CurrentUser.UserPhone = QStringLiteral("13800000000");
    DM_Main->StopFlag = false;
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_sounds = std::make_unique<RecordingSoundPlayer>();
}

void PersonCollectTest::cleanup()
{
    // The screen goes first; only then is the reading thread stopped and waited for.
    delete m_screen.data();
    TReadIDThread::StopAndWait();
    // The thread object may disappear a little later, so this polls until none is current.
    QTRY_VERIFY(!TReadIDThread::Current());
    // A scripted answer left over means the screen asked fewer questions than the test expected.
    QCOMPARE(m_prompt->unanswered(), 0);
    m_sounds.reset();
    m_prompt.reset();
    // Undoes any directory change made by the reader during the test.
    QDir::setCurrent(m_workingDir);
}

void PersonCollectTest::cleanupTestCase()
{
    // Torn down in reverse order of creation; the clock instance is cleared last.
    m_config.reset();
    m_main.reset();
    m_db.reset();
    Clock::setInstance(nullptr);
}

TFrm_PersonCollect* PersonCollectTest::showScreen()
{
    // Held in a QPointer, so a test that deletes the screen leaves m_screen null.
    m_screen = new TFrm_PersonCollect;
    // Registrations come one second after the screen started, as at a real gate.
    m_clock->set(Created.addSecs(1));
    m_screen->show();
    return m_screen;
}

void PersonCollectTest::place(const ReaderSim::CardFace& card)
{
    QString error;
    QVERIFY2(ReaderSim::placeCard(m_db->home().path(), card, &error), qPrintable(error));
}

QStringList PersonCollectTest::storedCards()
{
    QStringList cards;
    SqlCall call;
    // Sorting by F_PersonId gives save order within one second, since L01 sorts before L02.
    if (!call.exec(QStringLiteral("SELECT F_PersonId, F_CardNum FROM T_LPerson ORDER BY F_PersonId")))
        qWarning("%s", qPrintable(call.errorText()));
    while (call.next())
        cards << call.text(0).mid(Terminal.size()) + QLatin1Char(':') + call.text(1);
    return cards;
}

QByteArray PersonCollectTest::successSound() const
{
    const TFeedbackSounds& sounds = DM_Main->FeedbackSounds;
    return sounds.SuccessSound.isEmpty() ? sounds.SuccessResource : sounds.SuccessSound;
}

void PersonCollectTest::placedCardIsShownStoredCountedAndSounded()
{
    showScreen();
    // Filled from the image copied into the home in initTestCase.
    QVERIFY(!child<QLabel>("Img_Back")->pixmap().isNull());
    // Opening the screen registers it as the window that collection messages are sent to.
    QCOMPARE(DM_Main->CollectWindowHandle.data(), static_cast<QObject*>(m_screen.data()));
    // The reading thread needs time to open the reader; this text means it is waiting for a card.
    QTRY_COMPARE(text("Lb_Info"), QStringLiteral("请放卡..."));
    // The restart button only appears after a reader failure.
    QVERIFY(!child<QPushButton>("Btn_Rdz")->isVisible());
    QTRY_COMPARE(text("Lb_CountPerson"), QStringLiteral("0"));

    place(sampleCard());
    // The success line appears only once the save has finished, so the checks below see the stored
    // rows.
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
    QCOMPARE(text("Lb_Info"), QStringLiteral("保存信息成功,请放另一张卡..."));
    QCOMPARE(text("Lb_ErrorTip"), QString());
    QCOMPARE(child<QLineEdit>("Ed_LIDCard")->text(), QStringLiteral("440524198503070016"));
    QCOMPARE(child<QLineEdit>("Ed_Name")->text(), QStringLiteral("张三丰"));
    QVERIFY(child<QRadioButton>("Rbt_LNan")->isChecked());
    QCOMPARE(child<QLineEdit>("MEd_LBirthDay")->text(), QStringLiteral("1985-03-07"));
    QCOMPARE(child<QLineEdit>("Ed_Nation")->text(), QStringLiteral("汉族"));
    QCOMPARE(child<QLineEdit>("Ed_Region")->text(), QStringLiteral("广东省汕头市"));
    QCOMPARE(child<QPlainTextEdit>("ME_Address")->toPlainText(), QStringLiteral("广东省汕头市龙湖区长平路88号"));
    QCOMPARE(text("Lb_Name"), QStringLiteral("张三丰"));
    QCOMPARE(text("Lb_Sex"), QStringLiteral("男性"));
    QCOMPARE(text("Lb_Year") + text("Lb_Month") + text("Lb_Day"), QStringLiteral("19850307"));
    QCOMPARE(text("Lb_IDCard"), QStringLiteral("440524198503070016"));
    QVERIFY(!child<QLabel>("Img_LPhoto")->pixmap().isNull());

    // The clock reads 09:30:15, showScreen adds one second giving 093016, and the first save in
    // that second ends in L01.
    const QString id = Terminal + QStringLiteral("20240520093016L01");
    QCOMPARE(DM_Main->LastLPersonId, id);
    QCOMPARE(scalar(QStringLiteral("SELECT F_Name_PY FROM T_LPerson WHERE F_PersonId=?"), {id}), QStringLiteral("ZSF"));
    // Seven columns are compared as one concatenated string; the birth date 19850307 can be seen
    // in its middle.
    QCOMPARE(scalar(QStringLiteral("SELECT F_Sex || F_Nation || F_BirthDay || F_CardType || F_CollectType || "
                                   "F_Region || F_IsUpload FROM T_LPerson WHERE F_PersonId=?"),
                    {id}),
             QStringLiteral("101198503071104405000"));
    QCOMPARE(scalar(QStringLiteral("SELECT F_RegPerson FROM T_LPerson WHERE F_PersonId=?"), {id}),
             QStringLiteral("演示操作员"));
    // Registration time is kept to the minute: 2024-05-20 09:30:16 is stored as 202405200930.
    QCOMPARE(scalar(QStringLiteral("SELECT F_RegTime FROM T_LPerson WHERE F_PersonId=?"), {id}),
             QStringLiteral("202405200930"));
    SqlCall photo;
    // Exactly one photo row under the new identifier, with person type L and flag 0.
    QVERIFY(photo.exec(QStringLiteral("SELECT F_Photo FROM T_PersonPhoto WHERE F_PersonId=? AND F_PersonType='L' "
                                      "AND F_FLAG='0'"),
                       {id}));
    QVERIFY(photo.next());
    const QByteArray jpeg = photo.value(0).toByteArray();
    // FF D8 is the JPEG start-of-image marker, so the photo is stored as JPEG bytes.
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    // The stored photo keeps the size the simulator writes.
    QCOMPARE(QImage::fromData(jpeg, "JPG").size(), QSize(ReaderSim::PhotoWidth, ReaderSim::PhotoHeight));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM T_PersonPhoto")), QStringLiteral("1"));

    // The day's count for this terminal and collect type 0 has gone from none to one.
    QCOMPARE(scalar(QStringLiteral("SELECT F_CollectNum FROM T_PersonStat WHERE F_CLIENTID=? AND F_CollectType='0' "
                                   "AND F_CollectDate=?"),
                    {Terminal, Day}),
             QStringLiteral("1"));
    // The figures are read on the worker after the save.
    QTRY_COMPARE(text("Lb_DayCountPerson"), QStringLiteral("1"));
    QTRY_COMPARE(text("Lb_CountPerson"), QStringLiteral("1"));
    QTRY_COMPARE(text("Lb_NotUploadPerson"), QStringLiteral("1"));
    // One sound only, the success one.
    QCOMPARE(m_sounds->played(), QList<QByteArray>({successSound()}));
    // No zp.jpg is left in the home after the save.
    QVERIFY(!QFile::exists(m_db->home().file(QStringLiteral("zp.jpg"))));
}

void PersonCollectTest::twoCardsInOneSecondGetL01AndL02()
{
    showScreen();
    place(sampleCard());
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
    m_sounds->finish();
    place(secondCard());
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【李四】的信息保存成功"));
    QVERIFY(child<QRadioButton>("Rbt_LNv")->isChecked());
    // The clock stays at 09:30:16, so both saves share the time part and the sequence goes L01,
    // L02.
    QCOMPARE(storedCards(), (QStringList{QStringLiteral("20240520093016L01:440524198503070016"),
                                         QStringLiteral("20240520093016L02:110105199003071239")}));
    // Sex code 2 followed by 110105, the first six digits of the second card's number.
    QCOMPARE(scalar(QStringLiteral("SELECT F_Sex || F_Region FROM T_LPerson WHERE F_PersonId=?"),
                    {Terminal + QStringLiteral("20240520093016L02")}),
             QStringLiteral("2110105"));
    QTRY_COMPARE(text("Lb_DayCountPerson"), QStringLiteral("2"));
}

void PersonCollectTest::failedSaveKeepsTheCardOnScreenAndReusesTheIdentifier()
{
    // A row already holding the next identifier makes the insert fail.
    const QString id = Terminal + QStringLiteral("20240520093016L01");
    // Inserted before the screen opens, so the first save collides with it.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_LPerson(F_PersonId,F_Name) VALUES(?,'x')"), {id}));
    showScreen();
    // Saved to show that a failed save does not move the last identifier on.
    const QString last = DM_Main->LastLPersonId;
    place(sampleCard());
    // The failure replaces the waiting text; Lb_Info becomes empty.
    QTRY_COMPARE(text("Lb_ErrorTip"), QStringLiteral("保存信息失败,请检查数据库连接是否正常!"));
    QCOMPARE(text("Lb_Info"), QString());
    // The read card stays on screen although it was not stored.
    QCOMPARE(child<QLineEdit>("Ed_Name")->text(), QStringLiteral("张三丰"));
    QCOMPARE(DM_Main->LastLPersonId, last);
    // The failure sound, chosen with the same fallback rule as successSound.
    QCOMPARE(m_sounds->played(), QList<QByteArray>({DM_Main->FeedbackSounds.FailureSound.isEmpty()
                                                        ? DM_Main->FeedbackSounds.FailureResource
                                                        : DM_Main->FeedbackSounds.FailureSound}));
    // A failed person insert leaves no photo and no daily count behind.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM T_PersonPhoto")), QStringLiteral("0"));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM T_PersonStat")), QStringLiteral("0"));
    // The log names the failing operation.
    QVERIFY(todaysLog().contains(QStringLiteral("添加国内人员信息失败,TLPersonOper->Func_AddPersionInfo中错误:")));

    // The next card is handled normally, under the identifier the failed one would have had.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_LPerson WHERE F_PersonId=?"), {id}));
    m_sounds->finish();
    place(secondCard());
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【李四】的信息保存成功"));
    // The second card took the identifier the failed save could not use.
    QCOMPARE(DM_Main->LastLPersonId, id);
}

// Every failure used to say "check the connection" beside the previous person's success line.
void PersonCollectTest::failedSaveSaysItsCauseAndIsSavedAgainWithOneButton()
{
    showScreen();
    place(sampleCard());
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
    // The resave button is hidden after a successful save.
    QVERIFY(!child<QPushButton>("Btn_ReSave")->isVisible());

    // The operator's name is wider than its column: refused alike on both databases.
    const QString operatorName = DM_Config->CurrentUser.UserName;
    // 31 characters; the check below shows the error names the registering-operator field.
    DM_Config->CurrentUser.UserName = QString(31, QLatin1Char('x'));
    place(secondCard());
    QTRY_COMPARE(text("Lb_ErrorTip"), QStringLiteral("保存信息失败,值过长:登记人"));
    // The previous person's success line is cleared, so the failure is not read beside it.
    QCOMPARE(text("Lb_LSaveTip"), QString());
    QCOMPARE(child<QLineEdit>("Ed_Name")->text(), QStringLiteral("李四"));
    QVERIFY(child<QPushButton>("Btn_ReSave")->isVisible());

    // Saved again from the screen, the card still on the reader.
    DM_Config->CurrentUser.UserName = operatorName;
    // Resaves the card still on screen with the restored operator name.
    QTest::mouseClick(child<QPushButton>("Btn_ReSave"), Qt::LeftButton);
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【李四】的信息保存成功"));
    QCOMPARE(text("Lb_ErrorTip"), QString());
    QVERIFY(!child<QPushButton>("Btn_ReSave")->isVisible());
    // Two people and a count sum of 2: the failed attempt added nothing to the counts.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM T_LPerson")), QStringLiteral("2"));
    QCOMPARE(scalar(QStringLiteral("SELECT SUM(F_CollectNum) FROM T_PersonStat")), QStringLiteral("2"));
}

void PersonCollectTest::cardFailingTheNumberCheckIsRegisteredAndFlagged_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("fault"); // in the log line; empty: no warning
    // A number whose check passes; the empty fault means no warning and no log line.
    QTest::newRow("passes") << "440524198503070016"
                            << "19850307"
                            << "";
    QTest::newRow("wrong check character") << "440524198503070017"
                                           << "19850307"
                                           << "校验码不符";
    QTest::newRow("unknown region") << "990101198503070017"
                                    << "19850307"
                                    << "户籍地区代码990101不存在";
    // Digits 7 to 14 of the number give 19850230, while the card's own birth field stays valid;
    // the impossible date comes from the number.
    QTest::newRow("30 February") << "440524198502300019"
                                 << "19850307"
                                 << "出生日期不可能";
    // The fixed clock is at 2024-05-20, so a 2099 birth in the number lies in the future.
    QTest::newRow("born after today") << "44052420990101001X"
                                      << "20990101"
                                      << "出生日期不可能";
}

// A number that fails the national check suggests a forged or damaged card: it is registered
// as read, and the operator is warned until the next card.
void PersonCollectTest::cardFailingTheNumberCheckIsRegisteredAndFlagged()
{
    QFETCH(QString, number);
    QFETCH(QString, birth);
    QFETCH(QString, fault);
    showScreen();
    ReaderSim::CardFace card = sampleCard();
    card.idNumber = number;
    card.birth = birth;
    place(card);
    // Saved in every row, whether the check passed or not.
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
    // Stored exactly as read, under L01.
    QCOMPARE(storedCards(), QStringList{QStringLiteral("20240520093016L01:") + number});
    const QString warning = fault.isEmpty() ? QString() : QStringLiteral("证件号码校验未通过,请人工核验");
    QCOMPARE(text("Lb_CardCheck"), warning);
    // The colour is in the style sheet in every row, even when the label's text is empty.
    QVERIFY(child<QLabel>("Lb_CardCheck")->styleSheet().contains(QStringLiteral("#e07000")));
    // A flagged card still plays the success sound.
    QCOMPARE(m_sounds->played(), QList<QByteArray>({successSound()}));
    const QString log = todaysLog();
    // Log line masks the number: the first six characters, eight stars and the last four, so
    // 440524198503070017 appears as 440524********0017.
    QCOMPARE(log.contains(QStringLiteral("读卡证件号码校验未通过(") + fault + QStringLiteral("),已照常登记,证件号码:") +
                          number.left(6) + QStringLiteral("********") + number.right(4)),
             !fault.isEmpty());
    // The full number never stands in the log.
    QVERIFY(!log.contains(number));

    // The next card, a sound one, takes the warning away.
    place(secondCard());
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【李四】的信息保存成功"));
    QCOMPARE(text("Lb_CardCheck"), QString());
}

// The remote key-person check's note used to overwrite the line saying why a save failed.
void PersonCollectTest::remoteCheckNoteLeavesTheSaveFailureReadable()
{
    showScreen();
    // An over-long operator name makes the save fail, as in the test above.
    DM_Config->CurrentUser.UserName = QString(31, QLatin1Char('x'));
    place(sampleCard());
    QTRY_COMPARE(text("Lb_ErrorTip"), QStringLiteral("保存信息失败,值过长:登记人"));
    // A remote-check note for 3 is sent straight to the screen while the failure line is showing.
    SendMessage(m_screen.data(), WindowMessage::RemoteCheckIncomplete, 3);
    // The failure line is left unchanged; the note goes to Lb_RemoteCheck.
    QCOMPARE(text("Lb_ErrorTip"), QStringLiteral("保存信息失败,值过长:登记人"));
    QCOMPARE(text("Lb_RemoteCheck"), TFrm_PersonCollect::RemoteCheckIncompleteText(3));
    QVERIFY(child<QLabel>("Lb_RemoteCheck")->isVisible());
    // The resave button stays offered beside the note.
    QVERIFY(child<QPushButton>("Btn_ReSave")->isVisible());
    // The note goes once the service answers again; a failure keeps it.
    TStationHealth::Instance().ReportRemoteCheck(false, 3, QStringLiteral("HTTP 500"));
    // Gives the screen time to react to the report before checking that the note stayed.
    QTest::qWait(50);
    QCOMPARE(text("Lb_RemoteCheck"), TFrm_PersonCollect::RemoteCheckIncompleteText(3));
    TStationHealth::Instance().ReportRemoteCheck(true, 0);
    QTRY_COMPARE(text("Lb_RemoteCheck"), QString());
}

void PersonCollectTest::lockedDatabaseLeavesTheScreenAnswering_data()
{
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("saved once released") << false;
    QTest::newRow("busy after the lock time-out") << true;
}

// The window froze while another session held the person table. Now it answers messages and
// shows the next card meanwhile, and the card is saved when the lock goes, or the operator is
// told that the database is busy and saves it again.
void PersonCollectTest::lockedDatabaseLeavesTheScreenAnswering()
{
    QFETCH(bool, timesOut);
    // Connection settings are global; the scope guard puts them back however the test leaves.
    const DbConnSettings settings = DbSession::settings();
    const auto restore = qScopeGuard([settings] { DbSession::configure(settings); });
    DbConnSettings waiting = settings;
    // Either far beyond the test, or passed long before the lock is released.
    waiting.lockTimeoutMs = timesOut ? 50 : 600000;
    waiting.statementTimeoutMs = 0;
    DbSession::configure(waiting);

    showScreen();
    QTRY_COMPARE(text("Lb_Info"), QStringLiteral("请放卡..."));
    QTRY_COMPARE(text("Lb_CountPerson"), QStringLiteral("0"));
    // Serves RefreshListStatus messages to the screen from other programs.
    TMessageServer server(m_screen, {WindowMessage::RefreshListStatus});
    QString error;
    QVERIFY2(server.Listen(TMessageChannel::ServerName(QStringLiteral("PersonCollectTest")), &error),
             qPrintable(error));

    // Another session holds the person table, so the save below has to wait.
    TableLock lock;
    QVERIFY2(lock.isHeld(), qPrintable(lock.errorText()));
    place(sampleCard());
    // The card shows as soon as it is read, before its save completes.
    QTRY_COMPARE(child<QLineEdit>("Ed_Name")->text(), QStringLiteral("张三丰"));
    if (!timesOut)
        QTRY_COMPARE(text("Lb_Info"), QStringLiteral("正在保存..."));
    // Another program's message is answered while the save waits.
    std::future<bool> answered = std::async(std::launch::async, [name = server.serverName()] {
        return TMessageChannel::Send(name, WindowMessage::RefreshListStatus, 0, 0);
    });
    QTRY_VERIFY(answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QVERIFY(answered.get());

    if (timesOut) {
        // After the 50 ms lock time-out the operator is told the database is busy and is offered a
        // resave.
        QTRY_COMPARE(text("Lb_ErrorTip"), QStringLiteral("保存信息失败,数据库忙,请重试"));
        QVERIFY(child<QPushButton>("Btn_ReSave")->isVisible());
        lock.release();
        // The lock is gone, so the resave succeeds and exactly one person row exists.
        QTest::mouseClick(child<QPushButton>("Btn_ReSave"), Qt::LeftButton);
        QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
        QCOMPARE(text("Lb_ErrorTip"), QString());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM T_LPerson")), QStringLiteral("1"));
        return;
    }
    // The next card shows while the first still waits; neither is reported yet.
    place(secondCard());
    QTRY_COMPARE(child<QLineEdit>("Ed_Name")->text(), QStringLiteral("李四"));
    // Both cards are waiting on the lock at once.
    QCOMPARE(m_screen->PendingSaves(), 2);
    QCOMPARE(text("Lb_LSaveTip"), QString());
    QCOMPARE(text("Lb_Info"), QStringLiteral("正在保存..."));
    lock.release();
    // Once the lock goes both saves finish; the success line names the last card.
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【李四】的信息保存成功"));
    QCOMPARE(text("Lb_Info"), QStringLiteral("保存信息成功,请放另一张卡..."));
    // The waiting saves kept their order: L01 for the first card, L02 for the second.
    QCOMPARE(storedCards(), (QStringList{QStringLiteral("20240520093016L01:440524198503070016"),
                                         QStringLiteral("20240520093016L02:110105199003071239")}));
    QTRY_COMPARE(text("Lb_DayCountPerson"), QStringLiteral("2"));
}

void PersonCollectTest::cardBirthDateShowsAsStored_data()
{
    // The same birth date in the three written forms the card may carry.
    QTest::addColumn<QString>("onCard");
    QTest::newRow("digits") << "19900101";
    QTest::newRow("年月日") << "1990年1月1日";
    QTest::newRow("dashes") << "1990-01-01";
}

void PersonCollectTest::cardBirthDateShowsAsStored()
{
    QFETCH(QString, onCard);
    showScreen();
    ReaderSim::CardFace card = sampleCard();
    card.birth = onCard;
    place(card);
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
    // Every form is shown with dashes and split into year, month and day labels.
    QCOMPARE(child<QLineEdit>("MEd_LBirthDay")->text(), QStringLiteral("1990-01-01"));
    QCOMPARE(QStringList({text("Lb_Year"), text("Lb_Month"), text("Lb_Day")}), QStringList({"1990", "01", "01"}));
    // And stored as eight digits.
    QCOMPARE(scalar(QStringLiteral("SELECT F_BirthDay FROM T_LPerson")), QStringLiteral("19900101"));
}

void PersonCollectTest::unpluggedReaderShowsRestartButtonThatRestartsReading_data()
{
    // Reader model 1 and 3; the test swaps the installed model for the row.
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("whileWaiting"); // unplugged after reading started
    QTest::newRow("first family, unplugged at start") << "1" << false;
    QTest::newRow("first family, unplugged while waiting") << "1" << true;
    QTest::newRow("second family, unplugged while waiting") << "3" << true;
}

void PersonCollectTest::unpluggedReaderShowsRestartButtonThatRestartsReading()
{
    QFETCH(QString, model);
    QFETCH(bool, whileWaiting);
    const QString installed = DM_Main->InstallInfo.ReaderModel;
    DM_Main->InstallInfo.ReaderModel = model;
    // DM_Main lives across tests, so the installed model is put back however the test ends.
    const auto restoreModel = qScopeGuard([&] { DM_Main->InstallInfo.ReaderModel = installed; });
    if (!whileWaiting)
        QVERIFY(ReaderSim::setPlugged(m_db->home().path(), false));
    showScreen();
    if (whileWaiting) {
        QTRY_COMPARE(text("Lb_Info"), QStringLiteral("请放卡..."));
        // Unplugged only after the screen has reported that it is waiting for a card.
        QVERIFY(ReaderSim::setPlugged(m_db->home().path(), false));
    }
    // A reader that is gone must not go on saying "place a card".
    QTRY_COMPARE_WITH_TIMEOUT(text("Lb_ErrorTip"), QStringLiteral("二代证读卡器连接失败,请点击【重启读卡器】按钮"),
                              3000);
    QCOMPARE(text("Lb_Info"), QStringLiteral("二代证读卡器端口初始化失败,请检查设备连接情况"));
    // The reading thread ends after the failure.
    QTRY_VERIFY(!DM_Main->ReaderThreadAlive);
    auto* restart = child<QPushButton>("Btn_Rdz");
    QVERIFY(restart->isVisible());

    QVERIFY(ReaderSim::setPlugged(m_db->home().path(), true));
    // Restarting before the old thread object is gone could leave two threads; this waits until
    // none is current.
    QTRY_VERIFY(!TReadIDThread::Current());
    QTest::mouseClick(restart, Qt::LeftButton);
    // Clicking hides the button and marks the thread alive at once, before any event runs.
    QVERIFY(!restart->isVisible());
    QVERIFY(DM_Main->ReaderThreadAlive);
    QTRY_COMPARE(text("Lb_Info"), QStringLiteral("请放卡..."));
    place(sampleCard());
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
}

// A lock or a shift change stops reading on purpose: no reader error may show for it.
void PersonCollectTest::requestedStopShowsNoReaderError()
{
    showScreen();
    QTRY_COMPARE(text("Lb_Info"), QStringLiteral("请放卡..."));
    // Clearing the flag stops the thread the way a lock or shift change does.
    DM_Main->ReadingEnabled = false;
    QTRY_VERIFY(!DM_Main->ReaderThreadAlive);
    // A requested stop leaves both lines empty.
    QCOMPARE(text("Lb_ErrorTip"), QString());
    QCOMPARE(text("Lb_Info"), QString());
    // StartReading resumes reading and a card is then saved as usual.
    SendMessage(m_screen, WindowMessage::StartReading);
    QTRY_COMPARE(text("Lb_Info"), QStringLiteral("请放卡..."));
    place(sampleCard());
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
}

void PersonCollectTest::superAdministratorDoesNotReadUntilStartReadingMessage()
{
    // With IsAdmin set the screen opens without starting a reading thread.
    DM_Config->CurrentUser.IsAdmin = true;
    showScreen();
    QVERIFY(!DM_Main->ReaderThreadAlive);
    QVERIFY(!TReadIDThread::Current());

    DM_Config->CurrentUser.IsAdmin = false;
    // Sent to the registered collection window, which is this screen; the thread starts before the
    // call returns.
    SendMessage(DM_Main->CollectWindowHandle, WindowMessage::StartReading);
    QVERIFY(DM_Main->ReaderThreadAlive);
    TReadIDThread* first = TReadIDThread::Current();
    QVERIFY(first);
    // A second start while the thread runs does nothing.
    SendMessage(m_screen, WindowMessage::StartReading);
    QCOMPARE(TReadIDThread::Current(), first);
    QTRY_COMPARE(text("Lb_Info"), QStringLiteral("请放卡..."));
}

void PersonCollectTest::startWhileThreadIsStoppingRestartsOnceItHasEnded()
{
    showScreen();
    // Becomes null when the first thread object is deleted.
    const QPointer<TReadIDThread> first = TReadIDThread::Current();
    QVERIFY(first);
    // A login clears the flag and asks for reading again before the thread has ended.
    DM_Main->ReadingEnabled = false;
    SendMessage(m_screen, WindowMessage::StartReading);
    // The first thread finishes, and a new one is running afterwards.
    QTRY_VERIFY(!first);
    QVERIFY(TReadIDThread::Current());
    QVERIFY(DM_Main->ReadingEnabled);
    QVERIFY(DM_Main->ReaderThreadAlive);
    // The restart button never shows for this stop.
    QVERIFY(!child<QPushButton>("Btn_Rdz")->isVisible());
    place(sampleCard());
    QTRY_COMPARE(text("Lb_LSaveTip"), QStringLiteral("【张三丰】的信息保存成功"));
}

void PersonCollectTest::listStatusAndHighRiskCounts()
{
    DM_Config->CurrentUser.IsAdmin = true; // no reading needed here
    // The two set values are shown in date formats: 20240519083000 as 2024-05-19 08:30:00,
    // 20240501 as 2024-05-01; the empty C0009 shows a fixed placeholder text.
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("C0001"), QStringLiteral("20240519083000")));
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("C0003"), QStringLiteral("20240501")));
    QVERIFY(DM_Config->SetLocalConfig(QStringLiteral("C0009"), QString()));
    showScreen();
    QTRY_COMPARE(text("LB_TFRQ"), QStringLiteral("2024-05-19 08:30:00"));
    QCOMPARE(text("Lb_QBTFRQ"), QStringLiteral("2024-05-01"));
    QCOMPARE(text("Lb_BKRQ"), QStringLiteral("未知"));
    QCOMPARE(text("Lb_TFNUM"), QStringLiteral("共有[0]条"));
    // Hidden while S0044 is empty.
    QVERIFY(!child<QLabel>("Lb_WZNUM")->isVisible());

    // Seven rows: the per-category counts expected below add up to 7 (1+2+3+1+0), the total in
    // Lb_BKNum.
    const QStringList categories{"0", "1", "9", "5", "8", "8", "7"};
    for (int i = 0; i < categories.size(); ++i)
        QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_BKRY_JBXX(F_ID,F_ZDRYLXDM) VALUES(?,?)"),
                                     {QStringLiteral("BK%1").arg(i), categories.at(i)}));
    // One row here gives Lb_TFNUM its count of 1.
    QVERIFY(DM_Main->ExecuteInfo(QStringLiteral("INSERT INTO T_ZTRY_JBXX(RYID) VALUES('ZT1')")));
    // Counts are read again only when this message arrives.
    SendMessage(m_screen, WindowMessage::RefreshListStatus);
    QTRY_COMPARE(text("Lb_TFNUM"), QStringLiteral("共有[1]条"));
    QCOMPARE(text("Lb_SKNUM"), QStringLiteral("SK[1]条"));
    QCOMPARE(text("Lb_BKRYNUM"), QStringLiteral("BK[2]条"));
    QCOMPARE(text("LB_SFNUM"), QStringLiteral("SF[3]条"));
    QCOMPARE(text("Lb_SBNUM"), QStringLiteral("SB[1]条"));
    QCOMPARE(text("LB_SDNUM"), QStringLiteral("SD[0]条"));
    QCOMPARE(text("Lb_BKNum"), QStringLiteral("共有[7]条"));

    // Two alarms of one person and one of another today, one yesterday.
    const QList<QStringList> alarms{{"A1", "110105199003071239", Day + "093000"},
                                    {"A2", "110105199003071239", Day + "093100"},
                                    {"A3", "440524198503070016", Day + "080000"},
                                    {"A4", "11010519491231002X", "20240519235959"}};
    for (const QStringList& a : alarms)
        QVERIFY(DM_Main->ExecuteInfo(
            QStringLiteral("INSERT INTO T_AlarmGWRY(F_AlarmId,F_CardNum,F_AlarmTime) VALUES(?,?,?)"),
            {a.at(0), a.at(1), a.at(2)}));
    // With S0044 empty the line stays hidden, yet the message still counts.
    SendMessage(m_screen, WindowMessage::RefreshHighRiskCount);
    // Counts people with an alarm today: A1 and A2 share one number, A3 is another, A4 is
    // yesterday, so 2.
    QTRY_COMPARE(text("Lb_WZNUM"), QStringLiteral("2"));
    QVERIFY(!child<QLabel>("Lb_WZNUM")->isVisible());

    // Reopened with S0044 set, so the new screen shows the line from the start.
    delete m_screen.data();
    DM_Config->S0044 = QStringLiteral("11|01");
    showScreen();
    QVERIFY(child<QLabel>("Lb_WZNUM")->isVisible());
    QTRY_COMPARE(text("Lb_WZNUM"), QStringLiteral("2"));
}

void PersonCollectTest::closingWhileReadInProgressLosesNothing()
{
    showScreen();
    QTRY_COMPARE(text("Lb_Info"), QStringLiteral("请放卡..."));
    // The simulator writes this spool file once it has selected the card.
    const QString selected = m_db->home().file(ReaderSpool::Folder + ReaderSpool::SelectedFile);
    // Removes any stale file so its existence marks this read.
    QFile::remove(selected);
    place(sampleCard());
    // Without handling events here: once the reader has selected the card, the thread is
    // inside the read and waits for the screen, which is closed under it.
    QDeadlineTimer deadline(10000);
    // Polls with sleeps, not event processing, for at most 10 seconds.
    while (!QFile::exists(selected) && !deadline.hasExpired())
        QThread::msleep(10);
    QVERIFY(QFile::exists(selected));
    // Closed and deleted while the thread is inside the read.
    m_screen->close();
    delete m_screen.data();
    // Closing turns reading off and clears the registered window.
    QVERIFY(!DM_Main->ReadingEnabled);
    QVERIFY(!DM_Main->CollectWindowHandle);
    QTRY_VERIFY(!TReadIDThread::Current());
    QVERIFY(!DM_Main->ReaderThreadAlive);
    // No person row is written for the interrupted read.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM T_LPerson")), QStringLiteral("0"));
}

void PersonCollectTest::enterInNumberFieldFillsFromTheNumber()
{
    // No reading thread here, so only key presses change the fields.
    DM_Config->CurrentUser.IsAdmin = true;
    showScreen();
    // Activates the window so the simulated keys reach the focused control.
    QVERIFY(FocusKeys::activate(m_screen));
    auto* number = child<QLineEdit>("Ed_LIDCard");
    QCOMPARE(child<QComboBox>("Cb_LCardType")->currentText(), QStringLiteral("二代身份证"));
    // Focus starts on the number field.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(number));
    // Enter on an empty number gives one prompt.
    QVERIFY(FocusKeys::press(Qt::Key_Return));
    QCOMPARE(m_prompt->texts(), QStringList({QStringLiteral("国内人员【证件号码】不能为空")}));

    m_prompt->clear();
    // Ten digits: the wrong-length prompt.
    number->setText(QStringLiteral("1101051990"));
    QVERIFY(FocusKeys::press(Qt::Key_Return));
    QCOMPARE(m_prompt->texts(), QStringList({QStringLiteral("您填写的【身份证号】位数不对,请核对!")}));

    m_prompt->clear();
    // 18 characters ending in a lowercase x are accepted without a prompt.
    number->setText(QStringLiteral("44052419900307124x"));
    QVERIFY(FocusKeys::press(Qt::Key_Return));
    QCOMPARE(m_prompt->texts(), QStringList());
    // Sex, birth 1990-03-07 (digits 7 to 14) and region come from the number; the address is set
    // to the region text.
    QVERIFY(child<QRadioButton>("Rbt_LNv")->isChecked());
    QCOMPARE(child<QLineEdit>("MEd_LBirthDay")->text(), QStringLiteral("1990-03-07"));
    QCOMPARE(child<QLineEdit>("Ed_Region")->text(), QStringLiteral("广东省汕头市"));
    QCOMPARE(child<QPlainTextEdit>("ME_Address")->toPlainText(), QStringLiteral("广东省汕头市"));
    // After filling, focus moves to the name field.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QLineEdit>("Ed_Name")));
    // Enter in the name passes the focus on.
    QVERIFY(FocusKeys::press(Qt::Key_Return));
    QVERIFY(QApplication::focusWidget() != static_cast<QWidget*>(child<QLineEdit>("Ed_Name")));
}

// Runs every test on SQLite.
class SqlitePersonCollect : public PersonCollectTest
{
    Q_OBJECT
public:
    SqlitePersonCollect() : PersonCollectTest(TestDatabase::Backend::Sqlite) {}
};

// Runs every test on PostgreSQL.
class PostgresPersonCollect : public PersonCollectTest
{
    Q_OBJECT
public:
    PostgresPersonCollect() : PersonCollectTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // The screen needs a widget application; both test objects run under it.
    QApplication app(argc, argv);
    return runOnBothBackends<SqlitePersonCollect, PostgresPersonCollect>(argc, argv);
}

#include "test_personcollect.moc"
