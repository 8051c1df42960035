/*
 * Drives the manual entry window offscreen, once per backend. initTestCase builds the fixture, the
 * prompt recorder and a TServiceStandIn server with its demo data on a free port. Before every
 * test, init empties the person, photo, statistics and online-check tables, resets the service's
 * fault mode and request log, turns online comparison off, sets S0001 to "3", clears S0046 and
 * starts a new window. cleanup stops the window and requires every scripted answer to have been
 * used. Tests type through FocusKeys and input-method commits, then read the results from widgets
 * and from the stored T_LPerson row.
 */
#include "CodePicker.h"
#include "LPersonOper.h"
#include "ManualFixture.h"
#include "OnlineCheckThread.h"
#include "ServiceStandIn.h"
#include "TableLock.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>

// The manual entry screen offscreen: typed numbers against the check levels, what an earlier
// registration and the population service (the services' stand-in, in-process) fill in, the
// pickers, the online comparison and what is stored; one subclass per backend.
class ManualScreenTest : public QObject
{
    Q_OBJECT

public:
    explicit ManualScreenTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void withoutArgumentsItDoesNotRun();
    void typedNumbers_data();
    void typedNumbers();
    void eighteenthCharacterFillsFromHistory();
    void enterRightAfterTheNumberWaitsForHistory();
    void keyboardPathThroughToSaving();
    void numberEnteredWhileTheCodeListsLoadWaitsForThem();
    void saveWithoutNameOrNation();
    void birthDateAfterTodayIsRefused_data();
    void birthDateAfterTodayIsRefused();
    void foreignTravellerIsRegistered();
    void populationAnswerFillsThePage();
    void populationRefusalFallsBackToTheNumber();
    void regionAndNationComeFromThePickers();
    void listedPersonIsComparedOnline();

private:
    void setItem(const QString& item, const QString& value);
    QString stored(const QString& column, const QString& cardNum);
    // Narrows the shown picker by text and takes the first row, as the operator does.
    void pick(const char* pickerName, const QString& text);
    void usePopulationService(const QJsonObject& persons);

