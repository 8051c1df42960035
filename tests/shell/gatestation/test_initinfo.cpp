/*
 * Tests the TFrm_InitInfo splash by sending it the initialisation messages directly. Each test
 * gets a fresh TestHome whose config ini holds CompanyTel, a ScriptedPrompt that records message
 * boxes, and a RecordingLauncher scope that records opened files. Progress messages set Lb_Info
 * and keep the splash up. Failure messages show exactly one prompt that ends with the phone
 * number, hide the splash and leave InitOk false; InitDone accepts the dialog.
 */
#include "FileOper.h"
#include "InitInfo.h"
#include "MainDataModule.h"
#include "RecordingLauncher.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"

#include <QLabel>
#include <QTest>

#include <memory>

namespace {
// Every failure prompt must end with this number.
const QString Tel = QStringLiteral("400-800-1234");
}

// The splash's answers to the initialisation thread's messages (sent here directly).
class InitInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void progressTexts_data();
    void progressTexts();
    void failures_data();
    void failures();
    void connectionFailureOpensTheSettings();
    void refusedPasswordNamesTheInstallationFile();
    void doneClosesWithSuccess();
    void escapeDoesNotClose();
    void companyTelIsReadWithoutThePicture();

private:
    std::unique_ptr<TFrm_InitInfo> show();

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<RecordingLauncher::Scope> m_launcher;
};

void InitInfoTest::init()
{
    m_home = std::make_unique<TestHome>();
    // CompanyTel has to be in the ini before any splash exists, because
    // companyTelIsReadWithoutThePicture checks it straight after construction.
    QVERIFY(TFileOper::WriteIniFile(TDM_Main::ConfigIniPath(), QStringLiteral("SysInfo"), QStringLiteral("CompanyTel"),
                                    Tel));
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_launcher = std::make_unique<RecordingLauncher::Scope>();
}

void InitInfoTest::cleanup()
{
    m_launcher.reset();
    m_prompt.reset();
    m_home.reset();
}

std::unique_ptr<TFrm_InitInfo> InitInfoTest::show()
{
    auto splash = std::make_unique<TFrm_InitInfo>();
    // The thread is not wanted here: the messages come from the test.
    splash->setStartDelay(24 * 3600 * 1000);
    splash->show();
    return splash;
}

void InitInfoTest::progressTexts_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("3056") << 3056 << "正在连接数据库,请稍候...";
    QTest::newRow("3044") << 3044 << "正在获取服务端配置信息,请稍候...";
    QTest::newRow("3064") << 3064 << "正在验证数据库版本信息,请稍候...";
    // Both 3054 and unrelated messages leave Lb_Info empty.
    QTest::newRow("3054 changes nothing") << 3054 << "";
    QTest::newRow("other messages change nothing") << 4024 << "";
}

void InitInfoTest::progressTexts()
{
    QFETCH(int, message);
    QFETCH(QString, text);
    auto splash = show();
    SendMessage(splash.get(), WindowMessage(message));
    QCOMPARE(splash->findChild<QLabel*>(QStringLiteral("Lb_Info"))->text(), text);
    QVERIFY(splash->isVisible());
    // Progress messages never open a prompt.
    QVERIFY(m_prompt->boxes().isEmpty());
}

void InitInfoTest::failures_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("start");
    // An upgrade failure is only a warning, while installation-value and unexpected failures are
    // errors with the "错误" caption.
    QTest::newRow("3065 upgrade") << 3065 << int(PromptSink::Kind::Warning) << "提示"
                                  << "升级数据库失败\n";
    QTest::newRow("3025 installation values") << 3025 << int(PromptSink::Kind::Error) << "错误"
                                              << "读取安装信息失败,无法登录系统";
    QTest::newRow("2135 unexpected") << 2135 << int(PromptSink::Kind::Error) << "错误"
                                     << "初始化系统失败,无法登录系统\n";
}

