#include "LPersonOper.h"
#include "ManualFixture.h"
#include "SoapTestServer.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>

// The manual entry screen offscreen on a SQLite home: typed numbers against the check levels,
// what an earlier registration and the population service fill in, and what is stored.
class ManualScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void withoutArgumentsItDoesNotRun();
    void typedNumbers_data();
    void typedNumbers();
    void eighteenthCharacterFillsFromHistory();
    void saveWithoutNameOrNation();
    void birthDateAfterTodayIsRefused_data();
    void birthDateAfterTodayIsRefused();
    void foreignTravellerIsRegistered();
    void populationAnswerFillsThePage();
    void populationRefusalFallsBackToTheNumber();

private:
    void setItem(const QString& item, const QString& value);
    QString stored(const QString& column, const QString& cardNum);

    std::unique_ptr<CompareFixture> m_f;
    std::unique_ptr<ManualFixture> m_m;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

namespace {
const QString Valid = ManualFixture::number(QStringLiteral("11010119850307001"));
}

void ManualScreenTest::initTestCase()
{
    m_f = std::make_unique<CompareFixture>(TestDatabase::Backend::Sqlite);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
    m_m = std::make_unique<ManualFixture>(*m_f);
    m_prompt = std::make_unique<ScriptedPrompt>();
}

void ManualScreenTest::init()
{
    CompareFixture::clearListsAndAlarms();
    m_prompt->clear();
    setItem(QStringLiteral("S0001"), QStringLiteral("3"));
    setItem(QStringLiteral("S0046"), QString());
    QVERIFY(m_m->start(m_m->arguments()));
}

void ManualScreenTest::cleanup()
{
    m_m->stop();
    QCOMPARE(m_prompt->unanswered(), 0);
}

void ManualScreenTest::cleanupTestCase()
{
    m_m.reset();
    m_prompt.reset();
    m_f.reset();
}

void ManualScreenTest::setItem(const QString& item, const QString& value)
{
    QString error;
    QVERIFY2(TDM_Config::UpdateConfigItem(item, value, error), qPrintable(error));
}

QString ManualScreenTest::stored(const QString& column, const QString& cardNum)
{
    return CompareFixture::value(
        QStringLiteral("SELECT ") + column + QStringLiteral(" FROM T_LPerson WHERE F_CardNum=?"), {cardNum});
}

void ManualScreenTest::withoutArgumentsItDoesNotRun()
{
    m_m->stop();
    QVERIFY(!m_m->start({}));
    QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("没有足够的运行参数,请先运行【Kestrel-安检验证终端】")});
}

void ManualScreenTest::typedNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("birthDay");
    QTest::addColumn<QString>("focus");

    QTest::newRow("18 digits") << Valid << false << true << QStringLiteral("19850307") << QString();
    QTest::newRow("15 digits") << QStringLiteral("110101850307001") << false << true << QStringLiteral("19850307")
                               << QString();
    QString wrongCheck = Valid;
    wrongCheck[17] = wrongCheck[17] == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
    QTest::newRow("wrong check character") << wrongCheck << true << false << QString() << QStringLiteral("Ed_LIDCard");
    QTest::newRow("unknown region") << ManualFixture::number(QStringLiteral("99990019850307001")) << false << false
                                    << QString() << QStringLiteral("Ed_LIDCard");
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

    if (asks)
        m_prompt->answer(false); // "register it anyway?" No
    m_m->typeNumber(number);
    FocusKeys::press(Qt::Key_Return);
    QVERIFY(m_m->save());
    QCOMPARE(stored(QStringLiteral("F_BirthDay"), number), birthDay);
    if (saved) {
        QCOMPARE(m_prompt->boxes().size(), 0);
        QCOMPARE(stored(QStringLiteral("F_Sex"), number), QStringLiteral("1"));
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
    earlier.PersonId = DM_Main->InstallInfo.TerminalNum() + QStringLiteral("20240101080000M01");
    earlier.Name = QStringLiteral("李四");
    earlier.Address = QStringLiteral("北京市东城区景山前街4号");
    TLPersonOper store(DM_Manual->StoreContext());
    store.setCompareHook({});
    QVERIFY(store.Func_AddPersionInfo(earlier));

    m_m->typeNumber(Valid.left(17));
    QCOMPARE(m_m->text("Ed_Name"), QString());
    FocusKeys::type(Valid.right(1));
    QCOMPARE(m_m->text("Ed_Name"), QStringLiteral("李四"));
    QVERIFY(m_m->find<QRadioButton>("Rbt_LNan")->isChecked());
    QCOMPARE(m_m->text("MEd_LBirthDay"), QStringLiteral("1990-03-07"));
    QCOMPARE(m_m->text("Ed_Nation"), QStringLiteral("汉族"));
    QCOMPARE(m_m->text("Ed_Region"), QStringLiteral("北京市东城区"));
    QCOMPARE(m_m->text("ME_Address"), QStringLiteral("北京市东城区景山前街4号"));
}

void ManualScreenTest::saveWithoutNameOrNation()
{
    m_m->typeNumber(Valid);
    FocusKeys::press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_m->find<QPushButton>("Btn_LSave"));
    FocusKeys::press(Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([this] { return !m_m->form()->Saving(); }));
    QCOMPARE(m_m->text("Lb_LSaveTip"), QStringLiteral("【") + Valid + QStringLiteral("】的信息保存成功"));
    QCOMPARE(stored(QStringLiteral("F_Name"), Valid), QStringLiteral("未填写"));
    // Nobody said which ethnic group: none is stored, rather than a guessed one.
    QCOMPARE(stored(QStringLiteral("F_Nation"), Valid), QString());
    QCOMPARE(m_m->text("Lb_DayCountPerson"), QStringLiteral("1"));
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
    QTest::newRow("domestic") << false << QStringLiteral("【出生日期】不能大于当天！");
    QTest::newRow("foreign") << true << QStringLiteral("【出生日期】不能大于当天");
}