    // The backend is fixed by the subclass and chooses the database that CompareFixture builds.
    TestDatabase::Backend m_backend;
    std::unique_ptr<CompareFixture> m_f;
    // A TServiceStandIn server started once per backend; init resets its fault mode and request
    // log before each test.
    std::unique_ptr<TServiceStandIn> m_services;
    // Starts and stops the window. Most tests use the one init started; some restart it with other
    // settings.
    std::unique_ptr<ManualFixture> m_m;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

namespace {
// A number with a computed check character. Its digits give region 110101 and birth date 19850307,
// which typedNumbers and other tests expect back.
const QString Valid = ManualFixture::number(QStringLiteral("11010119850307001"));
}

void ManualScreenTest::initTestCase()
{
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
    m_m = std::make_unique<ManualFixture>(*m_f);
    m_prompt = std::make_unique<ScriptedPrompt>();
    // The demo data files are written into the home before the server is built on it.
    QVERIFY(TServiceStandIn::WriteDemoFixtures(m_f->home().path(), CompareFixture::jpeg(Qt::gray)));
    m_services = std::make_unique<TServiceStandIn>(m_f->home().path());
    // Port 0 lets the system choose a free port; url() later returns the actual address.
    QVERIFY(m_services->listen(0));
}

void ManualScreenTest::init()
{
    CompareFixture::clearListsAndAlarms();
    for (const char* table : {"T_LPerson", "T_FPerson", "T_PersonPhoto", "T_PersonStat", "T_OnlineCheck"})
        CompareFixture::exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    m_services->setMode(ServiceFaultMode{});
    m_services->clearRequests();
    // Online comparison is off by default; listedPersonIsComparedOnline turns it on for itself.
    DM_Config->S0049 = QStringLiteral("0");
    m_prompt->clear();
    setItem(QStringLiteral("S0001"), QStringLiteral("3"));
    // With S0046 empty no population service is asked; usePopulationService sets it when a test
    // needs one.
    setItem(QStringLiteral("S0046"), QString());
    // The window is started here, after the settings, so it reads them on start-up.
    QVERIFY(m_m->start(m_m->arguments()));
}

void ManualScreenTest::cleanup()
{
    m_m->stop();
    // A queued answer that no box used means the expected prompt never appeared, and this check
    // catches it.
    QCOMPARE(m_prompt->unanswered(), 0);
}

void ManualScreenTest::cleanupTestCase()
{
    m_m.reset();
    m_prompt.reset();
    m_services.reset();
    m_f.reset();
}

void ManualScreenTest::pick(const char* pickerName, const QString& text)
{
    auto* picker = m_m->form()->findChild<TCodePicker*>(QLatin1String(pickerName));
    QVERIFY(picker);
    // QTRY waits because the picker opens through the event loop, after the key or click that
    // asked for it.
    QTRY_VERIFY(picker->isVisible());
    auto* filter = picker->findChild<QLineEdit*>(QStringLiteral("Ed_QueryFilter"));
    // The picker sends focus to its filter; only then does the committed text reach the right
    // field.
    QTRY_COMPARE(QApplication::focusWidget(), filter);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(filter, &commit);
    FocusKeys::press(Qt::Key_Return);  // into the list
    FocusKeys::press(Qt::Key_Return);  // takes the current row
    QTRY_VERIFY(!picker->isVisible()); // the rows may still have been on their way
    // The operator is back in the window, in the field.
    QTRY_COMPARE(QApplication::activeWindow(), m_m->form());
    // Target() is the field the picker fills; focus must return there for the next Enter to move
    // on.
    QTRY_COMPARE(QApplication::focusWidget(), picker->Target());
}

void ManualScreenTest::usePopulationService(const QJsonObject& persons)
{
    // Keyed by card number; an empty object means no person is known.
    m_f->home().write(QStringLiteral("Services/Population.json"), QJsonDocument(persons).toJson());
    setItem(QStringLiteral("S0046"), m_services->url(TServiceStandIn::PopulationPath));
    // Restarted so the new S0046 is read, since the window reads its settings when it starts.
    QVERIFY(m_m->start(m_m->arguments()));
}

void ManualScreenTest::setItem(const QString& item, const QString& value)
{
    QString error;
    QVERIFY2(TDM_Config::UpdateConfigItem(item, value, error), qPrintable(error));
}

// Returns the column of the row stored for this card number; typedNumbers relies on an empty
// result when nothing was saved.
QString ManualScreenTest::stored(const QString& column, const QString& cardNum)
{
    return CompareFixture::value(
        QStringLiteral("SELECT ") + column + QStringLiteral(" FROM T_LPerson WHERE F_CardNum=?"), {cardNum});
}

void ManualScreenTest::withoutArgumentsItDoesNotRun()
{
    // init already started a window, so it is stopped before the start without arguments.
    m_m->stop();
    QVERIFY(!m_m->start({}));
    QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("没有足够的运行参数,请先运行【Kestrel-安检验证终端】")});
}

// asks says a yes/no box is expected and answered No; focus is the field that must hold the focus
// after a refusal.
void ManualScreenTest::typedNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("birthDay");
    QTest::addColumn<QString>("focus");

    QTest::newRow("18 digits") << Valid << false << true << QStringLiteral("19850307") << QString();
    // The 15-digit form has a two-digit year, 850307, which is stored as 19850307.
    QTest::newRow("15 digits") << QStringLiteral("110101850307001") << false << true << QStringLiteral("19850307")
                               << QString();
    QString wrongCheck = Valid;
    // Character 17 is changed to a different one ('1' becomes '2', any other becomes '1'), so the
    // check character is always wrong.
    wrongCheck[17] = wrongCheck[17] == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
    QTest::newRow("wrong check character") << wrongCheck << true << false << QString() << QStringLiteral("Ed_LIDCard");
    QTest::newRow("unknown region") << ManualFixture::number(QStringLiteral("99990019850307001")) << false << false
                                    << QString() << QStringLiteral("Ed_LIDCard");
    // The birth year lies after the fixture's fixed today, so focus goes to the birth date field.
    QTest::newRow("future birth date") << ManualFixture::number(QStringLiteral("11010120250307001")) << false << false
                                       << QString() << QStringLiteral("MEd_LBirthDay");
}