void InitInfoTest::failures()
{
    QFETCH(int, message);
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QString, start);
    auto splash = show();
    SendMessage(splash.get(), WindowMessage(message));
    QCOMPARE(m_prompt->boxes().size(), 1);
    const ScriptedPrompt::Box box = m_prompt->boxes().first();
    QCOMPARE(int(box.kind), kind);
    QCOMPARE(box.caption, caption);
    QVERIFY2(box.text.startsWith(start), qPrintable(box.text));
    // The phone number closes every failure text, after "\n客服电话:".
    QVERIFY2(box.text.endsWith(QStringLiteral("\n客服电话:") + Tel), qPrintable(box.text));
    QVERIFY(!splash->isVisible());
    QVERIFY(!splash->InitOk);
    // The dialog ends rejected, unlike the accepted result after InitDone.
    QCOMPARE(splash->result(), int(QDialog::Rejected));
}

void InitInfoTest::connectionFailureOpensTheSettings()
{
    auto splash = show();
    // Without an extra argument, the prompt names the config ini, and that same file is opened for
    // editing.
    SendMessage(splash.get(), WindowMessage::DbConnectFailed);
    QCOMPARE(m_prompt->boxes().size(), 1);
    const ScriptedPrompt::Box box = m_prompt->boxes().first();
    QCOMPARE(box.kind, PromptSink::Kind::Warning);
    QCOMPARE(box.caption, QStringLiteral("提示"));
    QVERIFY(box.text.startsWith(QStringLiteral("连接数据库失败,请配置数据库连接\n")));
    QVERIFY2(box.text.contains(TDM_Main::ConfigIniPath()), qPrintable(box.text));
    QCOMPARE(m_launcher->log->opened, QStringList({TDM_Main::ConfigIniPath()}));
    QVERIFY(!splash->isVisible());
    QVERIFY(!splash->InitOk);
}

void InitInfoTest::refusedPasswordNamesTheInstallationFile()
{
    auto splash = show();
    // The extra argument 1 switches both the prompt text and the opened file to the install ini
    // and its DbPassword entry.
    SendMessage(splash.get(), WindowMessage::DbConnectFailed, 1);
    QCOMPARE(m_prompt->boxes().size(), 1);
    const QString text = m_prompt->boxes().first().text;
    QVERIFY2(text.contains(TDM_Main::InstallIniPath()) && text.contains(QStringLiteral("DbPassword")),
             qPrintable(text));
    QCOMPARE(m_launcher->log->opened, QStringList({TDM_Main::InstallIniPath()}));
    QVERIFY(!splash->InitOk);
}

void InitInfoTest::doneClosesWithSuccess()
{
    auto splash = show();
    // InitDone sets InitOk and closes the splash as accepted, with no prompt.
    SendMessage(splash.get(), WindowMessage::InitDone);
    QVERIFY(splash->InitOk);
    QVERIFY(!splash->isVisible());
    QCOMPARE(splash->result(), int(QDialog::Accepted));
    QVERIFY(m_prompt->boxes().isEmpty());
}

void InitInfoTest::escapeDoesNotClose()
{
    auto splash = show();
    // Escape is ignored, so the splash stays up until a message closes it.
    QTest::keyClick(splash.get(), Qt::Key_Escape);
    QVERIFY(splash->isVisible());
}

// The telephone belongs in every failure prompt, picture or not.
void InitInfoTest::companyTelIsReadWithoutThePicture()
{
    // The splash is built without show(). The logged picture failure proves CompanyTel is read
    // even when the picture fails to load.
    TFrm_InitInfo splash;
    QCOMPARE(splash.CompanyTel, Tel);
    QVERIFY2(todaysLog().contains(QStringLiteral("加载初始化窗体图片失败,错误:")), qPrintable(todaysLog()));
}

QTEST_MAIN(InitInfoTest)
#include "test_initinfo.moc"