void ManualScreenTest::birthDateAfterTodayIsRefused()
{
    QFETCH(bool, foreign);
    QFETCH(QString, warning);

    if (foreign) {
        FocusKeys::press(Qt::Key_F1);
        FocusKeys::type(QStringLiteral("E1234567"));
        m_m->edit("Ed_SurName")->setText(QStringLiteral("SMITH"));
        m_m->edit("Ed_EngName")->setText(QStringLiteral("JOHN"));
        m_m->edit("Ed_Nationality")->setText(QStringLiteral("美国"));
        m_m->edit("MEd_FBirthDay")->setText(QStringLiteral("2030-01-01"));
    } else {
        m_m->find<QComboBox>("Cb_LCardType")->setCurrentText(QStringLiteral("军官证"));
        m_m->typeNumber(QStringLiteral("J123456"));
        m_m->edit("MEd_LBirthDay")->setText(QStringLiteral("2030-01-01"));
    }
    QVERIFY(m_m->save());
    QCOMPARE(m_prompt->texts(), QStringList{warning});
    QCOMPARE(QApplication::focusWidget(), m_m->edit(foreign ? "MEd_FBirthDay" : "MEd_LBirthDay"));
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_PersonId FROM T_LPerson")), 0);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_PersonId FROM T_FPerson")), 0);
}

void ManualScreenTest::foreignTravellerIsRegistered()
{
    FocusKeys::press(Qt::Key_F1);
    QCOMPARE(QApplication::focusWidget(), m_m->edit("Ed_FCardNum"));
    FocusKeys::type(QStringLiteral("e1234567"));
    QCOMPARE(m_m->text("Ed_FCardNum"), QStringLiteral("E1234567"));
    m_m->edit("Ed_SurName")->setText(QStringLiteral("SMITH"));
    m_m->edit("Ed_EngName")->setText(QStringLiteral("JOHN"));
    // The nationality comes from its picker: narrowed by the typed name, taken with Enter.
    QTest::mouseClick(m_m->edit("Ed_Nationality"), Qt::LeftButton);
    auto* filter = m_m->form()->findChild<QLineEdit*>(QStringLiteral("Ed_QueryFilter"));
    QVERIFY(filter && filter->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), filter);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("美国"));
    QApplication::sendEvent(filter, &commit);
    FocusKeys::press(Qt::Key_Return);
    QCOMPARE(m_m->text("Ed_Nationality"), QStringLiteral("美国"));
    QVERIFY(!filter->isVisible());
    m_m->find<QRadioButton>("Rbt_FNv")->setChecked(true);
    QVERIFY(m_m->save());
    QCOMPARE(m_m->text("Lb_FSaveTip"), QStringLiteral("【SMITH JOHN】的信息保存成功"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Sex || F_Nationality || F_CardType FROM T_FPerson "
                                                  "WHERE F_CardNum='E1234567'")),
             QStringLiteral("2USA41"));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_CollectFNum FROM T_PersonStat WHERE F_CollectType='1'")),
             QStringLiteral("1"));
}

void ManualScreenTest::populationAnswerFillsThePage()
{
    SoapTestServer server;
    const QByteArray photo = solidJpeg(Qt::darkBlue);
    server.setAnswer(200, QJsonDocument(QJsonObject{{QStringLiteral("IsSuccess"), true},
                                                    {QStringLiteral("xm"), QStringLiteral("张三")},
                                                    {QStringLiteral("xbdm"), QStringLiteral("1 男")},
                                                    {QStringLiteral("mzdm"), QStringLiteral("03 回族")},
                                                    {QStringLiteral("csrq"), QStringLiteral("1985-03-07")},
                                                    {QStringLiteral("hjdz_ssxqdm"), QStringLiteral("110101 东城区")},
                                                    {QStringLiteral("hjdz_qhnxxdz"), QStringLiteral("景山前街4号")},
                                                    {QStringLiteral("photo"), QString::fromLatin1(photo.toBase64())}})
                              .toJson());
    setItem(QStringLiteral("S0046"), server.url(QStringLiteral("/Population")));
    QVERIFY(m_m->start(m_m->arguments()));

    m_m->typeNumber(Valid);
    FocusKeys::press(Qt::Key_Return);
    QCOMPARE(server.requests.size(), 1);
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
    SoapTestServer server;
    server.setAnswer(200, QByteArrayLiteral("{\"IsSuccess\":false,\"Msg\":\"查无此人\"}"));
    setItem(QStringLiteral("S0046"), server.url(QStringLiteral("/Population")));
    QVERIFY(m_m->start(m_m->arguments()));

    m_m->typeNumber(Valid);
    FocusKeys::press(Qt::Key_Return);
    QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("查无此人")});
    QCOMPARE(m_m->text("Ed_LIDCard"), Valid);
    QCOMPARE(m_m->text("Ed_Name"), QString());
    QVERIFY(m_m->find<QRadioButton>("Rbt_LNan")->isChecked());
    QCOMPARE(m_m->text("MEd_LBirthDay"), QStringLiteral("1985-03-07"));
    QCOMPARE(m_m->text("Ed_Region"), QStringLiteral("北京市东城区"));
}

QTEST_MAIN(ManualScreenTest)
#include "test_manualscreen.moc"