void ManualScreenTest::typedNumbers()
{
    QFETCH(QString, number);
    QFETCH(bool, asks);
    QFETCH(bool, saved);
    QFETCH(QString, birthDay);
    QFETCH(QString, focus);

    // The answer is queued before typing, because the box appears while Enter is handled.
    if (asks)
        m_prompt->answer(false); // "register it anyway?" No
    m_m->typeNumber(number);
    FocusKeys::press(Qt::Key_Return);
    QVERIFY(m_m->save());
    // For a refused number no row exists, so the expected birth date is empty.
    QCOMPARE(stored(QStringLiteral("F_BirthDay"), number), birthDay);
    if (saved) {
        QCOMPARE(m_prompt->boxes().size(), 0);
        QCOMPARE(stored(QStringLiteral("F_Sex"), number), QStringLiteral("1"));
        // The region is the number's first six digits.
        QCOMPARE(stored(QStringLiteral("F_Region"), number), QStringLiteral("110101"));
        QCOMPARE(stored(QStringLiteral("F_CollectType"), number), QStringLiteral("1"));
        QVERIFY(stored(QStringLiteral("F_PersonId"), number).contains(QLatin1Char('M')));
    } else {
        QVERIFY(!m_prompt->boxes().isEmpty());
        QCOMPARE(QApplication::focusWidget(), m_m->edit(focus.toLatin1().constData()));
    }
}

void ManualScreenTest::eighteenthCharacterFillsFromHistory()
{
    TLPersonInfo earlier = m_f->person(Valid);
    // The earlier person id starts with this terminal's number, so it is one of this terminal's
    // own registrations.
    earlier.PersonId = DM_Main->InstallInfo.TerminalNum() + QStringLiteral("20240101080000M01");
    earlier.Name = QStringLiteral("李四");
    earlier.Address = QStringLiteral("北京市东城区景山前街4号");
    TLPersonOper store(DM_Manual->StoreContext());
    // The comparison hook is cleared, so storing the earlier record does not run the comparison.
    store.setCompareHook({});
    QVERIFY(store.Func_AddPersionInfo(earlier));

    // With 17 characters no lookup starts: after 50 ms the name is still empty.
    m_m->typeNumber(Valid.left(17));
    QTest::qWait(50);
    QCOMPARE(m_m->text("Ed_Name"), QString());
    FocusKeys::type(Valid.right(1));
    // Read on a worker: the window does not wait for it.
    QTRY_COMPARE(m_m->text("Ed_Name"), QStringLiteral("李四"));
    QVERIFY(m_m->find<QRadioButton>("Rbt_LNan")->isChecked());
    // The earlier record's birth date is shown, not 1985 from the number; the history takes
    // priority over the digits.
    QCOMPARE(m_m->text("MEd_LBirthDay"), QStringLiteral("1990-03-07"));
    QCOMPARE(m_m->text("Ed_Nation"), QStringLiteral("汉族"));
    QCOMPARE(m_m->text("Ed_Region"), QStringLiteral("北京市东城区"));
    QCOMPARE(m_m->text("ME_Address"), QStringLiteral("北京市东城区景山前街4号"));
}

void ManualScreenTest::enterRightAfterTheNumberWaitsForHistory()
{
    TLPersonInfo earlier = m_f->person(Valid);
    earlier.PersonId = DM_Main->InstallInfo.TerminalNum() + QStringLiteral("20240101080000M01");
    earlier.Name = QStringLiteral("李四");
    TLPersonOper store(DM_Manual->StoreContext());
    store.setCompareHook({});
    QVERIFY(store.Func_AddPersionInfo(earlier));

    // Enter before the earlier registration has come back from its worker.
    m_m->typeNumber(Valid);
    FocusKeys::press(Qt::Key_Return);
    // A plain QCOMPARE with no wait: the Enter itself waited for the history read to finish.
    QCOMPARE(m_m->text("Ed_Name"), QStringLiteral("李四"));
    // Everything is there: the next Enter saves.
    QCOMPARE(QApplication::focusWidget(), m_m->find<QPushButton>("Btn_LSave"));
    FocusKeys::press(Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([this] { return !m_m->form()->Saving(); }));
    QCOMPARE(m_m->text("Lb_LSaveTip"), QStringLiteral("【李四】的信息保存成功"));
    // Two rows: the earlier registration and the one just saved.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), 2);
}

void ManualScreenTest::keyboardPathThroughToSaving()
{
    // Only keys, each to the focused widget: number, Enter, name, Enter … to the save button.
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_LIDCard"));
    FocusKeys::type(Valid);
    FocusKeys::press(Qt::Key_Return);
    // The number gave sex, birth date and region; the name it cannot give.
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_Name"));
    QInputMethodEvent name;
    name.setCommitString(QStringLiteral("王五"));
    QApplication::sendEvent(QApplication::focusWidget(), &name);
    FocusKeys::press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_m->find<QRadioButton>("Rbt_LNan"));
    FocusKeys::press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_m->edit("MEd_LBirthDay"));
    FocusKeys::press(Qt::Key_Return);
    // The empty ethnic group opens its picker on the way in.
    pick("Frm_CodeFilter", QStringLiteral("回族"));
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_Nation"));
    FocusKeys::press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_Region"));
    FocusKeys::press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_m->edit("ME_Address"));
    FocusKeys::press(Qt::Key_Tab);
    auto* save = m_m->find<QPushButton>("Btn_LSave");
    QCOMPARE(QApplication::focusWidget(), save);
    // Where the next Enter goes is plain to see; the button it left is plain again.
    const QColor plain = m_m->find<QPushButton>("Btn_LClear")->palette().color(QPalette::Button);
    QCOMPARE(save->palette().color(QPalette::Button), QColor(Qt::cyan));
    FocusKeys::press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_m->find<QPushButton>("Btn_LClear"));
    QCOMPARE(save->palette().color(QPalette::Button), plain);
    // Backtab returns to the save button, so the following Enter saves.
    FocusKeys::press(Qt::Key_Backtab);
    FocusKeys::press(Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([this] { return !m_m->form()->Saving(); }));
    QCOMPARE(m_m->text("Lb_LSaveTip"), QStringLiteral("【王五】的信息保存成功"));
    QCOMPARE(stored(QStringLiteral("F_Name"), Valid), QStringLiteral("王五"));
    // Picking 回族 stores its code, 03.
    QCOMPARE(stored(QStringLiteral("F_Nation"), Valid), QStringLiteral("03"));
    QCOMPARE(stored(QStringLiteral("F_Region"), Valid), QStringLiteral("110101"));
    QCOMPARE(stored(QStringLiteral("F_Sex"), Valid), QStringLiteral("1"));
    // Ready for the next traveller's number.
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_LIDCard"));
    QCOMPARE(m_prompt->boxes().size(), 0);
}

// The code lists are read on the worker: the window does not wait for them. What needs them
// (the number's Enter, saving) waits until they arrive.
void ManualScreenTest::numberEnteredWhileTheCodeListsLoadWaitsForThem()
{
    if (m_backend != TestDatabase::Backend::Postgres)
        QSKIP("SQLite's readers are not held by another session");
    // Another session holds T_REGION, so reading the code lists blocks until the lock is released.
    TableLock regions(QStringLiteral("regionlock"), QStringLiteral("T_REGION"));
    QVERIFY2(regions.isHeld(), qPrintable(regions.errorText()));
    // false: the start does not wait for the save button, which stays disabled while the lists are
    // blocked.
    QVERIFY(m_m->start(m_m->arguments(), false));
    QVERIFY(!m_m->find<QPushButton>("Btn_LSave")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_LIDCard"));
    FocusKeys::type(Valid);
    FocusKeys::press(Qt::Key_Return);
    // Typed and entered while the lists were held: the window answered, the Enter waits.
    QCOMPARE(m_m->text("Ed_LIDCard"), Valid);
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_LIDCard"));
    // "--" is the empty birth date mask: the number has not been read yet.
    QCOMPARE(m_m->text("MEd_LBirthDay"), QStringLiteral("--"));
    regions.release();
    // After the release, the Enter typed earlier is carried out and focus moves to the name.
    QTRY_COMPARE(QApplication::focusWidget(), m_m->edit("Ed_Name"));
    QVERIFY(m_m->find<QPushButton>("Btn_LSave")->isEnabled());
    QCOMPARE(m_m->text("MEd_LBirthDay"), QStringLiteral("1985-03-07"));
    QCOMPARE(m_m->text("Ed_Region"), QStringLiteral("北京市东城区"));
}

void ManualScreenTest::saveWithoutNameOrNation()
{
    m_m->typeNumber(Valid);
    FocusKeys::press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_Name"));
    QVERIFY(m_m->save());
    // With no name entered, the save tip shows the number in the brackets instead.
    QCOMPARE(m_m->text("Lb_LSaveTip"), QStringLiteral("【") + Valid + QStringLiteral("】的信息保存成功"));
    QCOMPARE(stored(QStringLiteral("F_Name"), Valid), QStringLiteral("未填写"));
    // Nobody said which ethnic group: none is stored, rather than a guessed one.
    QCOMPARE(stored(QStringLiteral("F_Nation"), Valid), QString());
    QCOMPARE(m_m->text("Lb_DayCountPerson"), QStringLiteral("1"));
    // Collect type 1 and a day count of 1, joined.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_CollectType || F_CollectLNum FROM T_PersonStat")),
             QStringLiteral("11"));
    // The page is clear for the next traveller.
    QCOMPARE(m_m->text("Ed_LIDCard"), QString());
    QCOMPARE(m_prompt->boxes().size(), 0);
}

void ManualScreenTest::birthDateAfterTodayIsRefused_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<QString>("warning");
    // The two warnings differ only in the full-width exclamation mark at the end of the domestic
    // one.
    QTest::newRow("domestic") << false << QStringLiteral("【出生日期】不能大于当天！");
    QTest::newRow("foreign") << true << QStringLiteral("【出生日期】不能大于当天");
}

void ManualScreenTest::birthDateAfterTodayIsRefused()
{
    QFETCH(bool, foreign);
    QFETCH(QString, warning);

    if (foreign) {
        // F1 switches to the foreign page, where focus starts on the card number.
        FocusKeys::press(Qt::Key_F1);
        FocusKeys::type(QStringLiteral("E1234567"));
        m_m->edit("Ed_SurName")->setText(QStringLiteral("SMITH"));
        m_m->edit("Ed_EngName")->setText(QStringLiteral("JOHN"));
        m_m->edit("Ed_Nationality")->setText(QStringLiteral("美国"));
        m_m->edit("MEd_FBirthDay")->setText(QStringLiteral("2030-01-01"));
    } else {
        // This document type has no number to read a birth date from, so the date is typed
        // directly.
        m_m->find<QComboBox>("Cb_LCardType")->setCurrentText(QStringLiteral("军官证"));
        m_m->typeNumber(QStringLiteral("J123456"));
        m_m->edit("MEd_LBirthDay")->setText(QStringLiteral("2030-01-01"));
    }
    QVERIFY(m_m->save());
    QCOMPARE(m_prompt->texts(), QStringList{warning});
    QCOMPARE(QApplication::focusWidget(), m_m->edit(foreign ? "MEd_FBirthDay" : "MEd_LBirthDay"));
    // Nothing is stored in either person table after the refusal.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), 0);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_PersonId FROM T_FPerson")), 0);
}

void ManualScreenTest::foreignTravellerIsRegistered()
{
    FocusKeys::press(Qt::Key_F1);
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_FCardNum"));
    FocusKeys::type(QStringLiteral("e1234567"));
    // Letters typed in lower case are stored in upper case.
    QCOMPARE(m_m->text("Ed_FCardNum"), QStringLiteral("E1234567"));
    m_m->edit("Ed_SurName")->setText(QStringLiteral("SMITH"));
    m_m->edit("Ed_EngName")->setText(QStringLiteral("JOHN"));
    // The nationality comes from its picker: narrowed by the typed name, taken with Enter.
    QTest::mouseClick(m_m->edit("Ed_Nationality"), Qt::LeftButton);
    pick("Frm_CodeFilter", QStringLiteral("美国"));
    QCOMPARE(m_m->text("Ed_Nationality"), QStringLiteral("美国"));
    m_m->find<QRadioButton>("Rbt_FNv")->setChecked(true);
    QVERIFY(m_m->save());
    QCOMPARE(m_m->text("Lb_FSaveTip"), QStringLiteral("【SMITH JOHN】的信息保存成功"));
    // The joined columns are sex 2 (the checked Rbt_FNv), nationality code USA from the picker,
    // and card type 41.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Sex || F_Nationality || F_CardType FROM T_FPerson "
                                                  "WHERE F_CardNum='E1234567'")),
             QStringLiteral("2USA41"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_CollectFNum FROM T_PersonStat WHERE F_CollectType='1'")),
             QStringLiteral("1"));
}

void ManualScreenTest::populationAnswerFillsThePage()
{
    const QByteArray photo = solidJpeg(Qt::darkBlue);
    // Each field carries a code and a name. The code is what gets stored: "03 回族" is saved as 03.
    usePopulationService({{Valid, QJsonObject{{QStringLiteral("xm"), QStringLiteral("张三")},
                                              {QStringLiteral("xbdm"), QStringLiteral("1 男")},
                                              {QStringLiteral("mzdm"), QStringLiteral("03 回族")},
                                              {QStringLiteral("csrq"), QStringLiteral("1985-03-07")},
                                              {QStringLiteral("hjdz_ssxqdm"), QStringLiteral("110101 东城区")},
                                              {QStringLiteral("hjdz_qhnxxdz"), QStringLiteral("景山前街4号")},
                                              {QStringLiteral("photo"), QString::fromLatin1(photo.toBase64())}}}});

    m_m->typeNumber(Valid);
    FocusKeys::press(Qt::Key_Return);
    // Exactly one request, carrying the typed number as CardId.
    QCOMPARE(m_services->requests().size(), 1);
    QCOMPARE(m_services->requests().first().formFields().value(QStringLiteral("CardId")), Valid);
    QCOMPARE(m_m->text("Ed_Name"), QStringLiteral("张三"));
    QVERIFY(m_m->find<QRadioButton>("Rbt_LNan")->isChecked());
    QCOMPARE(m_m->text("Ed_Nation"), QStringLiteral("回族"));
    QCOMPARE(m_m->text("Ed_Region"), QStringLiteral("北京市东城区"));
    QCOMPARE(m_m->text("ME_Address"), QStringLiteral("景山前街4号"));
    QVERIFY(!m_m->find<QLabel>("Img_Card")->pixmap().isNull());
    // Back from the waiting form, the window has the focus again, on the save button.
    QTRY_COMPARE(QApplication::focusWidget(), m_m->find<QPushButton>("Btn_LSave"));

    QVERIFY(m_m->save());
    QCOMPARE(stored(QStringLiteral("F_Nation"), Valid), QStringLiteral("03"));
    const QString personId = stored(QStringLiteral("F_PersonId"), Valid);
    // The photo from the answer is stored as one row with F_FLAG '0'.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_PersonId FROM T_PersonPhoto WHERE F_PersonId=? AND "
                                                  "F_FLAG='0'"),
                                   {personId}),
             1);
    // The photo went in from memory: nothing is left in Temp/.
    QCOMPARE(QDir(m_f->home().file(QStringLiteral("Temp"))).entryList(QDir::Files), QStringList());
    QCOMPARE(m_prompt->boxes().size(), 0);
}

void ManualScreenTest::populationRefusalFallsBackToTheNumber()
{
    usePopulationService({}); // the stand-in answers "查无此人"

    m_m->typeNumber(Valid);
    FocusKeys::press(Qt::Key_Return);
    // The refusal text is shown once, and the page keeps what the number itself gives.
    QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("查无此人")});
    QCOMPARE(m_m->text("Ed_LIDCard"), Valid);
    QCOMPARE(m_m->text("Ed_Name"), QString());
    // Male, the birth date and the region below all come from the digits of the number, not from
    // the service.
    QVERIFY(m_m->find<QRadioButton>("Rbt_LNan")->isChecked());
    QCOMPARE(m_m->text("MEd_LBirthDay"), QStringLiteral("1985-03-07"));
    QCOMPARE(m_m->text("Ed_Region"), QStringLiteral("北京市东城区"));
}

void ManualScreenTest::regionAndNationComeFromThePickers()
{
    // A document without a number to read the region from: both come from the pickers.
    m_m->find<QComboBox>("Cb_LCardType")->setCurrentText(QStringLiteral("军官证"));
    m_m->typeNumber(QStringLiteral("J123456"));
    QTest::mouseClick(m_m->edit("Ed_Nation"), Qt::LeftButton);
    pick("Frm_CodeFilter", QStringLiteral("回族"));
    QCOMPARE(m_m->text("Ed_Nation"), QStringLiteral("回族"));
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_Nation"));
    QTest::mouseClick(m_m->edit("Ed_Region"), Qt::LeftButton);
    // Narrowed by code: the region's code travels with its name.
    pick("Frm_RegionFilter", QStringLiteral("110101"));
    QCOMPARE(m_m->text("Ed_Region"), QStringLiteral("北京市东城区"));
    QVERIFY(m_m->save());
    // The codes are stored even though only the names were shown in the fields.
    QCOMPARE(stored(QStringLiteral("F_Nation"), QStringLiteral("J123456")), QStringLiteral("03"));
    QCOMPARE(stored(QStringLiteral("F_Region"), QStringLiteral("J123456")), QStringLiteral("110101"));
    QCOMPARE(m_prompt->boxes().size(), 0);
}

void ManualScreenTest::listedPersonIsComparedOnline()
{
    // 赵重点 is a key person of the stand-in's key-person service and on no local list.
    const QString listed = QStringLiteral("110101198001010010");
    // Online comparison is turned on, and the key-person address is set before InstallComparison
    // reads both.
    DM_Config->S0049 = QStringLiteral("1");
    DM_Config->S0051 = m_services->url(TServiceStandIn::KeyPersonPath);
    DM_Manual->InstallComparison();
    m_m->typeNumber(listed);
    FocusKeys::press(Qt::Key_Return);
    QVERIFY(m_m->save());
    QCOMPARE(m_prompt->boxes().size(), 0);
    // The save queued the person; ManualDesk's own thread asked the service and alarmed.
    QTRY_COMPARE_WITH_TIMEOUT(CompareFixture::count(QStringLiteral("SELECT F_PersonId FROM T_OnlineCheck")), 0, 10000);
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_CardNum FROM T_AlarmInfo")), listed);
    QVERIFY(CompareFixture::value(QStringLiteral("SELECT F_PersonId FROM T_AlarmInfo")).contains(QLatin1Char('M')));
    QVERIFY(!m_services->requests().isEmpty());
    QCOMPARE(m_services->requests().last().service, QStringLiteral("key-person"));
    // Comparison is removed and the setting reset, so later tests run without online comparison.
    DM_Manual->RemoveComparison();
    DM_Config->S0049 = QStringLiteral("0");
}

class SqliteManualScreen : public ManualScreenTest
{
    Q_OBJECT
public:
    SqliteManualScreen() : ManualScreenTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresManualScreen : public ManualScreenTest
{
    Q_OBJECT
public:
    PostgresManualScreen() : ManualScreenTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // A QApplication is required, because the manual window and its pickers are widgets.
    QApplication app(argc, argv);
    return runOnBothBackends<SqliteManualScreen, PostgresManualScreen>(argc, argv);
}

#include "test_manualscreen.moc"
